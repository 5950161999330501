// rootplot drawing inside a table of terminals, each played by a
// pseudo-terminal with its environment (and, for one, its answer to the
// device-attributes query typed in by the test): the right kind of picture,
// the alternate screen entered and left, the settings and the input queue as
// they were; the same in the Russian locales' charsets; a key typed ahead;
// the colours of text art.  The caption and the picture at other sizes:
// display_picture_test.cpp; the ways a terminal can strain the display:
// display_strain_test.cpp.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "display_run.h"
#include "graphics_testing.h"
#include "png_read.h"
#include "terminal_read.h"
#include "tests/support/process.h"

namespace crt16 {
namespace {

using namespace std::chrono_literals;
using namespace terminal_run;

struct TerminalRow {
  const char* name;
  std::vector<std::string> env;
  Kind kind;
  bool asks = false;            // sends the device-attributes query
  std::string_view answer{};    // typed in reply to the query
  bool needs_database = false;  // known only from chafa's terminal database
  bool halves = false;          // text art in half blocks only
};

const std::vector<TerminalRow> kTerminals = {
    {"kitty", {"TERM=xterm-kitty"}, Kind::kKitty},
    {"foot (sixel, known by TERM)", {"TERM=foot"}, Kind::kSixel},
    {"xterm -ti vt340 (sixel, known by its answer)",
     {"TERM=xterm-256color"},
     Kind::kSixel,
     true,
     kVt340Answer},
    {"xterm-256color that does not answer", {"TERM=xterm-256color"}, Kind::kText, true},
    {"tmux", {"TERM=tmux-256color", "TMUX=/tmp/tmux-0/default,1,0"}, Kind::kText},
    {"screen", {"TERM=screen", "STY=1.pts-0.host"}, Kind::kText},
    {"the Linux console", {"TERM=linux"}, Kind::kText, false, {}, false, true},
    {"tmux, with CRT16_DISPLAY unset",
     {"TERM=tmux-256color", "TMUX=/tmp/tmux-0/default,1,0", "CRT16_DISPLAY="},
     Kind::kText},
};

// A test name from a row's description: its letters and digits, the rest
// as underscores.

void PrintTo(const TerminalRow& row, std::ostream* os) { *os << row.name; }

class InTerminal : public ::testing::TestWithParam<TerminalRow> {};

TEST_P(InTerminal, DrawsTheRightKindAndLeavesTheTerminalAsItWas) {
  const TerminalRow& row = GetParam();
  if (row.needs_database && CRT16_TERMINAL_DATABASE == 0)
    GTEST_SKIP() << "known only from chafa's terminal database, which this build lacks";
  {
    // 80x31 cells of 8x16: room for the screen at one image pixel per pixel.
    testing::PtyProcess p({kRootplot}, terminal_env(row.env), 31, 80);
    const termios before = p.initial_settings();

    Clock::time_point asked{};
    if (row.asks) {
      ASSERT_TRUE(p.wait_for(kQuery)) << "no device-attributes query";
      asked = Clock::now();
      if (!row.answer.empty()) p.type(row.answer);
    }
    ASSERT_TRUE(read_until(p, [&](std::string_view out) { return frame_complete(row.kind, out); }))
        << "no picture of the expected kind; got: "
        << ::testing::PrintToString(p.output().substr(0, 300));
    if (row.asks && row.answer.empty()) {
      EXPECT_LT(Clock::now() - asked, 2s) << "an unanswered query held the picture up";
    }
    EXPECT_EQ(p.wait(100ms), -1) << "ended before a key (the answer taken as the key?)";

    p.type("x");
    const int status = p.wait();
    ASSERT_NE(status, -1) << "one key did not end it";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    p.drain(50ms);
    const std::string& out = p.output();

    EXPECT_TRUE(out.starts_with(kEnter)) << "alternate screen and hidden cursor first";
    EXPECT_TRUE(out.ends_with(kLeave)) << "cleared, cursor shown and normal screen last";
    EXPECT_EQ(testing::sequence_faults(out), "");
    EXPECT_EQ(count(out, "\x1b[?1049h"), 1);
    EXPECT_EQ(count(out, "\x1b[?1049l"), 1);
    EXPECT_EQ(count(out, kQuery), row.asks ? 1 : 0);
    EXPECT_TRUE(testing::same_settings(before, p.settings())) << "terminal settings changed";
    EXPECT_EQ(p.unread_input(), 0) << "bytes left in the input queue";

    const auto apc = out.find("\x1b_G");
    const auto dcs = sixel_images(out);
    switch (row.kind) {
      case Kind::kKitty: {
        EXPECT_TRUE(dcs.empty());
        const testing::KittyImage image = testing::read_kitty(out);
        ASSERT_EQ(image.error, "");
        EXPECT_TRUE(image.controls.front().starts_with("a=T,f=100,"));
        const auto png = testing::unbase64(image.payload);
        ASSERT_TRUE(png.has_value());
        const testing::DecodedPng decoded = testing::decode_png(*png);
        ASSERT_TRUE(decoded.ok) << decoded.error;
        EXPECT_EQ(decoded.palette, reference().palette);
        expect_exact_screen(decoded.pixels, "kitty PNG");
        break;
      }
      case Kind::kSixel:
        EXPECT_EQ(apc, std::string::npos);
        ASSERT_EQ(dcs.size(), 1U);
        expect_sixel_screen(dcs.front());
        break;
      case Kind::kText: {
        EXPECT_EQ(apc, std::string::npos);
        EXPECT_TRUE(dcs.empty());
        const testing::TextScreen shown = testing::play_text(drawn(out), 80, 31);
        ASSERT_EQ(shown.error, "");
        const CaptionAt caption = find_caption(shown);
        EXPECT_TRUE(caption.found()) << "the caption is not text";
        int blocks = 0;
        int quadrants = 0;
        for (int r = 0; r < shown.rows; ++r) {
          for (int c = 0; c < shown.cols; ++c) {
            const testing::Cell& cell = shown.at(c, r);
            if (!cell.written || caption.covers(c, r)) continue;
            const auto mask = testing::block_mask(cell.glyph);
            ASSERT_TRUE(mask.has_value()) << cell.glyph;
            blocks += *mask != 0;
            quadrants += *mask != 0 && *mask != 3 && *mask != 12 && *mask != 15;
          }
        }
        EXPECT_GT(blocks, 100) << "hardly anything drawn";
        if (row.halves) {
          EXPECT_EQ(quadrants, 0) << "quadrants on a console without them";
        }
        break;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Terminals, InTerminal, ::testing::ValuesIn(kTerminals),
                         [](const ::testing::TestParamInfo<TerminalRow>& param) {
                           return name_of(param.param.name);
                         });

// The locales the charset rows run in (tests/terminal/make_locales.sh).
const std::string kLocales = CRT16_LOCALE_DIR;
constexpr std::string_view kNoSixelAnswer = "\x1b[?64;1;2;6;9;15;16;17;18;21;22;28c";
const std::vector<unsigned> kAllBlocks = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
// Spaces and the half and full blocks, which KOI8-R and code page 866 have.
const std::vector<unsigned> kHalvesBoth = {0, 3, 5, 10, 12, 15};

struct CharsetRow {
  const char* name;
  const char* charset;  // of the locale, ru_RU.CHARSET
  std::vector<std::string> env;
  Kind kind;
  std::string_view answer;       // typed in reply to the query; empty: no query
  std::vector<unsigned> blocks;  // the sets of sub-cells text art may show
};

const std::vector<CharsetRow> kCharsetTerminals = {
    {"UTF-8 xterm", "UTF-8", {"TERM=xterm-256color"}, Kind::kText, kNoSixelAnswer, kAllBlocks},
    {"KOI8-R xterm", "KOI8-R", {"TERM=xterm-256color"}, Kind::kText, kNoSixelAnswer, kHalvesBoth},
    {"CP1251 xterm", "CP1251", {"TERM=xterm-256color"}, Kind::kText, kNoSixelAnswer, {0}},
    {"ISO-8859-5 xterm", "ISO-8859-5", {"TERM=xterm-256color"}, Kind::kText, kNoSixelAnswer, {0}},
    {"IBM866 xterm", "IBM866", {"TERM=xterm-256color"}, Kind::kText, kNoSixelAnswer, kHalvesBoth},
    {"KOI8-R Linux console", "KOI8-R", {"TERM=linux"}, Kind::kText, {}, {0, 3, 12, 15}},
    {"KOI8-R tmux",
     "KOI8-R",
     {"TERM=tmux-256color", "TMUX=/tmp/tmux-0/default,1,0"},
     Kind::kText,
     {},
     kHalvesBoth},
    {"KOI8-R kitty", "KOI8-R", {"TERM=xterm-kitty"}, Kind::kKitty, {}, {}},
    {"KOI8-R xterm -ti vt340", "KOI8-R", {"TERM=xterm-256color"}, Kind::kSixel, kVt340Answer, {}},
};

void PrintTo(const CharsetRow& row, std::ostream* os) { *os << row.name; }

class InCharset : public ::testing::TestWithParam<CharsetRow> {};

TEST_P(InCharset, WritesOnlyWhatTheCharsetDefinesAndItsBlocks) {
  const CharsetRow& row = GetParam();
  const std::string locale = std::string("ru_RU.") + row.charset;
  if (std::ifstream unavailable(kLocales + "/unavailable"); unavailable) {
    std::string why;
    std::getline(unavailable, why);
    GTEST_SKIP() << "cannot make the locales: " << why;
  }
  ASSERT_TRUE(std::filesystem::exists(kLocales + "/" + locale + "/LC_CTYPE"))
      << locale << " was not made in " << kLocales;
  std::vector<std::string> env = {"LC_ALL=", "LC_CTYPE=", "LANG=" + locale, "LOCPATH=" + kLocales};
  env.insert(env.end(), row.env.begin(), row.env.end());
  testing::PtyProcess p({kRootplot}, terminal_env(env), 24, 80);
  if (!row.answer.empty()) {
    ASSERT_TRUE(p.wait_for(kQuery)) << "no device-attributes query";
    p.type(row.answer);
  }
  ASSERT_TRUE(read_until(p, [&](std::string_view out) { return frame_complete(row.kind, out); }))
      << "no picture of the expected kind; got: "
      << ::testing::PrintToString(p.output().substr(0, 300));
  p.type("x");
  ASSERT_NE(p.wait(), -1) << "one key did not end it";
  p.drain(50ms);
  const std::string& out = p.output();
  EXPECT_TRUE(out.ends_with(kLeave));
  EXPECT_EQ(testing::sequence_faults(out), "");

  if (row.kind != Kind::kText) {
    // Images and their control strings are ASCII in every charset.
    EXPECT_EQ(std::count_if(out.begin(), out.end(),
                            [](char c) { return static_cast<unsigned char>(c) >= 0x80; }),
              0);
    return;
  }
  const std::optional<std::string> utf8 = testing::to_utf8(out, row.charset);
  ASSERT_TRUE(utf8.has_value()) << "bytes that " << row.charset << " does not define";
  const testing::TextScreen shown = testing::play_text(drawn(*utf8), 80, 24);
  ASSERT_EQ(shown.error, "");
  // What is drawn: block characters, or spaces whose background differs
  // from the picture's (the centre cell of the top row is background).
  const testing::Colour background = shown.at(40, 0).bg;
  const CaptionAt caption = find_caption(shown);
  EXPECT_TRUE(caption.found()) << "the caption is not text";
  int drawn_cells = 0;
  for (int r = 0; r < shown.rows; ++r) {
    for (int c = 0; c < shown.cols; ++c) {
      const testing::Cell& cell = shown.at(c, r);
      if (!cell.written || caption.covers(c, r)) continue;
      const auto mask = testing::block_mask(cell.glyph);
      ASSERT_TRUE(mask.has_value()) << "not a block character: " << cell.glyph;
      ASSERT_NE(std::find(row.blocks.begin(), row.blocks.end(), *mask), row.blocks.end())
          << "a block " << row.charset << " has not, or the font lacks: " << cell.glyph;
      drawn_cells += *mask != 0 || !(cell.bg == background);
    }
  }
  EXPECT_GT(drawn_cells, 100) << "hardly anything drawn";
}

INSTANTIATE_TEST_SUITE_P(Charsets, InCharset, ::testing::ValuesIn(kCharsetTerminals),
                         [](const ::testing::TestParamInfo<CharsetRow>& param) {
                           return name_of(param.param.name);
                         });

// A key typed before the program started (typed ahead) ends the wait only
// once the picture is drawn: the display is pumped before the key is read.
TEST(TerminalDisplay, AKeyTypedAheadEndsTheWaitAfterThePicture) {
  struct Row {
    const char* name;
    std::vector<std::string> env;
    Kind kind;
    bool answers;
  };
  for (const Row& row : {Row{"kitty", {"TERM=xterm-kitty"}, Kind::kKitty, false},
                         Row{"sixel by the answer", {"TERM=xterm-256color"}, Kind::kSixel, true},
                         Row{"text art in tmux",
                             {"TERM=tmux-256color", "TMUX=/tmp/tmux-0/default,1,0"},
                             Kind::kText,
                             false}}) {
    SCOPED_TRACE(row.name);
    testing::PtyProcess p({kRootplot}, terminal_env(row.env), 24, 80);
    p.type("x");
    if (row.answers) {
      ASSERT_TRUE(p.wait_for(kQuery));
      p.type(kVt340Answer);
    }
    const int status = p.wait();
    ASSERT_NE(status, -1) << "the key typed ahead did not end the wait";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    p.drain(50ms);
    EXPECT_TRUE(frame_complete(row.kind, drawn(p.output()))) << "no picture";
  }
}

// Under GNU screen the art is in 256 colours, which screen passes on where
// its terminal has them: the background is the palette's blue (0,0,170) as
// the cube's nearest (19: 0,0,175), never a 24-bit colour, which screen
// drops, even with COLORTERM inherited from the terminal outside.
TEST(TerminalDisplay, UnderGnuScreenTheBackgroundIsTheBlueOfThe256ColourCube) {
  for (const char* colorterm : {"COLORTERM=", "COLORTERM=truecolor"}) {
    SCOPED_TRACE(colorterm);
    testing::PtyProcess p(
        {kRootplot}, terminal_env({"TERM=screen-256color", "STY=1.pts-0.host", colorterm}), 24, 80);
    ASSERT_TRUE(
        read_until(p, [](std::string_view out) { return frame_complete(Kind::kText, out); }));
    p.type("x");
    ASSERT_NE(p.wait(), -1);
    const testing::TextScreen shown = testing::play_text(drawn(p.output()), 80, 24);
    ASSERT_EQ(shown.error, "");
    const testing::Colour background = shown.at(40, 12).bg;
    EXPECT_TRUE(background.indexed);
    EXPECT_EQ(background.index, 19);
    EXPECT_EQ(p.output().find("8;2;"), std::string::npos) << "a 24-bit colour";
  }
}

// Where the terminal is asked of images (its name says nothing of them), it
// is asked in the same write whether it keeps 24-bit colours: a background
// set in 24-bit form, the request for its report of attributes, the
// attributes reset, then the device attributes.  The art is in 24-bit
// colour where the report keeps that background, in the 256 colours where
// it shows another, and as the environment says where no report comes or
// none that reads as one; the report is never a key.
TEST(TerminalDisplay, TextArtColoursFollowTheTerminalsReportOfThem) {
  constexpr std::string_view kColourQuery = "\x1b[48;2;1;2;3m\x1bP$qm\x1b\\\x1b[0m";
  struct Row {
    const char* name;
    const char* colorterm;
    std::string report;  // typed before the device attributes
    bool direct;
  };
  const std::vector<Row> rows = {
      {"xterm's report", "COLORTERM=", "\x1bP1$r0;48:2::1:2:3m\x1b\\", true},
      {"kitty's form", "COLORTERM=", "\x1bP1$r48:2:1:2:3m\x1b\\", true},
      {"kept as one of 256, whatever COLORTERM says", "COLORTERM=truecolor",
       "\x1bP1$r0;48;5;16m\x1b\\", false},
      {"no report", "COLORTERM=", "", false},
      {"no report, COLORTERM says 24-bit", "COLORTERM=truecolor", "", true},
      {"the request refused", "COLORTERM=", "\x1bP0$r\x1b\\", false},
      {"garbage in its place", "COLORTERM=truecolor", "\x1bP1$r48;2;x\x1b\\", true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // A terminal chafa's database knows nothing of, so that without a report
    // COLORTERM alone decides.
    testing::PtyProcess p({kRootplot}, terminal_env({"TERM=vt220", row.colorterm}), 24, 80);
    ASSERT_TRUE(p.wait_for(std::string(kColourQuery) + std::string(kQuery)))
        << "the two questions, in order, in one piece";
    p.type(row.report + std::string(kNoSixelAnswer));
    ASSERT_TRUE(
        read_until(p, [](std::string_view out) { return frame_complete(Kind::kText, out); }));
    EXPECT_EQ(p.wait(100ms), -1) << "ended before a key (the report taken as the key?)";
    p.type("x");
    const int status = p.wait();
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    const std::string_view out = drawn(p.output());
    const std::string_view frame = out.substr(out.rfind("\x1b[2J"));
    const testing::TextScreen shown = testing::play_text(frame, 80, 24);
    ASSERT_EQ(shown.error, "");
    const testing::Colour background = shown.at(40, 12).bg;
    if (row.direct) {
      EXPECT_FALSE(background.indexed);
      EXPECT_EQ(background.rgb, (Rgb{0, 0, 170}));
    } else {
      EXPECT_TRUE(background.indexed);
      EXPECT_EQ(background.index, 19) << "the cube's nearest to the palette's blue";
      EXPECT_EQ(frame.find("8;2;"), std::string::npos) << "a 24-bit colour";
    }
  }
}

// In KOI8-R and code page 866, which have the half blocks alone, the curve
// has no gap: every cell column it crosses shows it in yellow; and the
// cells where it leaves the crossing of the axes are no blob: no cell
// shows a full block.
TEST(TerminalDisplay, HalfBlockArtShowsTheCurveInEveryColumnWithoutABlob) {
  if (std::ifstream unavailable(kLocales + "/unavailable"); unavailable)
    GTEST_SKIP() << "cannot make the locales";
  for (const char* charset : {"KOI8-R", "IBM866"}) {
    SCOPED_TRACE(charset);
    const std::string locale = std::string("ru_RU.") + charset;
    testing::PtyProcess p(
        {kRootplot},
        terminal_env({"LC_ALL=", "LC_CTYPE=", "LANG=" + locale, "LOCPATH=" + kLocales,
                      "TERM=tmux-256color", "TMUX=/tmp/tmux-0/default,1,0", "COLORTERM=truecolor"}),
        24, 80);
    ASSERT_TRUE(
        read_until(p, [](std::string_view out) { return frame_complete(Kind::kText, out); }));
    p.type("x");
    ASSERT_NE(p.wait(), -1);
    const std::optional<std::string> utf8 = testing::to_utf8(p.output(), charset);
    ASSERT_TRUE(utf8.has_value());
    const testing::TextScreen shown = testing::play_text(drawn(*utf8), 80, 24);
    ASSERT_EQ(shown.error, "");
    // The art's columns: those written.
    int first = shown.cols;
    int last = -1;
    for (int c = 0; c < shown.cols; ++c)
      if (shown.at(c, 12).written) {
        first = std::min(first, c);
        last = c;
      }
    ASSERT_GT(last, first);
    const int across = last - first + 1;
    const Rgb yellow = testing::kStandardPalette[14];
    std::set<int> curve_columns;
    for (std::size_t i = 0; i < reference().pixels.size(); ++i)
      if (reference().pixels[i] == 14)
        curve_columns.insert(shrunk_column(static_cast<int>(i % kScreenWidth), across * 2) / 2);
    std::vector<int> gaps;
    int full = 0;
    for (const int c : curve_columns) {
      bool yellow_block = false;
      for (int r = 0; r < shown.rows; ++r) {
        const testing::Cell& cell = shown.at(first + c, r);
        const std::optional<unsigned> mask = testing::block_mask(cell.glyph);
        yellow_block = yellow_block || (mask.has_value() && *mask != 0 && cell.fg.rgb == yellow);
      }
      if (!yellow_block) gaps.push_back(c);
    }
    for (const testing::Cell& cell : shown.cells)
      full += cell.written && testing::block_mask(cell.glyph) == 15U;
    EXPECT_TRUE(gaps.empty()) << gaps.size() << " cell columns without the curve, the first "
                              << gaps.front();
    EXPECT_EQ(full, 0) << "full blocks";
  }
}

// rootplot's caption at the sizes terminals open with, as text.

}  // namespace
}  // namespace crt16
