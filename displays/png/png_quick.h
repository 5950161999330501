// An indexed PNG made quickly and without any library, for pictures sent
// to a terminal (PngEffort::kQuick of png_encode.h): 4-bit indices, no
// filter, the fixed Huffman codes of deflate with runs as its only matches.
#pragma once

#include <cstdint>
#include <vector>

#include "displays/core/screen.h"

namespace crt16 {

// A PNG of width x height palette indices (each below 16), row by row, with
// a PLTE chunk of the 16 colours.  Empty for a size below 1 or when there
// is no memory; nothing is thrown.
std::vector<std::uint8_t> encode_quick_png(const std::uint8_t* pixels, int width, int height,
                                           const Palette& palette) noexcept;

}  // namespace crt16
