// The window displays, x11 and sdl, with rootplot when no window can open:
// no desktop in the environment, a desktop that does not answer, a
// DirectColor screen, an X server that refuses the connection in its own
// words, one that never answers or stalls after the handshake; each way one
// line that says why, or the terminal display taking over.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/process.h"
#include "tests/window/window_run.h"
#include "tests/window/x_session.h"

namespace crt16 {
namespace {

using namespace std::chrono_literals;
using testing::env_with;
using testing::exited_with;
using testing::kDeadDisplay;
using testing::kFailure;
using testing::kRootplot;
using testing::png_picture;
using testing::wait_for_picture;
using testing::XServer;

// No window can open: named, that is error -2 with one line on standard
// error that says why; unnamed, the window gives way, here to no display at
// all (standard output is not a terminal), and the line says why the first
// window display did not open.
TEST(WindowCannotOpen, GivesHardwareNotDetectedAndSaysWhy) {
  const std::string dead = "no desktop display reachable (DISPLAY=" + kDeadDisplay + ": ";
  const std::string no_desktop =
      "no desktop display reachable (neither DISPLAY nor WAYLAND_DISPLAY is set)";
  struct Case {
    const char* name;
    std::vector<std::string> env;
    std::string error;  // the start of standard error, which is one line
  };
  const Case cases[] = {
      // The same words whichever way the window is asked for.
      {"x11 named, and no desktop in the environment",
       {"CRT16_DISPLAY=x11", "DISPLAY="},
       "crt16: x11: " + no_desktop + "\n"},
      {"sdl named, and no desktop in the environment",
       {"CRT16_DISPLAY=sdl", "DISPLAY="},
       "crt16: sdl: " + no_desktop + "\n"},
      {"the window family named, and no desktop in the environment",
       {"CRT16_DISPLAY=window", "DISPLAY="},
       "crt16: wayland, x11, sdl: " + no_desktop + "\n"},
      {"unnamed, no desktop in the environment and no terminal",
       {"CRT16_DISPLAY=", "DISPLAY="},
       "crt16: no display can show the screen here: " + no_desktop +
           ", and standard output is not a terminal\n"},
      {"x11 named, only a compositor in the environment",
       {"CRT16_DISPLAY=x11", "DISPLAY=", "WAYLAND_DISPLAY=nowhere"},
       "crt16: x11: no desktop display reachable (DISPLAY is not set)\n"},
      {"x11 named, and DISPLAY holding an escape and a C1 control in UTF-8",
       {"CRT16_DISPLAY=x11",
        "DISPLAY=:9\x1b[31m\xc2\x9b"
        "31m"},
       "crt16: x11: no desktop display reachable (DISPLAY=:9\\x1b[31m\\xc2\\x9b31m: not a display "
       "name)\n"},
      {"x11 named, and a desktop that does not answer",
       {"CRT16_DISPLAY=x11", "DISPLAY=" + kDeadDisplay},
       "crt16: x11: " + dead},
      {"sdl named, and a desktop that does not answer",
       {"CRT16_DISPLAY=sdl", "DISPLAY=" + kDeadDisplay},
       "crt16: sdl: " + dead},
      {"sdl named, a desktop that does not answer, and SDL_VIDEODRIVER naming an invisible driver",
       {"CRT16_DISPLAY=sdl", "DISPLAY=" + kDeadDisplay, "SDL_VIDEODRIVER=offscreen"},
       "crt16: sdl: " + dead},
      {"the window family named, and a desktop that does not answer",
       {"CRT16_DISPLAY=window", "DISPLAY=" + kDeadDisplay},
       "crt16: wayland: no desktop display reachable (WAYLAND_DISPLAY is not set); x11, sdl: " +
           dead},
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
       "crt16: x11: the X screen's pixels are of a kind this display does not draw (depth 24, 32 "
       "bits a "
       "pixel, not TrueColor)\n"},
      {"sdl",
       "crt16: sdl: the X screen's visual is not TrueColor (SDL would show wrong colours there)\n"},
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
      {"x11 named", "x11", "crt16: x11: " + stalled + "\n", named_at_most},
      {"sdl named", "sdl", "crt16: sdl: " + stalled + "\n", named_at_most},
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
      EXPECT_EQ(run.err, "crt16: " + std::string(name) + ": " + refused + "\n");
      EXPECT_TRUE(exited_with(run.status, 1)) << "wait status " << run.status;
      for (const char byte : run.err.substr(0, run.err.size() - 1)) {
        const auto code = static_cast<unsigned char>(byte);
        EXPECT_TRUE(code >= 0x20 && code < 0x7F) << "a raw byte " << static_cast<int>(code);
      }
    }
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
