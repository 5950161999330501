// Reads a PNG back for the tests, with libpng, keeping what the PNG display
// promises: the header fields, the palette and the index of every pixel.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "displays/core/screen.h"

namespace crt16::testing {

struct DecodedPng {
  bool ok = false;
  std::string error;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  int bit_depth = 0;
  int colour_type = 0;
  std::vector<Rgb> palette;
  std::vector<std::uint8_t> pixels;  // one index per pixel, row by row
};

DecodedPng decode_png(const std::vector<std::uint8_t>& bytes);
DecodedPng read_png_file(const std::string& path);

}  // namespace crt16::testing
