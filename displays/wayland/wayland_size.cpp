/*
 * Turns the sizes and scales a compositor announces into a window size and a buffer size within
 * fixed limits. chosen_window works out the room in device pixels, takes a whole factor of the
 * screen from it and divides back to logical pixels; buffer_shape goes from a logical size to
 * device pixels. Both clamp the scale and check the output themselves, and nothing is kept between
 * calls.
 */
#include "displays/wayland/wayland_size.h"

#include <algorithm>
#include <cmath>

#include "displays/core/fit.h"
#include "displays/core/screen.h"

namespace crt16::wayland {

// One bad side discards both: 3840 x 0 becomes 0 x 0.
Area sane_output(int width, int height) {
  if (width <= 0 || height <= 0 || width > kLongestOutputSide || height > kLongestOutputSide)
    return Area{};
  return Area{width, height};
}

int sane_scale(int scale) { return std::clamp(scale, 1, kLargestScale); }

double sane_fraction(int fraction) {
  constexpr double kDenominator = 120.0;
  return std::clamp(fraction / kDenominator, 1.0, static_cast<double>(kLargestScale));
}

int sane_side(int side) { return side <= 0 ? 0 : std::min(side, kLongestUnknownSide); }

window::Rect chosen_window(Area output, Area bounds, double scale, int title_bar) {
  scale = std::clamp(scale, 1.0, static_cast<double>(kLargestScale));
  output = sane_output(output.width, output.height);
  bounds = Area{sane_side(bounds.width), sane_side(bounds.height)};
  int width = 0;
  int height = 0;
  // In double: a side of kLongestUnknownSide times the largest scale still
  // fits an int, but nothing is assumed of the caller.
  if (bounds.width > 0 && bounds.height > 0) {
    width = static_cast<int>(bounds.width * scale);
    height = static_cast<int>(bounds.height * scale);
  } else if (output.width > 0 && output.height > 0) {
    width = output.width;
    height = output.height - static_cast<int>(std::clamp(title_bar, 0, kLongestOutputSide) * scale);
  }
  // A title bar taller than the output makes the height negative, and the factor then falls back
  // to 1.
  const int factor = width > 0 && height > 0 ? whole_factor(width, height) : 1;
  // Rounded up so that a fractional buffer is not short of the screen: factor 1 at scale 1.5 gives
  // 426.67, so 427, which buffer_shape turns into 641 device pixels; 426 would give 639.
  return window::Rect{0, 0, static_cast<int>(std::ceil(kScreenWidth * factor / scale)),
                      static_cast<int>(std::ceil(kScreenHeight * factor / scale))};
}

BufferShape buffer_shape(const window::Rect& logical, double scale, bool fractional, Area output) {
  scale = std::clamp(scale, 1.0, static_cast<double>(kLargestScale));
  output = sane_output(output.width, output.height);
  const int longest_x =
      output.width > 0 ? std::max(output.width, kScreenWidth) : kLongestUnknownSide;
  const int longest_y =
      output.height > 0 ? std::max(output.height, kScreenHeight) : kLongestUnknownSide;
  BufferShape shape;
  if (fractional) {
    // In double, clipped before it becomes an int again: a size of two
    // thousand million times 1.5 does not fit one.
    const auto device = [scale](int side, int longest) {
      return static_cast<int>(
          std::clamp(std::round(side * scale), 1.0, static_cast<double>(longest)));
    };
    shape.width = device(logical.width, longest_x);
    shape.height = device(logical.height, longest_y);
    // Taken from the clipped buffer, not from logical, so that a side that was cut is not
    // stretched back over the window.
    shape.viewport_width = std::max(1, static_cast<int>(std::lround(shape.width / scale)));
    shape.viewport_height = std::max(1, static_cast<int>(std::lround(shape.height / scale)));
    return shape;
  }
  const int whole = std::max(1, static_cast<int>(scale));
  // The buffer's sides are whole multiples of the buffer scale.
  shape.buffer_scale = whole;
  // The limit is rounded down to a multiple of whole: 1366 with a scale of 3 gives 1365.
  const auto device = [whole](int side, int longest) {
    const long long wanted = static_cast<long long>(side) * whole;
    return static_cast<int>(
        std::clamp<long long>(wanted, whole, std::max(whole, longest / whole * whole)));
  };
  shape.width = device(logical.width, longest_x);
  shape.height = device(logical.height, longest_y);
  return shape;
}

}  // namespace crt16::wayland
