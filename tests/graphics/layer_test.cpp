// The drawing calls against the framebuffer, seen through a display that
// records what the layer tells it; the start, the codes' texts, and what a
// failing display costs the program.  The choice of display, the error line
// and the PNG encoder have tests of their own (display_choice_test.cpp,
// tests/error_line_test.cpp, tests/png/png_encode_test.cpp).

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <new>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "console/console.h"
#include "graphics/display_choice.h"
#include "graphics/driver_file.h"
#include "graphics/graphics.h"
#include "graphics_testing.h"

namespace crt16 {
namespace {

using testing::Point;
using testing::ScopedEnv;
using testing::TempDir;

// What the recording display was told, for the test to check.
struct Record {
  int opened = 0;
  int closed = 0;
  int drawn = 0;
  int pumps = 0;
  std::uint32_t interval = 0;  // the drawing interval the next display asks for
  // A small bundle of pointers, as the tests use it: what a test reads through it later is the
  // layer's pixels and text at that moment, not a snapshot from the opening.
  Screen screen;
};
// Kept outside the display because the layer owns that object, and a test must still read the
// counters after it is closed. SetUp resets it, so counts don't leak from one Layer test into the
// next.
Record record;

// Counts each pump and returns true at once, with a maximum wait of 0, so getch has a source to
// call on without real input.
class RecordingKeys final : public KeySource {
 public:
  [[nodiscard]] int max_wait_ms() const override { return 0; }
  bool pump() override {
    ++record.pumps;
    return true;
  }
};

// The display that never fails. It has no state of its own apart from the key source: the interval
// is read from record and the counters are written there.
class RecordingDisplay final : public Display {
 public:
  [[nodiscard]] std::uint32_t drawing_interval() const override { return record.interval; }
  void drawn() override { ++record.drawn; }
  [[nodiscard]] KeySource* key_source() override { return &keys_; }
  bool close(std::string&) override {
    ++record.closed;
    return true;
  }

 private:
  RecordingKeys keys_;
};

// Has the signature that DisplayKind::open takes. The argument and the error string stay unused
// because this opening can't be refused; the screen is saved here since this is where the display
// is handed it.
std::unique_ptr<Display> open_recording(std::string_view, const Screen& screen, std::string&) {
  ++record.opened;
  record.screen = screen;
  return std::make_unique<RecordingDisplay>();
}

// The fixture and the plain tests all call this, so a static local does the registering: its
// initialiser runs on the first call and later calls add no second "recording" kind. The cast
// marks the variable as used.
void register_recording_display() {
  static const bool registered = [] {
    register_display(DisplayKind{.name = "recording", .open = open_recording});
    return true;
  }();
  static_cast<void>(registered);
}

// Pixels lie row by row, one byte each: with 640 columns, (3, 4) is byte 4 * 640 + 3 = 2563. There
// is no range check, so the caller must pass a point on the screen.
std::uint8_t at(int x, int y) {
  return framebuffer()[static_cast<std::size_t>(y) * kScreenWidth + static_cast<std::size_t>(x)];
}

// Scans the whole screen rather than the area a test drew in, so stray pixels show up as well. The
// set orders points by x, then y, which makes comparisons independent of drawing order.
std::set<Point> pixels_of(std::uint8_t colour) {
  std::set<Point> found;
  for (int y = 0; y < kScreenHeight; ++y)
    for (int x = 0; x < kScreenWidth; ++x)
      if (at(x, y) == colour) found.insert({x, y});
  return found;
}

std::size_t count_of(std::uint8_t colour) {
  return static_cast<std::size_t>(std::count(framebuffer(), framebuffer() + kScreenPixels, colour));
}

// Keeps failure messages short. The length is tested before a point is added, so the text may pass
// 200 characters by one point before "..." ends it.
std::string describe(const std::set<Point>& points) {
  std::string text;
  for (const Point& p : points) {
    if (text.size() > 200) return text + "...";
    text += "(" + std::to_string(p.x) + "," + std::to_string(p.y) + ")";
  }
  return text.empty() ? "nothing" : text;
}

// Reads the driver file apart from initgraph, giving the text tests a font to compare against.
// EXPECT is used because ASSERT can't stand in a function that returns a value; after a failed
// load the test goes on with whatever data holds.
DriverData build_driver_data() {
  DriverData data;
  EXPECT_EQ(load_driver_file(CRT16_DRIVER_DIR "/EGAVGA.BGI", data), 0);
  return data;
}

// In graphics on the recording display, with the build's driver file.
class Layer : public ::testing::Test {
 protected:
  // The order matters: the kind must be registered and record reset before initgraph, which calls
  // open_recording and so fills record. The interval is put back after the reset, which had set it
  // to 0. Reading graphresult also clears it, so a test starts with no failure pending.
  void SetUp() override {
    register_recording_display();
    record = Record{};
    record.interval = interval_;
    std::int16_t driver = kVga;
    std::int16_t mode = kVgaHigh;
    initgraph(&driver, &mode, CRT16_DRIVER_DIR);
    ASSERT_EQ(graphresult(), graph_error::kOk);
  }
  // Also runs after tests that called restorecrtmode themselves; a second call closes nothing
  // more.
  void TearDown() override { restorecrtmode(); }

  // A derived fixture sets this in its constructor, which runs before SetUp copies it into record.
  std::uint32_t interval_ = 0;

 private:
  // As a member it is set before SetUp starts the graphics and put back after TearDown has closed
  // the display.
  ScopedEnv display_{"CRT16_DISPLAY", "recording"};
};

TEST_F(Layer, StartsClearedInColour15OnTheDriversPalette) {
  EXPECT_EQ(record.opened, 1);
  // Compares addresses: the display must look at the layer's own framebuffer, not at a copy that
  // drawing would leave behind.
  EXPECT_EQ(record.screen.pixels, framebuffer());
  ASSERT_NE(record.screen.palette, nullptr);
  EXPECT_EQ(*record.screen.palette, testing::kStandardPalette);
  EXPECT_EQ(count_of(0), kScreenPixels);
  // A line with equal ends is one pixel, drawn in the current colour, which no call has set since
  // initgraph.
  line(3, 4, 3, 4);
  EXPECT_EQ(at(3, 4), 15) << "the drawing colour after initgraph";
}

TEST_F(Layer, ClearsToTheBackgroundColour) {
  putpixel(1, 1, 4);
  setbkcolor(1);
  EXPECT_EQ(at(1, 1), 4) << "setbkcolor repaints nothing";
  EXPECT_EQ(at(0, 0), 0);
  cleardevice();
  EXPECT_EQ(count_of(1), kScreenPixels);
  // Colours run from 0 to 15, so 16 is the first one refused. The next clear has to fill with 1
  // again, the last colour accepted.
  setbkcolor(16);
  EXPECT_EQ(graphresult(), graph_error::kGeneral);
  cleardevice();
  EXPECT_EQ(count_of(1), kScreenPixels) << "a bad colour leaves the background";
}

// The ends are int and are cast to 16 bits at the call. The expected points may come in any order,
// as they are compared as a set; an empty list means that nothing may be drawn.
struct LineCase {
  const char* name;
  int x1, y1, x2, y2;
  std::vector<Point> expected;
};

// Both ends count: row_of(2, 3, 7) gives the five points from (3, 2) to (7, 2). from must not
// exceed to, or the list is empty, so right-to-left cases pass the smaller x first.
std::vector<Point> row_of(int y, int from, int to) {
  std::vector<Point> points;
  for (int x = from; x <= to; ++x) points.push_back({x, y});
  return points;
}
std::vector<Point> column_of(int x, int from, int to) {
  std::vector<Point> points;
  for (int y = from; y <= to; ++y) points.push_back({x, y});
  return points;
}
// Takes a number of points, not an end: diagonal(4, 0, -1, 1, 5) runs from (4, 0) to (0, 4).
std::vector<Point> diagonal(int x, int y, int dx, int dy, int count) {
  std::vector<Point> points;
  points.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) points.push_back({x + i * dx, y + i * dy});
  return points;
}

TEST_F(Layer, LineDrawsBothEndsAndClipsToTheScreen) {
  // Some cases aim at one fault each. The full-range lines span 65535, more than 16 bits can hold
  // as a signed difference; on the diagonal, 480 points remain because the rows run out before the
  // columns. The steep line left of the screen crosses every row while x stays between -1 and -50,
  // so a test of y alone would not reject it.
  const LineCase cases[] = {
      {"one point", 5, 5, 5, 5, {{5, 5}}},
      {"horizontal", 3, 2, 7, 2, row_of(2, 3, 7)},
      {"horizontal right to left", 7, 2, 3, 2, row_of(2, 3, 7)},
      {"vertical", 4, 1, 4, 6, column_of(4, 1, 6)},
      {"vertical bottom to top", 4, 6, 4, 1, column_of(4, 1, 6)},
      {"diagonal", 0, 0, 4, 4, diagonal(0, 0, 1, 1, 5)},
      {"anti-diagonal", 4, 0, 0, 4, diagonal(4, 0, -1, 1, 5)},
      {"horizontal axis one past the last column", 0, 240, 640, 240, row_of(240, 0, 639)},
      {"vertical axis one past the last row", 10, 0, 10, 480, column_of(10, 0, 479)},
      {"horizontal off the left", -5, 0, 3, 0, row_of(0, 0, 3)},
      {"horizontal off the right", 630, 479, 700, 479, row_of(479, 630, 639)},
      {"vertical off the top", 639, -10, 639, 2, column_of(639, 0, 2)},
      {"vertical off the bottom", 0, 470, 0, 600, column_of(0, 470, 479)},
      {"diagonal through the corner", -3, -3, 2, 2, diagonal(0, 0, 1, 1, 3)},
      {"whole 16-bit range, horizontal", -32768, 5, 32767, 5, row_of(5, 0, 639)},
      {"whole 16-bit range, diagonal", -32768, -32768, 32767, 32767, diagonal(0, 0, 1, 1, 480)},
      {"above the screen", -10, -10, 700, -1, {}},
      {"below the screen", 0, 480, 639, 480, {}},
      {"right of the screen", 640, 0, 700, 100, {}},
      {"left of the screen, steep", -1, -100, -50, 600, {}},
  };
  for (const LineCase& c : cases) {
    SCOPED_TRACE(c.name);
    cleardevice();
    line(static_cast<std::int16_t>(c.x1), static_cast<std::int16_t>(c.y1),
         static_cast<std::int16_t>(c.x2), static_cast<std::int16_t>(c.y2));
    const std::set<Point> expected(c.expected.begin(), c.expected.end());
    const std::set<Point> drawn = pixels_of(15);
    EXPECT_EQ(drawn, expected) << "drawn: " << describe(drawn);
    // A line cut short or wholly off the screen is not a failure.
    EXPECT_EQ(graphresult(), graph_error::kOk);
  }
}

// Slopes in every octant: the pixels are one per step along the longer
// axis, within half a pixel of the true line, the same in both directions.
TEST_F(Layer, SlopedLinesFollowTheTrueLine) {
  // The first eight pairs take the steps 17 and 5 through all octants. (10,10)-(14,12) has ties:
  // at x = 11 the true y is 10.5, so rows 10 and 11 are both within half a pixel, and the reversed
  // line must still pick the same one. The last three are long, nearly flat or nearly upright.
  const Point ends[][2] = {
      {{100, 100}, {117, 105}}, {{100, 100}, {105, 117}}, {{100, 100}, {83, 105}},
      {{100, 100}, {95, 117}},  {{100, 100}, {117, 95}},  {{100, 100}, {105, 83}},
      {{100, 100}, {83, 95}},   {{100, 100}, {95, 83}},   {{10, 10}, {14, 12}},
      {{0, 0}, {639, 479}},     {{639, 0}, {0, 1}},       {{300, 20}, {301, 470}},
  };
  for (const auto& e : ends) {
    const Point a = e[0];
    const Point b = e[1];
    SCOPED_TRACE("(" + std::to_string(a.x) + "," + std::to_string(a.y) + ")-(" +
                 std::to_string(b.x) + "," + std::to_string(b.y) + ")");
    cleardevice();
    line(static_cast<std::int16_t>(a.x), static_cast<std::int16_t>(a.y),
         static_cast<std::int16_t>(b.x), static_cast<std::int16_t>(b.y));
    const std::set<Point> forward = pixels_of(15);
    cleardevice();
    line(static_cast<std::int16_t>(b.x), static_cast<std::int16_t>(b.y),
         static_cast<std::int16_t>(a.x), static_cast<std::int16_t>(a.y));
    EXPECT_EQ(pixels_of(15), forward) << "reversed ends";

    const int dx = b.x - a.x;
    const int dy = b.y - a.y;
    // A tie counts as x-major. No pair has equal ends, so the longer difference, by which t is
    // divided below, is never 0.
    const bool x_major = std::abs(dx) >= std::abs(dy);
    const int steps = std::max(std::abs(dx), std::abs(dy));
    // Both ends are drawn, so there is one pixel more than steps: (100,100)-(117,105) has 17 steps
    // and 18 pixels.
    EXPECT_EQ(forward.size(), static_cast<std::size_t>(steps + 1));
    EXPECT_TRUE(forward.contains(a));
    EXPECT_TRUE(forward.contains(b));
    std::set<int> majors;
    for (const Point& p : forward) {
      majors.insert(x_major ? p.x : p.y);
      // t is how far along the longer axis the pixel lies, and ideal is the true line's other
      // coordinate there. For (100,100)-(117,105) at x = 110, t is 10/17 and ideal about 102.94,
      // so just y = 103 passes.
      const double t = x_major ? double(p.x - a.x) / dx : double(p.y - a.y) / dy;
      const double ideal = x_major ? a.y + t * dy : a.x + t * dx;
      EXPECT_LE(std::abs((x_major ? p.y : p.x) - ideal), 0.5)
          << "pixel (" << p.x << "," << p.y << ") strays from the line";
    }
    EXPECT_EQ(majors.size(), forward.size()) << "two pixels in one step";
  }
}

// A line running off the screen covers, on the screen, exactly the pixels
// the same line covers when moved to lie wholly on it: clipping cuts the
// line but never bends it.
TEST_F(Layer, ClippingKeepsThePixelsOfTheWholeLine) {
  struct Case {
    const char* name;
    Point a, b;
    Point shift;  // moves the line wholly onto the screen
  };
  const Case cases[] = {
      {"off the left", {-37, 5}, {60, 29}, {100, 0}},
      {"off the top", {200, -41}, {215, 30}, {0, 100}},
      {"off the right", {600, 300}, {690, 271}, {-100, 0}},
      {"off the bottom", {5, 440}, {22, 510}, {0, -100}},
      {"off two edges", {-20, -7}, {13, 40}, {50, 50}},
  };
  // The reference is the layer's own line, drawn where no clipping is needed. "off the left"
  // becomes (63,5)-(160,29); its pixels are moved back by 100 and those with a negative x dropped.
  // Both lines have the same differences, so any mismatch comes from clipping.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    cleardevice();
    line(static_cast<std::int16_t>(c.a.x + c.shift.x), static_cast<std::int16_t>(c.a.y + c.shift.y),
         static_cast<std::int16_t>(c.b.x + c.shift.x),
         static_cast<std::int16_t>(c.b.y + c.shift.y));
    std::set<Point> expected;
    for (const Point& p : pixels_of(15)) {
      const Point back{p.x - c.shift.x, p.y - c.shift.y};
      if (back.x >= 0 && back.x < kScreenWidth && back.y >= 0 && back.y < kScreenHeight)
        expected.insert(back);
    }
    // Without this, a case whose line misses the screen would pass by comparing nothing with
    // nothing.
    ASSERT_FALSE(expected.empty());
    cleardevice();
    line(static_cast<std::int16_t>(c.a.x), static_cast<std::int16_t>(c.a.y),
         static_cast<std::int16_t>(c.b.x), static_cast<std::int16_t>(c.b.y));
    EXPECT_EQ(pixels_of(15), expected);
  }
}

TEST_F(Layer, PutpixelOffTheScreenChangesNothingAndRecordsNothing) {
  // Points one step past each edge catch an unchecked index that lands on another pixel: (640, 0)
  // would be byte 640, which is (0, 1). That is why the whole screen is counted after each call.
  const Point outside[] = {{-1, 0},    {0, -1},   {640, 0},         {0, 480},
                           {640, 480}, {-1, 479}, {-32768, -32768}, {32767, 32767}};
  for (const Point& p : outside) {
    SCOPED_TRACE("(" + std::to_string(p.x) + "," + std::to_string(p.y) + ")");
    putpixel(static_cast<std::int16_t>(p.x), static_cast<std::int16_t>(p.y), 14);
    EXPECT_EQ(count_of(0), kScreenPixels);
    EXPECT_EQ(graphresult(), graph_error::kOk);
  }
  // The two opposite corners are the last points inside, so the limits above are not drawn too
  // tightly.
  putpixel(0, 0, 14);
  putpixel(639, 479, 14);
  EXPECT_EQ(pixels_of(14), (std::set<Point>{{0, 0}, {639, 479}}));
  putpixel(5, 5, 0x1e);
  EXPECT_EQ(at(5, 5), 14) << "only the colour's low four bits count";
}

TEST_F(Layer, GraphresultReturnsTheLastFailureOnce) {
  // The first read gives the code and resets it, so the second gives kOk. The same pair of reads
  // is then made for a failure of initgraph, to show that this holds beyond setbkcolor.
  setbkcolor(-1);
  EXPECT_EQ(graphresult(), graph_error::kGeneral);
  EXPECT_EQ(graphresult(), graph_error::kOk);
  std::int16_t driver = kVga;
  std::int16_t mode = 1;
  initgraph(&driver, &mode, CRT16_DRIVER_DIR);
  EXPECT_EQ(graphresult(), graph_error::kInvalidMode);
  EXPECT_EQ(graphresult(), graph_error::kOk);
}

TEST_F(Layer, TextDrawsTheDriversGlyphsFromTheTopLeftCorner) {
  const DriverData data = build_driver_data();
  struct Case {
    const char* name;
    int x, y;
    std::string text;
  };
  // The corner cases leave part of a glyph: "M" at (634, 475) shows columns 634 to 639 and rows
  // 475 to 479, and "#" at 642 is wholly off. In the last case 4100 characters take 32800 pixels,
  // so "H" starts at -32768 + 32800 = 32; the offset alone is beyond a signed 16-bit number.
  const Case cases[] = {
      {"on the screen", 50, 50, "Ag~"},
      {"off the top-left corner", -4, -3, "Wq"},
      {"off the bottom-right corner", 634, 475, "M#"},
      {"a byte without its own glyph", 100, 200, "\x01"},
      {"far left, the tail still shows", -32768, 10, std::string(4100, 'x') + "H"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    cleardevice();
    outtextxy(static_cast<std::int16_t>(c.x), static_cast<std::int16_t>(c.y), c.text.c_str());
    std::set<Point> expected;
    for (std::size_t i = 0; i < c.text.size(); ++i) {
      // The cast keeps bytes above 0x7f from becoming negative indexes where char is signed.
      const Glyph& glyph = data.font[static_cast<unsigned char>(c.text[i])];
      for (int row = 0; row < 8; ++row)
        for (int column = 0; column < 8; ++column) {
          // The highest bit of a row is its leftmost pixel, hence 0x80 >> column: a row of 0x7e
          // sets columns 1 to 6. Points off the screen are left out of the expected set rather
          // than moved to the edge.
          const Point p{c.x + 8 * static_cast<int>(i) + column, c.y + row};
          if ((glyph[static_cast<std::size_t>(row)] & (0x80 >> column)) != 0 && p.x >= 0 &&
              p.x < kScreenWidth && p.y >= 0 && p.y < kScreenHeight)
            expected.insert(p);
        }
    }
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(pixels_of(15), expected);
  }
}

// A set pixel of a glyph, for drawing over it.
Point set_pixel_of(const Glyph& glyph, int x, int y) {
  for (int row = 0; row < 8; ++row)
    for (int column = 0; column < 8; ++column)
      if ((glyph[static_cast<std::size_t>(row)] & (0x80 >> column)) != 0)
        return {x + column, y + row};
  // Marks the test as failed but lets it go on, so a point must still be returned.
  ADD_FAILURE() << "a blank glyph";
  return {x, y};
}

TEST_F(Layer, RecordsTheTextThatIsStillOnTheScreenAsDrawn) {
  const DriverData data = build_driver_data();
  // Builds the run the layer should report: colour 15, which these cases leave as the drawing
  // colour, and one glyph from the driver's font for each character.
  const auto run = [&](int x, int y, const std::string& chars) {
    TextRun r{x, y, 15, chars, {}};
    for (const char c : chars) r.glyphs.push_back(data.font[static_cast<unsigned char>(c)]);
    return r;
  };
  // Hits a pixel that the glyph has set, so the character is really damaged. x and y are the
  // corner of that character's cell, not of the whole text.
  const auto over = [&](char c, int x, int y, std::int16_t colour) {
    const Point p = set_pixel_of(data.font[static_cast<unsigned char>(c)], x, y);
    putpixel(static_cast<std::int16_t>(p.x), static_cast<std::int16_t>(p.y), colour);
  };
  struct Case {
    const char* name;
    std::function<void()> draw;
    std::vector<TextRun> want;
  };
  // The expected x values follow from cells 8 pixels wide: in text starting at 50, character i
  // begins at 50 + 8 * i. So "c" of "Abcd" is at 66 and what is left after it starts at 74. In
  // "abcd" at 620, "c" would cover 636 to 643 and is cut by the edge, which leaves "ab"; "Wxyz" at
  // -4 loses "W" and starts at 4.
  const std::vector<Case> cases = {
      {"as drawn, an inner blank kept", [] { outtextxy(50, 50, "Ab c"); }, {run(50, 50, "Ab c")}},
      {"a pixel of one glyph drawn over: the run is cut there",
       [&] {
         outtextxy(50, 50, "Abcd");
         over('c', 66, 50, 14);
       },
       {run(50, 50, "Ab"), run(74, 50, "d")}},
      {"a glyph painted over in its own colour is gone",
       [] {
         outtextxy(50, 50, "Abc");
         for (int y = 50; y < 58; ++y)
           line(58, static_cast<std::int16_t>(y), 65, static_cast<std::int16_t>(y));
       },
       {run(50, 50, "A"), run(66, 50, "c")}},
      {"a line through a blank between words cuts the run",
       [] {
         outtextxy(50, 50, "ab cd");
         line(70, 40, 70, 70);
       },
       {run(50, 50, "ab"), run(74, 50, "cd")}},
      {"blanks at the ends left out", [] { outtextxy(50, 50, "  hi  "); }, {run(66, 50, "hi")}},
      {"only the glyphs wholly on the screen",
       [] {
         outtextxy(-4, 10, "Wxyz");
         outtextxy(620, 30, "abcd");
         outtextxy(100, -3, "gone");
         outtextxy(100, 476, "gone");
       },
       {run(4, 10, "xyz"), run(620, 30, "ab")}},
      {"written again at the same place: the new text only",
       [] {
         outtextxy(50, 50, "old text");
         outtextxy(50, 50, "new");
       },
       {run(50, 50, "new")}},
      {"cleardevice forgets it, whatever the background",
       [] {
         outtextxy(50, 50, "Abc");
         setbkcolor(15);
         cleardevice();
       },
       {}},
      {"text and lines in their order",
       [] {
         outtextxy(10, 10, "one");
         line(0, 200, 639, 200);
         outtextxy(10, 300, "two");
       },
       {run(10, 10, "one"), run(10, 300, "two")}},
  };
  ASSERT_NE(record.screen.text, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // One case leaves the background at 15, the text's own colour, so it is set anew for each. The
    // clear then empties both the screen and the record of the case before.
    setbkcolor(1);
    cleardevice();
    c.draw();
    EXPECT_EQ(record.screen.text->runs(), c.want);
  }
}

TEST_F(Layer, KeepsARecordOfBoundedSize) {
  // Text written in ever new places: the oldest runs are let go.
  for (int i = 0; i < 2000; ++i)
    outtextxy(static_cast<std::int16_t>(i % 600), static_cast<std::int16_t>(i % 470), "x");
  const std::vector<TextRun> runs = record.screen.text->runs();
  // The limit is 256 runs after 2000 calls. The second check keeps a record that forgets
  // everything from passing.
  EXPECT_LE(runs.size(), 256U);
  EXPECT_FALSE(runs.empty());
}

TEST_F(Layer, RestorecrtmodeClosesTheDisplayOnceAndDrawingGoesOn) {
  EXPECT_EQ(record.closed, 0);
  restorecrtmode();
  EXPECT_EQ(record.closed, 1);
  // A call with no display open must not reach the closed one again. Drawing still works
  // afterwards because the framebuffer belongs to the layer, not to the display.
  restorecrtmode();
  EXPECT_EQ(record.closed, 1);
  putpixel(7, 7, 9);
  EXPECT_EQ(at(7, 7), 9);
  EXPECT_EQ(graphresult(), graph_error::kOk);
}

TEST_F(Layer, InitgraphAgainClosesTheOldDisplayFirst) {
  // Gives the second start something to clear, checked at the end.
  putpixel(7, 7, 9);
  std::int16_t driver = kDetect;
  std::int16_t mode = 0;
  initgraph(&driver, &mode, CRT16_DRIVER_DIR);
  EXPECT_EQ(graphresult(), graph_error::kOk);
  // initgraph writes its choice back: kDetect and 0 go in, kVga and kVgaHigh come out. record is
  // not reset in between, so opened counts SetUp's start too, while closed counts the one display
  // that was replaced.
  EXPECT_EQ(driver, kVga);
  EXPECT_EQ(mode, kVgaHigh);
  EXPECT_EQ(record.closed, 1);
  EXPECT_EQ(record.opened, 2);
  EXPECT_EQ(at(7, 7), 0) << "a new start clears the screen";
}

TEST_F(Layer, GetchAlsoWaitsOnTheDisplaysKeySource) {
  EXPECT_EQ(getch(), 0) << "the key the display delivered";
  // At least one pump is asked for, not an exact number, so getch is free to call the source more
  // often.
  EXPECT_GE(record.pumps, 1);
}

class LayerTellingEveryThird : public Layer {
 protected:
  // Set in the constructor because Layer::SetUp has already started the graphics by the time a
  // derived SetUp could change it.
  LayerTellingEveryThird() { interval_ = 3; }
};

TEST_F(LayerTellingEveryThird, TellsTheDisplayAtItsInterval) {
  // Seven calls at an interval of 3 tell the display after the third and the sixth. The three
  // calls below make ten in all, so one more report comes at the ninth. Were pixels counted
  // instead, the six of the line alone would add two.
  for (int i = 0; i < 7; ++i) putpixel(1, 1, 2);
  EXPECT_EQ(record.drawn, 2);
  line(0, 0, 5, 5);
  outtextxy(0, 0, "x");
  cleardevice();
  EXPECT_EQ(record.drawn, 3) << "each drawing call counts once";
}

TEST(LayerStart, RefusesOtherDriversAndModes) {
  struct Case {
    const char* name;
    bool null_driver;
    std::int16_t driver, mode, expected;
  };
  const Case cases[] = {
      {"no driver variable", true, 0, 0, graph_error::kNoHardware},
      {"another driver", false, 3, 0, graph_error::kNoHardware},
      {"VGA, low resolution", false, kVga, 0, graph_error::kInvalidMode},
      {"VGA, mode 3", false, kVga, 3, graph_error::kInvalidMode},
  };
  // The display is made available so that the driver and mode are what decides the result, not a
  // missing display.
  register_recording_display();
  const ScopedEnv display("CRT16_DISPLAY", "recording");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::int16_t driver = c.driver;
    std::int16_t mode = c.mode;
    // With a null driver pointer initgraph can't read a choice, and the failure has to come back
    // through graphresult.
    initgraph(c.null_driver ? nullptr : &driver, &mode, CRT16_DRIVER_DIR);
    EXPECT_EQ(graphresult(), c.expected);
  }
}

// Where initgraph looks for the driver, from inside a directory of the
// test's own: "path" as given (backslashes as "/"), then the current
// directory.  The test program's directory and the data directory hold no
// driver file in this build.
TEST(LayerStart, FindsTheDriverFileByPathThenInTheCurrentDirectory) {
  register_recording_display();
  const ScopedEnv display("CRT16_DISPLAY", "recording");
  // nullptr removes the variable for this scope, so a value from the environment running the tests
  // can't lead the search elsewhere.
  const ScopedEnv data_dir("CRT16_TEST_DATA_DIR", nullptr);
  const TempDir dir;
  const auto driver_bytes = testing::read_bytes(CRT16_DRIVER_DIR "/EGAVGA.BGI");
  testing::write_bytes(dir / "a/b/EGAVGA.BGI", driver_bytes);
  std::filesystem::create_directories(dir / "EGAVGA.BGI");  // a directory, not a driver
  // Declared after dir, so it is destroyed first: the process leaves the directory before TempDir
  // removes it.
  const testing::ScopedCwd cwd(dir.path());

  struct Case {
    const char* name;
    const char* path;
    std::int16_t expected;
  };
  const Case cases[] = {
      {"a path with backslashes", "a\\b", graph_error::kOk},
      {"a path ending in a slash", "a/b/", graph_error::kOk},
      {"a path ending in a backslash", "a\\b\\", graph_error::kOk},
      {"a path without the file, a directory of its name here", "a", graph_error::kDriverNotFound},
      {"no path", nullptr, graph_error::kDriverNotFound},
  };
  // The variables are set afresh for each start, since initgraph may write to them, and the trace
  // lasts just for this call.
  const auto start_with = [](const Case& c) {
    SCOPED_TRACE(c.name);
    std::int16_t driver = kVga;
    std::int16_t mode = kVgaHigh;
    initgraph(&driver, &mode, c.path);
    EXPECT_EQ(graphresult(), c.expected);
  };
  for (const Case& c : cases) start_with(c);
  // The empty directory has to go before a file can take its name. With three bytes that are no
  // driver there, the next cases can tell "found but invalid" from "not found", and so show which
  // place was searched first.
  std::filesystem::remove(dir / "EGAVGA.BGI");
  testing::write_bytes(dir / "EGAVGA.BGI", {'b', 'a', 'd'});
  const Case invalid_here[] = {
      {"the path before the current directory", "a/b", graph_error::kOk},
      {"the current directory after a path without the file", "a", graph_error::kInvalidDriver},
  };
  for (const Case& c : invalid_here) start_with(c);
  // There is no fixture here to close the display that a successful start opened.
  restorecrtmode();
}

TEST(ErrorText, GivesEachCodesText) {
  // Codes without a text of their own are shown as unsigned 16-bit numbers: -15 becomes 65536 - 15
  // = 65521, and -32768 becomes 32768. The list includes both ends of the range.
  const struct {
    std::int16_t code;
    const char* text;
  } cases[] = {
      {0, "No error"},
      {-1, "(BGI) graphics not installed"},
      {-2, "Graphics hardware not detected"},
      {-3, "Device driver file not found (EGAVGA.BGI)"},
      {-4, "Invalid device driver file (EGAVGA.BGI)"},
      {-5, "Not enough memory to load driver"},
      {-6, "Out of memory in scan fill"},
      {-7, "Out of memory in flood fill"},
      {-8, "Font file not found ()"},
      {-9, "Not enough memory to load font"},
      {-10, "Invalid graphics mode for selected driver"},
      {-11, "Graphics error"},
      {-12, "Graphics I/O error"},
      {-13, "Invalid font file ()"},
      {-14, "Invalid font number"},
      {-15, "Graphics error (65521)"},
      {-16, "Invalid Printer Initialize"},
      {-17, "Printer Module Not Linked"},
      {-18, "Invalid File Version Number"},
      {-19, "Graphics error (65517)"},
      {1, "Graphics error (1)"},
      {32767, "Graphics error (32767)"},
      {-32768, "Graphics error (32768)"},
      {-1000, "Graphics error (64536)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_STREQ(grapherrormsg(c.code), c.text);
  }
}

TEST(ErrorText, StaysValidAfterLaterCalls) {
  const char* first = grapherrormsg(-15);
  const char* again = grapherrormsg(-15);
  // Asks for 1900 other codes in between, so a buffer that is reused, or storage that moves as it
  // grows, would spoil the first text. The last check compares the pointers themselves: the same
  // code gives the same string, not a new one.
  for (int code = 100; code < 2000; ++code) grapherrormsg(static_cast<std::int16_t>(code));
  EXPECT_STREQ(first, "Graphics error (65521)");
  EXPECT_EQ(first, again);
}

// A display that keeps its picture (a file) and throws where its argument
// says: "open", "open-memory", "drawn", "close", "close-memory";
// "close-false" fails to close the ordinary way, and "window-close-false"
// does that as a display that shows its picture only while it runs.
class ThrowingDisplay final : public Display {
 public:
  // Takes a string of its own, as open_throwing gets just a view of the argument.
  explicit ThrowingDisplay(std::string where) : where_(std::move(where)) {}
  // With an interval of 1 a single putpixel is enough to reach drawn.
  [[nodiscard]] std::uint32_t drawing_interval() const override { return 1; }
  [[nodiscard]] bool keeps_picture() const override { return where_ != "window-close-false"; }
  void drawn() override {
    if (where_ == "drawn") throw std::runtime_error("refresh failed");
  }
  bool close(std::string& why) override {
    if (where_ == "close") throw std::runtime_error("device gone");
    if (where_ == "close-memory") throw std::bad_alloc();
    // The reason is filled in even when close succeeds, so "nowhere" also shows that it is not
    // printed then. ends_with matches both "close-false" and "window-close-false"; they differ in
    // keeps_picture alone.
    why = "the picture was lost";
    return !where_.ends_with("close-false");
  }

 private:
  std::string where_;
};

std::unique_ptr<Display> open_throwing(std::string_view where, const Screen&, std::string&) {
  // The two opening failures are thrown before a display exists. Other words, "nowhere" among
  // them, are passed on, and one that ThrowingDisplay doesn't know gives a display that works.
  if (where == "open") throw std::runtime_error("no such device");
  if (where == "open-memory") throw std::bad_alloc();
  return std::make_unique<ThrowingDisplay>(std::string(where));
}

// Whatever a display throws stays in the layer: it becomes the failure of
// the call, said on standard error where the call says failures there, and
// a display whose picture was to outlast the run and that failed to close
// makes the run end with status 1.  Each in a child process, for its
// standard error and exit status.
TEST(LayerFailures, NoExceptionOfADisplayReachesTheProgram) {
  // Registered in the parent, before the loop; the forked children inherit it.
  register_display(DisplayKind{.name = "throwing", .argument = "WHERE", .open = open_throwing});
  struct Case {
    const char* where;
    std::string codes;  // of initgraph, the drawing call, restorecrtmode
    std::string err;
    int status;
  };
  // The codes are read after each of the three calls. A failed opening leaves graphics not
  // installed, so the pixel gets -1; a failed refresh is reported as -11 but prints nothing.
  // Status 1 is expected where close fails and keeps_picture is true, which is why the window case
  // ends with 0.
  const Case cases[] = {
      {"open", "-2 -1 0", "crt16: throwing: no such device\n", 0},
      {"open-memory", "-5 -1 0", "", 0},
      {"drawn", "0 -11 0", "", 0},
      {"close", "0 0 -12", "crt16: throwing: device gone\n", 1},
      {"close-memory", "0 0 -12", "crt16: throwing: not enough memory to close the display\n", 1},
      {"close-false", "0 0 -12", "crt16: throwing: the picture was lost\n", 1},
      {"window-close-false", "0 0 -12", "crt16: throwing: the picture was lost\n", 0},
      {"nowhere", "0 0 0", "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.where);
    // The part before the colon names the kind and the rest is its argument. It is set before the
    // fork so that the child finds it in its environment.
    const ScopedEnv display("CRT16_DISPLAY", (std::string("throwing:") + c.where).c_str());
    const testing::ChildRun run = testing::run_in_child(
        [] {
          std::int16_t driver = kVga;
          std::int16_t mode = kVgaHigh;
          initgraph(&driver, &mode, CRT16_DRIVER_DIR);
          std::string codes = std::to_string(graphresult());
          putpixel(1, 1, 4);
          codes += " " + std::to_string(graphresult());
          restorecrtmode();
          codes += " " + std::to_string(graphresult());
          // A failed refresh must not undo the drawing: for "drawn" the codes start with "0 ", so
          // the pixel has to be in the framebuffer. The finding goes into the report because a
          // check failing in the child would not be counted in the parent.
          if (codes.starts_with("0 ") && at(1, 1) != 4) codes += " (the pixel was not drawn)";
          return codes;
        },
        testing::ChildEnd::kExit);
    EXPECT_EQ(run.report, c.codes);
    EXPECT_EQ(run.err, c.err);
    // A child that was killed for running too long leaves a status of -1, which WIFEXITED rejects
    // before the exit code is looked at.
    EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == c.status) << run.status;
  }
}

}  // namespace
}  // namespace crt16
