// Where the window displays put the screen in a window, and the pixels they
// draw there: a table of window sizes, every target row shown from exactly
// one screen row, and the drawn pixels against a plain nearest-neighbour
// reference, at whole factors and shrunk.
#include "displays/window/frame.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace crt16::window {
namespace {

// Each want follows from three steps: choose the usable area, take the frame off it, then centre
// the largest whole multiple of 640x480 that fits.
TEST(WindowPlacement, FitsTheWorkAreaWithItsFrameIgnoringAbsurdOnes) {
  struct Case {
    const char* name;
    int screen_width, screen_height;
    bool has_area;
    Rect area;
    Frame frame;
    Rect want;
  };
  // With the frame {1, 1, 20, 5}, 1280x1024 leaves 1278x999, two pixels too narrow for factor 2.
  // At factor 1, x is 1 + (1278 - 640) / 2 = 320 and y is 20 + (999 - 480) / 2 = 279. The panel
  // case adds the area's own origin: y is 40 + (1160 - 960) / 2 = 140. In the wrapping case x plus
  // width would be 4000000000, beyond a 32-bit int, and the expected result is that of the whole
  // screen.
  const Case cases[] = {
      {"no work area: the screen", 1920, 1200, false, {}, {}, {320, 120, 1280, 960}},
      {"a panel at the top", 1920, 1200, true, {0, 40, 1920, 1160}, {}, {320, 140, 1280, 960}},
      {"two times fits only without the frame",
       1280,
       1024,
       true,
       {0, 0, 1280, 1024},
       {1, 1, 20, 5},
       {320, 279, 640, 480}},
      {"three times", 1920, 1440, false, {}, {}, {0, 0, 1920, 1440}},
      {"a work area larger than the screen",
       1920,
       1200,
       true,
       {0, 0, 40000, 40000},
       {},
       {320, 120, 1280, 960}},
      {"a work area that would wrap",
       1920,
       1200,
       true,
       {2000000000, 2000000000, 2000000000, 2000000000},
       {},
       {320, 120, 1280, 960}},
      {"an empty work area", 1920, 1200, true, {0, 0, 0, 0}, {}, {320, 120, 1280, 960}},
      {"a frame wider than half the area",
       1280,
       1024,
       true,
       {0, 0, 1280, 1024},
       {700, 0, 0, 0},
       {0, 32, 1280, 960}},
      {"a screen smaller than the picture: shrunk, its shape kept",
       320,
       200,
       false,
       {},
       {},
       {27, 0, 266, 199}},
  };
  for (const Case& c : cases) {
    // A null area stands for a desktop that reports none, which is a different case from an area
    // that is present but empty; both are expected to fall back on the whole screen.
    const Rect got =
        window_placement(c.screen_width, c.screen_height, c.has_area ? &c.area : nullptr, c.frame);
    EXPECT_EQ(got.x, c.want.x) << c.name;
    EXPECT_EQ(got.y, c.want.y) << c.name;
    EXPECT_EQ(got.width, c.want.width) << c.name;
    EXPECT_EQ(got.height, c.want.height) << c.name;
  }
}

// The sizes sit on and just beside the points where the factor changes, since an error in rounding
// or comparing shows there first.
TEST(PlaceScreen, ScalesByTheLargestWholeFactorCentredOrShrinksKeepingTheShape) {
  struct Case {
    int width, height;
    Rect want;
  };
  // 1919x1440 is one pixel too narrow for factor 3, so it gets factor 2 with x = (1919 - 1280) / 2
  // = 319. 640x100 has to shrink: the width is 100 * 640 / 480 = 133, the height 133 * 480 / 640 =
  // 99, both rounded down, and x is (640 - 133) / 2 = 253. At 1x1 the height would round down to 0
  // but is expected to stay 1, while a window without width gets an empty rectangle.
  const Case cases[] = {
      {640, 480, {0, 0, 640, 480}},
      {1280, 960, {0, 0, 1280, 960}},
      {1280, 990, {0, 15, 1280, 960}},
      {1000, 700, {180, 110, 640, 480}},
      {1920, 1440, {0, 0, 1920, 1440}},
      {1919, 1440, {319, 240, 1280, 960}},
      {1920, 1439, {320, 239, 1280, 960}},
      {320, 480, {0, 120, 320, 240}},
      {640, 100, {253, 0, 133, 99}},
      {1, 1, {0, 0, 1, 1}},
      {0, 480, {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    const Rect got = place_screen(c.width, c.height);
    EXPECT_EQ(got.x, c.want.x);
    EXPECT_EQ(got.y, c.want.y);
    EXPECT_EQ(got.width, c.want.width);
    EXPECT_EQ(got.height, c.want.height);
  }
}

// Every row of the target is shown from exactly one screen row, and the
// rows of a run of screen rows are the union of theirs.
TEST(RowsShowing, CoverTheTargetOnceForEveryHeight) {
  // Three whole factors come first, then 479, where a single screen row is dropped, and stronger
  // shrinking down to one row. At 240 target row y shows screen row 2y, so the odd screen rows
  // have a count of 0.
  for (const int height : {480, 960, 1440, 479, 240, 77, 1}) {
    SCOPED_TRACE(height);
    const Rect target{0, 0, 640, height};
    // The first target row not yet covered. Each run has to begin exactly here, which rules out
    // both gaps and overlaps, and after the loop it has to have reached the height.
    int next = 0;
    for (int row = 0; row < kScreenHeight; ++row) {
      const Rows rows = rows_showing(target, row, row);
      if (rows.count == 0) continue;  // shrunk: this screen row is not shown
      EXPECT_EQ(rows.first, next) << "screen row " << row;
      for (int y = rows.first; y < rows.first + rows.count; ++y)
        EXPECT_EQ(y * kScreenHeight / height, row);
      next = rows.first + rows.count;
    }
    EXPECT_EQ(next, height);
    const Rows all = rows_showing(target, 0, kScreenHeight - 1);
    EXPECT_EQ(all.first, 0);
    EXPECT_EQ(all.count, height);
  }
}

// A window's shown screen gives the rows that changed as rows of the window.
TEST(WindowShownScreen, GivesTheChangedRowsInTheTarget) {
  const Rect target = place_screen(1280, 960);  // factor 2
  std::vector<std::uint8_t> screen(kScreenPixels, 0);
  ShownScreen shown;
  // A new ShownScreen has shown nothing yet, so the whole target counts as changed although the
  // screen is all zeros.
  Rows rows = shown.take_changes(screen.data(), target);
  EXPECT_EQ(rows.first, 0);
  EXPECT_EQ(rows.count, 960);
  // The call before also recorded the screen as shown, so the same pixels now give no rows.
  rows = shown.take_changes(screen.data(), target);
  EXPECT_EQ(rows.count, 0);
  // Two changed rows with an unchanged one between them come back as one run: screen rows 3 to 5
  // at factor 2 are target rows 6 to 11, so first is 6 and count is 6.
  screen[static_cast<std::size_t>(3) * kScreenWidth + 10] = 4;
  screen[static_cast<std::size_t>(5) * kScreenWidth + 10] = 4;
  rows = shown.take_changes(screen.data(), target);
  EXPECT_EQ(rows.first, 6);
  EXPECT_EQ(rows.count, 6);
  EXPECT_EQ(shown.data()[static_cast<std::size_t>(5) * kScreenWidth + 10], 4);
}

TEST(DrawRows, IsNearestNeighbourAtWholeFactorsAndShrunk) {
  std::vector<std::uint8_t> screen(kScreenPixels);
  // Adding the row number matters: 640 * 7 is a multiple of 16, so without it all rows would be
  // alike and a wrong source row would go unnoticed. The high bits are set to check that only the
  // low four choose the colour.
  for (std::size_t i = 0; i < screen.size(); ++i)
    screen[i] = static_cast<std::uint8_t>((i * 7 + i / kScreenWidth) % 16 | 0xF0);
  // The entry's number goes into the top byte, so with four bytes a pixel a wrong value shows
  // which entry was used: entry 5 is 0x05ABCDEF.
  PixelTable colours{};
  for (std::size_t i = 0; i < colours.size(); ++i)
    colours[i] = 0x01000000U * static_cast<std::uint32_t>(i) + 0x00ABCDEFU;
  struct Case {
    int width, height, bytes;
  };
  for (const Case c : {Case{640, 480, 4}, Case{1280, 960, 4}, Case{1920, 1440, 2},
                       Case{333, 250, 4}, Case{320, 240, 2}}) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + ", " +
                 std::to_string(c.bytes) + " bytes");
    const Rect target{0, 0, c.width, c.height};
    // The 8 bytes of padding make the stride differ from the row's length, 2568 against 2560 bytes
    // at 640x480x4, so code that mixes up the two draws in the wrong place.
    const std::ptrdiff_t stride = c.width * c.bytes + 8;  // padded rows
    std::vector<std::uint8_t> image(static_cast<std::size_t>(stride * c.height), 0x5A);
    // In two runs, as a frame of changed rows and then the rest.
    const int split = c.height / 3;
    draw_rows(screen.data(), target, Rows{0, split}, colours, c.bytes, image.data(), stride);
    // The image pointer is that of the run's first row, not of the target's, so the second run has
    // to be given an address already moved down by split rows.
    draw_rows(screen.data(), target, Rows{split, c.height - split}, colours, c.bytes,
              image.data() + split * stride, stride);
    int wrong = 0;
    for (int y = 0; y < c.height; ++y) {
      for (int x = 0; x < c.width; ++x) {
        // The reference works out each pixel by itself with truncating division: in a 333 pixel
        // wide target, x = 100 shows column 100 * 640 / 333 = 192.
        const std::uint8_t index =
            screen[static_cast<std::size_t>(y * kScreenHeight / c.height) * kScreenWidth +
                   static_cast<std::size_t>(x * kScreenWidth / c.width)] &
            0x0F;
        const std::uint8_t* at = image.data() + y * stride + x * c.bytes;
        std::uint32_t got = 0;
        // Copying bytes avoids a misaligned read. On a little-endian machine a two-byte pixel
        // lands in the low half of got, which is the half that want keeps.
        std::memcpy(&got, at, static_cast<std::size_t>(c.bytes));
        const std::uint32_t want = c.bytes == 2 ? colours[index] & 0xFFFFU : colours[index];
        // wrong goes up only on a mismatch, and only the first one in a case is printed, so a
        // badly drawn image does not flood the log with a message for each pixel.
        if (got != want && wrong++ == 0)
          ADD_FAILURE() << "(" << x << ", " << y << ") is " << std::hex << got << ", not " << want;
      }
      // The padding after each row is left alone.
      EXPECT_EQ(image[static_cast<std::size_t>(y * stride + c.width * c.bytes)], 0x5A);
    }
    EXPECT_EQ(wrong, 0);
  }
}

}  // namespace
}  // namespace crt16::window
