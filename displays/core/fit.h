// The one rule by which every display sizes the 640x480 screen in the room
// it has (a window, a terminal, a page): the screen times the largest whole
// factor by which it fits, so that each screen pixel is a square of whole
// pixels; where it does not fit once, the largest size of its 4:3 shape
// that fits.
#pragma once

#include <climits>

namespace crt16 {

struct ScreenSize {
  int width = 0;
  int height = 0;
};

// The scale at which the screen fills as much of a room of width x height
// (in the display's pixels, which may be fractional) as it can with its
// shape kept: the lesser of width / 640 and height / 480.
double fit_scale(double width, double height);

// The largest whole factor by which the screen fits in width x height: the
// whole part of fit_scale, at least 1 (for a room smaller than the screen
// too, which then cannot show it at a whole factor).
int whole_factor(double width, double height);

// How a size of the screen's shape is made whole pixels.  Each display keeps
// the rounding its pictures have always had.
enum class ShapeRounding {
  // Each side of the exact fit rounded down: the side that limits the fit
  // is filled, the other is 3/4 (or 4/3) of it, rounded down (text art).
  kEachSide,
  // The width rounded down, then the height 3/4 of it, rounded down: never
  // taller than the width's shape (the windows).
  kWidthFirst,
  // Exactly 4:3, a multiple of 4x3 pixels (the terminals' images).
  kExactly,
};

// The largest size of the screen's shape within width x height, larger or
// smaller than the screen, at least 1x1.
ScreenSize fit_shape(int width, int height, ShapeRounding rounding);

// The rule: the screen times the largest whole factor by which it fits in
// width x height, at most largest; where it does not fit once, fit_shape.
ScreenSize fit_screen(int width, int height, ShapeRounding rounding, int largest = INT_MAX);

}  // namespace crt16
