// The screen as an indexed PNG with the 16-colour palette, built in memory
// so that a display, a test or a measurement can use the bytes.  libpng is
// loaded on the first encoding (or png_encoder_missing), not when the program
// starts.
#pragma once

#include <cstdint>
#include <vector>

#include "displays/core/screen.h"

namespace crt16 {

// How hard the encoder works: for the smallest file (an 8-bit indexed PNG,
// libpng's default compression), or to be quick at some more bytes, for a
// picture sent to a terminal (4-bit indices, no filter, deflate's fixed
// codes with runs as the only matches, written by our own png_quick.h
// without loading libpng or zlib).
enum class PngEffort { kSmallest, kQuick };

// Loads libpng, on the first call, and keeps it loaded.  nullptr when it is
// loaded, else one line that says why it cannot be ("cannot load libpng:
// " and the loader's reason: a missing file, no room to map it).
const char* png_encoder_missing() noexcept;

// An indexed PNG of width x height palette indices (each below 16), row by
// row, with a PLTE chunk of the 16 colours.  Empty when there is no memory
// to encode it or libpng cannot be loaded; nothing is thrown and nothing
// printed.
std::vector<std::uint8_t> encode_indexed_png(const std::uint8_t* pixels, int width, int height,
                                             const Palette& palette,
                                             PngEffort effort = PngEffort::kSmallest) noexcept;

// The PNG file for screen: 640x480, as encode_indexed_png.
std::vector<std::uint8_t> encode_png(const Screen& screen,
                                     PngEffort effort = PngEffort::kSmallest) noexcept;

}  // namespace crt16
