// The terminal display's pictures, without a terminal: the sizes chosen for
// a terminal, the scaling that keeps one-pixel lines, and each encoder's
// bytes read back as a terminal would read them.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "displays/png/png_encode.h"
#include "displays/terminal/terminal_encode.h"
#include "graphics_testing.h"
#include "png_read.h"
#include "terminal_read.h"

namespace crt16::terminal {

void PrintTo(const CellText& t, std::ostream* os) {
  *os << "{" << t.col << "," << t.row << " colour " << int{t.colour} << " \"" << t.bytes << "\"}";
}

namespace {

constexpr std::uint8_t kBlue = 1;
constexpr std::uint8_t kYellow = 14;
constexpr std::uint8_t kWhite = 15;

constexpr const Palette& kPalette = testing::kStandardPalette;

// What each encoder appends to an empty frame.
std::string base64(std::span<const std::uint8_t> bytes) {
  std::string out;
  append_base64(out, bytes);
  return out;
}
std::string kitty_image(std::span<const std::uint8_t> png) {
  std::string out;
  append_kitty_image(out, png);
  return out;
}
std::string sixel_image(const PixelView& picture) {
  std::string out;
  append_sixel_image(out, picture);
  return out;
}
std::string text_art(const Picture& picture, int col, int row, Colours colours,
                     const Characters& characters, std::span<const CellText> text = {}) {
  std::string out;
  append_text_art(out, picture, col, row, colours, characters, text);
  return out;
}

// A screen like the plotter's: blue, a block of text-like white pixels, a
// white axis along row 240 and one along column 10, a yellow square-root
// curve; and a few pixels of every other colour, so all 16 take part.
struct TestScreen {
  std::vector<std::uint8_t> pixels = std::vector<std::uint8_t>(kScreenPixels, kBlue);
  std::set<std::pair<int, int>> curve;

  TestScreen() {
    for (int y = 50; y < 58; ++y)
      for (int x = 50; x < 362; ++x)
        if ((x * 7 + y * 3) % 5 == 0) set(x, y, kWhite);
    for (int x = 0; x < kScreenWidth; ++x) set(x, 240, kWhite);
    for (int y = 0; y < kScreenHeight; ++y) set(10, y, kWhite);
    for (float arg = 0; arg < 10.0f; arg += 0.001f) {
      const int x = static_cast<int>(64.0f * arg + 10);
      const int y = static_cast<int>(240 - 64.0 * std::sqrt(static_cast<double>(arg)));
      if (x < kScreenWidth) {
        set(x, y, kYellow);
        curve.insert({x, y});
      }
    }
    for (int c = 0; c < kColours; ++c)
      if (c != kBlue) set(600 + 2 * c, 400, static_cast<std::uint8_t>(c));
  }
  void set(int x, int y, std::uint8_t c) {
    pixels[static_cast<std::size_t>(y) * kScreenWidth + static_cast<std::size_t>(x)] = c;
  }
  [[nodiscard]] Screen screen() const { return {pixels.data(), &kPalette}; }
};

std::uint8_t pixel(const Picture& p, int x, int y) {
  return p.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(p.width) +
                  static_cast<std::size_t>(x)];
}

// The target coordinate whose rectangle holds screen coordinate s.
int target_of(int s, int source, int target) {
  for (int t = 0; t < target; ++t)
    if (static_cast<long long>(t + 1) * source / target > s) return t;
  return target - 1;
}

struct Size {
  int width;
  int height;
};

// Reductions by whole and broken factors, down to text art's sizes.
const std::vector<Size> kReductions = {{488, 366}, {320, 240}, {161, 121}, {128, 48},
                                       {64, 48},   {33, 25},   {2, 2}};

TEST(ScaleScreen, KeepsOnePixelLinesUnbrokenAtEveryReduction) {
  const TestScreen s;
  for (const Size size : kReductions) {
    SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
    const Picture p = scale_screen(s.screen(), size.width, size.height);
    ASSERT_EQ(p.pixels.size(), static_cast<std::size_t>(size.width * size.height));
    const int axis_row = target_of(240, kScreenHeight, size.height);
    const int axis_col = target_of(10, kScreenWidth, size.width);
    for (int x = 0; x < size.width; ++x)
      EXPECT_NE(pixel(p, x, axis_row), kBlue) << "row axis at column " << x;
    for (int y = 0; y < size.height; ++y)
      EXPECT_NE(pixel(p, axis_col, y), kBlue) << "column axis at row " << y;
    for (const auto& [x, y] : s.curve) {
      const std::uint8_t shown = pixel(p, target_of(x, kScreenWidth, size.width),
                                       target_of(y, kScreenHeight, size.height));
      EXPECT_TRUE(shown == kYellow || shown == kWhite) << "curve point " << x << "," << y;
    }
  }
}

TEST(ScaleScreen, KeepsLinesOneTargetPixelThin) {
  const TestScreen s;
  for (const Size size : kReductions) {
    if (size.width < 32) continue;  // too small for clear pixels beside the axes
    SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
    const Picture p = scale_screen(s.screen(), size.width, size.height);
    // Beside the axes, where the screen is blue (column 300 is far from the
    // curve at row 240, row 400 far from it at column 10), so is the picture.
    const int axis_row = target_of(240, kScreenHeight, size.height);
    const int col = target_of(300, kScreenWidth, size.width);
    EXPECT_EQ(pixel(p, col, axis_row - 1), kBlue);
    EXPECT_EQ(pixel(p, col, axis_row + 1), kBlue);
    const int axis_col = target_of(10, kScreenWidth, size.width);
    const int row = target_of(400, kScreenHeight, size.height);
    if (axis_col > 0) {
      EXPECT_EQ(pixel(p, axis_col - 1, row), kBlue);
    }
    EXPECT_EQ(pixel(p, axis_col + 1, row), kBlue);
  }
}

TEST(ScaleScreen, IsTheScreenItselfAtItsOwnSizeAndOnlyItsColours) {
  const TestScreen s;
  const Picture same = scale_screen(s.screen(), kScreenWidth, kScreenHeight);
  EXPECT_EQ(same.pixels, s.pixels);
  EXPECT_EQ(full_screen(s.screen()).pixels, s.pixels);
  // Enlarged by two, every screen pixel becomes a 2x2 block of its colour.
  const Picture twice = scale_screen(s.screen(), 2 * kScreenWidth, 2 * kScreenHeight);
  int wrong = 0;
  for (int y = 0; y < twice.height; ++y)
    for (int x = 0; x < twice.width; ++x)
      wrong += pixel(twice, x, y) != s.pixels[static_cast<std::size_t>(y / 2) * kScreenWidth +
                                              static_cast<std::size_t>(x / 2)];
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(background_of(s.screen()), kBlue);
}

// Terminals of different sizes and cells, as TIOCGWINSZ reports them.
struct TerminalRow {
  const char* name;
  int cols, rows, xpixel, ypixel;
};
const std::vector<TerminalRow> kTerminals = {
    {"plain pty 80x24", 80, 24, 0, 0},
    {"plain pty 80x31 (room for the screen)", 80, 31, 0, 0},
    {"xterm 80x24 6x13 font, border counted", 80, 24, 484, 316},
    {"kitty 200x60 of 10x20", 200, 60, 2000, 1200},
    {"narrow and tall 40x60", 40, 60, 0, 0},
    {"tiny 4x3", 4, 3, 0, 0},
    {"a large monitor 400x120 of 8x16", 400, 120, 3200, 1920},
    {"the largest, 65535x65535 cells, their size unknown", 65535, 65535, 0, 0},
    {"65535x65535 cells of one pixel", 65535, 65535, 65535, 65535},
    {"2x2 cells of 32767x32767 pixels", 2, 2, 65535, 65535},
    {"wide 65535x24", 65535, 24, 0, 0},
    {"tall 80x65535", 80, 65535, 0, 0},
};

TEST(Geometry, CellSizeFromThePixelsOr8x16) {
  EXPECT_EQ(geometry_from_winsize(80, 24, 0, 0), (Geometry{80, 24, 8, 16}));
  EXPECT_EQ(geometry_from_winsize(80, 24, 484, 316), (Geometry{80, 24, 6, 13}));
  EXPECT_EQ(geometry_from_winsize(0, 0, 0, 0), (Geometry{80, 24, 8, 16}));
  EXPECT_EQ(geometry_from_winsize(100, 40, 1000, 0), (Geometry{100, 40, 8, 16}));
}

TEST(FitImage, FourByThreeWithinTheTerminalNeverLargerThanTheScreen) {
  for (const TerminalRow& t : kTerminals) {
    SCOPED_TRACE(t.name);
    const Geometry g = geometry_from_winsize(t.cols, t.rows, t.xpixel, t.ypixel);
    const Placement p = fit_image(g);
    EXPECT_EQ(p.width * 3, p.height * 4);
    EXPECT_LE(p.width, kScreenWidth);
    const int room_width = g.cols * g.cell_width;
    const int room_height = (g.rows - 1) * g.cell_height;
    EXPECT_LE(p.width, room_width);
    EXPECT_LE(p.height, room_height) << "the last row stays free";
    // The largest such size: four more columns or three more rows would not fit.
    if (p.width < kScreenWidth) {
      EXPECT_TRUE(p.width + 4 > room_width || p.height + 3 > room_height);
    }
    EXPECT_EQ(p.cols, (p.width + g.cell_width - 1) / g.cell_width);
    EXPECT_EQ(p.rows, (p.height + g.cell_height - 1) / g.cell_height);
    EXPECT_LE(std::abs(2 * p.col + p.cols - g.cols), 1) << "centred across";
    EXPECT_LE(std::abs(2 * p.row + p.rows - (g.rows - 1)), 1) << "centred down";
  }
  EXPECT_EQ(fit_image(geometry_from_winsize(80, 31, 0, 0)), (Placement{640, 480, 0, 0, 80, 30}));
}

TEST(FitTextArt, WholeCellsFourByThreeOnTheGlassNoFinerThanTheScreen) {
  for (const TerminalRow& t : kTerminals) {
    SCOPED_TRACE(t.name);
    const Geometry g = geometry_from_winsize(t.cols, t.rows, t.xpixel, t.ypixel);
    const Placement p = fit_text_art(g);
    EXPECT_GE(p.col, 0);
    EXPECT_GE(p.row, 0);
    EXPECT_LE(p.col + p.cols, g.cols);
    EXPECT_LE(p.row + p.rows, g.rows);
    EXPECT_EQ(p.width, p.cols * 2);
    EXPECT_EQ(p.height, p.rows * 2);
    // At most one sub-cell per screen pixel.
    EXPECT_LE(p.width, kScreenWidth);
    EXPECT_LE(p.height, kScreenHeight);
    // On the glass, within half a cell of 4:3 each way, and filling one way
    // the terminal or, in a larger one, that limit; centred.
    const double width = static_cast<double>(p.cols) * g.cell_width;
    const double height = static_cast<double>(p.rows) * g.cell_height;
    EXPECT_NEAR(width, height * 4 / 3, g.cell_width / 2.0 + g.cell_height * 2 / 3.0);
    EXPECT_TRUE(p.cols == std::min(g.cols, kScreenWidth / 2) ||
                p.rows == std::min(g.rows, kScreenHeight / 2));
    EXPECT_LE(std::abs(2 * p.col + p.cols - g.cols), 1) << "centred across";
    EXPECT_LE(std::abs(2 * p.row + p.rows - g.rows), 1) << "centred down";
  }
}

// However large the terminal, a text-art frame holds one cursor position a
// row and at most one colour change and character a cell of a picture no
// finer than the screen: a few MB at most, not one that grows with the
// terminal.
TEST(EncodeFrame, TextArtIsBoundedByTheScreenNotTheTerminal) {
  // The worst case for its size: every sub-cell differs from its
  // neighbours, so every cell changes both colours.
  std::vector<std::uint8_t> noise(kScreenPixels);
  for (std::size_t i = 0; i < noise.size(); ++i)
    noise[i] = static_cast<std::uint8_t>((i * 7 + i / kScreenWidth * 3) % kColours);
  const Screen screen{noise.data(), &kPalette};
  const Style style{Protocol::kTextArt, Colours::kDirect,
                    characters_for("UTF-8", Blocks::kQuadrants)};
  for (const TerminalRow& t : kTerminals) {
    SCOPED_TRACE(t.name);
    const Geometry g = geometry_from_winsize(t.cols, t.rows, t.xpixel, t.ypixel);
    const Placement p = fit_text_art(g);
    const std::string frame = encode_frame(style, screen, g);
    // "\x1b[38;2;255;255;255;48;2;255;255;255m" and a three-byte character.
    const std::size_t per_cell = 36 + 3;
    const std::size_t per_row = std::string_view("\x1b[65535;65535H").size();
    const auto cells = static_cast<std::size_t>(p.cols) * static_cast<std::size_t>(p.rows);
    EXPECT_LE(frame.size(), 64 + per_row * static_cast<std::size_t>(p.rows) + per_cell * cells);
    EXPECT_LE(frame.size(), std::size_t{4} << 20);
    // The first cell drawn is where the placement says.
    const std::string first =
        "\x1b[" + std::to_string(p.row + 1) + ";" + std::to_string(p.col + 1) + "H";
    EXPECT_NE(frame.find(first), std::string::npos) << first.substr(1);
  }
}

TEST(Base64, Rfc4648Vectors) {
  const std::vector<std::pair<std::string, std::string>> vectors = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
      {std::string("\xff\xfe\x00", 3), "//4A"},
  };
  for (const auto& [plain, encoded] : vectors) {
    SCOPED_TRACE(encoded);
    const std::vector<std::uint8_t> bytes(plain.begin(), plain.end());
    EXPECT_EQ(base64(bytes), encoded);
  }
}

TEST(SixelImage, DecodesBackToThePictureWithThePaletteInPercent) {
  const TestScreen s;
  // Heights that fill their last band of six rows and ones that do not.
  for (const Size size : {Size{640, 480}, Size{488, 366}, Size{161, 121}, Size{4, 3}}) {
    SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
    // The whole screen is encoded from the screen's own memory, as the
    // display does; the other sizes from their pictures.
    const bool whole = size.width == kScreenWidth;
    const Picture p =
        whole ? full_screen(s.screen()) : scale_screen(s.screen(), size.width, size.height);
    const std::string dcs = whole ? sixel_image(view_of(s.screen())) : sixel_image(view_of(p));
    const testing::SixelImage image = testing::decode_sixel(dcs);
    ASSERT_EQ(image.error, "");
    EXPECT_EQ(image.parameters, (std::vector<int>{0, 1, 0}));
    EXPECT_EQ(image.width, p.width);
    EXPECT_EQ(image.height, p.height);
    int wrong = 0;
    for (std::size_t i = 0; i < p.pixels.size(); ++i) wrong += image.pixels[i] != p.pixels[i];
    EXPECT_EQ(wrong, 0) << "pixels painted with another register, or not at all";
    for (std::size_t c = 0; c < kColours; ++c) {
      ASSERT_TRUE(image.defined[c]) << "register " << c;
      const Rgb& want = kPalette[c];
      const std::array<int, 3> channels = {want.r, want.g, want.b};
      for (std::size_t k = 0; k < 3; ++k)
        EXPECT_LE(std::abs(image.registers[c][k] * 255 - channels[k] * 100), 50 * 255 / 100 + 1)
            << "register " << c << " channel " << k;
    }
  }
  // Runs are compressed: the full screen takes far less than a byte a column
  // per band and colour.
  EXPECT_LT(sixel_image(view_of(full_screen(s.screen()))).size(), 40000U);
}

TEST(KittyImage, ChunksOfAtMost4096CarryingThePng) {
  const TestScreen s;
  // A PNG of the screen, and bytes that do not compress, so there are many
  // chunks and a last one of every length modulo 3.
  std::vector<std::vector<std::uint8_t>> payloads = {encode_png(s.screen())};
  for (const std::size_t length :
       {std::size_t{1}, std::size_t{3072}, std::size_t{3073}, std::size_t{10000}}) {
    std::vector<std::uint8_t> noise(length);
    for (std::size_t i = 0; i < length; ++i) noise[i] = static_cast<std::uint8_t>(i * 131 + 7);
    payloads.push_back(noise);
  }
  for (const auto& png : payloads) {
    SCOPED_TRACE(png.size());
    const std::string out = kitty_image(png);
    const testing::KittyImage image = testing::read_kitty(out);
    ASSERT_EQ(image.error, "");
    EXPECT_EQ(image.controls.front(), "a=T,f=100,t=d,i=1,q=2,C=1," +
                                          std::string(image.controls.size() > 1 ? "m=1" : "m=0"));
    for (std::size_t i = 1; i < image.controls.size(); ++i)
      EXPECT_EQ(image.controls[i], i + 1 == image.controls.size() ? "m=0" : "m=1");
    for (std::size_t i = 0; i < image.payload_sizes.size(); ++i) {
      EXPECT_LE(image.payload_sizes[i], 4096U);
      if (i + 1 < image.payload_sizes.size()) {
        EXPECT_EQ(image.payload_sizes[i] % 4, 0U);
      }
    }
    EXPECT_EQ(testing::unbase64(image.payload), png);
  }
}

TEST(PicturePng, DecodesToThePictureAndPalette) {
  const TestScreen s;
  for (const Size size : {Size{488, 366}, Size{33, 25}}) {
    SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
    const Picture p = scale_screen(s.screen(), size.width, size.height);
    const testing::DecodedPng png = testing::decode_png(encode_picture_png(p));
    ASSERT_TRUE(png.ok) << png.error;
    EXPECT_EQ(png.width, static_cast<std::uint32_t>(size.width));
    EXPECT_EQ(png.height, static_cast<std::uint32_t>(size.height));
    EXPECT_EQ(png.palette, std::vector<Rgb>(kPalette.begin(), kPalette.end()));
    EXPECT_EQ(png.pixels, p.pixels);
    EXPECT_EQ(png.bit_depth, 4) << "16 colours in four bits, quick to make";
  }
}

// The quick PNG is our own deflate: read back by libpng and zlib exactly,
// for runs longer than one match (258), runs cut at a row's end, a run of
// over a million bytes, odd widths
// (half a byte of padding) and noise with no runs at all; and small.
TEST(PicturePng, TheQuickEncoderDecodesExactlyWhateverTheRuns) {
  struct Case {
    const char* name;
    int width, height;
    std::vector<std::uint8_t> pixels;
  };
  std::vector<Case> cases;
  cases.push_back({"one pixel", 1, 1, {7}});
  cases.push_back({"one long run", 1001, 3, std::vector<std::uint8_t>(3003, 9)});
  std::vector<std::uint8_t> noise(257 * 13);
  unsigned seed = 7;
  for (std::uint8_t& p : noise) {
    seed = seed * 1103515245U + 12345U;
    p = static_cast<std::uint8_t>((seed >> 16) % kColours);
  }
  cases.push_back({"noise, odd width", 257, 13, noise});
  std::vector<std::uint8_t> runs(640 * 7);
  for (std::size_t i = 0; i < runs.size(); ++i) runs[i] = static_cast<std::uint8_t>((i / 261) % 3);
  cases.push_back({"runs across rows", 640, 7, runs});
  // Colour 0 packs to zero bytes, as the rows' filter bytes are: one run of
  // over 2^20 bytes (summed another way for the check), then another colour.
  std::vector<std::uint8_t> long_run(std::size_t{2048} * 1100, 0);
  std::fill(long_run.begin() + 2048 * 1050, long_run.end(), std::uint8_t{9});
  cases.push_back({"a run of over a million bytes", 2048, 1100, long_run});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<std::uint8_t> bytes =
        encode_indexed_png(c.pixels.data(), c.width, c.height, kPalette, PngEffort::kQuick);
    const testing::DecodedPng png = testing::decode_png(bytes);
    ASSERT_TRUE(png.ok) << png.error;
    EXPECT_EQ(png.width, static_cast<std::uint32_t>(c.width));
    EXPECT_EQ(png.pixels, c.pixels);
    EXPECT_EQ(png.bit_depth, 4);
  }
  // The plotter's screen in a few kilobytes.
  const TestScreen s;
  EXPECT_LT(encode_png(s.screen(), PngEffort::kQuick).size(), 16000U);
}

TEST(Iterm2Image, OneOscWithSizeAndThePng) {
  const TestScreen s;
  const std::vector<std::uint8_t> png = encode_png(s.screen());
  const std::string out = iterm2_image(png, 640, 480);
  const auto strings = testing::control_strings(out, "\x1b]");
  ASSERT_EQ(strings.size(), 1U);
  ASSERT_TRUE(out.ends_with('\a'));
  const std::string head = "\x1b]1337;File=inline=1;size=" + std::to_string(png.size()) +
                           ";width=640px;height=480px;preserveAspectRatio=0:";
  ASSERT_TRUE(out.starts_with(head));
  EXPECT_EQ(
      testing::unbase64(std::string_view(out).substr(head.size(), out.size() - head.size() - 1)),
      png);
}

// The colour a sub-cell shows, as an index into kPalette (or -1).
int palette_index(const testing::Colour& c, Colours colours) {
  for (std::size_t i = 0; i < kPalette.size(); ++i) {
    if (colours == Colours::kDirect && !c.indexed && c.rgb == kPalette[i])
      return static_cast<int>(i);
  }
  // 256 colours: the test's own table of the nearest fixed colour.
  static const std::vector<std::pair<int, int>> k256 = {{kBlue, 19}, {kYellow, 227}, {kWhite, 231}};
  for (const auto& [index, code] : k256)
    if (colours == Colours::k256 && c.indexed && c.index == code) return index;
  return -1;
}

// The charsets of the terminals text art is drawn for, with the block
// characters each one has, as the charsets define them.
struct CharsetRow {
  const char* charset;
  Blocks blocks;
  std::vector<unsigned> masks;  // the sets of sub-cells it has a block for
  // Its bytes for the upper half, lower half, full, left and right half
  // blocks, where it has them.
  std::vector<std::string> halves;
};

std::vector<unsigned> every_mask() {
  std::vector<unsigned> all(16);
  for (unsigned i = 0; i < 16; ++i) all[i] = i;
  return all;
}

const std::vector<CharsetRow> kCharsets = {
    {"UTF-8", Blocks::kQuadrants, every_mask(), {"\u2580", "\u2584", "\u2588", "\u258C", "\u2590"}},
    {"UTF-8", Blocks::kHalves, {0, 3, 12, 15}, {"\u2580", "\u2584", "\u2588", "", ""}},
    {"KOI8-R", Blocks::kQuadrants, {0, 3, 5, 10, 12, 15}, {"\x8b", "\x8c", "\x8d", "\x8e", "\x8f"}},
    {"IBM866", Blocks::kQuadrants, {0, 3, 5, 10, 12, 15}, {"\xdf", "\xdc", "\xdb", "\xdd", "\xde"}},
    {"CP1251", Blocks::kQuadrants, {0}, {"", "", "", "", ""}},
    {"ISO-8859-5", Blocks::kQuadrants, {0}, {"", "", "", "", ""}},
};

std::string row_name(const CharsetRow& row) {
  return std::string(row.charset) + (row.blocks == Blocks::kHalves ? ", halves only" : "");
}

TEST(Characters, TheBlocksAndTextEachCharsetHas) {
  for (const CharsetRow& row : kCharsets) {
    SCOPED_TRACE(row_name(row));
    const Characters c = characters_for(row.charset, row.blocks);
    for (unsigned mask = 0; mask < 16; ++mask) {
      const bool has = std::find(row.masks.begin(), row.masks.end(), mask) != row.masks.end();
      EXPECT_EQ(!c.blocks[mask].empty(), has) << "sub-cells " << mask;
    }
    EXPECT_EQ(c.blocks[0], " ");
    const std::vector<std::string> halves = {c.blocks[3], c.blocks[12], c.blocks[15], c.blocks[5],
                                             c.blocks[10]};
    EXPECT_EQ(halves, row.halves);
  }
  // Text: code page 866 in each charset, nothing for control characters and
  // for what the charset lacks.
  struct TextRow {
    const char* charset;
    unsigned char byte;
    std::string want;
  };
  const std::vector<TextRow> text = {
      {"UTF-8", 'G', "G"},      {"UTF-8", 0x86, "\u0416"},  // Zhe
      {"KOI8-R", 0x86, "\xf6"}, {"CP1251", 0x86, "\xc6"},  {"ISO-8859-5", 0x86, "\xb6"},
      {"IBM866", 0x86, "\x86"}, {"KOI8-R", 0xdb, "\x8d"},  {"CP1251", 0xdb, ""},  // the full block
      {"UTF-8", 0x1b, ""},      {"UTF-8", 0x7f, ""},       {"UTF-8", '\n', ""},
      {"CP1251", '?', "?"},
  };
  for (const TextRow& t : text) {
    SCOPED_TRACE(std::string(t.charset) + " byte " + std::to_string(t.byte));
    EXPECT_EQ(characters_for(t.charset, Blocks::kQuadrants).text[t.byte], t.want);
  }
}

TEST(TextArt, ShowsEveryLineSubCellWithTheFewestOthersTheCharsetAllows) {
  const TestScreen s;
  // Only the three colours whose 256-colour codes the test knows.
  TestScreen plain = s;
  for (int c = 0; c < kColours; ++c) plain.set(600 + 2 * c, 400, kBlue);
  struct Cells {
    Colours colours;
    int cols, rows;
  };
  for (const CharsetRow& charset : kCharsets) {
    for (const Cells size : {Cells{Colours::kDirect, 64, 24}, Cells{Colours::k256, 80, 30},
                             Cells{Colours::kDirect, 40, 15}}) {
      SCOPED_TRACE(row_name(charset) + ", " + std::to_string(size.cols) + "x" +
                   std::to_string(size.rows) +
                   (size.colours == Colours::kDirect ? " 24-bit" : " 256"));
      const Picture p = scale_screen(plain.screen(), size.cols * 2, size.rows * 2);
      const std::string art =
          text_art(p, 3, 2, size.colours, characters_for(charset.charset, charset.blocks));
      EXPECT_TRUE(art.ends_with("\x1b[0m"));
      const std::optional<std::string> utf8 = testing::to_utf8(art, charset.charset);
      ASSERT_TRUE(utf8.has_value()) << "bytes the charset does not define";
      const testing::TextScreen shown =
          testing::play_text("\x1b[2J" + *utf8, size.cols + 3, size.rows + 2);
      ASSERT_EQ(shown.error, "");
      // With the half blocks alone, a cell may drop one sub-cell of its
      // lines (so a curve's steps are not notches), never all of them.
      const bool halves_alone =
          std::find(charset.masks.begin(), charset.masks.end(), 3U) != charset.masks.end() &&
          std::find(charset.masks.begin(), charset.masks.end(), 1U) == charset.masks.end();
      int lost = 0;
      int more = 0;
      for (int cy = 0; cy < size.rows; ++cy) {
        for (int cx = 0; cx < size.cols; ++cx) {
          const testing::Cell& cell = shown.at(cx + 3, cy + 2);
          ASSERT_TRUE(cell.written) << "cell " << cx << "," << cy;
          const std::optional<unsigned> mask = testing::block_mask(cell.glyph);
          ASSERT_TRUE(mask.has_value()) << "not a block: " << cell.glyph;
          ASSERT_NE(std::find(charset.masks.begin(), charset.masks.end(), *mask),
                    charset.masks.end())
              << "a block the charset lacks: " << cell.glyph;
          // The sub-cells shown in a line's colour, and those of the picture.
          unsigned lines = 0;
          unsigned wanted = 0;
          for (unsigned bit = 0; bit < 4; ++bit) {
            const bool in_fg = (*mask & (1U << bit)) != 0;
            const int colour = palette_index(in_fg ? cell.fg : cell.bg, size.colours);
            if (colour < 0)
              ADD_FAILURE() << "a colour not of the palette in cell " << cx << "," << cy;
            if (colour != kBlue) lines |= 1U << bit;
            if (pixel(p, cx * 2 + static_cast<int>(bit % 2), cy * 2 + static_cast<int>(bit / 2)) !=
                kBlue)
              wanted |= 1U << bit;
          }
          const int dropped = std::popcount(wanted & ~lines);
          if (halves_alone ? dropped > 1 || (wanted != 0 && lines == 0) : dropped > 0) ++lost;
          // The fewest sub-cells the charset can show that include them, as
          // a block or as its complement in swapped colours.
          int fewest = 4;
          for (const unsigned m : charset.masks)
            for (const unsigned cover : {m, ~m & 15U})
              if ((cover & wanted) == wanted) fewest = std::min(fewest, std::popcount(cover));
          if (std::popcount(lines) > (halves_alone ? std::max(fewest, 2) : fewest)) ++more;
        }
      }
      EXPECT_EQ(lost, 0) << "cells with a line's sub-cell shown as background"
                         << (halves_alone ? " (more than one, or all)" : "");
      EXPECT_EQ(more, 0) << "cells showing more than the charset makes them";
    }
  }
}

// A record of text, as the graphics layer keeps it.
class FakeText final : public TextRecord {
 public:
  [[nodiscard]] std::vector<TextRun> runs() const override { return runs_; }
  std::vector<TextRun> runs_;
};

// One glyph for every character: a box with a bar.
constexpr Glyph kBox = {0x7e, 0x42, 0x42, 0x7e, 0x42, 0x42, 0x7e, 0x00};

// A blue screen with the run's glyphs drawn on it in white, as outtextxy
// draws them, and the record of it.
struct TextScreen {
  std::vector<std::uint8_t> pixels = std::vector<std::uint8_t>(kScreenPixels, kBlue);
  FakeText text;
  explicit TextScreen(const std::vector<TextRun>& runs) {
    for (TextRun run : runs) {
      run.glyphs.assign(run.chars.size(), kBox);
      for (std::size_t i = 0; i < run.chars.size(); ++i)
        for (int row = 0; row < 8; ++row)
          for (int column = 0; column < 8; ++column)
            if ((kBox[static_cast<std::size_t>(row)] & (0x80 >> column)) != 0)
              pixels[static_cast<std::size_t>(run.y + row) * kScreenWidth +
                     static_cast<std::size_t>(run.x + 8 * static_cast<int>(i) + column)] =
                  run.colour;
      text.runs_.push_back(run);
    }
  }
  [[nodiscard]] Screen screen() const { return {pixels.data(), &kPalette, &text}; }
};

std::vector<CellText> cells_from(int col, int row, const std::string& chars) {
  std::vector<CellText> cells;
  for (std::size_t i = 0; i < chars.size(); ++i)
    cells.push_back({col + static_cast<int>(i), row, kWhite, std::string(1, chars[i])});
  return cells;
}

TEST(Caption, TheRecordsCharactersInTheCellsTheyCoverWithTheirPixelsTakenOut) {
  struct Row {
    const char* name;
    int cols, rows;  // the terminal, of 8x16 cells
    TextRun run;
    const char* charset;
    std::vector<CellText> want;
    std::vector<int> kept;  // glyphs whose pixels stay
  };
  const std::vector<Row> rows = {
      // 64x24 cells of 10x20 pixels: the glyph at (50, 50) is in cell 5, 2.
      {"80x24",
       80,
       24,
       {50, 50, kWhite, "Hi there", {}},
       "UTF-8",
       cells_from(5, 2, "Hi there"),
       {}},
      // 160x60 cells of 4x8 pixels: the middle of the first glyph, (54, 54).
      {"200x60", 200, 60, {50, 50, kWhite, "Hi", {}}, "UTF-8", cells_from(13, 6, "Hi"), {}},
      {"near the right edge, moved left to fit",
       80,
       24,
       {600, 400, kWhite, "abcde", {}},
       "UTF-8",
       cells_from(59, 20, "abcde"),
       {}},
      {"a character the charset lacks keeps its pixels",
       80,
       24,
       {50, 50, kWhite, "A\xdb", {}},
       "CP1251",
       cells_from(5, 2, "A"),
       {1}},
      {"Cyrillic in KOI8-R",
       80,
       24,
       {50, 50, kWhite, "\x86", {}},
       "KOI8-R",
       {{5, 2, kWhite, "\xf6"}},
       {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const TextScreen s({row.run});
    const Placement art = fit_text_art(geometry_from_winsize(row.cols, row.rows, 0, 0));
    const Caption caption =
        caption_for(s.screen(), art, characters_for(row.charset, Blocks::kQuadrants));
    EXPECT_EQ(caption.cells, row.want);
    // The screen as text art sees it: at its own size, the shrink is the
    // screen with the glyphs taken out.
    const std::vector<std::uint8_t> seen = shrink_screen(s.screen(), kScreenWidth, kScreenHeight,
                                                         caption.taken_out, ShrunkText::kTakenOut);
    int changed = 0;
    int left = 0;
    for (std::size_t i = 0; i < kScreenPixels; ++i) {
      changed += seen[i] != s.pixels[i];
      left += seen[i] == kWhite;
    }
    // The box has 26 set pixels.
    EXPECT_EQ(left, 26 * static_cast<int>(row.kept.size())) << "glyph pixels left";
    EXPECT_EQ(changed, 26 * static_cast<int>(row.run.chars.size() - row.kept.size()));
  }
}

TEST(Caption, NoneWhereTheArtShowsEveryPixelOrNothingIsRecorded) {
  const TextScreen s({{50, 50, kWhite, "Hi", {}}});
  // 320x240 cells of 8x8 pixels: 640x480 sub-cells, a glyph shows as it is.
  const Placement fine = fit_text_art(geometry_from_winsize(320, 240, 2560, 1920));
  ASSERT_EQ(fine.width, kScreenWidth);
  const Characters utf8 = characters_for("UTF-8", Blocks::kQuadrants);
  const Caption none = caption_for(s.screen(), fine, utf8);
  EXPECT_TRUE(none.cells.empty());
  EXPECT_TRUE(none.taken_out.empty());
  const Screen without{s.pixels.data(), &kPalette, nullptr};
  EXPECT_TRUE(
      caption_for(without, fit_text_art(geometry_from_winsize(80, 24, 0, 0)), utf8).cells.empty());
}

TEST(TextArt, WritesTextInItsCellInItsColourOnTheCellsBackground) {
  const TestScreen s;
  const Picture p = scale_screen(s.screen(), 64 * 2, 24 * 2);
  std::vector<CellText> text = cells_from(5, 20, "Hi");
  text.push_back({62, 23, kYellow, "\u0416"});
  const std::string art =
      text_art(p, 3, 2, Colours::kDirect, characters_for("UTF-8", Blocks::kQuadrants), text);
  const testing::TextScreen shown = testing::play_text("\x1b[2J" + art, 67, 26);
  ASSERT_EQ(shown.error, "");
  for (const auto& [col, glyph, colour] :
       {std::tuple{8, "H", kWhite}, std::tuple{9, "i", kWhite}}) {
    const testing::Cell& cell = shown.at(col, 22);
    EXPECT_EQ(cell.glyph, glyph);
    EXPECT_EQ(cell.fg.rgb, kPalette[colour]);
    EXPECT_EQ(cell.bg.rgb, kPalette[kBlue]);
  }
  EXPECT_EQ(shown.at(65, 25).glyph, "\u0416");
  EXPECT_EQ(shown.at(65, 25).fg.rgb, kPalette[kYellow]);
  EXPECT_TRUE(testing::block_mask(shown.at(10, 22).glyph).has_value()) << "art beside the text";
}

TEST(EncodeFrame, TextArtShowsTheCaptionAndImagesRedrawIt) {
  const TextScreen s({{50, 50, kWhite, "Caption", {}}});
  const Screen without{s.pixels.data(), &kPalette, nullptr};
  const Characters utf8 = characters_for("UTF-8", Blocks::kQuadrants);
  for (const Protocol protocol : {Protocol::kKitty, Protocol::kSixel, Protocol::kIterm2}) {
    // At the screen's own size the glyphs are the screen's pixels; shrunk,
    // they are drawn again whole, so the record changes the picture.
    const Geometry whole = geometry_from_winsize(80, 31, 0, 0);
    EXPECT_EQ(encode_frame(Style{protocol, Colours::kDirect, utf8}, s.screen(), whole),
              encode_frame(Style{protocol, Colours::kDirect, utf8}, without, whole));
    const Geometry small = geometry_from_winsize(80, 24, 0, 0);
    EXPECT_NE(encode_frame(Style{protocol, Colours::kDirect, utf8}, s.screen(), small),
              encode_frame(Style{protocol, Colours::kDirect, utf8}, without, small));
  }
  const std::string frame = encode_frame(Style{Protocol::kTextArt, Colours::kDirect, utf8},
                                         s.screen(), geometry_from_winsize(80, 24, 0, 0));
  const testing::TextScreen shown = testing::play_text(frame, 80, 24);
  ASSERT_EQ(shown.error, "");
  std::string row;
  for (int col = 0; col < 80; ++col) row += shown.at(col, 2).glyph;
  EXPECT_NE(row.find("Caption"), std::string::npos) << row;
}

// The test's own reading of sequences, which the terminal tests hold every
// display's output to, finds each kind of fault a terminal's parser would.
TEST(SequenceFaults, FindsWhatAParserWouldLogOrLeaveOpen) {
  struct Row {
    const char* name;
    std::string output;
    std::string fault;  // its start; empty: none
  };
  const std::string enter = "\x1b[?1049h\x1b[?25l";
  const std::string leave = "\x1b[0m\x1b[2J\x1b[H\x1b[?25h\x1b[?1049l";
  const std::vector<Row> rows = {
      {"a picture between the way in and out",
       enter + "\x1b_Ga=T,f=100;AAAA\x1b\\\x1bPq#0;2;0;0;0\x1b\\\x1b]1337;File=:AA\a" +
           "\x1b[38;5;16mx\x1b(B\x1b"
           "7" +
           leave,
       ""},
      {"plain text", "Graphics hardware not detected\r\n", ""},
      {"a string terminator outside a string", enter + "\x1b\\" + leave,
       "a string terminator outside a string"},
      {"an image never ended", enter + "\x1b_Ga=T;AAAA" + leave, "a string cut short by an ESC"},
      {"an image at the end", "\x1b_Ga=T;AAAA", "a string never ended"},
      {"a control sequence cut by a control byte", "\x1b[48;5\n", "a control sequence cut short"},
      {"a control sequence at the end", "x\x1b[1;", "a control sequence cut short"},
      {"an ESC at the end", "x\x1b", "an ESC at the end"},
      {"the alternate screen not left", enter + "\x1b[?25h", "the alternate screen"},
      {"the cursor left hidden", "\x1b[?25l", "the cursor still hidden"},
      {"colours left set", "\x1b[31mred", "colours not reset"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string fault = testing::sequence_faults(row.output);
    if (row.fault.empty()) {
      EXPECT_EQ(fault, "");
    } else {
      EXPECT_TRUE(fault.starts_with(row.fault)) << fault;
    }
  }
}

TEST(EncodeFrame, EachProtocolClearsThenDrawsItsKind) {
  const TestScreen s;
  const Geometry g = geometry_from_winsize(80, 31, 0, 0);
  struct Row {
    Protocol protocol;
    std::string_view intro;
  };
  for (const Row row :
       {Row{Protocol::kKitty, "\x1b_Ga=T"}, Row{Protocol::kSixel, "\x1bP0;1;0q"},
        Row{Protocol::kIterm2, "\x1b]1337;File="}, Row{Protocol::kTextArt, "\x1b[1;"}}) {
    SCOPED_TRACE(row.intro.substr(1));
    const std::string frame = encode_frame(
        Style{row.protocol, Colours::kDirect, characters_for("UTF-8", Blocks::kQuadrants)},
        s.screen(), g);
    const std::size_t clear = frame.find("\x1b[2J");
    ASSERT_NE(clear, std::string::npos);
    EXPECT_TRUE(frame.starts_with("\x1b[0m"));
    EXPECT_GT(frame.find(row.intro), clear);
    for (const std::string_view other : {"\x1b_Ga=T", "\x1bP", "\x1b]"})
      if (other != row.intro.substr(0, other.size())) {
        EXPECT_EQ(frame.find(other), std::string::npos) << other.substr(1);
      }
  }
  // kitty removes the last frame's image before drawing the next.
  EXPECT_NE(encode_frame(Style{Protocol::kKitty, Colours::kDirect, {}}, s.screen(), g)
                .find(kitty_delete_all()),
            std::string::npos);
}

}  // namespace
}  // namespace crt16::terminal
