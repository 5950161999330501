// The shown screen: every row on the first take, then exactly the span from
// the first to the last row that changed, with the changes copied.
#include "displays/core/shown_screen.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace crt16 {
namespace {

std::uint8_t* row(std::vector<std::uint8_t>& screen, int y) {
  return screen.data() + static_cast<std::size_t>(y) * kScreenWidth;
}

TEST(ShownScreen, TakesEveryRowFirstThenTheSpanOfThoseThatChanged) {
  std::vector<std::uint8_t> screen(kScreenPixels, 0);
  ShownScreen shown;
  EXPECT_TRUE(shown.differs(screen.data()));
  EXPECT_EQ(shown.take_changes(screen.data()), (ScreenRows{0, kScreenHeight}));
  EXPECT_FALSE(shown.differs(screen.data()));
  EXPECT_TRUE(shown.take_changes(screen.data()).empty());

  struct Case {
    std::vector<int> rows;  // rows changed, one pixel each
    ScreenRows taken;
  };
  const Case cases[] = {
      {{0}, {0, 1}},
      {{kScreenHeight - 1}, {kScreenHeight - 1, 1}},
      {{3, 100}, {3, 98}},
      {{479, 7, 200}, {7, 473}},
  };
  std::uint8_t colour = 1;
  for (const Case& c : cases) {
    for (const int y : c.rows) row(screen, y)[(y * 7) % kScreenWidth] = colour;
    ++colour;
    EXPECT_TRUE(shown.differs(screen.data()));
    EXPECT_EQ(shown.take_changes(screen.data()), c.taken) << c.rows.size() << " rows";
    EXPECT_EQ(std::memcmp(shown.data(), screen.data(), kScreenPixels), 0);
    EXPECT_FALSE(shown.differs(screen.data()));
  }
}

TEST(ShownScreen, AChangeInTheLastPixelCounts) {
  std::vector<std::uint8_t> screen(kScreenPixels, 5);
  ShownScreen shown;
  (void)shown.take_changes(screen.data());
  screen.back() = 6;
  EXPECT_TRUE(shown.differs(screen.data()));
  EXPECT_EQ(shown.take_changes(screen.data()), (ScreenRows{kScreenHeight - 1, 1}));
  EXPECT_EQ(shown.data()[kScreenPixels - 1], 6);
}

}  // namespace
}  // namespace crt16
