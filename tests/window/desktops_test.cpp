// The Wayland display on the two desktops most people run: GNOME's
// compositor (mutter) and KDE's (kwin), each nested in a private Xvfb as a
// 1920x1080 output, in a D-Bus session and a runtime directory of its own.
// At the scales desktops use, the window is the screen twice over (1280x960
// device pixels), pixel for pixel against the PNG display's picture, with
// its title bar on the output; a key in the window and the close button
// each end the wait; over the picture the pointer is the desktop's arrow,
// however it came there.  A compositor that cannot start here is skipped
// with its reason.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "displays/core/screen.h"
#include "tests/graphics/graphics_testing.h"
#include "tests/support/process.h"
#include "tests/window/window_run.h"
#include "tests/window/x_session.h"

namespace crt16 {
namespace {

using namespace std::chrono_literals;
using testing::Hole;
using testing::WindowImage;
using testing::XServer;
using Clock = std::chrono::steady_clock;

constexpr int kOutputWidth = 1920;  // device pixels
constexpr int kOutputHeight = 1080;
constexpr int kFactor = 2;
const std::string kSocket = "crt16-test-desktop";

struct Desktop {
  const char* name;
  const char* compositor;  // "mutter" or "kwin"
  double scale;
  // kwin with no decoration plugin: it answers a window's request for its
  // title bar with "draw your own".
  bool without_title_bars = false;
};

std::string file_text(const std::filesystem::path& path) {
  std::ifstream file(path);
  return std::string(std::istreambuf_iterator<char>(file), {});
}

// A desktop's compositor nested on the X server, with its one output.
class Nested {
 public:
  Nested(const XServer& server, const Desktop& desktop) : display_(server.display()) {
    const std::filesystem::path runtime = runtime_.path();
    chmod(runtime.c_str(), 0700);
    const std::string session = testing::find_program("dbus-run-session");
    if (session.empty()) {
      error_ = "dbus-run-session is not installed";
      return;
    }
    std::vector<std::string> env =
        testing::environment_with({"DISPLAY=" + display_, "XDG_RUNTIME_DIR=" + runtime.string(),
                                   "WAYLAND_DISPLAY=", "HOME=" + runtime.string(),
                                   "XDG_CONFIG_HOME=" + (runtime / "config").string()});
    std::vector<std::string> argv = {session, "--"};
    const std::string scale = std::to_string(desktop.scale);
    if (std::string(desktop.compositor) == "kwin") {
      const std::string kwin = testing::find_program("kwin_wayland");
      if (kwin.empty()) {
        error_ = "kwin_wayland is not installed";
        return;
      }
      // The packaged binary carries a file capability that a sandbox's
      // bounding set may refuse at exec; a plain copy runs anywhere.  Its
      // name must stay kwin_wayland, which its platform plugin checks.
      std::filesystem::create_directory(runtime / "bin");
      const std::filesystem::path copy = runtime / "bin" / "kwin_wayland";
      std::error_code failed;
      std::filesystem::copy_file(kwin, copy, failed);
      if (failed) {
        error_ = "cannot copy kwin_wayland: " + failed.message();
        return;
      }
      env.emplace_back("KWIN_COMPOSE=Q");
      if (desktop.without_title_bars) {
        std::filesystem::create_directory(runtime / "config");
        std::ofstream(runtime / "config" / "kwinrc") << "[org.kde.kdecoration2]\nNoPlugin=true\n";
      }
      // kwin's size is in logical pixels.
      argv.insert(
          argv.end(),
          {copy.string(), "--x11-display", display_, "--socket", kSocket, "--no-lockscreen",
           "--no-global-shortcuts", "--no-kactivities", "--width",
           std::to_string(static_cast<int>(kOutputWidth / desktop.scale)), "--height",
           std::to_string(static_cast<int>(kOutputHeight / desktop.scale)), "--scale", scale});
    } else {
      const std::string mutter = testing::find_program("mutter");
      if (mutter.empty()) {
        error_ = "mutter is not installed";
        return;
      }
      env.push_back("MUTTER_DEBUG_DUMMY_MODE_SPECS=" + std::to_string(kOutputWidth) + "x" +
                    std::to_string(kOutputHeight));
      env.push_back("MUTTER_DEBUG_DUMMY_MONITOR_SCALES=" + scale);
      // No Xwayland: mutter would start it on the first free display
      // number, which on a shared machine may be another's.
      argv.insert(argv.end(),
                  {mutter, "--nested", "--wayland", "--no-x11", "--wayland-display", kSocket});
    }
    testing::BesideOptions options;
    options.log = (runtime / "compositor.log").string();
    options.own_group = true;
    pid_ = testing::start_beside(argv, env, options);
    if (pid_ < 0) {
      error_ = "fork failed";
      return;
    }
    const auto deadline = Clock::now() + 30s;
    // Ready once its socket is there and its output, the one window on the
    // X server, shows.
    while (Clock::now() < deadline && output_ == 0) {
      if (std::filesystem::exists(runtime / kSocket)) {
        const std::vector<unsigned long> found = testing::top_level_windows(display_);
        if (found.size() == 1) output_ = found.front();
      }
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        error_ = std::string(desktop.compositor) +
                 " cannot start here: " + file_text(runtime / "compositor.log");
        return;
      }
      std::this_thread::sleep_for(50ms);
    }
    if (output_ == 0)
      error_ = std::string(desktop.compositor) +
               "'s output did not come: " + file_text(runtime / "compositor.log");
  }
  Nested(const Nested&) = delete;
  Nested& operator=(const Nested&) = delete;
  ~Nested() {
    if (pid_ <= 0) return;
    kill(-pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
  }

  [[nodiscard]] const std::string& error() const { return error_; }
  [[nodiscard]] unsigned long output() const { return output_; }
  [[nodiscard]] std::string runtime_dir() const { return runtime_.path().string(); }

  // rootplot on a terminal of its own with this desktop alone: the display
  // left to its choice.
  [[nodiscard]] std::unique_ptr<testing::PtyProcess> start() const {
    std::vector<std::string> env = testing::env_with(
        {"DISPLAY=", "WAYLAND_DISPLAY=" + kSocket, "XDG_RUNTIME_DIR=" + runtime_dir()});
    std::erase_if(env, [](const std::string& each) { return each.starts_with("CRT16_DISPLAY="); });
    return std::make_unique<testing::PtyProcess>(std::vector<std::string>{testing::kRootplot}, env);
  }

  [[nodiscard]] WindowImage image() const { return testing::read_window(display_, output_); }

  void pointer_to(int x, int y) const {
    testing::run_tool(display_,
                      {"xdotool", "mousemove", "--sync", std::to_string(x), std::to_string(y)});
  }

  void tool(const std::vector<std::string>& argv) const { testing::run_tool(display_, argv); }

 private:
  std::string display_;
  testing::TempDir runtime_;
  pid_t pid_ = -1;
  unsigned long output_ = 0;
  std::string error_;
};

// Reads the output back until the picture is on it, for up to 60 s (a
// nested compositor drawing in software on a loaded machine, such as a
// package build's, takes its time).
std::pair<int, int> wait_for_picture(const Nested& desktop, const Hole& hole = {}) {
  const auto deadline = Clock::now() + 60s;
  for (;;) {
    const std::pair<int, int> at = testing::find_picture(desktop.image(), kFactor, hole);
    if (at.first >= 0 || Clock::now() >= deadline) return at;
    std::this_thread::sleep_for(100ms);
  }
}

// What rootplot has said on its terminal, for a failure's message.
std::string said(testing::PtyProcess& process) {
  process.drain(100ms);
  return "rootplot said \"" + process.output() + "\"";
}

bool picture_gone(const Nested& desktop) {
  const auto deadline = Clock::now() + 5s;
  while (Clock::now() < deadline) {
    const WindowImage image = desktop.image();
    if (image.error.empty() && testing::find_picture(image, kFactor).first < 0) return true;
    std::this_thread::sleep_for(100ms);
  }
  return false;
}

class OnDesktop : public ::testing::TestWithParam<Desktop> {
 protected:
  void SetUp() override {
    if (testing::find_program("Xvfb").empty()) GTEST_SKIP() << "Xvfb is not installed";
    ASSERT_EQ(testing::png_picture().error, "");
    server_ = std::make_unique<XServer>(kOutputWidth, kOutputHeight);
    ASSERT_TRUE(server_->ok()) << server_->error();
    desktop_ = std::make_unique<Nested>(*server_, GetParam());
    if (!desktop_->error().empty()) GTEST_SKIP() << desktop_->error();
  }

  std::unique_ptr<XServer> server_;
  std::unique_ptr<Nested> desktop_;
};

// The window is 1280x960 device pixels, the picture exact inside it, and it
// lies whole on the output with room above it for its title bar; a key in
// the window ends the wait, and then the close button of another run's.
TEST_P(OnDesktop, ShowsTheScreenTwiceOverWithItsTitleBarAndEndsOnAKeyOrClosing) {
  {
    SCOPED_TRACE("a key in the window");
    desktop_->pointer_to(kOutputWidth - 1, kOutputHeight - 1);
    const auto process = desktop_->start();
    const std::pair<int, int> at = wait_for_picture(*desktop_);
    ASSERT_GE(at.first, 0) << "the picture is not on the output twice over"
                           << ": " << said(*process);
    // The title bar is above the picture, on the output.
    EXPECT_GE(at.second, static_cast<int>(20 * GetParam().scale)) << "no room for a title bar";
    EXPECT_EQ(process->wait(200ms), -1) << "ended without a key";
    desktop_->tool({"xdotool", "mousemove", "--sync", std::to_string(at.first + 600),
                    std::to_string(at.second + 600), "click", "1"});
    desktop_->tool(
        {"xdotool", "windowfocus", "--sync", std::to_string(desktop_->output()), "key", "q"});
    const int status = process->wait(10s);
    ASSERT_NE(status, -1) << "the key did not end the wait";
    EXPECT_TRUE(testing::exited_with(status, 0)) << "wait status " << status;
    EXPECT_TRUE(picture_gone(*desktop_)) << "the window is still there";
  }
  {
    SCOPED_TRACE("the close button");
    desktop_->pointer_to(kOutputWidth - 1, kOutputHeight - 1);
    const auto process = desktop_->start();
    const std::pair<int, int> at = wait_for_picture(*desktop_);
    ASSERT_GE(at.first, 0) << "the picture is not on the output twice over"
                           << ": " << said(*process);
    // The close button is the title bar's rightmost: along the bar's
    // middle, from the right end in.  A click may come before the
    // compositor has told the window the pointer is there; the button takes
    // a later one.
    const int bar = at.second >= static_cast<int>(37 * GetParam().scale)
                        ? static_cast<int>(18 * GetParam().scale)
                        : at.second / 2;
    const int y = at.second - bar;
    int status = -1;
    for (int click = 0; click < 12 && status == -1; ++click) {
      const int x = at.first + kScreenWidth * kFactor - static_cast<int>((8 + 4 * click) * 1.0);
      desktop_->pointer_to(x, y);
      std::this_thread::sleep_for(150ms);
      desktop_->tool({"xdotool", "click", "1"});
      status = process->wait(800ms);
    }
    ASSERT_NE(status, -1) << "closing the window did not end the wait";
    EXPECT_TRUE(testing::exited_with(status, 0)) << "wait status " << status;
    EXPECT_TRUE(picture_gone(*desktop_)) << "the window is still there";
  }
}

// The pixels of the pointer drawn at (x, y) on the output: a square about
// it, as its differences from the picture beneath (blue there); all blue
// where no pointer is drawn.
std::vector<Rgb> pointer_at(const WindowImage& image, int x, int y) {
  std::vector<Rgb> square;
  for (int dy = 0; dy < Hole::kReach; ++dy)
    for (int dx = 0; dx < Hole::kReach; ++dx) square.push_back(image.at(x + dx - 8, y + dy - 8));
  return square;
}

bool all_one_colour(const std::vector<Rgb>& square) {
  for (const Rgb& each : square)
    if (!(each == square.front())) return false;
  return true;
}

// The pointer at (x, y) once the output shows one there and it has settled
// (the same in two readings 100 ms apart; like the one given, when one is),
// read back for up to 10 s; the last square read.
std::vector<Rgb> shown_pointer(const Nested& desktop, int x, int y,
                               const std::vector<Rgb>& like = {}) {
  const auto deadline = Clock::now() + 10s;
  std::vector<Rgb> last;
  for (;;) {
    std::vector<Rgb> square = pointer_at(desktop.image(), x, y);
    const bool settled = square == last && !all_one_colour(square);
    if ((settled && (like.empty() || square == like)) || Clock::now() >= deadline) return square;
    last = square;
    std::this_thread::sleep_for(100ms);
  }
}

// The pointer over the picture is the same arrow whether the window came up
// under it or it came in across the window's bottom border (where libdecor
// shows a resize arrow), and an arrow is drawn: the desktop's, not none and
// not whatever the border set.
// (GNOME's compositor nested draws the pointer into its output, where it is
// read back; KDE's leaves it to the X server.)
class OnGnome : public OnDesktop {};

TEST_P(OnGnome, ThePointerOverThePictureIsTheDesktopsArrowHoweverItCame) {
  // The window comes up centred on the output, under the pointer: a point
  // of the picture's plain blue, below the axis.
  const int inside_x = (kOutputWidth - kScreenWidth * kFactor) / 2 + 900;
  const int inside_y = kOutputHeight - 200;
  desktop_->pointer_to(inside_x, inside_y);
  const auto process = desktop_->start();
  const std::pair<int, int> at = wait_for_picture(*desktop_, Hole{inside_x, inside_y});
  ASSERT_GE(at.first, 0) << "the picture is not on the output twice over"
                         << ": " << said(*process);
  const int x = at.first + 900;
  const int y = at.second + 800;
  // The pointer moves a little inside the window (a motion, no entry).
  desktop_->pointer_to(x, y);
  const std::vector<Rgb> came_up_under = shown_pointer(*desktop_, x, y);
  EXPECT_FALSE(all_one_colour(came_up_under)) << "no pointer over the window that came up under it";

  // Out across the bottom border and back in over it.
  const int bottom = at.second + kScreenHeight * kFactor;
  for (const int row : {bottom + 30, bottom + 3, bottom - 40, y}) {
    desktop_->pointer_to(x, row);
    std::this_thread::sleep_for(150ms);
  }
  const std::vector<Rgb> came_in = shown_pointer(*desktop_, x, y, came_up_under);
  EXPECT_FALSE(all_one_colour(came_in)) << "no pointer after coming in across the border";
  EXPECT_TRUE(came_in == came_up_under) << "the pointer that came across the border is another";
  process->type("q");
  EXPECT_NE(process->wait(10s), -1);
}

// KDE with no title bars of its own tells the window to draw its own: it
// gets libdecor's, above the picture, which is exact and twice over.
TEST(OnKdeWithoutTitleBars, TheWindowDrawsItsOwnWithLibdecor) {
  if (testing::find_program("Xvfb").empty()) GTEST_SKIP() << "Xvfb is not installed";
  ASSERT_EQ(testing::png_picture().error, "");
  const XServer server(kOutputWidth, kOutputHeight);
  ASSERT_TRUE(server.ok()) << server.error();
  const Nested desktop(server, Desktop{"kde_plain", "kwin", 1.0, true});
  if (!desktop.error().empty()) GTEST_SKIP() << desktop.error();
  desktop.pointer_to(kOutputWidth - 1, kOutputHeight - 1);
  const auto process = desktop.start();
  const std::pair<int, int> at = wait_for_picture(desktop);
  ASSERT_GE(at.first, 0) << "the picture is not on the output twice over"
                         << ": " << said(*process);
  EXPECT_NE(testing::mapped_by(process->pid()).find("libdecor-cairo"), std::string::npos)
      << "libdecor's plugin is not loaded";
  // The title bar: something drawn above the picture's middle, where the
  // output shows nothing but its black.
  ASSERT_GE(at.second, 12);
  const WindowImage image = desktop.image();
  const Rgb& above = image.at(at.first + kScreenWidth, at.second - 8);
  EXPECT_FALSE(above == Rgb{}) << "no title bar above the picture";
  process->type("q");
  EXPECT_NE(process->wait(10s), -1);
}

INSTANTIATE_TEST_SUITE_P(
    Desktops, OnDesktop,
    ::testing::Values(Desktop{"kde_150", "kwin", 1.5}, Desktop{"kde_200", "kwin", 2.0},
                      Desktop{"gnome_100", "mutter", 1.0}, Desktop{"gnome_200", "mutter", 2.0}),
    [](const ::testing::TestParamInfo<Desktop>& row) { return std::string(row.param.name); });
INSTANTIATE_TEST_SUITE_P(Desktops, OnGnome,
                         ::testing::Values(Desktop{"gnome_100", "mutter", 1.0},
                                           Desktop{"gnome_200", "mutter", 2.0}),
                         [](const ::testing::TestParamInfo<Desktop>& row) {
                           return std::string(row.param.name);
                         });

}  // namespace
}  // namespace crt16
