// The PNG encoder (displays/png/png_encode.h): the screen as an indexed
// PNG, read back with libpng.
#include "displays/png/png_encode.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "tests/graphics/graphics_testing.h"
#include "tests/graphics/png_read.h"

namespace crt16 {
namespace {

// Encodes a patterned screen and decodes it again, so that format, palette and indices must all
// survive the round trip.
TEST(PngEncoding, KeepsEveryIndexAndThePalette) {
  std::vector<std::uint8_t> pixels(kScreenPixels);
  // Adding the row number shifts the pattern from row to row: pixel 640, first of row 1, gives
  // 4480 + 1 before the modulo.
  for (std::size_t i = 0; i < pixels.size(); ++i)
    pixels[i] = static_cast<std::uint8_t>((i * 7 + i / kScreenWidth) % kColours);
  const std::vector<std::uint8_t> png =
      encode_png(Screen{pixels.data(), &testing::kStandardPalette});
  const testing::DecodedPng decoded = testing::decode_png(png);
  ASSERT_TRUE(decoded.ok) << decoded.error;
  EXPECT_EQ(decoded.width, 640U);
  EXPECT_EQ(decoded.height, 480U);
  EXPECT_EQ(decoded.bit_depth, 8);
  EXPECT_EQ(decoded.colour_type, PNG_COLOR_TYPE_PALETTE);
  // Comparing whole vectors also fails on a missing or extra palette entry.
  EXPECT_EQ(decoded.palette,
            std::vector<Rgb>(testing::kStandardPalette.begin(), testing::kStandardPalette.end()));
  // Compares indices, so renumbered colours fail even if the picture looks the same.
  EXPECT_EQ(decoded.pixels, pixels);
}

}  // namespace
}  // namespace crt16
