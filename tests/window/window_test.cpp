// The window displays, x11 and sdl, each with rootplot on a private X
// server: the picture the window shows against the PNG display's, pixel for
// pixel at the window's scale; repainting after a resize and after being
// uncovered; every way the wait for a key ends, each leaving the terminal as
// it was and unwritten, the X server going away among them; which of them
// the window family picks; and what happens when no window can open, or the
// X server never answers.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "displays/core/screen.h"
#include "tests/graphics/graphics_testing.h"
#include "tests/graphics/png_read.h"
#include "tests/support/job.h"
#include "tests/support/process.h"
#include "tests/window/x_session.h"

namespace crt16 {
namespace {

using namespace std::chrono_literals;
using testing::WindowImage;
using testing::XServer;

const std::string kRootplot = CRT16_BIN_DIR "/rootplot";
const std::string kFailure = "Ошибка: Graphics hardware not detected\r\nНажмите любую клавишу\r\n";
// A display number nobody listens on.
const std::string kDeadDisplay = ":65534";

// The environment of every run: a UTF-8 terminal and no Wayland.  In a
// sanitizer build, the leaks LeakSanitizer finds in the libraries below SDL
// are suppressed by name (lsan.supp).
std::vector<std::string> env_with(const std::vector<std::string>& changes) {
  std::string lsan = "suppressions=" CRT16_LSAN_SUPPRESSIONS ":print_suppressions=0";
  if (const char* old = std::getenv("LSAN_OPTIONS"); old != nullptr && *old != '\0')
    lsan = std::string(old) + ":" + lsan;
  std::vector<std::string> all = {"LC_ALL=C.UTF-8", "LANG=C.UTF-8", "TERM=xterm-256color",
                                  "WAYLAND_DISPLAY=", "LSAN_OPTIONS=" + lsan};
  all.insert(all.end(), changes.begin(), changes.end());
  return testing::environment_with(all);
}

bool exited_with(int status, int code) { return WIFEXITED(status) && WEXITSTATUS(status) == code; }

// The screen as the PNG display writes it at the end of a run.
struct Picture {
  std::vector<std::uint8_t> pixels;
  std::vector<Rgb> palette;
  std::string error;
};

const Picture& png_picture() {
  static const Picture picture = [] {
    Picture p;
    const testing::TempDir dir;
    const testing::Captured run =
        testing::run_captured({kRootplot}, env_with({"CRT16_DISPLAY=png:" + (dir / "screen.png")}));
    const testing::DecodedPng png = testing::read_png_file(dir / "screen.png");
    if (!exited_with(run.status, 0) || !png.ok || png.width != kScreenWidth ||
        png.height != kScreenHeight) {
      p.error = "rootplot with the PNG display failed: " + run.err + png.error;
      return p;
    }
    p.pixels = png.pixels;
    p.palette = png.palette;
    return p;
  }();
  return picture;
}

std::string describe(const Rgb& c) {
  char text[8];
  std::snprintf(text, sizeof text, "#%02X%02X%02X", c.r, c.g, c.b);
  return text;
}

// Where the window shows something other than the picture scaled by factor
// with its top-left corner at (left, top) and black around it; "" when it
// shows exactly that.
std::string difference(const WindowImage& image, const Picture& picture, int factor, int left,
                       int top) {
  if (!image.error.empty()) return image.error;
  const Rgb black{};
  int wrong = 0;
  std::string first;
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      const int sx = (x - left) >= 0 ? (x - left) / factor : -1;
      const int sy = (y - top) >= 0 ? (y - top) / factor : -1;
      const bool inside = sx >= 0 && sx < kScreenWidth && sy >= 0 && sy < kScreenHeight;
      const Rgb& want =
          inside ? picture.palette[picture.pixels[static_cast<std::size_t>(sy) * kScreenWidth +
                                                  static_cast<std::size_t>(sx)]]
                 : black;
      if (image.at(x, y) == want) continue;
      if (wrong++ == 0)
        first = "(" + std::to_string(x) + ", " + std::to_string(y) + ") is " +
                describe(image.at(x, y)) + ", not " + describe(want);
    }
  }
  if (wrong == 0) return {};
  return std::to_string(wrong) + " pixels differ, the first " + first;
}

// Reads the window back until it is width x height and shows the picture
// as difference() describes, for up to 20 s; the last difference seen, or
// "" once it matched.
std::string wait_for_picture(const std::string& display, unsigned long window, int width,
                             int height, int factor, int left, int top) {
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  std::string last;
  for (;;) {
    const WindowImage image = testing::read_window(display, window);
    if (image.error.empty() && (image.width != width || image.height != height)) {
      last = "the window is " + std::to_string(image.width) + "x" + std::to_string(image.height) +
             ", not " + std::to_string(width) + "x" + std::to_string(height);
    } else {
      last = difference(image, png_picture(), factor, left, top);
      if (last.empty()) return last;
    }
    if (std::chrono::steady_clock::now() >= deadline) return last;
    std::this_thread::sleep_for(100ms);
  }
}

testing::Captured run_tool(const std::string& display, const std::vector<std::string>& argv) {
  std::vector<std::string> full = argv;
  full[0] = testing::find_program(argv[0]);
  return testing::run_captured(full, testing::environment_with({"DISPLAY=" + display}));
}

// The shared objects a running process has mapped, as /proc names them.
std::string mapped_by(pid_t pid) {
  std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
  return std::string(std::istreambuf_iterator<char>(maps), {});
}

// Each test process has its own X server, 1280x1024: the screen fits it
// two times over (960 rows of the 1024), not three.
class OnPrivateServer : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { server_ = new XServer(1280, 1024); }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }

  void SetUp() override {
    if (testing::find_program("Xvfb").empty()) GTEST_SKIP() << "Xvfb is not installed";
    ASSERT_TRUE(server_->ok()) << server_->error();
    ASSERT_EQ(png_picture().error, "");
  }

  [[nodiscard]] static const std::string& display() { return server_->display(); }

  // rootplot on a terminal of its own, showing its window on server.
  static std::unique_ptr<testing::PtyProcess> start(const std::string& choice,
                                                    const XServer& server = *server_) {
    return std::make_unique<testing::PtyProcess>(
        std::vector<std::string>{kRootplot},
        env_with({"DISPLAY=" + server.display(), "CRT16_DISPLAY=" + choice}));
  }

  static unsigned long window(const XServer& server = *server_) {
    return testing::wait_for_window(server.display(), "rootplot", 20000);
  }

  static XServer* server_;
};

XServer* OnPrivateServer::server_ = nullptr;

// Each test runs once for each window display, named in CRT16_DISPLAY.
class WindowDisplay : public OnPrivateServer, public ::testing::WithParamInterface<std::string> {
 protected:
  [[nodiscard]] static std::string name() { return GetParam(); }
};

// The picture, and a look at what the process loaded: the X11 display
// neither SDL nor Xlib, the SDL display no GL.
TEST_P(WindowDisplay, ShowsThePngDisplaysPictureTwiceAsLargeOnThisDesktop) {
  const auto process = start(name());
  const unsigned long id = window();
  ASSERT_NE(id, 0U) << "no window named rootplot";
  EXPECT_EQ(wait_for_picture(display(), id, 1280, 960, 2, 0, 0), "");

  const std::string maps = mapped_by(process->pid());
  EXPECT_NE(maps.find("/crt16-" + name() + ".so"), std::string::npos);
  const std::vector<std::string> never =
      name() == "x11" ? std::vector<std::string>{"crt16-sdl", "libSDL2", "libX11.so", "libGL"}
                      : std::vector<std::string>{"crt16-x11", "libGL", "libLLVM", "dri.so"};
  for (const std::string& library : never)
    EXPECT_EQ(maps.find(library), std::string::npos) << library << " is loaded";

  run_tool(display(), {"xdotool", "windowfocus", "--sync", std::to_string(id), "key", "q"});
  EXPECT_TRUE(exited_with(process->wait(10s), 0));
  process->drain(100ms);
  EXPECT_EQ(process->output(), "");
}

TEST_P(WindowDisplay, RepaintsWhenResizedOrUncovered) {
  const auto process = start(name());
  const unsigned long id = window();
  ASSERT_NE(id, 0U) << "no window named rootplot";
  ASSERT_EQ(wait_for_picture(display(), id, 1280, 960, 2, 0, 0), "");
  const std::string w = std::to_string(id);
  struct Step {
    const char* name;
    std::vector<std::vector<std::string>> commands;
    int width, height, factor, left, top;
  };
  const Step steps[] = {
      {"made a little taller: still two times, centred on black",
       {{"xdotool", "windowsize", "--sync", w, "1280", "990"}},
       1280,
       990,
       2,
       0,
       15},
      {"made smaller than two times: one time, centred on black",
       {{"xdotool", "windowsize", "--sync", w, "1000", "700"}},
       1000,
       700,
       1,
       180,
       110},
      {"back to two times",
       {{"xdotool", "windowsize", "--sync", w, "1280", "960"}},
       1280,
       960,
       2,
       0,
       0},
      {"unmapped and mapped again, its contents lost",
       {{"xdotool", "windowunmap", "--sync", w}, {"xdotool", "windowmap", "--sync", w}},
       1280,
       960,
       2,
       0,
       0},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    for (const auto& command : step.commands) {
      const testing::Captured run = run_tool(display(), command);
      ASSERT_TRUE(exited_with(run.status, 0)) << run.err;
    }
    EXPECT_EQ(
        wait_for_picture(display(), id, step.width, step.height, step.factor, step.left, step.top),
        "");
  }
  run_tool(display(), {"xdotool", "windowfocus", "--sync", w, "key", "q"});
  EXPECT_TRUE(exited_with(process->wait(10s), 0));
}

// A key in the window or in the terminal ends the wait, and so does closing
// the window, by request (a window manager's close button) or by another
// client destroying it.  A modifier alone (Shift, Control, Alt, Super,
// AltGr, ISO level 5 shift, a group key, a lock key) does not.  Whichever it
// was, the program ends normally, the window is gone, the terminal's
// settings are as before, nothing typed is left unread, and nothing at all
// was written on the terminal: no word from SDL, Xlib or libwayland.
TEST_P(WindowDisplay, EachWayOfEndingTheWaitLeavesTheTerminalAsItWas) {
  struct Way {
    const char* name;
    void (*act)(const std::string& display, unsigned long window, testing::PtyProcess& process);
  };
  const Way ways[] = {
      {"a key typed into the window after each modifier alone",
       [](const std::string& d, unsigned long id, testing::PtyProcess& process) {
         // The modifiers, AltGr and the ISO level and group keys, by their
         // keysyms (xdotool maps a spare keycode to one the keyboard lacks).
         const std::vector<std::string> modifiers = {
             "Shift_L",          "Control_R",        "Alt_L",          "Super_L",
             "ISO_Level3_Shift", "ISO_Level5_Shift", "ISO_Next_Group", "Caps_Lock"};
         EXPECT_TRUE(testing::bind_keysyms(d, modifiers));
         for (const std::string& modifier : modifiers) {
           run_tool(d, {"xdotool", "windowfocus", "--sync", std::to_string(id), "key", modifier});
           EXPECT_EQ(process.wait(300ms), -1) << modifier << " alone ended the wait";
         }
         // xdotool may complain that the window is gone before it sends the
         // key's release; only the press matters.
         run_tool(d, {"xdotool", "windowfocus", "--sync", std::to_string(id), "key", "q"});
       }},
      {"a key typed in the terminal",
       [](const std::string&, unsigned long, testing::PtyProcess& process) { process.type("q"); }},
      {"the window closed by request (WM_DELETE_WINDOW)",
       [](const std::string& d, unsigned long id, testing::PtyProcess&) {
         EXPECT_TRUE(testing::request_close(d, id));
       }},
      {"the window destroyed by another client",
       [](const std::string& d, unsigned long id, testing::PtyProcess&) {
         const testing::Captured run = run_tool(d, {"xdotool", "windowclose", std::to_string(id)});
         EXPECT_TRUE(exited_with(run.status, 0)) << run.err;
       }},
  };
  for (const Way& way : ways) {
    SCOPED_TRACE(way.name);
    const auto process = start(name());
    const termios before = process->initial_settings();
    const unsigned long id = window();
    ASSERT_NE(id, 0U) << "no window named rootplot";
    ASSERT_EQ(wait_for_picture(display(), id, 1280, 960, 2, 0, 0), "");
    EXPECT_EQ(process->wait(200ms), -1) << "ended without a key";
    way.act(display(), id, *process);
    const int status = process->wait(10s);
    ASSERT_NE(status, -1) << "the wait did not end";
    EXPECT_TRUE(exited_with(status, 0)) << "wait status " << status;
    EXPECT_TRUE(testing::find_windows(display(), "rootplot").empty())
        << "the window is still there";
    EXPECT_TRUE(testing::same_settings(before, process->settings()));
    EXPECT_EQ(process->unread_input(), 0);
    process->drain(100ms);
    EXPECT_EQ(process->output(), "");
  }
}

// The X server goes away while the program waits (a dropped remote
// desktop): the wait ends as for a closed window, the program ends
// normally with the terminal as it was, and one line on standard error
// says what happened.  Nothing calls into the dead connection, which would
// spin or wait there forever.
TEST_P(WindowDisplay, LosingTheXServerEndsTheWaitWithOneLine) {
  XServer own(1280, 1024);
  ASSERT_TRUE(own.ok()) << own.error();
  const auto process = start(name(), own);
  const termios before = process->initial_settings();
  const unsigned long id = window(own);
  ASSERT_NE(id, 0U) << "no window named rootplot";
  ASSERT_EQ(wait_for_picture(own.display(), id, 1280, 960, 2, 0, 0), "");
  own.kill_now();
  const int status = process->wait(10s);
  ASSERT_NE(status, -1) << "the wait did not end";
  EXPECT_TRUE(exited_with(status, 0)) << "wait status " << status;
  EXPECT_TRUE(testing::same_settings(before, process->settings()));
  process->drain(100ms);
  EXPECT_EQ(process->output(),
            "crt16: " + name() + ": lost the connection to the X server (DISPLAY=" + own.display() +
                ")\r\n");
}

// `rootplot &` from an interactive shell: the window shows its picture at
// once and the job is not stopped (it neither sets nor reads the terminal
// from the background).  A key in the window ends it; brought to the
// foreground instead, it takes the terminal and a key typed there ends it.
// Either way the terminal is left as it was.
TEST_P(WindowDisplay, InTheBackgroundShowsAtOnceAndAKeyEndsIt) {
  struct Way {
    const char* name;
    bool foreground;  // fg, then a key in the terminal
  };
  for (const Way way :
       {Way{"a key in the window", false}, Way{"fg, then a key in the terminal", true}}) {
    SCOPED_TRACE(way.name);
    testing::PtyJob job(
        testing::PtyJob::exec(
            {kRootplot}, env_with({"DISPLAY=" + server_->display(), "CRT16_DISPLAY=" + name()})),
        24, 80, testing::PtyJob::Start::kBackground);
    const termios before = job.initial_settings();
    const unsigned long id = window();
    ASSERT_NE(id, 0U) << "no window named rootplot";
    ASSERT_EQ(wait_for_picture(display(), id, 1280, 960, 2, 0, 0), "");
    EXPECT_FALSE(job.stopped_now()) << "stopped itself in the background";
    EXPECT_TRUE(testing::same_settings(before, job.settings()))
        << "took the terminal from the background";
    if (way.foreground) {
      job.foreground();
      ASSERT_TRUE(job.wait_for_settings([](const termios& t) {
        return (t.c_lflag & (ICANON | ECHO)) == 0;
      })) << "did not take the terminal for its key wait in the foreground";
      job.type("q");
    } else {
      run_tool(display(), {"xdotool", "windowfocus", "--sync", std::to_string(id), "key", "q"});
    }
    const int status = job.wait(10s);
    ASSERT_NE(status, -1) << "the key did not end the wait";
    EXPECT_TRUE(exited_with(status, 0)) << "wait status " << status;
    EXPECT_TRUE(testing::same_settings(before, job.settings()));
  }
}

// The terminal the program was started from goes away (its window closed)
// while the program waits, with SIGHUP ignored (nohup, a shell's trap): the
// wait ends at once, the window notwithstanding.
TEST_P(WindowDisplay, TheTerminalGoingAwayEndsTheWaitWithHangUpsIgnored) {
  testing::PtyProcess process(
      {"/bin/sh", "-c", "trap '' HUP; exec \"$0\"", kRootplot},
      env_with({"DISPLAY=" + server_->display(), "CRT16_DISPLAY=" + name()}));
  const unsigned long id = window();
  ASSERT_NE(id, 0U) << "no window named rootplot";
  ASSERT_EQ(wait_for_picture(display(), id, 1280, 960, 2, 0, 0), "");
  EXPECT_EQ(process.wait(100ms), -1) << "ended without a key";
  process.hang_up();
  EXPECT_NE(process.wait(1s), -1) << "still running 1 s after its terminal went away";
}

// The peak memory of a process so far, in kB (VmHWM), or -1.
long peak_kb(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  return -1;
}

// A window resized far past the screen (by another client) costs no more
// memory than a window on the screen: x11 letterboxes the picture at the
// largest scale the screen shows, sdl gives the window the screen's size
// back; either keeps waiting, and a key ends the run normally.
TEST_P(WindowDisplay, AHugeWindowCostsNoMoreMemoryThanOneOnTheScreen) {
  const auto process = start(name());
  const unsigned long id = window();
  ASSERT_NE(id, 0U) << "no window named rootplot";
  ASSERT_EQ(wait_for_picture(display(), id, 1280, 960, 2, 0, 0), "");
  // Once drawn again in full (through shared memory, when the display uses
  // it), the window on the screen is at its largest.
  const std::string w = std::to_string(id);
  ASSERT_TRUE(exited_with(run_tool(display(), {"xdotool", "windowunmap", "--sync", w}).status, 0));
  ASSERT_TRUE(exited_with(run_tool(display(), {"xdotool", "windowmap", "--sync", w}).status, 0));
  ASSERT_EQ(wait_for_picture(display(), id, 1280, 960, 2, 0, 0), "");
  const long before = peak_kb(process->pid());
  ASSERT_GT(before, 0);
  const testing::Captured run =
      run_tool(display(), {"xdotool", "windowsize", std::to_string(id), "32767", "32767"});
  ASSERT_TRUE(exited_with(run.status, 0)) << run.err;
  std::this_thread::sleep_for(1500ms);
  EXPECT_EQ(process->wait(0ms), -1) << "ended without a key";
  EXPECT_LE(peak_kb(process->pid()), 2 * before);
  process->type("q");
  EXPECT_TRUE(exited_with(process->wait(10s), 0));
  process->drain(100ms);
  EXPECT_EQ(process->output(), "");
}

INSTANTIATE_TEST_SUITE_P(EachOne, WindowDisplay, ::testing::Values("x11", "sdl"),
                         [](const ::testing::TestParamInfo<std::string>& row) {
                           return row.param;
                         });

// The window family, named or chosen unasked on a desktop, is the X11
// display first.
using WindowFamily = OnPrivateServer;

TEST_F(WindowFamily, IsTheX11DisplayFirst) {
  for (const char* choice : {"window", ""}) {
    SCOPED_TRACE(std::string("CRT16_DISPLAY=") + choice);
    const auto process = start(choice);
    const unsigned long id = window();
    ASSERT_NE(id, 0U) << "no window named rootplot";
    EXPECT_EQ(wait_for_picture(display(), id, 1280, 960, 2, 0, 0), "");
    const std::string maps = mapped_by(process->pid());
    EXPECT_NE(maps.find("/crt16-x11.so"), std::string::npos);
    EXPECT_EQ(maps.find("/crt16-sdl.so"), std::string::npos);
    process->type("q");
    EXPECT_TRUE(exited_with(process->wait(10s), 0));
  }
}

// Under real window managers, which reparent the window, may give it
// another size than asked and (xfwm4) composite it: in every run the first
// picture is whole, at the largest whole scale that fits the size given,
// centred on black, with nothing moved or resized to make it so.
struct Desktop {
  const char* manager;
  int width;
  int height;
};

class UnderWindowManager : public ::testing::TestWithParam<Desktop> {};

TEST_P(UnderWindowManager, EveryRunShowsTheWholePictureAtTheSizeGiven) {
  if (testing::find_program("Xvfb").empty()) GTEST_SKIP() << "Xvfb is not installed";
  ASSERT_EQ(png_picture().error, "");
  const Desktop& desktop = GetParam();
  XServer server(desktop.width, desktop.height);
  ASSERT_TRUE(server.ok()) << server.error();
  const testing::WindowManager manager(server.display(), desktop.manager);
  if (!manager.ok() && testing::find_program(desktop.manager).empty())
    GTEST_SKIP() << manager.error();
  ASSERT_TRUE(manager.ok()) << manager.error();
  for (int run = 1; run <= 5; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    testing::PtyProcess process({kRootplot},
                                env_with({"DISPLAY=" + server.display(), "CRT16_DISPLAY=x11"}));
    const unsigned long id = testing::wait_for_window(server.display(), "rootplot", 20000);
    ASSERT_NE(id, 0U) << "no window named rootplot";
    // The size the manager gave, once the window shows something.
    WindowImage image;
    for (int tries = 0; tries < 100; ++tries) {
      image = testing::read_window(server.display(), id);
      if (image.error.empty() && image.width > 0) break;
      std::this_thread::sleep_for(50ms);
    }
    ASSERT_EQ(image.error, "");
    EXPECT_LE(image.width, desktop.width);
    EXPECT_LE(image.height, desktop.height);
    const int factor =
        std::max(1, std::min(image.width / kScreenWidth, image.height / kScreenHeight));
    EXPECT_EQ(wait_for_picture(server.display(), id, image.width, image.height, factor,
                               (image.width - kScreenWidth * factor) / 2,
                               (image.height - kScreenHeight * factor) / 2),
              "")
        << "in a window of " << image.width << "x" << image.height;
    process.type("q");
    EXPECT_TRUE(exited_with(process.wait(10s), 0));
    process.drain(100ms);
    EXPECT_EQ(process.output(), "");
  }
}

INSTANTIATE_TEST_SUITE_P(Desktops, UnderWindowManager,
                         ::testing::Values(Desktop{"openbox", 1920, 1200},
                                           Desktop{"openbox", 1280, 1024},
                                           Desktop{"xfwm4", 1920, 1200},
                                           Desktop{"xfwm4", 1280, 1024}),
                         [](const ::testing::TestParamInfo<Desktop>& row) {
                           return std::string(row.param.manager) + "_" +
                                  std::to_string(row.param.width) + "x" +
                                  std::to_string(row.param.height);
                         });

// No window can open: named, that is error -2 with one line on standard
// error that says why; unnamed, the window gives way, here to no display at
// all (standard output is not a terminal), and the line says why the first
// window display did not open.
TEST(WindowCannotOpen, GivesHardwareNotDetectedAndSaysWhy) {
  const std::string dead = "no desktop display reachable (DISPLAY=" + kDeadDisplay + ": ";
  struct Case {
    const char* name;
    std::vector<std::string> env;
    std::string error;  // the start of standard error, which is one line
  };
  const Case cases[] = {
      {"x11 named, and no desktop in the environment",
       {"CRT16_DISPLAY=x11", "DISPLAY="},
       "crt16: no desktop display reachable (DISPLAY is not set)\n"},
      {"sdl named, and no desktop in the environment",
       {"CRT16_DISPLAY=sdl", "DISPLAY="},
       "crt16: no desktop display reachable (neither DISPLAY nor WAYLAND_DISPLAY is set)\n"},
      {"the window family named, and no desktop in the environment",
       {"CRT16_DISPLAY=window", "DISPLAY="},
       "crt16: wayland: no desktop display reachable (WAYLAND_DISPLAY is not set); x11: no desktop "
       "display reachable (DISPLAY is not set); sdl: no desktop display reachable (neither "
       "DISPLAY nor WAYLAND_DISPLAY is set)\n"},
      {"x11 named, and DISPLAY holding an escape and a C1 control in UTF-8",
       {"CRT16_DISPLAY=x11",
        "DISPLAY=:9\x1b[31m\xc2\x9b"
        "31m"},
       "crt16: no desktop display reachable (DISPLAY=:9\\x1b[31m\\xc2\\x9b31m: not a display "
       "name)\n"},
      {"x11 named, and a desktop that does not answer",
       {"CRT16_DISPLAY=x11", "DISPLAY=" + kDeadDisplay},
       "crt16: " + dead},
      {"sdl named, and a desktop that does not answer",
       {"CRT16_DISPLAY=sdl", "DISPLAY=" + kDeadDisplay},
       "crt16: " + dead},
      {"sdl named, a desktop that does not answer, and SDL_VIDEODRIVER naming an invisible driver",
       {"CRT16_DISPLAY=sdl", "DISPLAY=" + kDeadDisplay, "SDL_VIDEODRIVER=offscreen"},
       "crt16: " + dead},
      {"the window family named, and a desktop that does not answer",
       {"CRT16_DISPLAY=window", "DISPLAY=" + kDeadDisplay},
       "crt16: wayland: no desktop display reachable (WAYLAND_DISPLAY is not set); x11: " + dead},
      {"unnamed, and a desktop that does not answer",
       {"CRT16_DISPLAY=", "DISPLAY=" + kDeadDisplay},
       "crt16: x11: " + dead},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const testing::Captured run = testing::run_captured({kRootplot}, env_with(c.env));
    EXPECT_EQ(run.out, kFailure);
    EXPECT_EQ(run.err.rfind(c.error, 0), 0U) << run.err;
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << "not one line: " << run.err;
    EXPECT_TRUE(exited_with(run.status, 1)) << "wait status " << run.status;
  }
}

// On a DirectColor root visual x11 (which draws TrueColor only) and sdl
// (whose surface would show wrong colours) each refuse with one line.
TEST(WindowCannotOpen, ADirectColorScreenIsRefusedWithOneLine) {
  if (testing::find_program("Xvfb").empty()) GTEST_SKIP() << "Xvfb is not installed";
  XServer server(1024, 768, {"-cc", "5"});
  ASSERT_TRUE(server.ok()) << server.error();
  struct Case {
    const char* name;
    std::string error;
  };
  const Case cases[] = {
      {"x11",
       "crt16: the X screen's pixels are of a kind this display does not draw (depth 24, 32 bits a "
       "pixel, not TrueColor)\n"},
      {"sdl",
       "crt16: the X screen's visual is not TrueColor (SDL would show wrong colours there)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const testing::Captured run = testing::run_captured(
        {kRootplot},
        env_with({std::string("CRT16_DISPLAY=") + c.name, "DISPLAY=" + server.display()}));
    EXPECT_EQ(run.out, kFailure);
    EXPECT_EQ(run.err, c.error);
    EXPECT_TRUE(exited_with(run.status, 1)) << "wait status " << run.status;
  }
}

#if CRT16_HAVE_TERMINAL_DISPLAY
// Unnamed, with a desktop named that does not answer and a terminal on
// standard output: the window gives way to the terminal display, quietly.
TEST(WindowCannotOpen, GivesWayToTheTerminalDisplayOnATerminal) {
  testing::PtyProcess process({kRootplot}, env_with({"CRT16_DISPLAY=", "DISPLAY=" + kDeadDisplay}));
  process.drain(500ms);
  EXPECT_EQ(process.wait(0ms), -1) << "ended without a key: " << process.output();
  process.type("q");
  EXPECT_TRUE(exited_with(process.wait(10s), 0));
  process.drain(100ms);
  EXPECT_EQ(process.output().find("Ошибка"), std::string::npos) << process.output();
  EXPECT_EQ(process.output().find("desktop"), std::string::npos) << process.output();
}
#endif

// Runs rootplot against an X server at display that keeps it waiting, with
// each window display named, the family named and none named: each run
// gives up with the one line that says so and status 1, within named_at_most
// seconds for one display named, family_at_most for the others (after x11
// gave up, sdl, which would wait on the same server, is not tried).
// Bounded by timeout(1), so a display that waits forever fails the test
// instead of hanging it.
void expect_each_window_display_gives_up(const std::string& display, double named_at_most,
                                         double family_at_most) {
  const std::string stalled =
      "no desktop display reachable (DISPLAY=" + display + " did not answer within 1 s)";
  struct Case {
    const char* name;
    std::string choice;
    std::string error;  // all of standard error
    double at_most;     // seconds
  };
  const Case cases[] = {
      {"x11 named", "x11", "crt16: " + stalled + "\n", named_at_most},
      {"sdl named", "sdl", "crt16: " + stalled + "\n", named_at_most},
      {"the window family named", "window", "crt16: x11: " + stalled + "\n", family_at_most},
      {"unnamed, standard output not a terminal", "", "crt16: x11: " + stalled + "\n",
       family_at_most},
  };
  const std::string timeout = testing::find_program("timeout");
  ASSERT_NE(timeout, "");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto began = std::chrono::steady_clock::now();
    const testing::Captured run = testing::run_captured(
        {timeout, "20", kRootplot}, env_with({"CRT16_DISPLAY=" + c.choice, "DISPLAY=" + display}));
    const double took =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    ASSERT_FALSE(exited_with(run.status, 124)) << "still waiting after 20 s";
    EXPECT_LE(took, c.at_most);
    EXPECT_EQ(run.out, kFailure);
    EXPECT_EQ(run.err, c.error);
    EXPECT_TRUE(exited_with(run.status, 1)) << "wait status " << run.status;
  }
}

// An X server that accepts the connection and never answers (a stalled
// forwarded display) holds no window display longer than about a second:
// each gives up with a line that says so, and the next display in the
// ranking is tried, except another reaching the same server.
TEST(WindowStalledServer, EachWindowDisplayGivesUpAfterASecondAndSaysWhy) {
  const testing::SilentXServer silent;
  ASSERT_TRUE(silent.ok());
  expect_each_window_display_gives_up(silent.display(), 3.0, 2.0);
}

#if CRT16_HAVE_TERMINAL_DISPLAY
// Unnamed on a terminal: after the x11 display gave up, the terminal
// display shows the screen (sdl, which would wait on the same server, is
// not tried), and the line is on the terminal's normal screen, written
// before the terminal display took it over.
TEST(WindowStalledServer, GivesWayToTheTerminalDisplaySayingWhy) {
  const testing::SilentXServer silent;
  ASSERT_TRUE(silent.ok());
  testing::PtyProcess process({kRootplot},
                              env_with({"CRT16_DISPLAY=", "DISPLAY=" + silent.display()}));
  const std::string alternate_screen = "\x1b[?1049h";
  ASSERT_TRUE(process.wait_for(alternate_screen, 10s)) << process.output();
  const std::string before = process.output().substr(0, process.output().find(alternate_screen));
  const std::string stalled =
      "no desktop display reachable (DISPLAY=" + silent.display() + " did not answer within 1 s)";
  EXPECT_EQ(before, "crt16: x11: " + stalled + "\r\n");
  process.type("q");
  EXPECT_TRUE(exited_with(process.wait(10s), 0));
}
#endif

// A server that refuses the connection says why in its own words: they
// go into the one line, with every control byte escaped (no ESC, BEL or
// CSI of theirs reaches the terminal), for each window display.
TEST(WindowRefused, TheServersWordsGoIntoTheOneLineEscaped) {
  struct Case {
    const char* name;
    std::string reason;
    std::string said;  // as the line gives it
  };
  const Case cases[] = {
      {"no cookie", "Authorization required, but no authorization protocol specified\n",
       "Authorization required, but no authorization protocol specified"},
      {"escape sequences, a bell, an 8-bit CSI and one in UTF-8",
       "\x1b[2J\x1b]0;owned\x07No\x9b"
       "31m way\xc2\x9b"
       "0m",
       "\\x1b[2J\\x1b]0;owned\\x07No\\x9b31m way\\xc2\\x9b0m"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const testing::RefusingXServer server(c.reason);
    ASSERT_TRUE(server.ok());
    const std::string refused = "no desktop display reachable (DISPLAY=" + server.display() +
                                ": the X server refused the connection: " + c.said + ")";
    for (const char* name : {"x11", "sdl"}) {
      SCOPED_TRACE(name);
      const testing::Captured run = testing::run_captured(
          {kRootplot}, env_with({std::string("CRT16_DISPLAY=") + name,
                                 "DISPLAY=" + server.display(), "XAUTHORITY=/dev/null"}));
      EXPECT_EQ(run.err, "crt16: " + refused + "\n");
      EXPECT_TRUE(exited_with(run.status, 1)) << "wait status " << run.status;
      for (const char byte : run.err.substr(0, run.err.size() - 1)) {
        const auto code = static_cast<unsigned char>(byte);
        EXPECT_TRUE(code >= 0x20 && code < 0x7F) << "a raw byte " << static_cast<int>(code);
      }
    }
  }
}

// The work area the desktop announces (_NET_WORKAREA, the screen less its
// panels) holds each window display's window: on a 1920x1200 screen whose
// work area is 800 rows high the window is 640x480, not 1280x960, centred
// in it, and shows the picture exactly.
TEST(WindowInTheWorkArea, EachWindowDisplayOpensInsideIt) {
  if (testing::find_program("Xvfb").empty() || testing::find_program("xprop").empty())
    GTEST_SKIP() << "Xvfb or xprop is not installed";
  ASSERT_EQ(png_picture().error, "");
  XServer server(1920, 1200);
  ASSERT_TRUE(server.ok()) << server.error();
  ASSERT_TRUE(
      exited_with(run_tool(server.display(), {"xprop", "-root", "-f", "_NET_WORKAREA", "32c",
                                              "-set", "_NET_WORKAREA", "0,100,1920,800"})
                      .status,
                  0));
  for (const char* name : {"x11", "sdl"}) {
    SCOPED_TRACE(name);
    testing::PtyProcess process({kRootplot}, env_with({"DISPLAY=" + server.display(),
                                                       std::string("CRT16_DISPLAY=") + name}));
    const unsigned long id = testing::wait_for_window(server.display(), "rootplot", 20000);
    ASSERT_NE(id, 0U) << "no window named rootplot";
    EXPECT_EQ(wait_for_picture(server.display(), id, 640, 480, 1, 0, 0), "");
    const testing::Captured where =
        run_tool(server.display(), {"xdotool", "getwindowgeometry", "--shell", std::to_string(id)});
    EXPECT_NE(where.out.find("X=640\nY=260\n"), std::string::npos) << where.out;
    process.type("q");
    EXPECT_TRUE(exited_with(process.wait(10s), 0));
  }
}

// On a screen smaller than the picture (320x200) each window display's
// window fits the screen and shows the picture shrunk by the display core's
// shrink: both one-pixel axes stay lines across the picture (sampling every
// n-th row and column would lose them).
TEST(WindowOnASmallScreen, TheWindowShowsTheShrunkPictureWithItsLines) {
  if (testing::find_program("Xvfb").empty()) GTEST_SKIP() << "Xvfb is not installed";
  ASSERT_EQ(png_picture().error, "");
  XServer server(320, 200);
  ASSERT_TRUE(server.ok()) << server.error();
  for (const char* name : {"x11", "sdl"}) {
    SCOPED_TRACE(name);
    testing::PtyProcess process({kRootplot}, env_with({"DISPLAY=" + server.display(),
                                                       std::string("CRT16_DISPLAY=") + name}));
    const unsigned long id = testing::wait_for_window(server.display(), "rootplot", 20000);
    ASSERT_NE(id, 0U) << "no window named rootplot";
    // A row and a column of one colour other than the background through at
    // least 95 % of the picture (the curve and the caption cross the axes).
    const auto has_lines = [](const WindowImage& image) {
      if (!image.error.empty() || image.width <= 0) return false;
      const Rgb background = image.at(image.width / 2, image.height - 1);
      const auto line = [&](int length, int lines, auto at) {
        for (int i = 0; i < lines; ++i) {
          // The line's colour, from a few points along it (where another
          // line crosses, the crossing's colour may win).
          for (const int sample : {length / 4, length / 2, length * 3 / 4}) {
            const Rgb colour = at(i, sample);
            if (colour == background) continue;
            int same = 0;
            for (int j = 0; j < length; ++j) same += at(i, j) == colour ? 1 : 0;
            if (same * 100 >= length * 95) return true;
          }
        }
        return false;
      };
      return line(image.width, image.height, [&](int y, int x) { return image.at(x, y); }) &&
             line(image.height, image.width, [&](int x, int y) { return image.at(x, y); });
    };
    WindowImage image;
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    do {
      image = testing::read_window(server.display(), id);
      if (has_lines(image)) break;
      std::this_thread::sleep_for(100ms);
    } while (std::chrono::steady_clock::now() < deadline);
    ASSERT_EQ(image.error, "");
    EXPECT_LE(image.width, 320);
    EXPECT_LE(image.height, 200);
    EXPECT_TRUE(has_lines(image)) << "the axes are broken in a window of " << image.width << "x"
                                  << image.height;
    // The curve, a line one pixel wide, crosses every column right of the
    // vertical axis, below the caption up to about the middle (further right
    // it rises into the caption, drawn over it): its colour is the first but
    // the background from the top of the picture's column 600.
    const Picture& picture = png_picture();
    const std::uint8_t background =
        picture.pixels[static_cast<std::size_t>(479) * kScreenWidth + 320];
    Rgb curve{};
    for (int y = 0; y < kScreenHeight; ++y) {
      const std::uint8_t index = picture.pixels[static_cast<std::size_t>(y) * kScreenWidth + 600];
      if (index != background) {
        curve = picture.palette[index];
        break;
      }
    }
    int missing = 0;
    for (int x = image.width / 10; x < image.width * 6 / 10; ++x) {
      bool found = false;
      for (int y = 0; y < image.height && !found; ++y) found = image.at(x, y) == curve;
      missing += found ? 0 : 1;
    }
    EXPECT_EQ(missing, 0) << "columns without the curve";
    process.type("q");
    EXPECT_TRUE(exited_with(process.wait(10s), 0));
  }
}

// A server that passes the handshake and then answers nothing more, nor
// reads (a forwarded display whose link froze): a window display gives up
// within about a second of it, with one line, and the next display is
// tried, but not another window display reaching the same server: one
// deadline and one line in all.  Named, the run ends with status 1.
TEST(WindowStalledServer, AfterTheHandshakeEachWindowDisplayGivesUpWithOneLine) {
  if (testing::find_program("Xvfb").empty()) GTEST_SKIP() << "Xvfb is not installed";
  XServer server(1280, 1024);
  ASSERT_TRUE(server.ok()) << server.error();
  const testing::StallingXProxy proxy(server.display());
  ASSERT_TRUE(proxy.ok());
  expect_each_window_display_gives_up(proxy.display(), 2.5, 1.5);
}

// The server stops reading and answering while the window is up: a key
// in the terminal still ends the wait at once, and the run ends normally.
TEST(WindowStalledServer, AfterTheWindowIsUpAKeyInTheTerminalStillEndsTheWait) {
  if (testing::find_program("Xvfb").empty()) GTEST_SKIP() << "Xvfb is not installed";
  ASSERT_EQ(png_picture().error, "");
  XServer server(1280, 1024);
  ASSERT_TRUE(server.ok()) << server.error();
  for (const char* name : {"x11", "sdl"}) {
    SCOPED_TRACE(name);
    testing::StallingXProxy proxy(server.display(), false);
    ASSERT_TRUE(proxy.ok());
    testing::PtyProcess process({kRootplot}, env_with({"DISPLAY=" + proxy.display(),
                                                       std::string("CRT16_DISPLAY=") + name}));
    const unsigned long id = testing::wait_for_window(server.display(), "rootplot", 20000);
    ASSERT_NE(id, 0U) << "no window named rootplot";
    ASSERT_EQ(wait_for_picture(server.display(), id, 1280, 960, 2, 0, 0), "");
    proxy.stall();
    std::this_thread::sleep_for(200ms);
    const auto began = std::chrono::steady_clock::now();
    process.type("q");
    const int status = process.wait(5s);
    ASSERT_NE(status, -1) << "the wait did not end";
    EXPECT_LE(std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count(), 2.5);
  }
}

#if CRT16_HAVE_TERMINAL_DISPLAY
// Unnamed on a terminal, the terminal display takes over after them.
TEST(WindowStalledServer, AfterTheHandshakeTheTerminalDisplayTakesOver) {
  if (testing::find_program("Xvfb").empty()) GTEST_SKIP() << "Xvfb is not installed";
  XServer server(1280, 1024);
  ASSERT_TRUE(server.ok()) << server.error();
  const testing::StallingXProxy proxy(server.display());
  ASSERT_TRUE(proxy.ok());
  const auto began = std::chrono::steady_clock::now();
  testing::PtyProcess process({kRootplot},
                              env_with({"CRT16_DISPLAY=", "DISPLAY=" + proxy.display()}));
  ASSERT_TRUE(process.wait_for("\x1b[?1049h", 10s)) << process.output();
  // One deadline and one line: the SDL display, which would reach the same
  // server, is not tried.
  EXPECT_LE(std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count(), 1.5);
  const std::string said = process.output();
  EXPECT_NE(said.find("crt16: x11: no desktop display reachable"), std::string::npos) << said;
  EXPECT_EQ(said.find("crt16: sdl:"), std::string::npos) << said;
  process.type("q");
  EXPECT_TRUE(exited_with(process.wait(10s), 0));
}
#endif

}  // namespace
}  // namespace crt16
