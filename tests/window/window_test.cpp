// The window displays, x11 and sdl, each with rootplot on a private X
// server: the picture the window shows against the PNG display's, pixel for
// pixel at the window's scale; repainting after a resize and after being
// uncovered; every way the wait for a key ends, each leaving the terminal as
// it was and unwritten, the X server going away among them; which of them
// the window family picks; the window under window managers, in a work area
// and on a screen smaller than the picture.  When no window can open, or the
// X server never answers: window_failure_test.cpp.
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
#include "tests/support/job.h"
#include "tests/support/process.h"
#include "tests/window/window_run.h"
#include "tests/window/x_session.h"

namespace crt16 {
namespace {

using namespace std::chrono_literals;
using testing::env_with;
using testing::exited_with;
using testing::kRootplot;
using testing::mapped_by;
using testing::Picture;
using testing::png_picture;
using testing::run_tool;
using testing::wait_for_picture;
using testing::WindowImage;
using testing::XServer;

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

}  // namespace
}  // namespace crt16
