// rootplot's picture in a terminal read back: the caption as text at the
// sizes terminals open with, the picture shrunk to the terminal's size in
// pixels (caption and curve still there), a redraw after a resize, and the
// largest terminal there can be.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "display_run.h"
#include "graphics/driver_file.h"
#include "graphics_testing.h"
#include "png_read.h"
#include "terminal_read.h"
#include "tests/support/process.h"

namespace crt16 {
namespace {

using namespace std::chrono_literals;
using namespace terminal_run;

// The columns come before the rows here, while PtyProcess takes rows first, so the calls below
// pass the two in swapped order.
struct CaptionRow {
  const char* name;
  unsigned short cols;
  unsigned short rows;
  std::vector<std::string> env;
};

void PrintTo(const CaptionRow& row, std::ostream* os) { *os << row.name; }

class CaptionInTerminal : public ::testing::TestWithParam<CaptionRow> {};

// Plays the program's output onto a grid of cells and checks that grid, not the raw bytes. The key
// is typed and the exit awaited before the grid is checked, because the grid is complete by then
// and needs nothing more from the program.
TEST_P(CaptionInTerminal, ReadsAsTextInWhiteWithNothingOfItsGlyphsBeside) {
  const CaptionRow& row = GetParam();
  testing::PtyProcess p({kRootplot}, terminal_env(row.env), row.rows, row.cols);
  ASSERT_TRUE(read_until(p, [](std::string_view out) { return frame_complete(Kind::kText, out); }))
      << ::testing::PrintToString(p.output().substr(0, 300));
  // The grid must have the size the pseudo-terminal was opened with, since the program laid out
  // its cells for that size.
  const testing::TextScreen shown = testing::play_text(p.output(), row.cols, row.rows);
  p.type("x");
  EXPECT_NE(p.wait(), -1);
  ASSERT_EQ(shown.error, "");
  const CaptionAt caption = find_caption(shown);
  // Fatal, because the caption's column and row are used as grid positions from here on.
  ASSERT_TRUE(caption.found()) << "the caption does not read as text";
  // White, whether as 24-bit colour or as the 256-colour set's white.
  for (int i = 0; i < static_cast<int>(kCaption.size()); ++i) {
    const testing::Cell& cell = shown.at(caption.col + i, caption.row);
    // A space shows no foreground, so its colour says nothing about how the caption looks.
    if (kCaption[static_cast<std::size_t>(i)] == ' ') continue;
    // 231 is the white corner of the 6x6x6 colour cube, which starts at 16: 16 + 36 * 5 + 6 * 5 +
    // 5.
    EXPECT_TRUE((cell.fg.indexed && cell.fg.index == 231) ||
                (!cell.fg.indexed && cell.fg.rgb == Rgb{255, 255, 255}))
        << "character " << i;
  }
  // Above and below, over the cells its glyphs covered (x 54 to 362 of the
  // screen, from the middle of the first glyph): background only.
  int art_cols = 0;
  // The picture's width in cells, taken as the number of cells written in the row above the
  // caption. That row belongs to the picture but not to the caption, so the caption's own text
  // cannot alter the count.
  for (int c = 0; c < shown.cols; ++c) art_cols += shown.at(c, caption.row - 1).written;
  // Scales the 308 screen pixels the glyphs covered to cells. Multiplying before dividing means
  // only the final result is rounded, and it is rounded down, so the check does not run past the
  // glyphs' right end.
  const int glyph_cells = (362 - 54) * art_cols / kScreenWidth;
  const testing::Colour background = shown.at(caption.col, caption.row).bg;
  // Skips the caption's own row. A half-erased glyph would show up in these two rows, either as a
  // character other than a space or as a cell in another colour.
  for (const int r : {caption.row - 1, caption.row + 1}) {
    for (int i = 0; i < glyph_cells; ++i) {
      const testing::Cell& cell = shown.at(caption.col + i, r);
      EXPECT_EQ(cell.glyph, " ") << "row " << r << ", cell " << caption.col + i;
      EXPECT_EQ(cell.bg, background) << "row " << r << ", cell " << caption.col + i;
    }
  }
}

// GoogleTest accepts only letters, digits and underscores in a parameter's name, so the readable
// row names go through name_of.
INSTANTIATE_TEST_SUITE_P(
    Sizes, CaptionInTerminal,
    ::testing::Values(
        CaptionRow{"tmux 80x24", 80, 24, {"TERM=tmux-256color", "TMUX=/tmp/tmux-0/default,1,0"}},
        CaptionRow{"tmux 120x40", 120, 40, {"TERM=tmux-256color", "TMUX=/tmp/tmux-0/default,1,0"}},
        CaptionRow{"tmux 160x50", 160, 50, {"TERM=tmux-256color", "TMUX=/tmp/tmux-0/default,1,0"}},
        CaptionRow{"tmux 200x60, 24-bit colour",
                   200,
                   60,
                   {"TERM=tmux-256color", "TMUX=/tmp/tmux-0/default,1,0", "COLORTERM=truecolor"}},
        CaptionRow{"the Linux console 80x25", 80, 25, {"TERM=linux"}}),
    [](const ::testing::TestParamInfo<CaptionRow>& param) { return name_of(param.param.name); });

// The driver's 8x8 glyphs, as rootplot draws its text with them.
const Font& driver_font() {
  // Loaded on the first call and kept for the whole process. A failed load is reported in
  // whichever test calls first. It does not stop that test, and later callers get the same font
  // without a second report.
  static const Font font = [] {
    DriverData data;
    EXPECT_EQ(load_driver_file(CRT16_BIN_DIR "/EGAVGA.BGI", data), 0);
    return data.font;
  }();
  return font;
}

// A picture decoded from what the terminal was sent: palette indices.
struct Decoded {
  // Empty when decoding worked. The size and the pixels mean something only then.
  std::string error;
  int width = 0;
  int height = 0;
  std::vector<int> pixels;
  // Pixels are stored row by row, so in a picture 396 wide (10, 2) is element 2 * 396 + 10 = 802.
  // The bounds are not checked, so callers must stay within width and height.
  [[nodiscard]] int at(int x, int y) const {
    return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                  static_cast<std::size_t>(x)];
  }
};

Decoded failed(std::string why) {
  Decoded d;
  d.error = std::move(why);
  return d;
}

// Takes the last picture because a program that redraws after a resize leaves several in the
// output. Both protocols end as palette indices, so the checks that follow need not know which one
// was used.
Decoded decode_last_picture(Kind kind, std::string_view out) {
  Decoded d;
  if (kind == Kind::kSixel) {
    const std::vector<std::string_view> images = sixel_images(out);
    if (images.empty()) return failed("no sixel image");
    const testing::SixelImage image = testing::decode_sixel(images.back());
    // Filled by position, so this depends on the order in which Decoded declares its members. A
    // decoder error is carried over in the first of them.
    d = {image.error, image.width, image.height, image.pixels};
    return d;
  }
  // Searches backwards for the start of an image transmission and reads from there, which leaves
  // out earlier pictures.
  const std::size_t last = out.rfind("\x1b_Ga=T");
  if (last == std::string_view::npos) return failed("no kitty image");
  const testing::KittyImage image = testing::read_kitty(out.substr(last));
  if (!image.error.empty()) return failed(image.error);
  const std::optional<std::vector<std::uint8_t>> png = testing::unbase64(image.payload);
  if (!png) return failed("bad base64");
  const testing::DecodedPng decoded = testing::decode_png(*png);
  if (!decoded.ok) return failed(decoded.error);
  d.width = static_cast<int>(decoded.width);
  d.height = static_cast<int>(decoded.height);
  d.pixels.assign(decoded.pixels.begin(), decoded.pixels.end());
  return d;
}

// Whether the 8x8 block at (x, y) is glyph g exactly: the glyph's set
// pixels in colour, none of the others.
bool glyph_at(const Decoded& d, int x, int y, const Glyph& g, int colour) {
  // Each byte of a glyph is one row with its leftmost pixel in the high bit, so 0x18 sets columns
  // 3 and 4. A pixel that is missing and one too many both fail the match. The caller must leave
  // room for 8 pixels to the right and below.
  for (int r = 0; r < 8; ++r)
    for (int c = 0; c < 8; ++c)
      if ((d.at(x + c, y + r) == colour) != ((g[static_cast<std::size_t>(r)] & (0x80 >> c)) != 0))
        return false;
  return true;
}

// The text in colour a picture shows from the first place that holds the
// glyph of first, read glyph by glyph to the right while each is one of
// the font's printable characters.
std::string read_text(const Decoded& d, char first, int colour) {
  const Font& font = driver_font();
  // Tries each pixel position, not only multiples of 8, because the text may start anywhere. A
  // picture under 8 pixels in either direction yields an empty string.
  for (int y = 0; y + 8 <= d.height; ++y) {
    for (int x = 0; x + 8 <= d.width; ++x) {
      if (!glyph_at(d, x, y, font[static_cast<unsigned char>(first)], colour)) continue;
      std::string text;
      // Steps by whole glyphs from the first match. In a picture 396 wide with the match at x =
      // 100, the last block starts at 388, which allows 37 characters.
      for (int at = x; at + 8 <= d.width; at += 8) {
        char found = 0;
        for (int c = 0x20; c < 0x7f && found == 0; ++c)
          if (glyph_at(d, at, y, font[static_cast<std::size_t>(c)], colour))
            found = static_cast<char>(c);
        // The first block that matches no printable glyph ends the text. Blank background to the
        // right can read as spaces, which is why trailing ones are dropped below.
        if (found == 0) break;
        text += found;
      }
      while (text.ends_with(' ')) text.pop_back();
      // Only the first match is read. If the same glyph stands higher up in the same colour, the
      // text from there is returned.
      return text;
    }
  }
  return {};
}

// The expected sizes keep 4:3 inside the terminal's pixels: 396x297 is 99 times 4x3, and 500x375
// is 125 times 4x3.
struct ShrunkRow {
  const char* name;
  std::vector<std::string> env;
  Kind kind;
  bool answers;  // types the vt340 answer to the query
  unsigned short cols, rows, xpixel, ypixel;
  int width, height;  // the picture
};
void PrintTo(const ShrunkRow& row, std::ostream* os) { *os << row.name; }

class ShrunkInTerminal : public ::testing::TestWithParam<ShrunkRow> {};

// Shown smaller than the screen, the picture still reads: the caption in
// the driver's own glyphs, and the curve in every column it crosses.
TEST_P(ShrunkInTerminal, ReadsTheCaptionAndShowsTheCurveInEveryColumn) {
  const ShrunkRow& row = GetParam();
  testing::PtyProcess p({kRootplot}, terminal_env(row.env), row.rows, row.cols);
  // The constructor sets only cells, so the size in pixels arrives after the program has started,
  // and a first picture may already have been drawn without it.
  p.resize(row.rows, row.cols, row.xpixel, row.ypixel);
  if (row.answers) {
    ASSERT_TRUE(p.wait_for(kQuery));
    p.type(kVt340Answer);
  }
  // The picture drawn for the size in pixels: the first, or the one drawn
  // again on the resize.
  const auto shown = [&](std::string_view out) {
    // Checked first, so that a picture still arriving is not decoded.
    if (!frame_complete(row.kind, out)) return false;
    const Decoded d = decode_last_picture(row.kind, out);
    // Only the width picks out the right picture. The height is asserted afterwards, so a wrong
    // one fails with its number instead of as a timeout.
    return d.error.empty() && d.width == row.width;
  };
  ASSERT_TRUE(read_until(p, shown)) << p.output().size() << " bytes";
  const Decoded d = decode_last_picture(row.kind, p.output());
  ASSERT_EQ(d.error, "");
  ASSERT_EQ(d.height, row.height);
  EXPECT_EQ(read_text(d, 'G', 15), kCaption);

  ASSERT_TRUE(reference().ok);
  // Several screen columns can shrink into one, and the set keeps that column once.
  std::set<int> curve_columns;
  for (std::size_t i = 0; i < reference().pixels.size(); ++i)
    if (reference().pixels[i] == 14)
      curve_columns.insert(shrunk_column(static_cast<int>(i % kScreenWidth), row.width));
  // Without this, a reference lacking the curve would leave the loop below nothing to check and
  // the test would pass.
  ASSERT_GT(curve_columns.size(), 100U);
  std::vector<int> without;
  for (const int x : curve_columns) {
    bool yellow = false;
    for (int y = 0; y < d.height && !yellow; ++y) yellow = d.at(x, y) == 14;
    if (!yellow) without.push_back(x);
  }
  // The message is built only when the check fails, so front() is not called on an empty list.
  EXPECT_TRUE(without.empty()) << without.size() << " columns without the curve, the first "
                               << without.front();
  p.type("x");
  EXPECT_NE(p.wait(), -1);
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, ShrunkInTerminal,
    ::testing::ValuesIn(std::vector<ShrunkRow>{
        {"kitty, 80x24 of 6x13 (484x316, xterm's default)",
         {"TERM=xterm-kitty"},
         Kind::kKitty,
         false,
         80,
         24,
         484,
         316,
         396,
         297},
        {"kitty, 400x300", {"TERM=xterm-kitty"}, Kind::kKitty, false, 50, 26, 400, 312, 400, 300},
        {"kitty, 100x30 of 6x13",
         {"TERM=xterm-kitty"},
         Kind::kKitty,
         false,
         100,
         30,
         600,
         390,
         500,
         375},
        {"sixel, 80x24 of 6x13 (484x316, xterm's default)",
         {"TERM=xterm-256color"},
         Kind::kSixel,
         true,
         80,
         24,
         484,
         316,
         396,
         297},
        {"sixel, 400x300", {"TERM=xterm-256color"}, Kind::kSixel, true, 50, 26, 400, 312, 400, 300},
        {"sixel, 100x30 of 6x13",
         {"TERM=xterm-256color"},
         Kind::kSixel,
         true,
         100,
         30,
         600,
         390,
         500,
         375},
    }),
    [](const ::testing::TestParamInfo<ShrunkRow>& param) { return name_of(param.param.name); });

TEST(TerminalDisplay, RedrawsToTheNewSizeWhenResizedWhileWaiting) {
  struct Row {
    const char* name;
    std::vector<std::string> env;
    Kind kind;
    std::string_view answer;
  };
  const std::vector<Row> rows = {
      {"sixel by the answer", {"TERM=xterm-256color"}, Kind::kSixel, kVt340Answer},
      {"kitty", {"TERM=xterm-kitty"}, Kind::kKitty, {}},
      {"text art in tmux", {"TERM=tmux-256color", "TMUX=/tmp/tmux-0/default,1,0"}, Kind::kText, {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Too small for the whole screen at first: a reduced picture.
    testing::PtyProcess p({kRootplot}, terminal_env(row.env), 24, 80);
    if (!row.answer.empty()) {
      ASSERT_TRUE(p.wait_for(kQuery));
      p.type(row.answer);
    }
    ASSERT_TRUE(read_until(p, [&](std::string_view out) { return frame_complete(row.kind, out); }));
    // Marks where the first picture ends, so that what comes after the resize can be judged apart
    // from it.
    const std::size_t first = p.output().size();

    p.resize(31, 80);
    ASSERT_TRUE(read_until(p, [&](std::string_view out) {
      // The first picture is already complete, so testing the whole output would succeed at once.
      // Only the bytes after the mark count.
      return out.size() > first && frame_complete(row.kind, out.substr(first));
    })) << "no second picture after the resize";
    const std::string after = p.output().substr(first);
    EXPECT_EQ(count(after, "\x1b[2J"), 1) << "one redraw, cleared first";
    switch (row.kind) {
      case Kind::kSixel: {
        // The front of the whole output is the picture from before the resize, and the front of
        // the part after the mark is the redrawn one.
        const auto before = testing::decode_sixel(sixel_images(p.output()).front());
        EXPECT_EQ(before.width, 488) << "first drawn reduced to the 80x24 terminal";
        expect_sixel_screen(sixel_images(after).front());
        break;
      }
      case Kind::kKitty: {
        const auto png = testing::unbase64(testing::read_kitty(after).payload);
        ASSERT_TRUE(png.has_value());
        expect_exact_screen(testing::decode_png(*png).pixels, "kitty PNG after the resize");
        break;
      }
      case Kind::kText: {
        // Each part is played at the size it was drawn for, 24 rows before the resize and 31
        // after.
        const testing::TextScreen small = testing::play_text(p.output().substr(0, first), 80, 24);
        const testing::TextScreen large = testing::play_text(drawn(p.output()), 80, 31);
        ASSERT_EQ(small.error, "");
        ASSERT_EQ(large.error, "");
        const auto rows_used = [](const testing::TextScreen& s) {
          int used = 0;
          // Looks down the middle column only, which a centred picture crosses in each of its
          // rows.
          for (int r = 0; r < s.rows; ++r) used += s.at(s.cols / 2, r).written;
          return used;
        };
        EXPECT_EQ(rows_used(small), 24);
        EXPECT_GT(rows_used(large), 24) << "the taller terminal is used";
        break;
      }
    }
    p.type("x");
    EXPECT_NE(p.wait(), -1);
    EXPECT_EQ(p.unread_input(), 0);
  }
}

TEST(TerminalDisplay, TheLargestTerminalGetsAPictureNoFinerThanTheScreen) {
  struct Row {
    const char* name;
    std::vector<std::string> env;
    // The picture's cells (8x16 pixels): as many as the screen's pixels
    // allow, 4:3 on the glass, centred in 65535x65535.
    int cols, rows;
  };
  const std::vector<Row> rows = {
      {"tmux", {"TERM=tmux-256color", "TMUX=/tmp/tmux-0/default,1,0"}, 320, 120},
      {"the Linux console", {"TERM=linux"}, 320, 120},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // 65535 is the most an unsigned short holds, and so the most a terminal's size can say in
    // either direction.
    testing::PtyProcess p({kRootplot}, terminal_env(row.env), 65535, 65535);
    ASSERT_TRUE(read_until(
        p, [&](std::string_view out) { return frame_complete(Kind::kText, out); }, 10s))
        << "no picture after 10 s; " << p.output().size() << " bytes";
    const std::string& out = p.output();
    // 8 MiB is ample for the 320 * 120 = 38400 cells of the picture, but far too little for the
    // more than four billion cells of the terminal.
    EXPECT_LT(out.size(), std::size_t{8} << 20);
    // Terminal positions count from 1, hence the added one: (65535 - 320) / 2 + 1 = 32608, and for
    // the top row (65535 - 120) / 2 + 1 = 32708.
    const int col = (65535 - row.cols) / 2 + 1;
    const int top = (65535 - row.rows) / 2 + 1;
    const auto at = [&](int r) {
      return "\x1b[" + std::to_string(r) + ";" + std::to_string(col) + "H";
    };
    EXPECT_EQ(count(out, at(top)), 1) << "the first row of the picture";
    EXPECT_EQ(count(out, at(top + row.rows - 1)), 1) << "its last row";
    // Rows 32707 and 32828, just outside the picture, must not be addressed at its left edge.
    EXPECT_EQ(count(out, at(top - 1)) + count(out, at(top + row.rows)), 0) << "a row more";
    p.type("x");
    const int status = p.wait();
    // A timeout gives -1, which is no wait status, so it is ruled out before the macros below take
    // the value apart.
    ASSERT_NE(status, -1);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }
}

}  // namespace
}  // namespace crt16
