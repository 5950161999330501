// The screen as a display last showed it, to find the rows that changed
// since: a display that presents while the program draws sends only those.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "displays/core/screen.h"

namespace crt16 {

// A run of screen rows, from the top.
struct ScreenRows {
  int first = 0;
  int count = 0;
  [[nodiscard]] bool empty() const { return count <= 0; }
  [[nodiscard]] int last() const { return first + count - 1; }
  friend bool operator==(const ScreenRows&, const ScreenRows&) = default;
};

class ShownScreen {
 public:
  // No palette index is 255, so the first call of take_changes finds every
  // row changed.
  ShownScreen();

  // Copies the rows of now (640x480 palette indices) that differ from what
  // was shown, and returns the rows from the first to the last of them;
  // empty when nothing changed.
  ScreenRows take_changes(const std::uint8_t* now);

  // Whether now differs from what was shown.
  [[nodiscard]] bool differs(const std::uint8_t* now) const;

  // The indices as last taken.
  [[nodiscard]] const std::uint8_t* data() const { return shown_->data(); }

 private:
  std::unique_ptr<std::array<std::uint8_t, kScreenPixels>> shown_;
};

}  // namespace crt16
