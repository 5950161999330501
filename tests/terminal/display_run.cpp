/*
 * Runs rootplot's PNG display for a reference screen, prepares the environment for pseudo-terminal
 * runs, and takes the captured output apart. A test polls with read_until, usually with
 * frame_complete as its predicate, then strips the leaving sequence with drawn before replaying
 * text art. The pixel checks compare against reference(), one decoded picture shared by the whole
 * process.
 */
#include "display_run.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>

#include "graphics_testing.h"
#include "png_read.h"

namespace crt16::terminal_run {

using namespace std::chrono_literals;

std::string_view drawn(std::string_view out) {
  // The leaving sequence clears the screen itself, so a replay that included it would end with
  // nothing to inspect.
  return out.ends_with(kLeave) ? out.substr(0, out.size() - kLeave.size()) : out;
}
std::vector<std::string> terminal_env(const std::vector<std::string>& row) {
  std::vector<std::string> changes = {"LC_ALL=C.UTF-8",
                                      "DISPLAY=",
                                      "WAYLAND_DISPLAY=",
                                      "TMUX=",
                                      "STY=",
                                      "COLORTERM=",
                                      "TERM_PROGRAM=",
                                      "KONSOLE_VERSION=",
                                      "VTE_VERSION=",
                                      "XTERM_VERSION=",
                                      "KITTY_WINDOW_ID=",
                                      "TERM=",
                                      "CRT16_DISPLAY=terminal"};
  // Rows come last because they name variables already listed above, such as TERM.
  changes.insert(changes.end(), row.begin(), row.end());
  return testing::environment_with(changes);
}

const testing::DecodedPng& reference() {
  // Rootplot runs on the first call only; a failed run is reported in whichever test made that
  // call.
  static const testing::DecodedPng png = [] {
    testing::TempDir dir;
    const testing::Captured run = testing::run_captured(
        {kRootplot}, testing::environment_with({"CRT16_DISPLAY=png:" + (dir / "screen.png")}));
    EXPECT_EQ(run.status, 0) << run.err;
    return testing::read_png_file(dir / "screen.png");
  }();
  return png;
}

int shrunk_column(int x, int width) {
  // Column starts are rounded down: at width 150, column 2 starts at 1280/150 = 8, so x = 8 gives
  // 2, where x*width/640 would give 1.
  int t = 0;
  while (t + 1 < width && (t + 1) * kScreenWidth / width <= x) ++t;
  return t;
}

std::vector<std::string_view> sixel_images(std::string_view out) {
  std::vector<std::string_view> images;
  for (const std::string_view dcs : testing::control_strings(out, "\x1bP")) {
    // The search starts past ESC P. "\x1bP$qm" stops at '$' and is passed over.
    const std::size_t q = dcs.find_first_not_of("0123456789;", 2);
    if (q != std::string_view::npos && dcs[q] == 'q') images.push_back(dcs);
  }
  return images;
}

bool frame_complete(Kind kind, std::string_view out) {
  switch (kind) {
    case Kind::kKitty:
      return testing::read_kitty(out).error.empty();
    case Kind::kSixel:
      return !sixel_images(out).empty();
    case Kind::kText: {
      // After the leaving sequence the last clear has no reset behind it, so finished output must
      // go through drawn first.
      const std::size_t clear = out.rfind("\x1b[2J");
      return clear != std::string_view::npos &&
             out.find("\x1b[0m", clear) != std::string_view::npos;
    }
  }
  return false;
}

bool read_until(testing::PtyProcess& p, const std::function<bool(std::string_view)>& pred,
                std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  // The predicate is tested before the clock, so output from the last drain still counts.
  while (!pred(p.output())) {
    if (Clock::now() >= deadline) return false;
    p.drain(20ms);
  }
  return true;
}

CaptionAt find_caption(const testing::TextScreen& shown) {
  for (int r = 0; r < shown.rows; ++r) {
    std::string line;
    std::vector<int> col_of;  // the cell of each byte of line
    for (int c = 0; c < shown.cols; ++c) {
      // A glyph can take several bytes: after a three-byte block in cell 0, byte 3 maps to cell 1.
      for (std::size_t i = 0; i < shown.at(c, r).glyph.size(); ++i) col_of.push_back(c);
      line += shown.at(c, r).glyph;
    }
    if (const std::size_t at = line.find(kCaption); at != std::string::npos) return {col_of[at], r};
  }
  return {};
}

int count(std::string_view out, std::string_view needle) {
  int n = 0;
  for (std::size_t at = out.find(needle); at != std::string_view::npos;
       at = out.find(needle, at + 1))
    ++n;
  return n;
}

void expect_exact_screen(const std::vector<std::uint8_t>& pixels, const char* what) {
  // A failed ASSERT leaves only this helper; the calling test carries on.
  ASSERT_TRUE(reference().ok) << reference().error;
  ASSERT_EQ(pixels.size(), reference().pixels.size()) << what;
  int wrong = 0;
  for (std::size_t i = 0; i < pixels.size(); ++i) wrong += pixels[i] != reference().pixels[i];
  EXPECT_EQ(wrong, 0) << what << ": pixels that differ from the PNG display's screen";
}

void expect_sixel_screen(std::string_view dcs) {
  const testing::SixelImage image = testing::decode_sixel(dcs);
  // The pixel count alone would let a 480x640 image through.
  ASSERT_EQ(image.error, "");
  ASSERT_EQ(image.width, 640);
  ASSERT_EQ(image.height, 480);
  std::vector<std::uint8_t> pixels(image.pixels.begin(), image.pixels.end());
  expect_exact_screen(pixels, "sixel");
}

std::string name_of(std::string_view description) {
  std::string name;
  for (const char c : description) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (plain) {
      name += c;
    } else if (!name.empty() && name.back() != '_') {
      // "foot (sixel, known by TERM)" becomes "foot_sixel_known_by_TERM". Descriptions differing
      // only in punctuation would collide, and gtest needs unique names.
      name += '_';
    }
  }
  while (!name.empty() && name.back() == '_') name.pop_back();
  return name;
}

}  // namespace crt16::terminal_run
