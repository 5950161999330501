// The Wayland display under a real compositor: weston, nested in a private
// Xvfb (its x11 backend, pixman renderer), with a private runtime directory
// and no DISPLAY for rootplot.  What weston shows on the X server is read
// back and the picture looked for in it, pixel for pixel against the PNG
// display's; a key in the window and the window's close button each end the
// wait.  Skipped, with a message, where weston or Xvfb is not installed.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "displays/core/screen.h"
#include "tests/graphics/graphics_testing.h"
#include "tests/graphics/png_read.h"
#include "tests/support/process.h"
#include "tests/window/window_run.h"
#include "tests/window/x_session.h"

namespace crt16 {
namespace {

using namespace std::chrono_literals;
using testing::exited_with;
using testing::kRootplot;
using testing::run_tool;
using testing::WindowImage;
using testing::XServer;
using Clock = std::chrono::steady_clock;

const std::string kSocket = "crt16-test-wayland";
// weston's output: the screen fits it twice over (960 of its 1100 rows,
// with its panel and the title bar), not three times.
constexpr int kOutputWidth = 1400;
constexpr int kOutputHeight = 1100;
constexpr int kFactor = 2;

std::vector<std::string> env_with(const std::vector<std::string>& changes) {
  std::string lsan = "suppressions=" CRT16_LSAN_SUPPRESSIONS ":print_suppressions=0";
  if (const char* old = std::getenv("LSAN_OPTIONS"); old != nullptr && *old != '\0')
    lsan = std::string(old) + ":" + lsan;
  std::vector<std::string> all = {"LC_ALL=C.UTF-8", "LANG=C.UTF-8", "TERM=xterm-256color",
                                  "LSAN_OPTIONS=" + lsan};
  all.insert(all.end(), changes.begin(), changes.end());
  return testing::environment_with(all);
}

std::string log_text(const std::string& path) {
  std::ifstream file(path);
  return std::string(std::istreambuf_iterator<char>(file), {});
}

// weston on the X server, its socket in a runtime directory of its own.
// Stopped when the object goes, and also when the test process dies.
class Weston {
 public:
  // Its output kOutputWidth x kOutputHeight logical pixels at a whole scale.
  explicit Weston(const std::string& display, int scale = 1) {
    const std::string weston = testing::find_program("weston");
    if (weston.empty()) {
      error_ = "weston is not installed";
      return;
    }
    const std::filesystem::path socket = runtime_.path() / kSocket;
    chmod(runtime_.path().c_str(), 0700);
    const std::string log = (runtime_.path() / "weston.log").string();
    // No panel: weston places a new window anywhere on its output, and a
    // panel over the title bar would take the click meant for its close
    // button.  No animations: a window zooming in or fading out is not yet
    // or no longer where the picture was found.
    const std::string config = (runtime_.path() / "weston.ini").string();
    std::ofstream(config) << "[shell]\npanel-position=none\nanimation=none\n"
                             "close-animation=none\nstartup-animation=none\n";
    std::vector<std::string> env = testing::environment_with(
        {"DISPLAY=" + display, "XDG_RUNTIME_DIR=" + runtime_.path().string(), "WAYLAND_DISPLAY="});
    // The idle time off: weston would blank its output after five minutes.
    std::vector<std::string> args = {weston,
                                     "--backend=x11-backend.so",
                                     "--use-pixman",
                                     "--socket=" + kSocket,
                                     "--width=" + std::to_string(kOutputWidth),
                                     "--height=" + std::to_string(kOutputHeight),
                                     "--scale=" + std::to_string(scale),
                                     "--idle-time=0",
                                     "--config=" + config};
    testing::BesideOptions options;
    options.log = log;
    pid_ = testing::start_beside(args, env, options);
    if (pid_ < 0) {
      error_ = "fork failed";
      return;
    }
    // Ready once its socket is there and its output window shows.
    const auto deadline = Clock::now() + 30s;
    while (Clock::now() < deadline) {
      if (std::filesystem::exists(socket)) {
        // Its output window has a _NET_WM_NAME but no WM_NAME, so it is
        // found by its class.
        const testing::Captured search =
            run_tool(display, {"xdotool", "search", "--class", "^Weston Compositor$"});
        std::istringstream ids(search.out);
        std::vector<unsigned long> found;
        for (unsigned long id = 0; ids >> id;) found.push_back(id);
        if (found.size() == 1) {
          output_ = found.front();
          break;
        }
      }
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        error_ = "weston ended at once: " + log_text(log);
        return;
      }
      std::this_thread::sleep_for(50ms);
    }
    if (output_ == 0) error_ = "weston's output window did not come: " + log_text(log);
  }
  Weston(const Weston&) = delete;
  Weston& operator=(const Weston&) = delete;
  ~Weston() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
  }

  [[nodiscard]] bool ok() const { return error_.empty(); }
  [[nodiscard]] const std::string& error() const { return error_; }
  [[nodiscard]] unsigned long output() const { return output_; }
  [[nodiscard]] std::string runtime_dir() const { return runtime_.path().string(); }

 private:
  testing::TempDir runtime_;
  pid_t pid_ = -1;
  unsigned long output_ = 0;
  std::string error_;
};

class UnderWeston : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (testing::find_program("Xvfb").empty() || testing::find_program("weston").empty()) return;
    server_ = new XServer(1600, 1200);
    if (server_->ok()) weston_ = new Weston(server_->display());
  }
  static void TearDownTestSuite() {
    delete weston_;
    delete server_;
    weston_ = nullptr;
    server_ = nullptr;
  }

  void SetUp() override {
    if (testing::find_program("Xvfb").empty()) GTEST_SKIP() << "Xvfb is not installed";
    if (testing::find_program("weston").empty()) GTEST_SKIP() << "weston is not installed";
    ASSERT_TRUE(server_->ok()) << server_->error();
    ASSERT_TRUE(weston_->ok()) << weston_->error();
    ASSERT_EQ(testing::png_picture().error, "");
  }

  // rootplot on a terminal of its own, with the compositor and no X server
  // named; CRT16_DISPLAY as given ("" leaves it unset), and more variables
  // as given.
  static std::unique_ptr<testing::PtyProcess> start(const std::string& choice,
                                                    const std::vector<std::string>& more = {}) {
    std::vector<std::string> env = {"DISPLAY=", "WAYLAND_DISPLAY=" + kSocket,
                                    "XDG_RUNTIME_DIR=" + weston_->runtime_dir()};
    if (!choice.empty()) env.push_back("CRT16_DISPLAY=" + choice);
    env.insert(env.end(), more.begin(), more.end());
    std::vector<std::string> full = env_with(env);
    if (choice.empty())
      std::erase_if(full,
                    [](const std::string& each) { return each.starts_with("CRT16_DISPLAY="); });
    return std::make_unique<testing::PtyProcess>(std::vector<std::string>{kRootplot}, full);
  }

  // The pointer in the top-left corner of weston's output, having come in
  // from outside it so that weston sees it enter: weston draws the cursor
  // into its output, over whatever window is beneath it, and a window's
  // picture begins below its title bar, lower than the cursor reaches.
  static void park_pointer() {
    run_tool(server_->display(), {"xdotool", "mousemove", "--sync", "1590", "1190"});
    run_tool(server_->display(), {"xdotool", "mousemove", "--sync", "0", "0"});
  }

  // Reads weston's output back until the picture is in it, for up to 20 s;
  // where it is, or {-1, -1}.
  static std::pair<int, int> wait_for_picture() {
    park_pointer();
    const auto deadline = Clock::now() + 20s;
    for (;;) {
      const WindowImage image = testing::read_window(server_->display(), weston_->output());
      const std::pair<int, int> at = testing::find_picture(image, kFactor);
      if (at.first >= 0 || Clock::now() >= deadline) return at;
      std::this_thread::sleep_for(100ms);
    }
  }

  // Whether the picture is gone from weston's output within 5 s.
  static bool picture_gone() {
    const auto deadline = Clock::now() + 5s;
    while (Clock::now() < deadline) {
      const WindowImage image = testing::read_window(server_->display(), weston_->output());
      if (image.error.empty() && testing::find_picture(image, kFactor).first < 0) return true;
      std::this_thread::sleep_for(100ms);
    }
    return false;
  }

  static XServer* server_;
  static Weston* weston_;
};

XServer* UnderWeston::server_ = nullptr;
Weston* UnderWeston::weston_ = nullptr;

// With CRT16_DISPLAY unset, WAYLAND_DISPLAY set and no DISPLAY, the window
// shows the picture twice as large, exactly, in each of five runs; the
// process loads the Wayland display and neither of the other window
// displays nor GL; a key typed into the
// window (after Shift alone, which is no key) ends it normally, with
// nothing written on the terminal.
TEST_F(UnderWeston, ShowsThePictureExactlyInEachOfFiveRunsAndEndsOnAKey) {
  for (int run = 1; run <= 5; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    const auto process = start("");
    const std::pair<int, int> at = wait_for_picture();
    ASSERT_GE(at.first, 0) << "the picture is not on weston's output";
    const std::string maps = [&] {
      const testing::Captured cat = testing::run_captured(
          {"/bin/cat", "/proc/" + std::to_string(process->pid()) + "/maps"}, env_with({}));
      return cat.out;
    }();
    EXPECT_NE(maps.find("/crt16-wayland.so"), std::string::npos);
    // (libX11 and libxcb may be there: libdecor's plugin draws with cairo,
    // which links them, though nothing connects to an X server.)
    for (const char* library : {"crt16-x11", "crt16-sdl", "libSDL2", "libGL"})
      EXPECT_EQ(maps.find(library), std::string::npos) << library << " is loaded";

    EXPECT_EQ(process->wait(200ms), -1) << "ended without a key";
    run_tool(server_->display(), {"xdotool", "windowfocus", "--sync",
                                  std::to_string(weston_->output()), "key", "shift"});
    EXPECT_EQ(process->wait(300ms), -1) << "Shift alone ended the wait";
    // On a loaded machine a key typed into weston's output window has gone
    // missing before it reached the window, every time it was typed, as if
    // weston had given the window no keyboard focus: the key is typed again
    // until one reaches it, after a click on the picture (which makes it
    // weston's active window, as a person would) from the second time on.
    int status = -1;
    for (int typed = 0; typed < 5 && status == -1; ++typed) {
      if (typed > 0) {
        run_tool(server_->display(),
                 {"xdotool", "mousemove", "--sync", "--window", std::to_string(weston_->output()),
                  std::to_string(at.first + 8), std::to_string(at.second + 8), "click", "1"});
        park_pointer();
      }
      run_tool(server_->display(),
               {"xdotool", "windowfocus", "--sync", std::to_string(weston_->output()), "key", "q"});
      status = process->wait(2s);
    }
    ASSERT_NE(status, -1) << "the key did not end the wait";
    EXPECT_TRUE(exited_with(status, 0)) << "wait status " << status;
    EXPECT_TRUE(picture_gone()) << "the window is still there";
    process->drain(100ms);
    EXPECT_EQ(process->output(), "");
  }
}

// The SDL display named on Wayland alone (no X server): its window shows
// the picture exactly (SDL 2.26 gives a window surface there only with
// framebuffer acceleration left as SDL has it), and a key in the terminal
// ends the run normally, with nothing written on the terminal.
TEST_F(UnderWeston, TheSdlDisplayShowsThePictureToo) {
  // On Wayland SDL makes its surface through EGL, so Mesa's driver is
  // loaded, and unloaded before LeakSanitizer reports (a sanitizer build):
  // what it keeps cannot be named in lsan.supp, so leaks are not looked for.
  const char* asan = std::getenv("ASAN_OPTIONS");
  const auto process = start(
      "sdl", {"ASAN_OPTIONS=" + std::string(asan != nullptr ? asan : "") + ":detect_leaks=0"});
  const std::pair<int, int> at = wait_for_picture();
  EXPECT_GE(at.first, 0) << "the picture is not on weston's output: " << [&] {
    process->drain(100ms);
    return process->output();
  }();
  EXPECT_EQ(process->wait(200ms), -1) << "ended without a key";
  process->type("q");
  const int status = process->wait(10s);
  ASSERT_NE(status, -1) << "the key did not end the wait";
  process->drain(100ms);
  EXPECT_TRUE(exited_with(status, 0)) << "wait status " << status << ": " << process->output();
}

// The close button of the window's title bar (drawn by libdecor, as weston
// draws none), and a key in the terminal, each end the wait.
TEST_F(UnderWeston, ClosingTheWindowOrAKeyInTheTerminalEndsTheWait) {
  {
    SCOPED_TRACE("the close button");
    const auto process = start("wayland");
    const std::pair<int, int> at = wait_for_picture();
    ASSERT_GE(at.first, 0) << "the picture is not on weston's output";
    // The close button is the title bar's rightmost, above the picture's
    // top-right corner.
    const int x = at.first + kScreenWidth * kFactor - 14;
    const int y = at.second - 12;
    // A click may come before weston has told the window the pointer is
    // there; the close button takes the next one.
    int status = -1;
    for (int click = 0; click < 10 && status == -1; ++click) {
      park_pointer();
      run_tool(server_->display(), {"xdotool", "mousemove", "--sync", std::to_string(x),
                                    std::to_string(y + click % 2)});
      std::this_thread::sleep_for(200ms);
      run_tool(server_->display(), {"xdotool", "click", "1"});
      status = process->wait(1s);
    }
    ASSERT_NE(status, -1) << "closing the window did not end the wait";
    EXPECT_TRUE(exited_with(status, 0)) << "wait status " << status;
    EXPECT_TRUE(picture_gone()) << "the window is still there";
    process->drain(100ms);
    EXPECT_EQ(process->output(), "");
  }
  {
    SCOPED_TRACE("a key in the terminal");
    const auto process = start("window");
    ASSERT_GE(wait_for_picture().first, 0) << "the picture is not on weston's output";
    process->type("q");
    const int status = process->wait(10s);
    ASSERT_NE(status, -1) << "the key did not end the wait";
    EXPECT_TRUE(exited_with(status, 0)) << "wait status " << status;
    EXPECT_TRUE(picture_gone()) << "the window is still there";
  }
}

// A compositor that accepts the connection and never answers: the display
// gives up after its deadline with one line, and the program says it has no
// graphics, in about the deadline.
TEST(WaylandDisplay, ACompositorThatNeverAnswersCostsTheDeadlineAndOneLine) {
  const testing::TempDir runtime;
  const std::filesystem::path socket = runtime.path() / "silent";
  const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(listener, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socket.c_str());
  ASSERT_EQ(bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(listen(listener, 4), 0);
  const auto started = Clock::now();
  const testing::Captured run = testing::run_captured(
      {kRootplot},
      env_with({"DISPLAY=", "WAYLAND_DISPLAY=silent", "XDG_RUNTIME_DIR=" + runtime.path().string(),
                "CRT16_DISPLAY=wayland"}));
  const auto took = Clock::now() - started;
  ::close(listener);
  EXPECT_TRUE(exited_with(run.status, 1)) << "wait status " << run.status;
  EXPECT_EQ(run.err,
            "crt16: wayland: no desktop display reachable (WAYLAND_DISPLAY=silent did not answer "
            "within 1 "
            "s)\n");
  EXPECT_LT(took, 3s);
}

// libdecor's plugin waits for the compositor on its own while it starts; a
// start that outlasts the deadline (here its plugin's file takes 2 s to
// open, held up by strace) has the connection shut down at the deadline, so
// the plugin's wait ends, and the display gives up with one line, without
// crashing in libdecor's teardown.
TEST_F(UnderWeston, ALibdecorStartPastTheDeadlineCostsOneLine) {
  const std::string strace = testing::find_program("strace");
  if (strace.empty()) GTEST_SKIP() << "strace is not installed";
  if (!exited_with(
          testing::run_captured({strace, "-o", "/dev/null", "/bin/true"}, env_with({})).status, 0))
    GTEST_SKIP() << "strace cannot trace here";
  const std::string plugin = "/usr/lib/x86_64-linux-gnu/libdecor/plugins-1/libdecor-cairo.so";
  if (!std::filesystem::exists(plugin)) GTEST_SKIP() << "libdecor's cairo plugin is not installed";
  const char* asan = std::getenv("ASAN_OPTIONS");
  const std::vector<std::string> env =
      env_with({"DISPLAY=", "WAYLAND_DISPLAY=" + kSocket,
                "XDG_RUNTIME_DIR=" + weston_->runtime_dir(), "CRT16_DISPLAY=wayland",
                // LeakSanitizer cannot run under ptrace (a sanitizer build).
                "ASAN_OPTIONS=" + std::string(asan != nullptr ? asan : "") + ":detect_leaks=0"});
  std::vector<std::string> argv = {
      strace, "-f", "-o",           "/dev/null", "-P",
      plugin, "-e", "trace=openat", "-e",        "inject=openat:delay_exit=2000000"};
  // strace on the real clock, rootplot with whatever the test has preloaded.
  for (const std::string& variable : env) {
    if (variable.starts_with("LD_PRELOAD=")) argv.insert(argv.end(), {"-E", variable});
  }
  argv.emplace_back(kRootplot);
  const testing::Captured run = testing::run_captured(argv, testing::without_moved_clock(env));
  EXPECT_TRUE(exited_with(run.status, 1)) << "wait status " << run.status << ": " << run.err;
  EXPECT_EQ(run.err, "crt16: wayland: no desktop display reachable (WAYLAND_DISPLAY=" + kSocket +
                         " did not answer within 1 s)\n");
}

// A HiDPI output, scaled by 2 (its window on the X server 2800x2200 device
// pixels): the window is 1280x960 logical pixels, its buffer 2560x1920 at a
// buffer scale of 2, so each screen pixel is a block of 4x4 device pixels,
// exactly, not the 640x480 picture enlarged by the compositor.
TEST(WaylandDisplayScaled, OnAnOutputScaledByTwoEachScreenPixelIsFourDevicePixelsSquare) {
  if (testing::find_program("Xvfb").empty()) GTEST_SKIP() << "Xvfb is not installed";
  if (testing::find_program("weston").empty()) GTEST_SKIP() << "weston is not installed";
  ASSERT_EQ(testing::png_picture().error, "");
  const XServer server(3000, 2400);
  ASSERT_TRUE(server.ok()) << server.error();
  const Weston weston(server.display(), 2);
  ASSERT_TRUE(weston.ok()) << weston.error();
  run_tool(server.display(), {"xdotool", "mousemove", "--sync", "2990", "2390"});
  run_tool(server.display(), {"xdotool", "mousemove", "--sync", "0", "0"});
  testing::PtyProcess process(
      {kRootplot}, env_with({"DISPLAY=", "WAYLAND_DISPLAY=" + kSocket,
                             "XDG_RUNTIME_DIR=" + weston.runtime_dir(), "CRT16_DISPLAY=wayland"}));
  const auto deadline = Clock::now() + 20s;
  std::pair<int, int> at{-1, -1};
  while (at.first < 0 && Clock::now() < deadline) {
    at = testing::find_picture(testing::read_window(server.display(), weston.output()), 4);
    if (at.first < 0) std::this_thread::sleep_for(100ms);
  }
  EXPECT_GE(at.first, 0) << "the picture is not on weston's output at 4 device pixels a pixel";
  process.type("q");
  const int status = process.wait(10s);
  EXPECT_TRUE(exited_with(status, 0)) << "wait status " << status;
}

}  // namespace
}  // namespace crt16
