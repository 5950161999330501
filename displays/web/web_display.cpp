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
// Keys come from the page through the console.
//
// The display sizes the canvas in the room the page has for it (page_fit),
// at open and whenever it presents; the page wakes the key wait when that
// room changes.  Where the room has less than 640x480 device pixels, each
// frame also hands the page the screen shrunk to them (displays/core/
// shrink.h), its text and lines kept.  Once the program waits, the page is
// also handed the screen in words (displays/core/describe.h), for the
// canvas's description, whenever the screen changed since the words it has.
#include "displays/web/web_display.h"

#include <emscripten.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "console/charset.h"
#include "displays/core/describe.h"
#include "displays/core/fit.h"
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
// The room the page has for the screen: its width and height in CSS pixels
// and the device pixels to a CSS pixel.
void crt16_page_screen_room(double* width, double* height, double* ratio);
// Shows the canvas at width x height CSS pixels, fitted as kind says
// (a PageFit::Kind).
void crt16_page_screen_fit(int kind, double width, double height);
// Shows the screen shrunk: width * height RGBA pixels.
void crt16_page_screen_present_shrunk(const std::uint8_t* rgba, int width, int height);
// The screen in words: length bytes of UTF-8, one sentence a line, each
// ended by CR LF.
void crt16_page_screen_describe(const char* words, int length);
}

namespace crt16 {

PageFit page_fit(double width, double height, double ratio) {
  const double fit = fit_scale(width * ratio, height * ratio);
  PageFit page;
  double scale = fit;
  if (fit >= 1) {
    // Where a CSS pixel is fewer than two device pixels, a fractional
    // scale's squares that differ by a device pixel can be seen, so a whole
    // factor is kept unless it would leave a quarter of the room; where
    // device pixels are fine, unless it would leave a twentieth.
    const int whole = whole_factor(width * ratio, height * ratio);
    const bool whole_fills = whole >= (ratio < 2 ? 0.75 : 0.95) * fit;
    scale = whole_fills ? whole : fit;
    page.kind = whole_fills ? PageFit::kWhole : PageFit::kFractional;
  } else {
    page.kind = PageFit::kShrunk;
    page.shrunk_width = std::max(1, static_cast<int>(std::floor(kScreenWidth * fit)));
    page.shrunk_height = std::max(1, static_cast<int>(std::floor(kScreenHeight * fit)));
    scale = static_cast<double>(page.shrunk_width) / kScreenWidth;
  }
  page.width = kScreenWidth * scale / ratio;
  page.height = kScreenHeight * scale / ratio;
  return page;
}

namespace {

constexpr std::size_t kRowBytes = static_cast<std::size_t>(kScreenWidth) * 4;

class WebDisplay final : public Display, public KeySource {
 public:
  // The canvas's pixels are left unset: a frame hands over only rows it
  // has just written, the first frame every row.
  explicit WebDisplay(const Screen& screen)
      : screen_(screen), rgba_(new std::uint8_t[kScreenPixels * 4]) {
    for (std::size_t i = 0; i < colours_.size(); ++i) {
      const Rgb& c = (*screen.palette)[i];
      colours_[i] = {c.r, c.g, c.b, 0xFF};
    }
    // The page shows a cleared canvas meanwhile, at its size now; the first
    // frame, a frame period from now or before getch sleeps, sends every
    // row.  Sending the cleared screen now as well would only put it off.
    fit();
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
  // Sizes the canvas in the page's room, when that changed.
  void fit() {
    double width = 0;
    double height = 0;
    double ratio = 1;
    crt16_page_screen_room(&width, &height, &ratio);
    if (width == room_width_ && height == room_height_ && ratio == room_ratio_) return;
    room_width_ = width;
    room_height_ = height;
    room_ratio_ = ratio;
    fit_ = page_fit(width, height, ratio);
    crt16_page_screen_fit(fit_.kind, fit_.width, fit_.height);
  }

  // Sends the rows from the first to the last that changed.
  void present() {
    fit();
    const ScreenRows rows = shown_.take_changes(screen_.pixels);
    pacer_.presented();
    if (fit_.kind == PageFit::kShrunk)
      present_shrunk(!rows.empty());
    else
      shrunk_width_ = 0;
    if (rows.empty()) return;
    ++frames_changed_;
    for (int row = rows.first; row <= rows.last(); ++row) {
      const std::uint8_t* from = shown_.data() + static_cast<std::size_t>(row) * kScreenWidth;
      std::uint8_t* to = rgba_.get() + static_cast<std::size_t>(row) * kRowBytes;
      for (std::size_t x = 0; x < static_cast<std::size_t>(kScreenWidth); ++x)
        std::memcpy(to + 4 * x, colours_[from[x] & 0x0F].data(), 4);
    }
    crt16_page_screen_present(rgba_.get() + static_cast<std::size_t>(rows.first) * kRowBytes,
                              rows.first, rows.count);
  }

  // The screen shrunk to the page's size, where it is fitted shrunk, when
  // the screen or the size changed since the last.  Its own function, as is
  // describe(): the browser compiles each function of the program when it is
  // first called, and a frame on a page wide enough, the first above all,
  // then waits for neither the shrink's code nor the words'.
  [[gnu::noinline]] void present_shrunk(bool changed) {
    const int width = fit_.shrunk_width;
    const int height = fit_.shrunk_height;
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
  [[gnu::noinline]] void describe() {
    if (described_ == frames_changed_) return;
    described_ = frames_changed_;
    std::string words;
    Cp866Encoder(terminal_charset()).append(describe_screen(screen_), words);
    crt16_page_screen_describe(words.data(), static_cast<int>(words.size()));
  }

  Screen screen_;
  std::array<std::array<std::uint8_t, 4>, kColours> colours_{};
  ShownScreen shown_;                     // the palette indices last presented
  std::unique_ptr<std::uint8_t[]> rgba_;  // the canvas's pixels, RGBA
  std::vector<std::uint8_t> shrunk_;      // the shrunk screen's pixels, RGBA
  int shrunk_width_ = 0;                  // its size; 0 while none is shown
  int shrunk_height_ = 0;
  // Frames that changed the canvas, and how many of them the words the
  // page has took in (-1: none yet).
  long frames_changed_ = 0;
  long described_ = -1;
  double room_width_ = -1;  // the page's room as last fitted in (none yet)
  double room_height_ = -1;
  double room_ratio_ = -1;
  PageFit fit_;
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
