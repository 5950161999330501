// The web display: the screen on the canvas of the page the program runs in
// (displays/web/web_display.js holds the page's side).
//
// A frame turns the rows that changed since the last one into RGBA through
// a 16-entry table and hands them to the page, which puts them on its
// 640x480 canvas as they are.  While the program draws, the layer calls
// drawn() every kDrawingInterval drawing calls; once a frame period has
// passed it presents and lets the browser run for a moment, so the page
// paints the picture as it grows.  Before getch sleeps, the key source
// presents whatever changed since the last frame, so the picture is complete
// while the program waits.  Keys come from the page through the console.
#include "displays/web/web_display.h"

#include <emscripten.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

extern "C" {
// Shows the page's canvas; 0 when the page has none.
int crt16_page_screen_open();
// Puts rows first..first+count-1 of RGBA pixels (count * 640 * 4 bytes) on
// the canvas.
void crt16_page_screen_present(const std::uint8_t* rgba, int first, int count);
// Hides the canvas again, leaving its pixels as they are.
void crt16_page_screen_close();
}

namespace crt16 {

namespace {

using Clock = std::chrono::steady_clock;

// As the window: a clock read per 2048 drawing calls costs nothing.
constexpr std::uint32_t kDrawingInterval = 2048;
// A page's usual refresh period.
constexpr auto kFramePeriod = std::chrono::microseconds(16667);
constexpr std::size_t kRowBytes = static_cast<std::size_t>(kScreenWidth) * 4;

class WebDisplay final : public Display, public KeySource {
 public:
  explicit WebDisplay(const Screen& screen)
      : screen_(screen), shown_(kScreenPixels), rgba_(kScreenPixels * 4) {
    for (std::size_t i = 0; i < colours_.size(); ++i) {
      const Rgb& c = (*screen.palette)[i];
      colours_[i] = {c.r, c.g, c.b, 0xFF};
    }
    // No index is 255, so the first frame sends every row.
    std::memset(shown_.data(), 0xFF, shown_.size());
    present();
  }

  [[nodiscard]] std::uint32_t drawing_interval() const override { return kDrawingInterval; }

  void drawn() override {
    if (Clock::now() < next_frame_) return;
    present();
    // Back to the browser for a moment, so that it paints the canvas.
    emscripten_sleep(0);
  }

  [[nodiscard]] KeySource* key_source() override { return this; }

  // A changed screen is presented before getch sleeps: the first wait is 0.
  [[nodiscard]] int max_wait_ms() const override { return changed() ? 0 : -1; }

  bool pump() override {
    present();
    return false;
  }

  bool close(std::string& /*why*/) override {
    present();
    crt16_page_screen_close();
    return true;
  }

 private:
  [[nodiscard]] bool changed() const {
    return std::memcmp(shown_.data(), screen_.pixels, kScreenPixels) != 0;
  }

  // Sends the rows from the first to the last that changed.
  void present() {
    int first = -1;
    int last = -1;
    for (int row = 0; row < kScreenHeight; ++row) {
      const std::size_t at = static_cast<std::size_t>(row) * kScreenWidth;
      if (std::memcmp(screen_.pixels + at, shown_.data() + at, kScreenWidth) != 0) {
        if (first < 0) first = row;
        last = row;
      }
    }
    next_frame_ = Clock::now() + kFramePeriod;
    if (first < 0) return;
    for (int row = first; row <= last; ++row) {
      const std::size_t at = static_cast<std::size_t>(row) * kScreenWidth;
      const std::uint8_t* from = screen_.pixels + at;
      std::uint8_t* to = rgba_.data() + static_cast<std::size_t>(row) * kRowBytes;
      for (std::size_t x = 0; x < static_cast<std::size_t>(kScreenWidth); ++x)
        std::memcpy(to + 4 * x, colours_[from[x] & 0x0F].data(), 4);
      std::memcpy(shown_.data() + at, from, kScreenWidth);
    }
    crt16_page_screen_present(rgba_.data() + static_cast<std::size_t>(first) * kRowBytes, first,
                              last - first + 1);
  }

  Screen screen_;
  std::array<std::array<std::uint8_t, 4>, kColours> colours_{};
  std::vector<std::uint8_t> shown_;  // the palette indices last presented
  std::vector<std::uint8_t> rgba_;   // the canvas's pixels
  Clock::time_point next_frame_{};
};

}  // namespace

std::unique_ptr<Display> open_web_display(std::string_view /*argument*/, const Screen& screen,
                                          std::string& why) {
  if (crt16_page_screen_open() == 0) {
    why = "the page has no canvas for the screen";
    return nullptr;
  }
  return std::make_unique<WebDisplay>(screen);
}

}  // namespace crt16
