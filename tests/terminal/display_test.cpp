// rootplot drawing inside a table of terminals, each played by a
// pseudo-terminal with its environment (and, for one, its answer to the
// device-attributes query typed in by the test): the right kind of picture,
// the alternate screen entered and left, the settings and the input queue as
// they were, and a redraw after a resize.  Then the ways a terminal can
// strain the display: an answer that comes slowly or malformed, keys typed
// around it, standard input that is not the terminal, the largest terminal.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "graphics/driver_file.h"
#include "graphics_testing.h"
#include "png_read.h"
#include "terminal_read.h"
#include "tests/support/process.h"

namespace crt16 {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

const std::string kRootplot = CRT16_BIN_DIR "/rootplot";
const std::string kKeysThroughTerminal = CRT16_KEYS_THROUGH_TERMINAL;
constexpr std::string_view kEnter = "\x1b[?1049h\x1b[?25l";
// The way back: any string cut short ended, colours reset, the screen
// cleared and the cursor home (for terminals that ignore the alternate
// screen), cursor shown, normal screen.
constexpr std::string_view kLeave = "\x1b\\\x1b[0m\x1b[2J\x1b[H\x1b[?25h\x1b[?1049l";

// The output before the way back.
std::string_view drawn(std::string_view out) {
  return out.ends_with(kLeave) ? out.substr(0, out.size() - kLeave.size()) : out;
}
constexpr std::string_view kQuery = "\x1b[c";
constexpr std::string_view kVt340Answer = "\x1b[?63;1;2;4;6;9;15;16;22;28c";

// The environment of a terminal: nothing of the test's own terminal,
// desktop or multiplexer, then the row's variables.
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
  changes.insert(changes.end(), row.begin(), row.end());
  return testing::environment_with(changes);
}

// The screen rootplot draws, from its PNG display.
const testing::DecodedPng& reference() {
  static const testing::DecodedPng png = [] {
    testing::TempDir dir;
    const testing::Captured run = testing::run_captured(
        {kRootplot}, testing::environment_with({"CRT16_DISPLAY=png:" + (dir / "screen.png")}));
    EXPECT_EQ(run.status, 0) << run.err;
    return testing::read_png_file(dir / "screen.png");
  }();
  return png;
}

// The column of a picture width pixels wide that holds screen column x: the
// pictures' columns tile the screen, column t holding t*640/width up to the
// next.
int shrunk_column(int x, int width) {
  int t = 0;
  while (t + 1 < width && (t + 1) * kScreenWidth / width <= x) ++t;
  return t;
}

// The sixel images in the output: the device control strings that are
// sixel (parameters, then q), not the request for the report of colours.
std::vector<std::string_view> sixel_images(std::string_view out) {
  std::vector<std::string_view> images;
  for (const std::string_view dcs : testing::control_strings(out, "\x1bP")) {
    const std::size_t q = dcs.find_first_not_of("0123456789;", 2);
    if (q != std::string_view::npos && dcs[q] == 'q') images.push_back(dcs);
  }
  return images;
}

enum class Kind { kKitty, kSixel, kText };

bool frame_complete(Kind kind, std::string_view out) {
  switch (kind) {
    case Kind::kKitty:
      return testing::read_kitty(out).error.empty();
    case Kind::kSixel:
      return !sixel_images(out).empty();
    case Kind::kText: {
      const std::size_t clear = out.rfind("\x1b[2J");
      return clear != std::string_view::npos &&
             out.find("\x1b[0m", clear) != std::string_view::npos;
    }
  }
  return false;
}

// Reads until pred holds for the output or the time is up.
bool read_until(testing::PtyProcess& p, const std::function<bool(std::string_view)>& pred,
                std::chrono::milliseconds timeout = 10s) {
  const auto deadline = Clock::now() + timeout;
  while (!pred(p.output())) {
    if (Clock::now() >= deadline) return false;
    p.drain(20ms);
  }
  return true;
}

// Where rootplot's caption stands as text in text art.
constexpr std::string_view kCaption = "Graphics for function: y=sqrt(x) 0<x<10";
struct CaptionAt {
  int col = -1;
  int row = -1;
  [[nodiscard]] bool found() const { return row >= 0; }
  [[nodiscard]] bool covers(int c, int r) const {
    return r == row && c >= col && c < col + static_cast<int>(kCaption.size());
  }
};

CaptionAt find_caption(const testing::TextScreen& shown) {
  for (int r = 0; r < shown.rows; ++r) {
    std::string line;
    std::vector<int> col_of;  // the cell of each byte of line
    for (int c = 0; c < shown.cols; ++c) {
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
  ASSERT_TRUE(reference().ok) << reference().error;
  ASSERT_EQ(pixels.size(), reference().pixels.size()) << what;
  int wrong = 0;
  for (std::size_t i = 0; i < pixels.size(); ++i) wrong += pixels[i] != reference().pixels[i];
  EXPECT_EQ(wrong, 0) << what << ": pixels that differ from the PNG display's screen";
}

void expect_sixel_screen(std::string_view dcs) {
  const testing::SixelImage image = testing::decode_sixel(dcs);
  ASSERT_EQ(image.error, "");
  ASSERT_EQ(image.width, 640);
  ASSERT_EQ(image.height, 480);
  std::vector<std::uint8_t> pixels(image.pixels.begin(), image.pixels.end());
  expect_exact_screen(pixels, "sixel");
}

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
std::string name_of(std::string_view description) {
  std::string name;
  for (const char c : description) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (plain) {
      name += c;
    } else if (!name.empty() && name.back() != '_') {
      name += '_';
    }
  }
  while (!name.empty() && name.back() == '_') name.pop_back();
  return name;
}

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
struct CaptionRow {
  const char* name;
  unsigned short cols;
  unsigned short rows;
  std::vector<std::string> env;
};

void PrintTo(const CaptionRow& row, std::ostream* os) { *os << row.name; }

class CaptionInTerminal : public ::testing::TestWithParam<CaptionRow> {};

TEST_P(CaptionInTerminal, ReadsAsTextInWhiteWithNothingOfItsGlyphsBeside) {
  const CaptionRow& row = GetParam();
  testing::PtyProcess p({kRootplot}, terminal_env(row.env), row.rows, row.cols);
  ASSERT_TRUE(read_until(p, [](std::string_view out) { return frame_complete(Kind::kText, out); }))
      << ::testing::PrintToString(p.output().substr(0, 300));
  const testing::TextScreen shown = testing::play_text(p.output(), row.cols, row.rows);
  p.type("x");
  EXPECT_NE(p.wait(), -1);
  ASSERT_EQ(shown.error, "");
  const CaptionAt caption = find_caption(shown);
  ASSERT_TRUE(caption.found()) << "the caption does not read as text";
  // White, whether as 24-bit colour or as the 256-colour set's white.
  for (int i = 0; i < static_cast<int>(kCaption.size()); ++i) {
    const testing::Cell& cell = shown.at(caption.col + i, caption.row);
    if (kCaption[static_cast<std::size_t>(i)] == ' ') continue;
    EXPECT_TRUE((cell.fg.indexed && cell.fg.index == 231) ||
                (!cell.fg.indexed && cell.fg.rgb == Rgb{255, 255, 255}))
        << "character " << i;
  }
  // Above and below, over the cells its glyphs covered (x 54 to 362 of the
  // screen, from the middle of the first glyph): background only.
  int art_cols = 0;
  for (int c = 0; c < shown.cols; ++c) art_cols += shown.at(c, caption.row - 1).written;
  const int glyph_cells = (362 - 54) * art_cols / kScreenWidth;
  const testing::Colour background = shown.at(caption.col, caption.row).bg;
  for (const int r : {caption.row - 1, caption.row + 1}) {
    for (int i = 0; i < glyph_cells; ++i) {
      const testing::Cell& cell = shown.at(caption.col + i, r);
      EXPECT_EQ(cell.glyph, " ") << "row " << r << ", cell " << caption.col + i;
      EXPECT_EQ(cell.bg, background) << "row " << r << ", cell " << caption.col + i;
    }
  }
}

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
  static const Font font = [] {
    DriverData data;
    EXPECT_EQ(load_driver_file(CRT16_BIN_DIR "/EGAVGA.BGI", data), 0);
    return data.font;
  }();
  return font;
}

// A picture decoded from what the terminal was sent: palette indices.
struct Decoded {
  std::string error;
  int width = 0;
  int height = 0;
  std::vector<int> pixels;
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

Decoded decode_last_picture(Kind kind, std::string_view out) {
  Decoded d;
  if (kind == Kind::kSixel) {
    const std::vector<std::string_view> images = sixel_images(out);
    if (images.empty()) return failed("no sixel image");
    const testing::SixelImage image = testing::decode_sixel(images.back());
    d = {image.error, image.width, image.height, image.pixels};
    return d;
  }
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
  for (int y = 0; y + 8 <= d.height; ++y) {
    for (int x = 0; x + 8 <= d.width; ++x) {
      if (!glyph_at(d, x, y, font[static_cast<unsigned char>(first)], colour)) continue;
      std::string text;
      for (int at = x; at + 8 <= d.width; at += 8) {
        char found = 0;
        for (int c = 0x20; c < 0x7f && found == 0; ++c)
          if (glyph_at(d, at, y, font[static_cast<std::size_t>(c)], colour))
            found = static_cast<char>(c);
        if (found == 0) break;
        text += found;
      }
      while (text.ends_with(' ')) text.pop_back();
      return text;
    }
  }
  return {};
}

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
  p.resize(row.rows, row.cols, row.xpixel, row.ypixel);
  if (row.answers) {
    ASSERT_TRUE(p.wait_for(kQuery));
    p.type(kVt340Answer);
  }
  // The picture drawn for the size in pixels: the first, or the one drawn
  // again on the resize.
  const auto shown = [&](std::string_view out) {
    if (!frame_complete(row.kind, out)) return false;
    const Decoded d = decode_last_picture(row.kind, out);
    return d.error.empty() && d.width == row.width;
  };
  ASSERT_TRUE(read_until(p, shown)) << p.output().size() << " bytes";
  const Decoded d = decode_last_picture(row.kind, p.output());
  ASSERT_EQ(d.error, "");
  ASSERT_EQ(d.height, row.height);
  EXPECT_EQ(read_text(d, 'G', 15), kCaption);

  ASSERT_TRUE(reference().ok);
  std::set<int> curve_columns;
  for (std::size_t i = 0; i < reference().pixels.size(); ++i)
    if (reference().pixels[i] == 14)
      curve_columns.insert(shrunk_column(static_cast<int>(i % kScreenWidth), row.width));
  ASSERT_GT(curve_columns.size(), 100U);
  std::vector<int> without;
  for (const int x : curve_columns) {
    bool yellow = false;
    for (int y = 0; y < d.height && !yellow; ++y) yellow = d.at(x, y) == 14;
    if (!yellow) without.push_back(x);
  }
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
    const std::size_t first = p.output().size();

    p.resize(31, 80);
    ASSERT_TRUE(read_until(p, [&](std::string_view out) {
      return out.size() > first && frame_complete(row.kind, out.substr(first));
    })) << "no second picture after the resize";
    const std::string after = p.output().substr(first);
    EXPECT_EQ(count(after, "\x1b[2J"), 1) << "one redraw, cleared first";
    switch (row.kind) {
      case Kind::kSixel: {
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
        const testing::TextScreen small = testing::play_text(p.output().substr(0, first), 80, 24);
        const testing::TextScreen large = testing::play_text(drawn(p.output()), 80, 31);
        ASSERT_EQ(small.error, "");
        ASSERT_EQ(large.error, "");
        const auto rows_used = [](const testing::TextScreen& s) {
          int used = 0;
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

TEST(TerminalDisplay, NamedWithoutATerminalFailsWithOneLineAndWritesNoEscapes) {
  const testing::Captured run = testing::run_captured(
      {kRootplot}, testing::environment_with({"LC_ALL=C.UTF-8", "CRT16_DISPLAY=terminal"}));
  EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 1) << run.status;
  EXPECT_EQ(run.err, "crt16: terminal: standard output is not a terminal\n");
  EXPECT_EQ(run.out.find('\x1b'), std::string::npos) << "escape sequences written to a pipe";
  EXPECT_NE(run.out.find("Graphics hardware not detected"), std::string::npos) << run.out;
}

// A terminal that goes away (its window closed) while rootplot waits for a
// key ends the wait at once, also with SIGHUP ignored (nohup, a shell's
// trap), when no signal ends the program: it must not wait for ever on the
// display.
TEST(TerminalDisplay, EndsWhenItsTerminalGoesAwayWithHangUpsIgnored) {
  testing::PtyProcess p({"/bin/sh", "-c", "trap '' HUP; exec \"$0\"", kRootplot},
                        terminal_env({"TERM=xterm-kitty"}), 31, 80);
  ASSERT_TRUE(read_until(p, [](std::string_view out) { return frame_complete(Kind::kKitty, out); }))
      << "no picture";
  p.drain(50ms);  // into getch's wait
  const auto closed = Clock::now();
  p.hang_up();
  const int status = p.wait(1s);
  EXPECT_NE(status, -1) << "still running 1 s after its terminal went away";
  EXPECT_LT(Clock::now() - closed, 1s);
}

// The answer on a slow link (in pieces either side of the display's
// deadline, byte by byte across it, malformed, never ended) is read by the
// display's wait on a scripted clock: tests/terminal/answer_test.cpp.

// Keys typed while the display waits for the answer, before it or with it:
// each is a key getch returns, with all of its bytes, in the order typed.
TEST(TerminalDisplay, KeysTypedAroundTheAnswerAreTheKeysGetchReturns) {
  const std::string answer(kVt340Answer);
  struct Row {
    const char* name;
    std::string typed;  // in one write, once the query is out
    int waits;          // getch calls
    std::string keys;   // what they returned
  };
  const std::vector<Row> rows = {
      {"a letter, then the answer", "q" + answer, 1, "keys: 113"},
      {"an arrow, then the answer", "\x1b[A" + answer, 1, "keys: 27"},
      {"Enter, then the answer", "\r" + answer, 1, "keys: 13"},
      {"a letter and an arrow, then the answer", "a\x1b[B" + answer, 2, "keys: 97 27"},
      {"the answer, then a letter", answer + "k", 1, "keys: 107"},
      {"a letter, and no answer", "z", 1, "keys: 122"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    testing::PtyProcess p({kKeysThroughTerminal, std::to_string(row.waits)},
                          terminal_env({"TERM=xterm-256color"}), 31, 80);
    const termios before = p.initial_settings();
    ASSERT_TRUE(p.wait_for(kQuery)) << "no device-attributes query";
    p.type(row.typed);
    const int status = p.wait();
    ASSERT_NE(status, -1) << "the keys typed did not end the waits";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    p.drain(50ms);
    const std::string& out = p.output();
    EXPECT_NE(out.find(row.keys + "\r\n"), std::string::npos) << ::testing::PrintToString(
        out.substr(out.rfind("keys:") == std::string::npos ? out.size() : out.rfind("keys:")));
    EXPECT_EQ(p.unread_input(), 0) << "bytes of a key left behind";
    EXPECT_TRUE(testing::same_settings(before, p.settings()));
  }
}

// rootplot(1): when standard input is not a terminal and no window is open,
// the program does not wait.
TEST(TerminalDisplay, DoesNotWaitWhenStandardInputIsNotATerminal) {
  struct Row {
    const char* name;
    const char* shell;  // runs rootplot, which is $0
  };
  const std::vector<Row> rows = {
      {"/dev/null", "exec \"$0\" </dev/null"},
      {"closed", "exec \"$0\" <&-"},
      {"a pipe that has ended", ": | \"$0\""},
      {"a pipe that holds a key", "printf x | \"$0\""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    testing::PtyProcess p({"/bin/sh", "-c", row.shell, kRootplot},
                          terminal_env({"TERM=xterm-256color"}), 31, 80);
    const termios before = p.initial_settings();
    const int status = p.wait(5s);
    if (status == -1) kill(-p.pid(), SIGKILL);  // the shell's children too
    ASSERT_NE(status, -1) << "still waiting after 5 s";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    p.drain(50ms);
    const std::string& out = p.output();
    EXPECT_TRUE(out.starts_with(kEnter));
    EXPECT_TRUE(out.ends_with(kLeave));
    EXPECT_EQ(count(out, kQuery), 0) << "asked a terminal whose answer it cannot read";
    EXPECT_TRUE(testing::same_settings(before, p.settings()));
  }
}

// The largest terminal TIOCSWINSZ can describe: the text art is no finer
// than the screen, centred, and comes at once (a frame the size of the
// terminal would be gigabytes).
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
    testing::PtyProcess p({kRootplot}, terminal_env(row.env), 65535, 65535);
    ASSERT_TRUE(read_until(
        p, [&](std::string_view out) { return frame_complete(Kind::kText, out); }, 10s))
        << "no picture after 10 s; " << p.output().size() << " bytes";
    const std::string& out = p.output();
    EXPECT_LT(out.size(), std::size_t{8} << 20);
    const int col = (65535 - row.cols) / 2 + 1;
    const int top = (65535 - row.rows) / 2 + 1;
    const auto at = [&](int r) {
      return "\x1b[" + std::to_string(r) + ";" + std::to_string(col) + "H";
    };
    EXPECT_EQ(count(out, at(top)), 1) << "the first row of the picture";
    EXPECT_EQ(count(out, at(top + row.rows - 1)), 1) << "its last row";
    EXPECT_EQ(count(out, at(top - 1)) + count(out, at(top + row.rows)), 0) << "a row more";
    p.type("x");
    const int status = p.wait();
    ASSERT_NE(status, -1);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }
}

}  // namespace
}  // namespace crt16
