/*
 * Runs rootplot once with the PNG display, keeps the decoded picture as the reference, and holds
 * windows read back from an X server against it pixel for pixel. The reference lives in a static
 * inside png_picture(); find_picture() and wait_for_picture() index its pixels without looking at
 * its error, so a test checks that error is empty before calling them. Both map a window pixel
 * back to a picture pixel by dividing by the whole-number scale.
 */
#include "tests/window/window_run.h"

#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <thread>

#include "tests/graphics/graphics_testing.h"
#include "tests/graphics/png_read.h"
#include "tests/window/x_session.h"

namespace crt16::testing {

using namespace std::chrono_literals;

namespace {

std::string describe(const Rgb& c) {
  // Room for '#', six hex digits and the terminating zero.
  char text[8];
  std::snprintf(text, sizeof text, "#%02X%02X%02X", c.r, c.g, c.b);
  return text;
}

// Where the window shows something other than the picture scaled by factor
// with its top-left corner at (left, top) and black around it; "" when it
// shows exactly that.
std::string difference(const WindowImage& image, const Picture& picture, int factor, int left,
                       int top) {
  // A failed read counts as a difference, so it can't pass for a match.
  if (!image.error.empty()) return image.error;
  const Rgb black{};
  int wrong = 0;
  std::string first;
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      // The sign is tested before dividing because integer division rounds towards zero: with top
      // 15 and factor 2, row 14 would give -1 / 2 = 0 and be taken for the picture's first row
      // instead of the black border.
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

}  // namespace

std::vector<std::string> env_with(const std::vector<std::string>& changes) {
  std::string lsan = "suppressions=" CRT16_LSAN_SUPPRESSIONS ":print_suppressions=0";
  // Options already in the environment are kept, with these joined on after a colon; an unset or
  // empty value adds no stray colon.
  if (const char* old = std::getenv("LSAN_OPTIONS"); old != nullptr && *old != '\0')
    lsan = std::string(old) + ":" + lsan;
  std::vector<std::string> all = {"LC_ALL=C.UTF-8", "LANG=C.UTF-8", "TERM=xterm-256color",
                                  "WAYLAND_DISPLAY=", "LSAN_OPTIONS=" + lsan};
  all.insert(all.end(), changes.begin(), changes.end());
  return environment_with(all);
}

// The exit code means something only after a normal exit, so a process ended by a signal matches
// no code.
bool exited_with(int status, int code) { return WIFEXITED(status) && WEXITSTATUS(status) == code; }

const Picture& png_picture() {
  // The lambda runs on the first call only, and a failure is kept like a success: later calls
  // return the same error without running rootplot again.
  static const Picture picture = [] {
    Picture p;
    const TempDir dir;
    const Captured run =
        run_captured({kRootplot}, env_with({"CRT16_DISPLAY=png:" + (dir / "screen.png")}));
    const DecodedPng png = read_png_file(dir / "screen.png");
    // The exact size is required because the lookups elsewhere use kScreenWidth as the row length.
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

// Tries each position where the scaled picture fits whole, top row first and left to right, and
// returns the first match. An image smaller than the scaled picture leaves nothing to try and
// gives {-1, -1}.
std::pair<int, int> find_picture(const WindowImage& image, int factor, const Hole& hole) {
  if (!image.error.empty()) return {-1, -1};
  const Picture& picture = png_picture();
  const auto pixel = [&picture](int x, int y) -> const Rgb& {
    return picture.palette[picture.pixels[static_cast<std::size_t>(y) * kScreenWidth +
                                          static_cast<std::size_t>(x)]];
  };
  const int width = kScreenWidth * factor;
  const int height = kScreenHeight * factor;
  const auto row_matches = [&](int left, int top, int y) {
    for (int x = 0; x < width; ++x)
      if (!hole.holds(left + x, top + y) &&
          !(image.at(left + x, top + y) == pixel(x / factor, y / factor)))
        return false;
    return true;
  };
  // The caption's rows first: above and below them the rows are alike.
  const auto matches = [&](int left, int top) {
    // The full pass below covers these rows again, so this one only rejects a wrong position
    // sooner; at factor 2 they are rows 100 to 115.
    for (int y = 50 * factor; y < 58 * factor; ++y)
      if (!row_matches(left, top, y)) return false;
    for (int y = 0; y < height; ++y)
      if (!row_matches(left, top, y)) return false;
    return true;
  };
  // A candidate has the vertical axis (column 10) with the background
  // beside it.
  for (int top = 0; top + height <= image.height; ++top)
    for (int left = 0; left + width <= image.width; ++left)
      if (image.at(left + 20 * factor, top + 2 * factor) == pixel(20, 2) &&
          image.at(left + 10 * factor, top + 2 * factor) == pixel(10, 2) && matches(left, top))
        return {left, top};
  return {-1, -1};
}

std::string wait_for_picture(const std::string& display, unsigned long window, int width,
                             int height, int factor, int left, int top) {
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  std::string last;
  for (;;) {
    const WindowImage image = read_window(display, window);
    // The size is checked apart because difference() looks only at the pixels the image has: a
    // 640x480 window showing the top-left quarter of the picture at factor 2 would otherwise
    // match.
    if (image.error.empty() && (image.width != width || image.height != height)) {
      last = "the window is " + std::to_string(image.width) + "x" + std::to_string(image.height) +
             ", not " + std::to_string(width) + "x" + std::to_string(height);
    } else {
      last = difference(image, png_picture(), factor, left, top);
      if (last.empty()) return last;
    }
    // Tested after the read, so the window is read at least once, and a read error is retried like
    // any other difference until time runs out.
    if (std::chrono::steady_clock::now() >= deadline) return last;
    std::this_thread::sleep_for(100ms);
  }
}

Captured run_tool(const std::string& display, const std::vector<std::string>& argv) {
  std::vector<std::string> full = argv;
  // argv must not be empty: its first entry is the name to look up, replaced here by what
  // find_program() returns.
  full[0] = find_program(argv[0]);
  return run_captured(full, environment_with({"DISPLAY=" + display}));
}

// Gives an empty string when the maps can't be opened, and a search for an unwanted library then
// finds nothing either; look for an expected one as well.
std::string mapped_by(pid_t pid) {
  std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
  return std::string(std::istreambuf_iterator<char>(maps), {});
}

}  // namespace crt16::testing
