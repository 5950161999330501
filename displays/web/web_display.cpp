// The web display: the screen on the canvas of the page the program runs in
// (displays/web/web_display.js holds the page's side).
//
// A frame turns the rows that changed since the last one into RGBA through
// a 16-entry table and hands them to the page, which puts them on its
// 640x480 canvas as they are.  While the program draws, drawn() presents
// once a frame is due (displays/core/pacer.h, at a page's usual 60 Hz) and
// lets the browser run for a moment, so the page paints the picture as it
// grows.  Before getch sleeps, the key source presents whatever changed
// since the last frame, so the picture is complete while the program waits.
// Keys come from the page through the console.  Where the page has less
// than 640x480 device pixels for the screen, each frame also hands it the
// screen shrunk to that size (displays/core/shrink.h), its text and lines
// kept; the page wakes the key wait when that size changes.  Once the
// program waits, the page is also handed the screen in words
// (displays/core/describe.h), for the canvas's description, whenever the
// screen changed since the words it has.
#include "displays/web/web_display.h"

#include <emscripten.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "console/charset.h"
#include "displays/core/describe.h"
#include "displays/core/pacer.h"
#include "displays/core/shown_screen.h"
#include "displays/core/shrink.h"

extern "C" {
// Shows the page's canvas; 0 when the page has none.
int crt16_page_screen_open();
// Puts rows first..first+count-1 of RGBA pixels (count * 640 * 4 bytes) on
// the canvas.
void crt16_page_screen_present(const std::uint8_t* rgba, int first, int count);
// Hides the canvas again, leaving its pixels as they are.
void crt16_page_screen_close();
// 1 with the size in device pixels the page shows the screen at when that
// is smaller than the screen, 0 when it shows it whole.
int crt16_page_screen_shrink(int* width, int* height);
// Shows the screen shrunk: width * height RGBA pixels.
void crt16_page_screen_present_shrunk(const std::uint8_t* rgba, int width, int height);
// The screen in words: length bytes of UTF-8, one sentence a line, each
// ended by CR LF.
void crt16_page_screen_describe(const char* words, int length);
}

namespace crt16 {

namespace {

constexpr std::size_t kRowBytes = static_cast<std::size_t>(kScreenWidth) * 4;

class WebDisplay final : public Display, public KeySource {
 public:
  explicit WebDisplay(const Screen& screen) : screen_(screen), rgba_(kScreenPixels * 4) {
    for (std::size_t i = 0; i < colours_.size(); ++i) {
      const Rgb& c = (*screen.palette)[i];
      colours_[i] = {c.r, c.g, c.b, 0xFF};
    }
    // The page shows a cleared canvas meanwhile; the first frame, a frame
    // period from now or before getch sleeps, sends every row.  Sending the
    // cleared screen now as well would only put it off.
    pacer_.presented();
  }

  [[nodiscard]] std::uint32_t drawing_interval() const override {
    return Pacer::drawing_interval();
  }

  void drawn() override {
    if (!pacer_.due()) return;
    present();
    // Back to the browser for a moment, so that it paints the canvas.
    emscripten_sleep(0);
  }

  [[nodiscard]] KeySource* key_source() override { return this; }

  // A changed screen is presented before getch sleeps: the wait is 0 while
  // the screen holds what the canvas does not (which includes the first).
  [[nodiscard]] int max_wait_ms() const override { return shown_.differs(screen_.pixels) ? 0 : -1; }

  bool pump() override {
    present();
    describe();
    return false;
  }

  bool close(std::string& /*why*/) override {
    present();
    crt16_page_screen_close();
    return true;
  }

 private:
  // Sends the rows from the first to the last that changed.
  void present() {
    const ScreenRows rows = shown_.take_changes(screen_.pixels);
    pacer_.presented();
    present_shrunk(!rows.empty());
    if (rows.empty()) return;
    ++frames_changed_;
    for (int row = rows.first; row <= rows.last(); ++row) {
      const std::uint8_t* from = shown_.data() + static_cast<std::size_t>(row) * kScreenWidth;
      std::uint8_t* to = rgba_.data() + static_cast<std::size_t>(row) * kRowBytes;
      for (std::size_t x = 0; x < static_cast<std::size_t>(kScreenWidth); ++x)
        std::memcpy(to + 4 * x, colours_[from[x] & 0x0F].data(), 4);
    }
    crt16_page_screen_present(rgba_.data() + static_cast<std::size_t>(rows.first) * kRowBytes,
                              rows.first, rows.count);
  }

  // The screen shrunk to the page's size, when the page asks for one and
  // the screen or the size changed since the last.
  void present_shrunk(bool changed) {
    int width = 0;
    int height = 0;
    if (crt16_page_screen_shrink(&width, &height) == 0) {
      shrunk_width_ = 0;
      return;
    }
    if (!changed && width == shrunk_width_ && height == shrunk_height_) return;
    const std::vector<std::uint8_t> pixels = shrink_screen(screen_, width, height);
    shrunk_width_ = width;
    shrunk_height_ = height;
    shrunk_.resize(pixels.size() * 4);
    for (std::size_t i = 0; i < pixels.size(); ++i)
      std::memcpy(shrunk_.data() + 4 * i, colours_[pixels[i] & 0x0F].data(), 4);
    crt16_page_screen_present_shrunk(shrunk_.data(), shrunk_width_, shrunk_height_);
  }

  // Hands the page the words for the screen as presented, unless it has
  // them already.  Only while the program waits: the words take a few
  // milliseconds, too long for every frame.
  void describe() {
    if (described_ == frames_changed_) return;
    described_ = frames_changed_;
    std::string words;
    Cp866Encoder(terminal_charset()).append(describe_screen(screen_), words);
    crt16_page_screen_describe(words.data(), static_cast<int>(words.size()));
  }

  Screen screen_;
  std::array<std::array<std::uint8_t, 4>, kColours> colours_{};
  ShownScreen shown_;                 // the palette indices last presented
  std::vector<std::uint8_t> rgba_;    // the canvas's pixels
  std::vector<std::uint8_t> shrunk_;  // the shrunk screen's pixels, RGBA
  int shrunk_width_ = 0;              // its size; 0 while none is shown
  int shrunk_height_ = 0;
  // Frames that changed the canvas, and how many of them the words the
  // page has took in (-1: none yet).
  long frames_changed_ = 0;
  long described_ = -1;
  Pacer pacer_;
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
