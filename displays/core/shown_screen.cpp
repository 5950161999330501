/*
 * Compares each new frame with a kept copy of the last one taken; take_changes brings that copy up
 * to date, differs leaves it alone.
 */
#include "displays/core/shown_screen.h"

#include <cstddef>
#include <cstring>

namespace crt16 {

ShownScreen::ShownScreen() : shown_(std::make_unique<std::array<std::uint8_t, kScreenPixels>>()) {
  shown_->fill(0xFF);
}

ScreenRows ShownScreen::take_changes(const std::uint8_t* now) {
  std::uint8_t* shown = shown_->data();
  int first = -1;
  int last = -1;
  for (int row = 0; row < kScreenHeight; ++row) {
    const std::size_t at = static_cast<std::size_t>(row) * kScreenWidth;
    if (std::memcmp(now + at, shown + at, kScreenWidth) != 0) {
      if (first < 0) first = row;
      last = row;
      // Rows that compared equal need no copy, so after the loop the whole copy matches now.
      std::memcpy(shown + at, now + at, kScreenWidth);
    }
  }
  // If only rows 3 and 7 changed, this gives first 3, count 5, unchanged rows 4 to 6 included.
  return first >= 0 ? ScreenRows{first, last - first + 1} : ScreenRows{};
}

bool ShownScreen::differs(const std::uint8_t* now) const {
  return std::memcmp(shown_->data(), now, kScreenPixels) != 0;
}

}  // namespace crt16
