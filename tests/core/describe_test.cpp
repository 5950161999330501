// The screen in words: a table of small screens, each drawn here pixel by
// pixel, against the words a listener should hear for it.
#include "displays/core/describe.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "graphics_testing.h"

namespace crt16 {
namespace {

constexpr std::uint8_t kBlack = 0;
constexpr std::uint8_t kBlue = 1;
constexpr std::uint8_t kGreen = 2;
constexpr std::uint8_t kCyan = 3;
constexpr std::uint8_t kRed = 4;
constexpr std::uint8_t kLightGrey = 7;
constexpr std::uint8_t kLightGreen = 10;
constexpr std::uint8_t kLightCyan = 11;
constexpr std::uint8_t kLightRed = 12;
constexpr std::uint8_t kYellow = 14;
constexpr std::uint8_t kWhite = 15;

// A glyph with a long bar at its foot, so that text could pass for a line
// were it not set aside.
constexpr Glyph kBar = {0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0x00, 0xff};

// A screen drawn on pixel by pixel, with lines across and down.
struct TestScreen : testing::DrawnScreen {
  using DrawnScreen::DrawnScreen;
  void across(int y, int x1, int x2, std::uint8_t c) {
    for (int x = x1; x <= x2; ++x) set(x, y, c);
  }
  void down(int x, int y1, int y2, std::uint8_t c) {
    for (int y = y1; y <= y2; ++y) set(x, y, c);
  }
};

std::string head(const std::string& background) {
  return "A screen of 640 by 480 pixels, " + background +
         "; places are (column, row) from its top-left corner.\n";
}

struct Case {
  const char* name;
  std::uint8_t background;
  std::function<void(TestScreen&)> draw;
  std::string words;  // after the first line
};

const std::vector<Case>& cases() {
  static const std::vector<Case> all = {
      {"nothing on it", kBlack, [](TestScreen&) {}, "Nothing is drawn on it.\n"},
      {"a frame in four lines, a point inside, a shorter stroke as points", kBlack,
       [](TestScreen& s) {
         s.across(100, 200, 300, kLightGreen);
         s.across(150, 200, 300, kLightGreen);
         s.down(200, 100, 150, kLightGreen);
         s.down(300, 100, 150, kLightGreen);
         s.set(250, 125, kRed);
         s.across(400, 10, 16, kCyan);  // 7 pixels: too short for a line
       },
       "A light green horizontal line from (200, 100) to (300, 100).\n"
       "A light green horizontal line from (200, 150) to (300, 150).\n"
       "A light green vertical line from (200, 100) to (200, 150).\n"
       "A light green vertical line from (300, 100) to (300, 150).\n"
       "7 cyan points in row 400, from column 10 to 16.\n"
       "1 red point at (250, 125).\n"},
      {"lines under other colours, and one cut by the background", kBlue,
       [](TestScreen& s) {
         s.across(20, 0, 639, kWhite);
         s.down(100, 0, 479, kWhite);
         // Drawn over: three yellow pixels on each, and a red stroke of 8.
         for (const int x : {5, 300, 639}) s.set(x, 20, kYellow);
         s.down(100, 200, 207, kRed);
         // A gap of background splits a line in two.
         s.across(300, 0, 49, kLightGrey);
         s.across(300, 51, 99, kLightGrey);
       },
       // Its last pixel is yellow: it ends before it.
       "A white horizontal line from (0, 20) to (638, 20).\n"
       "A light grey horizontal line from (0, 300) to (49, 300).\n"
       "A light grey horizontal line from (51, 300) to (99, 300).\n"
       "A white vertical line from (100, 0) to (100, 479).\n"
       "A red vertical line from (100, 200) to (100, 207).\n"
       "3 yellow points: (5, 20), (300, 20) and (639, 20).\n"},
      {"a filled rectangle and a line two pixels thick", kBlack,
       [](TestScreen& s) {
         for (int y = 10; y < 30; ++y) s.across(y, 40, 79, kRed);
         s.down(500, 0, 479, kGreen);
         s.down(501, 0, 479, kGreen);
       },
       "A filled red rectangle from (40, 10) to (79, 29).\n"
       "A filled green rectangle from (500, 0) to (501, 479).\n"},
      {"a shallow slanting line is one line, not a stair of short ones", kBlack,
       [](TestScreen& s) {
         for (int x = 0; x <= 400; ++x)
           s.set(x, 100 + static_cast<int>(std::lround(x / 20.0)), kLightCyan);
         for (int y = 0; y <= 300; ++y)
           s.set(600 - static_cast<int>(std::lround(y / 10.0)), 100 + y, kYellow);
       },
       "401 light cyan points in a slanting straight line from (0, 100) to (400, 120).\n"
       "301 yellow points in a slanting straight line from (570, 400) to (600, 100).\n"},
      {"curves rising and falling, a dotted row and column, a scatter", kBlack,
       [](TestScreen& s) {
         for (int x = 0; x <= 100; ++x) s.set(300 + x, 50 + x * x / 100, kLightRed);
         for (int i = 0; i < 50; ++i)
           s.set(10 + i, 470 - static_cast<int>(std::lround(30 * std::sqrt(i))), kYellow);
         for (int x = 0; x < 10; ++x) s.set(20 + 4 * x, 5, kCyan);
         for (int y = 0; y < 5; ++y) s.set(630, 400 + 3 * y, kGreen);
         // A parabola with both arms: neither rising nor falling.
         for (int x = -20; x <= 20; ++x) s.set(500 + x, 300 + x * x / 4, kWhite);
       },
       "5 green points in column 630, from row 400 to 412.\n"
       "10 cyan points in row 5, from column 20 to 56.\n"
       "101 light red points in a curve falling from (300, 50) to (400, 150), within columns "
       "300 to 400 and rows 50 to 150.\n"
       "50 yellow points in a curve rising from (10, 470) to (59, 260), within columns 10 to 59 "
       "and rows 260 to 470.\n"
       "41 white points scattered within columns 480 to 520 and rows 300 to 400.\n"},
      {"text in reading order, its glyphs not taken for lines or points", kBlue,
       [](TestScreen& s) {
         // Code page 866 bytes stay as they are: "Мир".
         s.write(300, 200, "\x8c\xa8\xe0", kYellow, kBar);
         s.write(16, 8, "a long bar", kWhite, kBar);
         s.across(300, 0, 639, kWhite);
       },
       "White text at (16, 8): \"a long bar\".\n"
       "Yellow text at (300, 200): \"\x8c\xa8\xe0\".\n"
       "A white horizontal line from (0, 300) to (639, 300).\n"},
      {"a screen mostly white has a white background", kWhite,
       [](TestScreen& s) { s.across(0, 0, 639, kBlack); },
       "A black horizontal line from (0, 0) to (639, 0).\n"},
  };
  return all;
}

TEST(Describe, SaysWhatIsOnEachScreen) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    TestScreen s(c.background);
    c.draw(s);
    EXPECT_EQ(describe_screen(s.screen()), head(std::string(colour_name(c.background))) + c.words);
  }
}

// Past kMostLines, the rest is counted, not told.
TEST(Describe, CountsTheLinesPastTheMostItTells) {
  TestScreen s(kBlack);
  for (int i = 0; i < kMostLines + 5; ++i) s.across(2 * i, 0, 99, kWhite);
  const std::string words = describe_screen({s.pixels.data(), &testing::kStandardPalette, nullptr});
  EXPECT_NE(words.find("A white horizontal line from (0, 62) to (99, 62).\n"), std::string::npos);
  EXPECT_EQ(words.find("(0, 64)"), std::string::npos);
  EXPECT_NE(words.find("\nAnd 5 more lines or rectangles.\n"), std::string::npos) << words;
}

}  // namespace
}  // namespace crt16
