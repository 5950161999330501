// The screen as an 8-bit indexed PNG with the 16-colour palette, built in
// memory so that a display, a test or a measurement can use the bytes.
#pragma once

#include <cstdint>
#include <vector>

#include "graphics/screen.h"

namespace crt16 {

// An 8-bit indexed PNG of width x height palette indices, row by row, with
// a PLTE chunk of the 16 colours.  Empty when there is no memory to encode
// it; nothing is thrown and nothing printed.
std::vector<std::uint8_t> encode_indexed_png(const std::uint8_t* pixels, int width, int height,
                                             const Palette& palette) noexcept;

// The PNG file for screen: 640x480, as encode_indexed_png.
std::vector<std::uint8_t> encode_png(const Screen& screen) noexcept;

}  // namespace crt16
