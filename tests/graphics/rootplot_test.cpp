// rootplot from end to end: the screen it draws, read back from the PNG
// display, against a reference drawn here from the plotting algorithm; and
// every start-up failure, with the driver file put in each place initgraph
// looks.  The PNG display's own suite, run with rootplot the same way, is
// tests/png/png_display_test.cpp.
//
// The search tests run rootplot_under_test: rootplot.cpp built with a
// graphics library whose installed data directory is CRT16_TEST_DATA_DIR,
// copied into a directory of the test's own, so that no driver file is found
// where the test has not put one.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "displays/core/screen.h"
#include "graphics/driver_file.h"
#include "graphics_testing.h"
#include "png_read.h"
#include "rootplot_sandbox.h"
#include "tests/support/process.h"

namespace crt16 {
namespace {

using testing::env_with;
using testing::exited_with;
using testing::kCurrentDir;
using testing::kPathDir;
using testing::kPlaceNames;
using testing::kPlaces;
using testing::pixel;
using testing::Place;
using testing::Point;
using testing::Sandbox;
using testing::TempDir;
using testing::valid_driver;

const std::string kCaption = "Graphics for function: y=sqrt(x) 0<x<10";
const std::string kPrompt = "Нажмите любую клавишу\r\n";

// The screen rootplot must leave, drawn from its steps: blue, the caption
// in white from (50, 50), the two axes in white, then the points in yellow,
// with the arithmetic the algorithm prescribes.
struct Scene {
  std::vector<std::uint8_t> pixels = std::vector<std::uint8_t>(kScreenPixels, 1);
  int calls = 0;
  int off_screen = 0;
  std::set<Point> on_screen;
  int top_row = INT_MAX;  // the smallest row of a point on the screen
  std::set<int> top_row_columns;
  int top_row_anywhere = INT_MAX;  // the same, counting points off the screen
};

Scene reference_scene(const Font& font) {
  Scene s;
  for (std::size_t i = 0; i < kCaption.size(); ++i) {
    const Glyph& glyph = font[static_cast<unsigned char>(kCaption[i])];
    for (int row = 0; row < 8; ++row)
      for (int column = 0; column < 8; ++column)
        if ((glyph[static_cast<std::size_t>(row)] & (0x80 >> column)) != 0)
          s.pixels[static_cast<std::size_t>(50 + row) * kScreenWidth + 50 + 8 * i +
                   static_cast<std::size_t>(column)] = 15;
  }
  for (int x = 0; x < kScreenWidth; ++x)
    s.pixels[std::size_t{240} * kScreenWidth + static_cast<std::size_t>(x)] = 15;
  for (int y = 0; y < kScreenHeight; ++y)
    s.pixels[static_cast<std::size_t>(y) * kScreenWidth + 10] = 15;

  const float scale = 64.0f;
  const float step = 0.001f;
  float arg = 0;
  while (arg < 10.0f) {
    const auto x = static_cast<std::int16_t>(scale * arg + 10);
    const auto y = static_cast<std::int16_t>(240 - scale * std::sqrt(static_cast<double>(arg)));
    ++s.calls;
    s.top_row_anywhere = std::min<int>(s.top_row_anywhere, y);
    if (x >= 0 && x < kScreenWidth && y >= 0 && y < kScreenHeight) {
      s.pixels[static_cast<std::size_t>(y) * kScreenWidth + static_cast<std::size_t>(x)] = 14;
      s.on_screen.insert({x, y});
      if (y < s.top_row) s.top_row_columns.clear();
      if (y <= s.top_row) {
        s.top_row = y;
        s.top_row_columns.insert(x);
      }
    } else {
      ++s.off_screen;
    }
    arg = step + arg;
  }
  return s;
}

Font built_font() {
  DriverData data;
  EXPECT_EQ(load_driver_file(CRT16_BIN_DIR "/EGAVGA.BGI", data), 0);
  return data.font;
}

// The real rootplot, started in a directory holding a copy of the build's
// driver file, with the PNG display.
class RootplotScreen : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new TempDir;
    std::filesystem::copy_file(CRT16_BIN_DIR "/EGAVGA.BGI", *dir_ / "EGAVGA.BGI");
    run_ = new testing::Captured(testing::run_captured(
        {CRT16_BIN_DIR "/rootplot"}, env_with({"CRT16_DISPLAY=png:" + (*dir_ / "screen.png")}),
        testing::Input::kDevNull, {}, dir_->path().string()));
    png_ = new testing::DecodedPng(testing::read_png_file(*dir_ / "screen.png"));
    scene_ = new Scene(reference_scene(built_font()));
  }
  static void TearDownTestSuite() {
    delete scene_;
    delete png_;
    delete run_;
    delete dir_;
  }
  void SetUp() override {
    ASSERT_TRUE(png_->ok) << png_->error << "; rootplot wrote: " << run_->out << run_->err;
    ASSERT_EQ(png_->pixels.size(), kScreenPixels);
  }

  static const std::vector<std::uint8_t>& screen() { return png_->pixels; }

  static inline TempDir* dir_ = nullptr;
  static inline testing::Captured* run_ = nullptr;
  static inline testing::DecodedPng* png_ = nullptr;
  static inline Scene* scene_ = nullptr;
};

TEST_F(RootplotScreen, RunsSilentlyToTheEnd) {
  EXPECT_TRUE(exited_with(run_->status, 0)) << run_->status;
  EXPECT_EQ(run_->out, "");
  EXPECT_EQ(run_->err, "");
}

// The reference itself must show what the algorithm is known to give.
TEST_F(RootplotScreen, ReferenceMakesTheKnownPoints) {
  EXPECT_EQ(scene_->calls, 10000);
  EXPECT_EQ(scene_->off_screen, 156);
  EXPECT_EQ(scene_->on_screen.size(), 793U);
  EXPECT_EQ(scene_->top_row, 39);
  EXPECT_EQ(scene_->top_row_columns, (std::set<int>{635, 636, 637, 638, 639}));
  EXPECT_EQ(scene_->top_row_anywhere, 37) << "row 37 only off the screen";
}

TEST_F(RootplotScreen, IsAnIndexedPngOfTheStandardPalette) {
  EXPECT_EQ(png_->width, 640U);
  EXPECT_EQ(png_->height, 480U);
  EXPECT_EQ(png_->bit_depth, 4);
  EXPECT_EQ(png_->palette,
            std::vector<Rgb>(testing::kStandardPalette.begin(), testing::kStandardPalette.end()));
}

TEST_F(RootplotScreen, IsTheReferencePixelForPixel) {
  int differences = 0;
  for (int y = 0; y < kScreenHeight; ++y)
    for (int x = 0; x < kScreenWidth; ++x)
      if (pixel(screen(), x, y) != pixel(scene_->pixels, x, y) && ++differences <= 10)
        ADD_FAILURE() << "(" << x << "," << y << ") is " << int{pixel(screen(), x, y)}
                      << ", should be " << int{pixel(scene_->pixels, x, y)};
  EXPECT_EQ(differences, 0);
}

TEST_F(RootplotScreen, ShowsEveryPointOnTheScreenInYellow) {
  std::set<Point> yellow;
  for (int y = 0; y < kScreenHeight; ++y)
    for (int x = 0; x < kScreenWidth; ++x)
      if (pixel(screen(), x, y) == 14) yellow.insert({x, y});
  EXPECT_EQ(yellow, scene_->on_screen);
  EXPECT_EQ(pixel(screen(), 10, 240), 14) << "the first point, over both axes";
  for (int x = 635; x <= 639; ++x) EXPECT_EQ(pixel(screen(), x, 39), 14) << "column " << x;
}

TEST_F(RootplotScreen, DrawsTheAxesInWhiteOverTheirWholeLength) {
  for (int x = 0; x < kScreenWidth; ++x) {
    const bool point = scene_->on_screen.contains({x, 240});
    EXPECT_EQ(pixel(screen(), x, 240), point ? 14 : 15) << "row 240, column " << x;
  }
  for (int y = 0; y < kScreenHeight; ++y) {
    const bool point = scene_->on_screen.contains({10, y});
    EXPECT_EQ(pixel(screen(), 10, y), point ? 14 : 15) << "column 10, row " << y;
  }
}

TEST_F(RootplotScreen, WritesTheCaptionInItsCellsFromColumn50Row50) {
  const Font font = built_font();
  for (std::size_t i = 0; i < kCaption.size(); ++i) {
    SCOPED_TRACE(std::string("character ") + std::to_string(i) + " '" + kCaption[i] + "'");
    const Glyph& glyph = font[static_cast<unsigned char>(kCaption[i])];
    for (int row = 0; row < 8; ++row) {
      std::string drawn;
      std::string expected;
      for (int column = 0; column < 8; ++column) {
        const bool set = (glyph[static_cast<std::size_t>(row)] & (0x80 >> column)) != 0;
        expected += set ? '#' : '.';
        const std::uint8_t p = pixel(screen(), 50 + 8 * static_cast<int>(i) + column, 50 + row);
        drawn += p == 15 ? '#' : p == 1 ? '.' : '?';
      }
      EXPECT_EQ(drawn, expected) << "row " << row;
    }
  }
}

const std::vector<std::uint8_t> kInvalidDriver = {'n', 'o', 't', ' ', 'a', ' ',
                                                  'd', 'r', 'i', 'v', 'e', 'r'};

std::string failure_output(const std::string& text) { return "Ошибка: " + text + "\r\n" + kPrompt; }

TEST(RootplotStart, ReportsEachFailureOnTheUnchangedTextScreen) {
  struct Case {
    const char* name;
    void (*arrange)(const Sandbox&);
    std::string display;
    std::string text;
    // Standard error: one line that begins and ends so, or nothing.  The
    // displays between png:FILE and none depend on the build.
    std::string error_begins{};
    std::string error_ends{};
  };
  const Case cases[] = {
      {"no driver file anywhere", [](const Sandbox&) {}, "png:x.png",
       "Device driver file not found (EGAVGA.BGI)"},
      {"an invalid driver file", [](const Sandbox& s) { s.put(kCurrentDir, kInvalidDriver); },
       "png:x.png", "Invalid device driver file (EGAVGA.BGI)"},
      {"an empty driver file", [](const Sandbox& s) { s.put(kCurrentDir, {}); }, "png:x.png",
       "Invalid device driver file (EGAVGA.BGI)"},
      {"a driver file far too large",
       [](const Sandbox& s) { s.put(kCurrentDir, std::vector<std::uint8_t>(1 << 20, 0)); },
       "png:x.png", "Not enough memory to load driver"},
      {"a valid driver, no display named, no desktop and no terminal",
       [](const Sandbox& s) { s.put(kCurrentDir, valid_driver()); }, "",
       "Graphics hardware not detected",
       "crt16: no display can show the screen here: ", "standard output is not a terminal\n"},
      {"a valid driver and the display none",
       [](const Sandbox& s) { s.put(kCurrentDir, valid_driver()); }, "none",
       "Graphics hardware not detected"},
      {"a valid driver and an unknown display",
       [](const Sandbox& s) { s.put(kCurrentDir, valid_driver()); }, "window9",
       "Graphics hardware not detected",
       "crt16: CRT16_DISPLAY=window9 is not a display; use one of: png:FILE, ", ", none\n"},
      {"a valid driver and a PNG file that cannot be written",
       [](const Sandbox& s) { s.put(kCurrentDir, valid_driver()); }, "png:no-such-dir/x.png",
       "Graphics hardware not detected",
       "crt16: png: cannot write no-such-dir/x.png: No such file or directory\n", "\n"},
      {"a valid driver and a directory named as the PNG file",
       [](const Sandbox& s) {
         s.put(kCurrentDir, valid_driver());
         std::filesystem::create_directory(s.path("work/shot.png"));
       },
       "png:shot.png", "Graphics hardware not detected",
       "crt16: png: cannot write shot.png: Is a directory\n", "\n"},
      {"a FIFO where the driver file is looked for",
       [](const Sandbox& s) { ASSERT_EQ(mkfifo(s.driver_path(kCurrentDir).c_str(), 0600), 0); },
       "png:x.png", "Device driver file not found (EGAVGA.BGI)"},
      // What CRT16_DISPLAY holds is echoed with its controls escaped, so
      // none of them acts on the terminal.
      {"an unknown display named with control characters",
       [](const Sandbox& s) { s.put(kCurrentDir, valid_driver()); },
       "\x1b]2;owned\x07\x9b"
       "2J",
       "Graphics hardware not detected",
       "crt16: CRT16_DISPLAY=\\x1b]2;owned\\x07\\x9b2J is not a display; use one of: png:FILE, ",
       ", none\n"},
      // A name too long for the line is shortened in its middle; the
      // reason stays.
      {"a PNG file of a long name that cannot be written",
       [](const Sandbox& s) { s.put(kCurrentDir, valid_driver()); },
       [] {
         std::string name = "png:no-such-dir/";
         while (name.size() < 3000) name += "d/";
         return name + "x.png";
       }(),
       "Graphics hardware not detected", "crt16: png: cannot write no-such-dir/d/d/",
       "d/d/x.png: No such file or directory\n"},
      // A driver file that opens but cannot be read: the code's text as
      // ever, and the reason on standard error.
      {"a driver file that cannot be read",
       [](const Sandbox& s) {
         std::filesystem::create_symlink("/proc/self/mem", s.driver_path(kCurrentDir));
       },
       "png:x.png", "Invalid device driver file (EGAVGA.BGI)",
       "crt16: cannot read EGAVGA.BGI: Input/output error\n", "\n"},
      {"a PNG file named with control characters",
       [](const Sandbox& s) { s.put(kCurrentDir, valid_driver()); },
       "png:no-such-dir/\x1b[31m\r.png", "Graphics hardware not detected",
       "crt16: png: cannot write no-such-dir/\\x1b[31m\\x0d.png: No such file or directory\n",
       "\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Sandbox sandbox;
    c.arrange(sandbox);
    const testing::Captured run = sandbox.run(c.display);
    EXPECT_EQ(run.out, failure_output(c.text));
    if (c.error_begins.empty()) {
      EXPECT_EQ(run.err, "");
    } else {
      EXPECT_EQ(run.err.rfind(c.error_begins, 0), 0U) << run.err;
      EXPECT_TRUE(run.err.ends_with(c.error_ends)) << run.err;
      EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << "one line";
      EXPECT_TRUE(std::none_of(run.err.begin(), run.err.end() - 1,
                               [](char byte) { return static_cast<unsigned char>(byte) < 0x20; }))
          << "no control character but the line end: " << run.err;
    }
    EXPECT_TRUE(exited_with(run.status, 1)) << "wait status " << run.status;
  }
}

// A driver file its mode keeps from being read: the code's text as ever,
// and on standard error the reason.  Root reads any file, so as root the
// program runs as nobody.
TEST(RootplotStart, SaysWhyTheDriverFileCannotBeRead) {
  const Sandbox sandbox;
  sandbox.put(kCurrentDir, valid_driver());
  ASSERT_EQ(chmod(sandbox.driver_path(kCurrentDir).c_str(), 0), 0);
  std::vector<std::string> front;
  if (geteuid() == 0) {
    if (!testing::uid_mapped(65534) || !testing::gid_mapped(65534))
      GTEST_SKIP() << "root in a user namespace that maps no other user: the file cannot be kept "
                      "from root, nor the program run as nobody";
    std::filesystem::permissions(sandbox.path(""), std::filesystem::perms(0755));
    front = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
  }
  const testing::Captured run = sandbox.run("png:x.png", front);
  EXPECT_EQ(run.out, failure_output("Invalid device driver file (EGAVGA.BGI)"));
  EXPECT_EQ(run.err, "crt16: cannot read EGAVGA.BGI: Permission denied\n");
  EXPECT_TRUE(exited_with(run.status, 1)) << "wait status " << run.status;
}

// Whether a driver can be put in a later place once one is in place.  The
// path rootplot gives is "EGAVGA.BGI", so a directory of that name and a
// file of that name in the current directory exclude each other (the layer
// test checks the path before the current directory with another path).
bool can_follow(Place later, Place place) {
  return later > place && !(place == kPathDir && later == kCurrentDir);
}

// For each place: a valid driver there and invalid ones in every later place
// starts graphics; an invalid one there and valid ones in every later place
// is reported.  Together they show each place is looked at, in order.
TEST(RootplotStart, FindsTheDriverFileInEachPlaceInOrder) {
  for (const Place place : kPlaces) {
    SCOPED_TRACE(kPlaceNames[place]);
    {
      const Sandbox sandbox;
      sandbox.put(place, valid_driver());
      for (const Place later : kPlaces)
        if (can_follow(later, place)) sandbox.put(later, kInvalidDriver);
      const testing::Captured run = sandbox.run();
      EXPECT_EQ(run.out, "");
      EXPECT_EQ(run.err, "");
      EXPECT_TRUE(exited_with(run.status, 0)) << "wait status " << run.status;
      EXPECT_TRUE(testing::read_png_file(sandbox.screen()).ok) << "the screen was written";
    }
    {
      const Sandbox sandbox;
      sandbox.put(place, kInvalidDriver);
      for (const Place later : kPlaces)
        if (can_follow(later, place)) sandbox.put(later, valid_driver());
      const testing::Captured run = sandbox.run();
      EXPECT_EQ(run.out, failure_output("Invalid device driver file (EGAVGA.BGI)"));
      EXPECT_TRUE(exited_with(run.status, 1)) << "wait status " << run.status;
    }
  }
}

// The program's directory is the one its file is in, whatever name it was
// started by: a link to it from a directory without a driver file, that
// link by a name relative to the current directory, and the program itself
// by one.
TEST(RootplotStart, FindsTheDriverFileBesideTheProgramByWhateverNameItStarted) {
  const Sandbox sandbox;
  sandbox.put(testing::kProgramDir, valid_driver());
  std::filesystem::create_directories(sandbox.path("links"));
  std::filesystem::create_symlink(sandbox.program(), sandbox.path("links/rootplot"));
  for (const std::string& name : {sandbox.path("links/rootplot"), std::string("../links/rootplot"),
                                  std::string("../bin/rootplot")}) {
    SCOPED_TRACE(name);
    std::filesystem::remove(sandbox.screen());
    const testing::Captured run =
        testing::run_captured({name}, sandbox.env("png:" + sandbox.screen()),
                              testing::Input::kDevNull, {}, sandbox.path("work"));
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "");
    EXPECT_TRUE(exited_with(run.status, 0)) << "wait status " << run.status;
    EXPECT_TRUE(testing::read_png_file(sandbox.screen()).ok) << "the screen was written";
  }
}

// Another process swapping a FIFO and the driver file in the place rootplot
// looks in, as fast as it can: each run starts or finds no driver, and none
// waits on the FIFO (timeout ends a run that does, by SIGKILL).
TEST(RootplotStart, NeverWaitsOnAFifoSwappedInForTheDriverFile) {
  const Sandbox sandbox;
  const std::string place = sandbox.driver_path(kCurrentDir);
  testing::write_bytes(sandbox.path("driver"), valid_driver());
  std::atomic<bool> stop{false};
  std::thread swapper([&] {
    const std::string fifo = sandbox.path("fifo");
    const std::string file = sandbox.path("file");
    while (!stop.load()) {
      if (mkfifo(fifo.c_str(), 0600) == 0) (void)rename(fifo.c_str(), place.c_str());
      if (link(sandbox.path("driver").c_str(), file.c_str()) == 0)
        (void)rename(file.c_str(), place.c_str());
    }
  });
  int started = 0;
  int not_found = 0;
  for (int i = 0; i < 40; ++i) {
    const testing::Captured run =
        sandbox.run("png:" + sandbox.screen(), {"/usr/bin/timeout", "-s", "KILL", "5"});
    if (exited_with(run.status, 0)) {
      ++started;
    } else if (exited_with(run.status, 1) &&
               run.out == failure_output("Device driver file not found (EGAVGA.BGI)")) {
      ++not_found;
    } else {
      ADD_FAILURE() << "run " << i << ": wait status " << run.status << " (a hang ends by SIGKILL)"
                    << run.out << run.err;
      break;
    }
  }
  stop.store(true);
  swapper.join();
  EXPECT_EQ(started + not_found, 40);
}

#if !defined(__SANITIZE_ADDRESS__)
// rootplot under address-space limits from too small to load the program up
// to enough for the whole run.  At every limit the run ends in one of the
// ways it may: the loader cannot map it; graphics cannot start for lack of
// memory, said on the text screen, status 1; the picture cannot be made,
// said on standard error, status 1, the old file kept; the whole run.  Never
// by an exception that escaped, never with status 0 and no picture.
TEST(RootplotMemory, RunningOutOfMemoryEndsTheRunInAnOrderlyWay) {
  const Sandbox sandbox;
  sandbox.put(kCurrentDir, valid_driver());
  const std::vector<std::uint8_t> old = {'o', 'l', 'd'};
  const auto run_limited = [&](std::size_t limit) {
    testing::write_bytes(sandbox.screen(), old);
    // Without a preloaded library (libfaketime, when a reproducibility
    // check moves the clock), which would allocate under the limit and
    // write complaints of its own.
    return sandbox.run(
        "png:" + sandbox.screen(),
        {"/usr/bin/env", "-u", "LD_PRELOAD", "/usr/bin/prlimit", "--as=" + std::to_string(limit)});
  };
  // The loader cannot map the program and its libraries, or set up its
  // first thread (status 127, which rootplot never gives); far below that
  // the kernel cannot even start it.  With the shared C++ runtime (the
  // Debian package's build) there is also a limit just below the first
  // start where glibc's loader faults while it sets up thread-local storage:
  // SIGSEGV before main, with no output.
  const auto loader_failed = [](const testing::Captured& run) {
    return exited_with(run.status, 127) && run.out.empty();
  };
  const auto not_started = [&](const testing::Captured& run) {
    return loader_failed(run) || (WIFSIGNALED(run.status) && WTERMSIG(run.status) == SIGSEGV &&
                                  run.out.empty() && run.err.empty());
  };
  // The smallest limit, in steps of 256 KiB, at which the program starts.
  constexpr std::size_t kCoarse = 256 * 1024;
  std::size_t limit = kCoarse;
  while (limit < (std::size_t{64} << 20) && not_started(run_limited(limit))) limit += kCoarse;
  ASSERT_LT(limit, std::size_t{64} << 20) << "the program never started";

  int out_of_memory = 0;
  int not_written = 0;
  bool whole_run = false;
  // Once it started at a lower limit, a fault is no longer the loader's.
  bool started = false;
  for (limit -= kCoarse; limit < (std::size_t{80} << 20) && !whole_run; limit += 8 * 1024) {
    SCOPED_TRACE("limit " + std::to_string(limit));
    const testing::Captured run = run_limited(limit);
    if (started ? loader_failed(run) : not_started(run)) continue;
    started = true;
    if (exited_with(run.status, 1) &&
        run.out == failure_output("Not enough memory to load driver")) {
      EXPECT_EQ(run.err, "");
      ++out_of_memory;
    } else if (exited_with(run.status, 1) && run.out.empty()) {
      EXPECT_EQ(run.err.rfind("crt16: png: cannot write " + sandbox.screen() + ": ", 0), 0U)
          << run.err;
      EXPECT_EQ(testing::read_bytes(sandbox.screen()), old) << "the old file is kept";
      ++not_written;
    } else if (exited_with(run.status, 0)) {
      EXPECT_EQ(run.out, "");
      EXPECT_EQ(run.err, "");
      EXPECT_TRUE(testing::read_png_file(sandbox.screen()).ok) << "status 0 with a picture";
      whole_run = true;
    } else {
      ADD_FAILURE() << "wait status " << run.status << ", output " << run.out << run.err;
      break;
    }
    EXPECT_EQ(testing::names_in(sandbox.path("")),
              (std::vector<std::string>{"bin", "data", "screen.png", "share", "work"}))
        << "no file left besides";
  }
  EXPECT_TRUE(whole_run) << "no limit was large enough";
  EXPECT_GT(out_of_memory, 0) << "no limit ran out while graphics started";
  RecordProperty("not_written", not_written);
}
#endif

// The installed rootplot itself, copied away from the build's driver file.
TEST(RootplotStart, TheRealProgramReportsAMissingDriver) {
  if (std::filesystem::exists(CRT16_DATA_DIR "/EGAVGA.BGI"))
    GTEST_SKIP() << "a driver file is installed in " CRT16_DATA_DIR;
  const TempDir dir;
  std::filesystem::copy_file(CRT16_BIN_DIR "/rootplot", dir / "rootplot");
  const testing::Captured run = testing::run_captured(
      {dir / "rootplot"}, env_with({"CRT16_DISPLAY=png:" + (dir / "screen.png")}),
      testing::Input::kDevNull, {}, dir.path().string());
  EXPECT_EQ(run.out, failure_output("Device driver file not found (EGAVGA.BGI)"));
  EXPECT_EQ(run.err, "");
  EXPECT_TRUE(exited_with(run.status, 1)) << "wait status " << run.status;
  EXPECT_FALSE(std::filesystem::exists(dir / "screen.png")) << "no display was started";
}

}  // namespace
}  // namespace crt16
