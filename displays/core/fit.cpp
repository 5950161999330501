// The fit rule (fit.h).  The sizes are worked out in 64 bits, so that no
// room the displays are given (a window manager's, a terminal's, up to the
// largest int) overflows on the way.
#include "displays/core/fit.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "displays/core/screen.h"

namespace crt16 {

double fit_scale(double width, double height) {
  return std::min(width / kScreenWidth, height / kScreenHeight);
}

int whole_factor(double width, double height) {
  // No factor at which a side of the screen would pass the largest int.
  constexpr double kLargest = static_cast<double>(INT_MAX / kScreenWidth);
  const double scale = std::floor(fit_scale(width, height));
  // Not a number (a room of none) fits once, as any room too small does.
  if (!(scale >= 1)) return 1;
  return static_cast<int>(std::min(scale, kLargest));
}

ScreenSize fit_shape(int width, int height, ShapeRounding rounding) {
  const std::int64_t w = width;
  const std::int64_t h = height;
  std::int64_t fit_width = 0;
  std::int64_t fit_height = 0;
  switch (rounding) {
    case ShapeRounding::kEachSide:
      if (w * kScreenHeight <= h * kScreenWidth) {
        fit_width = w;
        fit_height = w * kScreenHeight / kScreenWidth;
      } else {
        fit_width = h * kScreenWidth / kScreenHeight;
        fit_height = h;
      }
      break;
    case ShapeRounding::kWidthFirst:
      fit_width = std::max<std::int64_t>(1, std::min(w, h * kScreenWidth / kScreenHeight));
      fit_height = std::min(h, fit_width * kScreenHeight / kScreenWidth);
      break;
    case ShapeRounding::kExactly: {
      const std::int64_t m = std::max<std::int64_t>(1, std::min(w / 4, h / 3));
      fit_width = 4 * m;
      fit_height = 3 * m;
      break;
    }
  }
  return ScreenSize{static_cast<int>(std::max<std::int64_t>(1, fit_width)),
                    static_cast<int>(std::max<std::int64_t>(1, fit_height))};
}

ScreenSize fit_screen(int width, int height, ShapeRounding rounding, int largest) {
  const std::int64_t factor = std::min(whole_factor(width, height), std::max(1, largest));
  if (kScreenWidth * factor <= width && kScreenHeight * factor <= height)
    return ScreenSize{static_cast<int>(kScreenWidth * factor),
                      static_cast<int>(kScreenHeight * factor)};
  return fit_shape(width, height, rounding);
}

}  // namespace crt16
