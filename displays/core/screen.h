// The screen as memory: its size, its palette, the glyphs of its font and
// the text drawn on it.  Shared by the drawing code, the driver file and
// every display.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace crt16 {

inline constexpr int kScreenWidth = 640;
inline constexpr int kScreenHeight = 480;
inline constexpr std::size_t kScreenPixels =
    static_cast<std::size_t>(kScreenWidth) * static_cast<std::size_t>(kScreenHeight);
inline constexpr int kColours = 16;

struct Rgb {
  std::uint8_t r = 0;
  std::uint8_t g = 0;
  std::uint8_t b = 0;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};

// Colour of each palette index 0..15.
using Palette = std::array<Rgb, kColours>;

// One 8x8 character: eight rows from the top, bit 7 of a row is its leftmost
// pixel.
using Glyph = std::array<std::uint8_t, 8>;

// A glyph for every byte value 0..255 (the text is code page 866).
using Font = std::array<Glyph, 256>;

// A run of text that outtextxy drew: the top-left corner of its first
// glyph, its colour, its bytes (code page 866) and their glyphs, one each.
struct TextRun {
  int x = 0;
  int y = 0;
  std::uint8_t colour = 0;
  std::string chars;
  std::vector<Glyph> glyphs;
  friend bool operator==(const TextRun&, const TextRun&) = default;
};

// The text on the screen, for a display too coarse to show a glyph pixel
// for pixel, which shows the characters instead.  A display that shows the
// pixels as they are has no use for it.
class TextRecord {
 public:
  TextRecord() = default;
  TextRecord(const TextRecord&) = delete;
  TextRecord& operator=(const TextRecord&) = delete;
  virtual ~TextRecord() = default;
  // The text as it stands now, oldest first: each run cut to the glyphs
  // wholly on the screen whose pixels still hold what outtextxy put there
  // (a glyph something was drawn over is left to its pixels), blank glyphs
  // only between such glyphs.  Found by comparing the glyphs with the
  // screen, so it is meant to be called when a frame is made.
  [[nodiscard]] virtual std::vector<TextRun> runs() const = 0;
};

// What a display is handed: 640x480 bytes, row by row from the top-left
// corner, each a palette index 0..15, the palette, and the record of the
// text on it (nullptr: none kept).  They belong to the graphics layer and
// stay at the same address while the display is open.
struct Screen {
  const std::uint8_t* pixels = nullptr;
  const Palette* palette = nullptr;
  const TextRecord* text = nullptr;
};

}  // namespace crt16
