// What the window displays share about the picture: where the 640x480
// screen goes in a window of some size, and the screen's palette indices
// turned into the window's pixels at that size, nearest neighbour, so that
// every screen pixel is a block of one exact palette colour.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "displays/core/screen.h"
#include "displays/core/shown_screen.h"

namespace crt16::window {

struct Rect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

// The widths a window manager's frame adds around a window.
struct Frame {
  int left = 0;
  int right = 0;
  int top = 0;
  int bottom = 0;
};

// Where a new window goes on a desktop whose screen is screen_width x
// screen_height, with the work area the desktop announced (nullptr when it
// announced none) and a window manager's frame around it: the screen at the
// size the display core's fit gives (displays/core/fit.h, the width first
// where it does not fit once), centred.  The window with its frame
// is never larger than the work area, nor than the screen; an absurd work
// area (empty, larger than the screen, or off it) is ignored, and so is a
// frame that would leave less than half.  On a desktop smaller than the
// screen, as large as fits with the screen's shape.
Rect window_placement(int screen_width, int screen_height, const Rect* work_area,
                      const Frame& frame);

// Where the screen goes in a window of width x height: at the size the
// display core's fit gives (the width first where it does not fit once),
// centred.  Empty for an empty window.
Rect place_screen(int width, int height);

// A run of rows of the screen as placed, counted from the placed top row.
struct Rows {
  int first = 0;
  int count = 0;
};

// The rows of target that show screen rows first..last (inclusive).
Rows rows_showing(const Rect& target, int first, int last);

// The 16 palette colours as pixel values of the window's format, in the
// byte order its pixels are stored in.
using PixelTable = std::array<std::uint32_t, kColours>;

// Writes the rows `rows` of target, sampled from screen (640x480 palette
// indices), into an image whose pixels are bytes_per_pixel (2 or 4) wide:
// `to` is where the first of those rows starts, stride the bytes from one
// row to the next.  Only the low 4 bits of an index are used.
//
// With shrunk given (a target smaller than the screen: the screen already
// shrunk to target.width x target.height indices by the display core's
// shrink, which keeps lines and text), its rows are drawn one to one
// instead of sampling the screen.
void draw_rows(const std::uint8_t* screen, const Rect& target, Rows rows, const PixelTable& colours,
               int bytes_per_pixel, std::uint8_t* to, std::ptrdiff_t stride,
               const std::uint8_t* shrunk = nullptr);

// The screen as a window last showed it (displays/core/shown_screen.h),
// with the rows that changed given as rows of the window.
class ShownScreen {
 public:
  // Copies the rows of now (640x480 palette indices) that differ from what
  // was shown, and returns the rows of target that show them; empty when
  // nothing changed.
  Rows take_changes(const std::uint8_t* now, const Rect& target);

  // The indices as last taken.
  [[nodiscard]] const std::uint8_t* data() const { return shown_.data(); }

 private:
  crt16::ShownScreen shown_;
};

}  // namespace crt16::window
