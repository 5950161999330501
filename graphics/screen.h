// The screen as memory: its size, its palette and the glyphs of its font.
// Shared by the drawing code, the driver file and every display.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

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

// What a display is handed: 640x480 bytes, row by row from the top-left
// corner, each a palette index 0..15, and the palette.  Both belong to the
// graphics layer and stay at the same address while the display is open.
struct Screen {
  const std::uint8_t* pixels = nullptr;
  const Palette* palette = nullptr;
};

}  // namespace crt16
