// The Wayland window's sizes at the scales desktops use: the window chosen
// for an output fits it, and its buffer has one pixel for each device pixel
// the window covers, so the screen in it is a whole multiple of 640x480 and
// every screen pixel a block of whole device pixels, at 125 % and 150 % as at
// 100 % and 200 %.  No compositor is needed.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "displays/core/screen.h"
#include "displays/wayland/wayland_size.h"

namespace crt16::wayland {
namespace {

struct Case {
  const char* name;
  Area output;  // device pixels
  double scale;
  bool fractional;
  int factor;  // the whole factor the screen is shown at
};

TEST(WaylandSize, TheChosenWindowFitsAndItsBufferShowsTheScreenAtAWholeFactor) {
  const Case cases[] = {
      {"1920x1080 at 100 %", {1920, 1080}, 1.0, false, 2},
      {"1920x1080 at 125 %", {1920, 1080}, 1.25, true, 2},
      {"1920x1080 at 150 %", {1920, 1080}, 1.5, true, 2},
      {"2560x1600 at 150 %", {2560, 1600}, 1.5, true, 3},
      {"2560x1440 at 175 %", {2560, 1440}, 1.75, true, 2},
      {"3840x2160 at 200 %, whole", {3840, 2160}, 2.0, false, 4},
      {"3840x2160 at 200 %, fractional", {3840, 2160}, 2.0, true, 4},
      {"1366x768 at 100 %", {1366, 768}, 1.0, false, 1},
      {"an output smaller than the screen", {600, 400}, 1.0, false, 0},
      {"an output of unknown size", {0, 0}, 1.25, true, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const window::Rect logical = chosen_window(c.output, {}, c.scale, kTitleBarRoom);
    const BufferShape shape = buffer_shape(logical, c.scale, c.fractional, c.output);
    if (c.fractional) {
      // One buffer pixel a device pixel: the viewport maps the buffer onto
      // the window's logical size, within a rounding of the size.
      EXPECT_EQ(shape.buffer_scale, 1);
      EXPECT_EQ(shape.viewport_width, logical.width);
      EXPECT_EQ(shape.viewport_height, logical.height);
      EXPECT_LT(std::abs(shape.width - logical.width * c.scale), 1.0);
      EXPECT_LT(std::abs(shape.height - logical.height * c.scale), 1.0);
    } else {
      EXPECT_EQ(shape.buffer_scale, static_cast<int>(c.scale));
      EXPECT_EQ(shape.viewport_width, 0);
      EXPECT_EQ(shape.width, logical.width * shape.buffer_scale);
      EXPECT_EQ(shape.height, logical.height * shape.buffer_scale);
    }
    const window::Rect placed = window::place_screen(shape.width, shape.height);
    if (c.factor == 0) {
      // Shrunk to fit, never larger than the output.
      EXPECT_LE(shape.width, std::max(c.output.width, kScreenWidth));
      continue;
    }
    EXPECT_EQ(placed.width, kScreenWidth * c.factor);
    EXPECT_EQ(placed.height, kScreenHeight * c.factor);
    // The window and its title bar fit the output.
    if (c.output.width > 0) {
      EXPECT_LE(shape.width, c.output.width);
      EXPECT_LE(shape.height + kTitleBarRoom * c.scale, c.output.height);
    }
  }
}

// The room the compositor gives (configure_bounds) is taken as it is, as it
// already leaves out what the compositor draws around the window: KDE's
// bounds on a 1920x1080 output at 150 % and 200 % hold the screen twice
// over.  Without bounds, the output less the title bar libdecor draws, by
// its own height.
TEST(WaylandSize, TheRoomIsTheBoundsAsGivenElseTheOutputLessTheWindowsOwnTitleBar) {
  struct Room {
    const char* name;
    Area output;  // device pixels
    Area bounds;  // logical pixels
    double scale;
    int title_bar;  // logical pixels, taken off the output only
    int factor;
  };
  const Room cases[] = {
      {"KDE's bounds at 100 %", {1920, 1080}, {1920, 1043}, 1.0, kTitleBarRoom, 2},
      {"KDE's bounds at 125 %", {1920, 1080}, {1536, 827}, 1.25, kTitleBarRoom, 2},
      {"KDE's bounds at 150 %", {1920, 1080}, {1280, 683}, 1.5, kTitleBarRoom, 2},
      {"KDE's bounds at 200 %", {1920, 1080}, {960, 503}, 2.0, kTitleBarRoom, 2},
      {"bounds of the whole output at 150 %", {1920, 1080}, {1280, 720}, 1.5, 0, 2},
      {"bounds too low for twice at 150 %", {1920, 1080}, {1280, 600}, 1.5, 0, 1},
      {"libdecor's bar at 100 %", {1920, 990}, {}, 1.0, 24, 2},
      {"libdecor's bar at 125 %", {1920, 990}, {}, 1.25, 24, 2},
      {"libdecor's bar at 150 %", {1920, 990}, {}, 1.5, 24, 1},
      {"libdecor's bar at 200 %", {1920, 1080}, {}, 2.0, 24, 2},
      {"the compositor's unknown bar at 200 %", {1920, 1000}, {}, 2.0, kTitleBarRoom, 1},
  };
  for (const Room& c : cases) {
    SCOPED_TRACE(c.name);
    const window::Rect logical = chosen_window(c.output, c.bounds, c.scale, c.title_bar);
    EXPECT_EQ(logical.width, static_cast<int>(std::ceil(kScreenWidth * c.factor / c.scale)));
    EXPECT_EQ(logical.height, static_cast<int>(std::ceil(kScreenHeight * c.factor / c.scale)));
    const BufferShape shape = buffer_shape(logical, c.scale, c.scale != 1.0, c.output);
    const window::Rect placed = window::place_screen(shape.width, shape.height);
    EXPECT_EQ(placed.width, kScreenWidth * c.factor);
    // The window fits its room: the bounds, or the output with the bar.
    if (c.bounds.height > 0)
      EXPECT_LE(logical.height, c.bounds.height);
    else
      EXPECT_LE(shape.height + c.title_bar * c.scale, c.output.height);
  }
}

// A size the compositor asks for that no output could hold is clipped to
// the output, not allocated; a window the compositor makes larger than the
// screen's whole multiple shows it letterboxed at the largest that fits.
TEST(WaylandSize, AnAbsurdSizeIsClippedAndALargerWindowLetterboxed) {
  const BufferShape huge = buffer_shape({0, 0, 32767, 32767}, 1.0, false, {1920, 1080});
  EXPECT_EQ(huge.width, 1920);
  EXPECT_EQ(huge.height, 1080);
  const BufferShape unknown = buffer_shape({0, 0, 2000000000, 2000000000}, 1.5, true, {});
  EXPECT_EQ(unknown.width, kLongestUnknownSide);
  EXPECT_EQ(unknown.height, kLongestUnknownSide);

  const BufferShape wide = buffer_shape({0, 0, 1400, 1000}, 1.0, false, {1920, 1080});
  const window::Rect placed = window::place_screen(wide.width, wide.height);
  EXPECT_EQ(placed.width, 1280);
  EXPECT_EQ(placed.height, 960);
  EXPECT_EQ(placed.x, 60);
  EXPECT_EQ(placed.y, 20);
}

// What a compositor announces is brought within what a real output can be
// before any size is made of it: with every absurd announcement at once the
// window and its buffer stay those of a real output (run under the
// sanitizers, no arithmetic overflows).
TEST(WaylandSize, WhatNoRealOutputCanBeIsBoundedBeforeUse) {
  constexpr int kLargest = 2147483647;
  EXPECT_EQ(sane_output(100000, 100000).width, 0) << "larger than any output: unknown";
  EXPECT_EQ(sane_output(kLargest, 1080).height, 0);
  EXPECT_EQ(sane_output(-1, 1080).width, 0);
  EXPECT_EQ(sane_output(3840, 2160).width, 3840);
  EXPECT_EQ(sane_scale(kLargest), kLargestScale);
  EXPECT_EQ(sane_scale(-5), 1);
  EXPECT_EQ(sane_scale(2), 2);
  EXPECT_EQ(sane_fraction(kLargest), kLargestScale);
  EXPECT_EQ(sane_fraction(150), 1.25);
  EXPECT_EQ(sane_fraction(1), 1.0);
  EXPECT_EQ(sane_side(kLargest), kLongestUnknownSide);
  EXPECT_EQ(sane_side(-kLargest), 0);
  EXPECT_EQ(sane_side(800), 800);

  struct Announced {
    const char* name;
    Area output;
    double scale;
    window::Rect configured;  // 0: none
  };
  const Announced cases[] = {
      {"an output of 2^31-1 square", {kLargest, kLargest}, 1.0, {}},
      {"a scale of 2^31-1", {1024, 768}, kLargest, {}},
      {"a configure of 2^31-1 square", {1024, 768}, 1.0, {0, 0, kLargest, kLargest}},
      {"all at once", {kLargest, kLargest}, kLargest, {0, 0, kLargest, kLargest}},
  };
  for (const Announced& c : cases) {
    SCOPED_TRACE(c.name);
    const window::Rect chosen = chosen_window(c.output, {}, c.scale, kTitleBarRoom);
    EXPECT_GT(chosen.width, 0);
    EXPECT_LE(chosen.width, kScreenWidth);
    const window::Rect logical =
        c.configured.width > 0
            ? window::Rect{0, 0, sane_side(c.configured.width), sane_side(c.configured.height)}
            : chosen;
    for (const bool fractional : {false, true}) {
      const BufferShape shape = buffer_shape(logical, c.scale, fractional, c.output);
      EXPECT_GE(shape.width, 1);
      EXPECT_GE(shape.height, 1);
      EXPECT_LE(shape.width, kLongestUnknownSide);
      EXPECT_LE(shape.height, kLongestUnknownSide);
      EXPECT_LE(shape.buffer_scale, kLargestScale);
    }
  }
}

}  // namespace
}  // namespace crt16::wayland
