// The screen made smaller than 640x480 without losing what a person reads
// in it: its text, and its one-pixel lines and points.  Every display that
// shows the screen smaller (the terminal's pictures and text art, a canvas
// on a narrow page, a small window) shrinks it here, so they all show the
// same thing.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "displays/core/screen.h"

namespace crt16 {

// Which colour a shrunk pixel shows when the screen pixels it covers hold
// more than one colour besides the background: the first of these.  The
// bright colours first, then the dark ones, the neutrals (white, the two
// greys, black) last: axes, frames and grids are mostly drawn in neutrals,
// so a curve or a mark in colour stays in sight where it crosses them.
inline constexpr std::array<std::uint8_t, kColours> kShrinkOrder = {14, 12, 10, 11, 9,  13, 6, 4,
                                                                    2,  3,  1,  5,  15, 7,  8, 0};

// What becomes of the text given to shrink_screen.
enum class ShrunkText {
  kRedrawn,   // drawn again with its own 8x8 glyphs (see shrink_screen)
  kTakenOut,  // left out: the caller shows it in its own way (as text)
};

// The background of a screen: its most common colour.
std::uint8_t screen_background(const Screen& screen);

// The screen shrunk to width x height palette indices, row by row from
// the top-left corner.  width and height are clamped to 1..640 and 1..480.
//
// Lines and points are kept: the target pixels stand for rectangles of
// screen pixels that tile the screen (target x covers screen columns
// x*640/width up to (x+1)*640/width, rows alike), so each screen pixel
// lands in exactly one target pixel.  A target pixel whose screen pixels
// are all the background (screen_background) is the background; any other
// shows the first colour of kShrinkOrder among its screen pixels other than
// the background.  So a one-pixel line stays an unbroken line of target
// pixels, and the result is exact: a test can compute it.
//
// The text in runs (from the screen's TextRecord; the first overload takes
// all of screen.text's runs, none when it is nullptr) is first taken out of
// the screen: each set pixel of each glyph takes the colour most common
// among the glyph's other 64 pixels, so no smear of it is shrunk with the
// lines.  Redrawn, each run is drawn again in its colour with its own
// glyphs, only their set pixels, at the largest whole scale no larger than
// the shrink (1x for every size smaller than the screen), its first glyph's
// top-left corner at (x*width/640, y*height/480), moved left and up as far
// as needed for the run to fit, and cut at the right edge when even that
// does not make it fit.  Glyphs drawn larger than the screen's own shrunk
// may reach a line that passed beside the text: when the run's box (8 rows,
// 8 columns a glyph) covers anything but the background there, the run is
// drawn at the nearest row above or below, within 8, where it covers none,
// so neither the text nor the line is hidden.  At 640x480 the result is the
// screen itself.
std::vector<std::uint8_t> shrink_screen(const Screen& screen, int width, int height);
std::vector<std::uint8_t> shrink_screen(const Screen& screen, int width, int height,
                                        std::span<const TextRun> runs, ShrunkText text);

}  // namespace crt16
