// The web display: the screen on the canvas of the page the program runs
// in, in the browser build.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "displays/core/display.h"
#include "displays/core/screen.h"

namespace crt16 {

// How the page shows the screen in a room of width x height CSS pixels
// with ratio device pixels to a CSS pixel, by the display core's fit
// (displays/core/fit.h) and the page's own rules: the largest scale that
// drops no screen pixel.  Each screen pixel is a square of a whole number of
// device pixels where that fills the room.  Where it would leave more than
// a twentieth of the room and device pixels are fine (two or more to a CSS
// pixel, as on a phone), or more than a quarter of it where they are not (a
// desktop at 100 %, 125 % or 150 %), the screen fills the room at a
// fractional scale of one device pixel per screen pixel or more, which drops
// no pixel and whose uneven squares differ by a device pixel.  So a desktop
// scaled up never shows a smaller screen than at 100 %.  Where the room is
// narrower than 640 device pixels, the screen is shrunk to the device pixels
// there are, keeping its text and its lines, and shown one canvas pixel to a
// device pixel.
struct PageFit {
  enum Kind { kWhole, kFractional, kShrunk };  // as the page names them
  Kind kind = kWhole;
  double width = 0;  // the canvas's size on the page, in CSS pixels
  double height = 0;
  int shrunk_width = 0;  // kShrunk: the size shrunk to, in device pixels
  int shrunk_height = 0;
};
PageFit page_fit(double width, double height, double ratio);

// Shows the page's canvas; fails when the page has none.  Takes no
// argument.
std::unique_ptr<Display> open_web_display(std::string_view argument, const Screen& screen,
                                          std::string& why);

}  // namespace crt16
