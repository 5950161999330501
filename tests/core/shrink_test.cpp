// The display core's shrink: exact against a count done the slow way, the
// text drawn again whole and kept off the lines, the screen itself at its
// own size.
#include "displays/core/shrink.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

#include "graphics_testing.h"

namespace crt16 {
namespace {

constexpr std::uint8_t kBlue = 1;
constexpr std::uint8_t kYellow = 14;
constexpr std::uint8_t kWhite = 15;

constexpr const Glyph& kBox = testing::kBoxGlyph;
using TestScreen = testing::DrawnScreen;

// The shrink done the slow way: for each target pixel, its screen
// rectangle read whole.
std::vector<std::uint8_t> slow_shrink(const std::vector<std::uint8_t>& screen, int width,
                                      int height, std::uint8_t background) {
  std::vector<std::uint8_t> out;
  for (int ty = 0; ty < height; ++ty) {
    for (int tx = 0; tx < width; ++tx) {
      unsigned set = 0;
      for (int y = ty * kScreenHeight / height; y < (ty + 1) * kScreenHeight / height; ++y)
        for (int x = tx * kScreenWidth / width; x < (tx + 1) * kScreenWidth / width; ++x)
          set |=
              1U
              << screen[static_cast<std::size_t>(y) * kScreenWidth + static_cast<std::size_t>(x)];
      set &= ~(1U << background);
      std::uint8_t shown = background;
      for (const std::uint8_t c : kShrinkOrder) {
        if ((set & (1U << c)) != 0) {
          shown = c;
          break;
        }
      }
      out.push_back(shown);
    }
  }
  return out;
}

TEST(Shrink, IsExactlyTheFirstColourInOrderOfEachRectangle) {
  TestScreen s;
  // Every colour, in scattered points and crossing lines.
  unsigned seed = 1;
  for (int i = 0; i < 4000; ++i) {
    seed = seed * 1103515245U + 12345U;
    s.set(static_cast<int>((seed >> 8) % kScreenWidth),
          static_cast<int>((seed >> 4) % kScreenHeight),
          static_cast<std::uint8_t>((seed >> 20) % kColours));
  }
  for (int x = 0; x < kScreenWidth; ++x) s.set(x, 240, kWhite);
  for (int y = 0; y < kScreenHeight; ++y) s.set(10, y, kWhite);
  const Screen plain{s.pixels.data(), &testing::kStandardPalette, nullptr};
  ASSERT_EQ(screen_background(plain), kBlue);
  for (const auto& [w, h] : {std::pair{396, 297}, std::pair{400, 300}, std::pair{161, 121},
                             std::pair{639, 479}, std::pair{7, 5}, std::pair{1, 1}}) {
    SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
    EXPECT_EQ(shrink_screen(plain, w, h), slow_shrink(s.pixels, w, h, kBlue));
  }
  EXPECT_EQ(shrink_screen(plain, kScreenWidth, kScreenHeight), s.pixels);
}

// The background is the screen's most common colour, whatever colour its
// first pixel has, and counted on the screen as it is, before its text is
// taken out: green and blue tie without the text, and the white glyph in
// the blue half makes green the background, as it stays once the glyph's
// pixels are taken out (and given the blue around them).
TEST(Shrink, TheBackgroundIsTheScreensMostCommonColourWhereverItsFirstPixelIs) {
  constexpr std::uint8_t kGreen = 2;
  TestScreen first_other;
  first_other.set(0, 0, kYellow);
  TestScreen tied;
  std::fill(tied.pixels.begin(), tied.pixels.begin() + kScreenPixels / 2, kGreen);
  const std::vector<std::uint8_t> without_text = tied.pixels;
  tied.write(300, 400, "a", kWhite);
  ASSERT_EQ(screen_background(tied.screen()), kGreen);
  for (const auto& [w, h] : {std::pair{396, 297}, std::pair{161, 121}, std::pair{1, 1}}) {
    SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
    EXPECT_EQ(shrink_screen({first_other.pixels.data(), &testing::kStandardPalette, nullptr}, w, h),
              slow_shrink(first_other.pixels, w, h, kBlue));
    EXPECT_EQ(shrink_screen(tied.screen(), w, h, tied.text.runs_, ShrunkText::kTakenOut),
              slow_shrink(without_text, w, h, kGreen));
  }
}

TEST(Shrink, DrawsTheTextAgainWholeAtItsScaledPlaceOrTakesItOut) {
  TestScreen s;
  s.write(100, 200, "ab", kWhite);
  const std::vector<std::uint8_t> same = s.pixels;
  // At its own size, the screen itself.
  EXPECT_EQ(shrink_screen(s.screen(), kScreenWidth, kScreenHeight), same);
  // Halved: the glyphs whole at (50, 100), nothing else but blue.
  const std::vector<std::uint8_t> half = shrink_screen(s.screen(), 320, 240);
  int white = 0;
  for (std::size_t i = 0; i < half.size(); ++i) {
    const int x = static_cast<int>(i % 320);
    const int y = static_cast<int>(i / 320);
    const bool in_glyph = x >= 50 && x < 66 && y >= 100 && y < 108 &&
                          (kBox[static_cast<std::size_t>(y - 100)] & (0x80 >> ((x - 50) % 8))) != 0;
    EXPECT_EQ(half[i], in_glyph ? kWhite : kBlue) << x << "," << y;
    white += half[i] == kWhite;
  }
  EXPECT_EQ(white, 2 * 26);
  // Taken out: all blue.
  const std::vector<std::uint8_t> out =
      shrink_screen(s.screen(), 320, 240, s.text.runs(), ShrunkText::kTakenOut);
  EXPECT_EQ(std::count(out.begin(), out.end(), kBlue), 320 * 240);
}

TEST(Shrink, TextKeepsOffALineItWouldCoverAndFitsAtTheEdge) {
  TestScreen s;
  s.write(100, 200, "ab", kWhite);
  // A yellow line 12 screen rows below the text: 6 shrunk rows below its
  // top, under the 8-row glyphs drawn again.
  for (int x = 0; x < kScreenWidth; ++x) s.set(x, 212, kYellow);
  const std::vector<std::uint8_t> half = shrink_screen(s.screen(), 320, 240);
  const auto at = [&](int x, int y) {
    return half[static_cast<std::size_t>(y) * 320 + static_cast<std::size_t>(x)];
  };
  for (int x = 0; x < 320; ++x) ASSERT_EQ(at(x, 106), kYellow) << "the line at " << x;
  // The glyphs moved up to end above the line: rows 98..105.
  EXPECT_EQ(at(51, 98), kWhite);
  EXPECT_EQ(at(51, 104), kWhite);
  // A run past the right edge is moved left to fit.
  TestScreen edge;
  edge.write(620, 0, "ab", kWhite);
  const std::vector<std::uint8_t> small = shrink_screen(edge.screen(), 100, 75);
  EXPECT_EQ(small[1 * 100 + 84 + 1], kWhite);  // row 1 of the first glyph, at x 84
  EXPECT_EQ(small[1 * 100 + 99 - 1], kWhite);  // of the second, at its last set column
}

TEST(Shrink, TextWithNoClearPlaceNearIsDrawnOnItsBoxClearedOfTheLines) {
  TestScreen s;
  s.write(100, 200, "ab", kWhite);
  // A yellow line down through the text's columns crosses every place near
  // it: the glyphs stay at their place, on blue, the line cut there alone.
  for (int y = 0; y < kScreenHeight; ++y) s.set(110, y, kYellow);
  const std::vector<std::uint8_t> half = shrink_screen(s.screen(), 320, 240);
  const auto at = [&](int x, int y) {
    return half[static_cast<std::size_t>(y) * 320 + static_cast<std::size_t>(x)];
  };
  for (int y = 0; y < 240; ++y) {
    const bool in_box = y >= 100 && y < 108;
    if (!in_box) {
      EXPECT_EQ(at(55, y), kYellow) << "the line at row " << y;
    }
    for (int x = 50; x < 66 && in_box; ++x) {
      const bool in_glyph =
          (kBox[static_cast<std::size_t>(y - 100)] & (0x80 >> ((x - 50) % 8))) != 0;
      EXPECT_EQ(at(x, y), in_glyph ? kWhite : kBlue) << x << "," << y;
    }
  }
}

}  // namespace
}  // namespace crt16
