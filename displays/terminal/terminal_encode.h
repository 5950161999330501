// The terminal display's pictures: how big the screen is drawn in a given
// terminal, the screen scaled to that size so that one-pixel lines survive,
// and the bytes of each way of drawing it (kitty graphics, sixel, iTerm2
// inline images, text-cell art).  Pure functions of their arguments: they
// build the bytes in memory and write nothing, so tests and measurements can
// call them directly.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "displays/core/screen.h"
#include "displays/core/shrink.h"

namespace crt16::terminal {

// How the picture is drawn.
enum class Protocol { kKitty, kSixel, kIterm2, kTextArt };

// Colours of text-cell art: 24-bit SGR (38;2), or the nearest of the 240
// fixed colours of the 256-colour set (38;5; 16..255, never the first 16,
// which a terminal's theme may change).
enum class Colours { kDirect, k256 };

// The block characters text-cell art may use: the quadrants (U+2596..U+259F)
// and the half and full blocks, or the upper and lower halves and the full
// block only, for consoles whose fonts lack the others.  The terminal's
// charset may allow fewer (Characters).
enum class Blocks { kQuadrants, kHalves };

// What text-cell art writes, as bytes of the terminal's charset.
struct Characters {
  // For each set of a cell's four sub-cells (bits: top-left 1, top-right 2,
  // bottom-left 4, bottom-right 8), the block character that covers exactly
  // those in its foreground, or empty when the charset or the font has
  // none.  The space (no sub-cell) is always there.
  std::array<std::string, 16> blocks;
  // For each code page 866 byte, its character, or empty for a control
  // character and for one the charset lacks.
  std::array<std::string, 256> text;
};

// The characters of a charset named as iconv names it ("UTF-8", "KOI8-R"):
// of the block characters those it has (and the font has, by blocks), of
// code page 866 those it has.  A charset iconv does not know is taken as
// UTF-8, as the console takes it.
Characters characters_for(const std::string& charset, Blocks blocks);

// The terminal: its size in cells and the size of a cell in pixels.
struct Geometry {
  int cols = 80;
  int rows = 24;
  int cell_width = 8;
  int cell_height = 16;
  friend bool operator==(const Geometry&, const Geometry&) = default;
};

// The terminal's geometry from TIOCGWINSZ's four numbers.  A cell size the
// terminal does not report (pixel sizes 0, as in a plain pseudo-terminal) is
// taken as 8x16; a size of 0 cells as 80x24.
Geometry geometry_from_winsize(int cols, int rows, int xpixel, int ypixel);

// Where and how big the picture is drawn.
struct Placement {
  int width = 0;  // pixels of the picture: image pixels, or text-art sub-cells
  int height = 0;
  int col = 0;  // its top-left cell, counted from 0
  int row = 0;
  int cols = 0;  // cells it covers
  int rows = 0;
  friend bool operator==(const Placement&, const Placement&) = default;
};

// An image for a terminal that shows pixels: 4:3, never larger than the
// screen itself (640x480, one image pixel per screen pixel when it fits),
// otherwise the largest 4:3 size within the terminal less its last row (so
// drawing never scrolls), centred by whole cells.
Placement fit_image(const Geometry& terminal);

// Text-cell art over the whole terminal: whole cells of 2x2 sub-cells, as
// many as keep the picture 4:3 on the glass (cells are cell_width x
// cell_height pixels), centred.  Never more sub-cells than the screen has
// pixels (640x480): in a larger terminal the picture stops growing there,
// and stays centred.
Placement fit_text_art(const Geometry& terminal);

// Palette indices, row by row from the top-left corner.
struct Picture {
  std::vector<std::uint8_t> pixels;
  int width = 0;
  int height = 0;
  Palette palette{};
};

// The most common colour of the screen: what counts as background when
// scaling.
std::uint8_t background_of(const Screen& screen);

// The screen scaled to width x height (each at least 1).  Reduced, it is
// the display core's shrink (displays/core/shrink.h): every one-pixel line
// kept, and the text of the screen's record drawn again with its own glyphs
// (the first form), or the text of runs taken out for the caller to show as
// text (the second).  Enlarged along either axis, every target pixel takes
// the one screen pixel under its top-left corner.
Picture scale_screen(const Screen& screen, int width, int height);
Picture scale_screen(const Screen& screen, int width, int height, std::span<const TextRun> runs,
                     ShrunkText text);

// The screen at its own size, as a Picture.
Picture full_screen(const Screen& screen);

// Palette indices row by row, in memory that belongs to someone else: a
// Picture's, or the screen's own, so the whole screen is encoded without
// a copy.
struct PixelView {
  const std::uint8_t* pixels = nullptr;
  int width = 0;
  int height = 0;
  const Palette* palette = nullptr;
};
PixelView view_of(const Picture& picture);
PixelView view_of(const Screen& screen);

// An indexed PNG of the picture (16-colour palette), made quickly (4-bit,
// run-length compressed); empty if libpng fails.
std::vector<std::uint8_t> encode_picture_png(const Picture& picture);

// Standard base64 (RFC 4648, with padding), appended to out.
void append_base64(std::string& out, std::span<const std::uint8_t> bytes);

// The kitty graphics protocol: a PNG (f=100) sent directly (t=d), shown at
// the cursor without moving it (C=1), as image 1; its base64 split into
// chunks of 4096 bytes, one APC each, all but the last with m=1.  q=2: the
// terminal sends no reply, which would otherwise arrive as a key.  Appended
// to out.
void append_kitty_image(std::string& out, std::span<const std::uint8_t> png);

// Removes every kitty image (a=d), quietly.
std::string kitty_delete_all();

// An iTerm2 inline image (OSC 1337 File=) of the PNG, width x height pixels.
std::string iterm2_image(std::span<const std::uint8_t> png, int width, int height);

// A DCS sixel image of the picture: pixel aspect 1:1, raster attributes
// giving its exact size, one colour register per palette colour (given in
// percent, so a channel comes back within 255/200 of its value), bands of
// six rows, runs of four or more written with the repeat introducer.
// Appended to out.
void append_sixel_image(std::string& out, const PixelView& picture);

// Text-cell art of the picture (width = cells x 2, height = rows x 2) with
// its top-left cell at (col, row) counted from 0: each cell row starts with
// a cursor position, each cell is a character of characters.blocks in one
// foreground and one background colour; attributes are reset at the end.
// A cell of one colour is a space.  A cell of more colours keeps the
// picture's background as its background when it has it, and shows every
// other sub-cell in the first of its other colours in the shrink's order
// (kShrinkOrder), so no line is lost: with the block for exactly those
// sub-cells, or where there is none the block (or the space, in swapped
// colours) for the fewest sub-cells that include them.  With the half
// blocks alone (KOI8-R, code page 866, the Linux console) a cell instead
// shows the half its line is in, dropping at most one sub-cell, so a curve
// has no notch at its steps and no blob where it leaves the axes; the full
// block only for all four.  Without any blocks, each cell is a space in the
// colour of its lines, or of the background.
//
// Each of text is written in its cell instead, in its colour on the cell's
// background.
struct CellText {
  int col = 0;  // counted from the art's top-left cell
  int row = 0;
  std::uint8_t colour = 0;
  std::string bytes;  // the character, in the terminal's charset
  friend bool operator==(const CellText&, const CellText&) = default;
};
// The art appended to frame.
void append_text_art(std::string& frame, const Picture& picture, int col, int row, Colours colours,
                     const Characters& characters, std::span<const CellText> text = {});

// The text on the screen as text, for art whose sub-cells are coarser than
// the screen's pixels (fewer than 640x480), where an 8x8 glyph cannot be
// shown.  Each run the record holds is written in the cells it covers: its
// first character in the cell under the middle of its first glyph, each
// next one in the next cell (a run wider than the art is moved left to fit,
// as far as the art's left edge), each in its colour; a character the
// charset lacks is left to its pixels.  The pixels of the glyphs shown as
// text are taken out of the picture (given the colour most common around
// them in the glyph's 8x8 cell, by the shrink), so nothing of them shows
// beside the text: taken_out holds them, a run of one glyph each.
struct Caption {
  std::vector<TextRun> taken_out;
  std::vector<CellText> cells;
};
Caption caption_for(const Screen& screen, const Placement& art, const Characters& characters);

// How a terminal is drawn in.
struct Style {
  Protocol protocol = Protocol::kTextArt;
  Colours colours = Colours::k256;
  Characters characters;  // for text art
};

// A whole frame for the terminal: attributes reset, the screen cleared,
// the cursor moved, and the picture drawn in the given way (the screen
// scaled to the placement, kitty and iTerm2 carrying it as a PNG; text art
// with the screen's text as text, caption_for).  Empty if the PNG could not
// be made.
std::string encode_frame(const Style& style, const Screen& screen, const Geometry& terminal);

}  // namespace crt16::terminal
