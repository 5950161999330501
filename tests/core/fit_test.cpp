// The fit rule every display sizes the screen by: the largest whole factor
// that fits, at most the display's limit, and below the screen the largest
// size of its shape, rounded as each display rounds it, over a sweep of
// rooms.
#include "displays/core/fit.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdlib>
#include <string>

#include "displays/core/screen.h"

namespace crt16 {
namespace {

TEST(Fit, WholeFactorIsTheLargestThatFitsAtLeastOne) {
  struct Case {
    double width, height;
    int factor;
  };
  const Case cases[] = {
      {640, 480, 1},          {1279, 960, 1},     {1280, 960, 2},
      {1280, 959, 1},         {1920, 1440, 3},    {1920, 1439, 2},
      {320, 200, 1},          {0, 0, 1},          {-5, 480, 1},
      {1279.99, 960, 1},      {1280.0, 960.5, 2}, {1e12, 1e12, INT_MAX / kScreenWidth},
      {std::nan(""), 480, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    EXPECT_EQ(whole_factor(c.width, c.height), c.factor);
  }
  EXPECT_DOUBLE_EQ(fit_scale(1280, 1200), 2.0);
  EXPECT_DOUBLE_EQ(fit_scale(320, 1200), 0.5);
}

TEST(Fit, ScreenAtTheWholeFactorUpToTheLimitElseItsShape) {
  EXPECT_EQ(fit_screen(2000, 1500, ShapeRounding::kWidthFirst).width, 1920);
  EXPECT_EQ(fit_screen(2000, 1500, ShapeRounding::kExactly, 1).width, 640);
  EXPECT_EQ(fit_screen(2000, 1500, ShapeRounding::kExactly, 2).height, 960);
  EXPECT_EQ(fit_screen(INT_MAX, INT_MAX, ShapeRounding::kWidthFirst).width,
            INT_MAX / kScreenWidth * kScreenWidth);
  for (const ShapeRounding rounding :
       {ShapeRounding::kEachSide, ShapeRounding::kWidthFirst, ShapeRounding::kExactly}) {
    const ScreenSize below = fit_screen(639, 1000, rounding);
    const ScreenSize shape = fit_shape(639, 1000, rounding);
    EXPECT_EQ(below.width, shape.width);
    EXPECT_EQ(below.height, shape.height);
  }
}

// Every rounding gives a size within the room (of at least 1x1) that keeps
// the screen's shape to within its rounding and leaves no room for a larger
// one: kEachSide fills the side that limits, kWidthFirst takes the widest
// width whose shape fits and the height of that width, kExactly is 4:3.
TEST(Fit, ShapeFitsIsTheScreensShapeAndIsTheLargest) {
  for (int width = 1; width <= 700; width += 7) {
    for (int height = 1; height <= 700; height += 11) {
      SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
      const bool wide = width * 3 > height * 4;  // the height limits
      const ScreenSize each = fit_shape(width, height, ShapeRounding::kEachSide);
      EXPECT_EQ(each.width, std::max(1, wide ? height * 4 / 3 : width));
      EXPECT_EQ(each.height, std::max(1, wide ? height : width * 3 / 4));
      const ScreenSize first = fit_shape(width, height, ShapeRounding::kWidthFirst);
      EXPECT_EQ(first.width, std::max(1, std::min(width, height * 4 / 3)));
      EXPECT_EQ(first.height, std::max(1, std::min(height, first.width * 3 / 4)));
      const ScreenSize exact = fit_shape(width, height, ShapeRounding::kExactly);
      EXPECT_EQ(exact.width * 3, exact.height * 4);
      if (width >= 4 && height >= 3) {
        EXPECT_LE(exact.width, width);
        EXPECT_LE(exact.height, height);
        EXPECT_TRUE(exact.width + 4 > width || exact.height + 3 > height);
      }
    }
  }
}

}  // namespace
}  // namespace crt16
