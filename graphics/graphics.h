// The graphics layer: one 640x480 screen of 16 colours, drawn on with
// integer coordinates, column 0..639 from the left and row 0..479 from the
// top.
//
// Drawing writes palette indices into a framebuffer in memory and nothing
// else, so every call is cheap; a display (displays/core/display.h), chosen by
// initgraph, shows that memory.  Colours are the standard 16: 0 black,
// 1 blue, 2 green, 3 cyan, 4 red, 5 magenta, 6 brown, 7 light grey, 8 dark
// grey, 9 light blue, 10 light green, 11 light cyan, 12 light red, 13 light
// magenta, 14 yellow, 15 white.
//
// Calls report failures through graphresult, never by ending the program,
// and no call lets an exception out (a display's included).
// Before the first successful initgraph the drawing calls draw nothing and
// record kNotInstalled.  The layer is meant for one thread.
#pragma once

#include <cstddef>
#include <cstdint>

#include "displays/core/screen.h"
#include "graphics/codes.h"

namespace crt16 {

// The one driver and mode there are.
inline constexpr std::int16_t kDetect = 0;   // driver: pick it
inline constexpr std::int16_t kVga = 9;      // driver
inline constexpr std::int16_t kVgaHigh = 2;  // mode: 640x480, 16 colours

// Starts graphics.  *driver is kVga with *mode kVgaHigh, or kDetect, which
// sets them to those; any other driver gives kNoHardware, any other mode of
// kVga kInvalidMode.  path names the directory of the driver file EGAVGA.BGI
// (a backslash in it counts as "/"; nullptr or "" for none).  The file is
// looked for as path/EGAVGA.BGI, then EGAVGA.BGI in the current directory,
// then beside the running program, then in the installed data directory
// (first as seen from the program, share/crt16 beside its bin/, then at the
// path the build was configured with); the first regular file found is the
// one used, and a place holding anything else (a directory, a FIFO, a
// device) is passed over without waiting on it (graphics/driver_file.h).
// Missing everywhere gives kDriverNotFound, a file that is not a valid
// driver kInvalidDriver, one far larger than a driver kNoDriverMemory.  Then
// the display is started (displays/core/display.h); none gives kNoHardware.
// Running out of memory anywhere in this gives kNoDriverMemory.  Each
// failure leaves the screen as it was and graphics not installed.
//
// After success the screen is cleared to colour 0, the background colour is
// 0, the drawing colour is 15, lines are solid and one pixel wide, text uses
// the driver's 8x8 font at size 1, horizontal, placed by its top-left
// corner, the whole screen is the viewport with clipping on, and the current
// position is (0, 0); no call here moves it.  Calling it again while in
// graphics closes the display first and starts afresh.
void initgraph(std::int16_t* driver, std::int16_t* mode, const char* path) noexcept;

// The code of the last failure (kOk for none), and resets it to kOk.
std::int16_t graphresult() noexcept;

// The text for a code (graph_error_text in graphics/codes.h): "No error"
// for 0, a fixed text for each of -1..-14 and -16..-18 ("Device driver file
// not found (EGAVGA.BGI)" for -3), and "Graphics error (N)" for any other, N
// being the code as an unsigned 16-bit number (65521 for -15).  The text is
// never freed or changed while the process runs.
const char* grapherrormsg(std::int16_t code) noexcept;

// Makes color (0..15) the background colour, the one cleardevice fills
// with.  Pixels already drawn keep their colour.  Any other value changes
// nothing and records kGeneral.
void setbkcolor(std::int16_t color) noexcept;

// Fills the whole screen with the background colour.
void cleardevice() noexcept;

// Draws text, one 8x8 glyph per byte (code page 866), in the drawing colour,
// with the first glyph's top-left corner at (x, y) and each next one 8
// columns further right.  Only the glyphs' set pixels are drawn; those off
// the screen are clipped away.  nullptr draws nothing.  The glyphs wholly on
// the screen are also recorded, with their place and colour, for displays
// that show text as text (TextRecord in displays/core/screen.h); text drawn again
// at the same place replaces the record there, and cleardevice and initgraph
// forget it all.
void outtextxy(std::int16_t x, std::int16_t y, const char* text) noexcept;

// Draws a solid line in the drawing colour from (x1, y1) to (x2, y2), both
// end points included: of the pixels the whole line would cover if the
// screen had no edge, those on the screen.  The pixels are the same
// whichever end is given first.
void line(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2) noexcept;

// Sets the pixel (x, y) to color's low four bits.  A pixel off the screen
// changes nothing and records no failure.  Inline: a pixel costs a store
// and a countdown, never a call.
inline void putpixel(std::int16_t x, std::int16_t y, std::int16_t color) noexcept;

// Leaves graphics: the display shows the screen one last time and closes
// (the PNG display writes its file), and the terminal is as before
// initgraph.  Drawing still works, into the framebuffer alone.  A display
// that fails to close records kIo and says why on standard error in one
// line; when its picture was to outlast the run (the PNG file could not be
// written) the run is marked failed: the process then ends with status 1
// where it would have ended with 0 (base/exit_status.h).  Does nothing
// when no display is open.  A program that ends in graphics gets the same at
// its end.
void restorecrtmode() noexcept;

// The framebuffer, for tests and measurements: kScreenPixels bytes, row by
// row, each a palette index.
const std::uint8_t* framebuffer() noexcept;

// ---------------------------------------------------------------------------
// What putpixel needs inline; not for direct use.
namespace detail {

// The framebuffer.
extern std::uint8_t screen[kScreenPixels];

// Drawing calls left before the layer must act: tell the display that
// drawing happened, or, outside graphics, refuse.  1 before initgraph, so
// every drawing call reaches the check.
extern constinit std::uint32_t draw_countdown;

// Called when draw_countdown reaches 0; false when the call must draw
// nothing (graphics never started).
bool countdown_ran_out() noexcept;

}  // namespace detail

inline void putpixel(std::int16_t x, std::int16_t y, std::int16_t color) noexcept {
  if (--detail::draw_countdown == 0 && !detail::countdown_ran_out()) [[unlikely]]
    return;
  // One unsigned comparison per axis also rejects negative coordinates.
  if (static_cast<std::uint16_t>(x) < kScreenWidth && static_cast<std::uint16_t>(y) < kScreenHeight)
    detail::screen[static_cast<std::size_t>(y) * kScreenWidth + static_cast<std::size_t>(x)] =
        static_cast<std::uint8_t>(color & 0x0f);
}

}  // namespace crt16
