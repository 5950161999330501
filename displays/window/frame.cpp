/*
 * Places the 640x480 screen in a window and converts its palette indices into the window's pixels.
 * A placement gives the target rectangle, take_changes names the target rows a new picture
 * touches, and draw_rows fills them. When it samples the screen, draw_rows must agree with
 * rows_showing on which screen row a target row shows: both rest on y * kScreenHeight /
 * target.height rounded down, so neither can change alone. The only state kept is ShownScreen's
 * copy of the last picture.
 */
#include "displays/window/frame.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "displays/core/fit.h"

namespace crt16::window {

Rect window_placement(int screen_width, int screen_height, const Rect* work_area,
                      const Frame& frame) {
  Rect usable{0, 0, screen_width, screen_height};
  if (work_area != nullptr) {
    // Widened to 64 bits so that x + w and y + h cannot overflow an int before an absurd work area
    // is rejected.
    const std::int64_t x = work_area->x;
    const std::int64_t y = work_area->y;
    const std::int64_t w = work_area->width;
    const std::int64_t h = work_area->height;
    if (x >= 0 && y >= 0 && w > 0 && h > 0 && x + w <= screen_width && y + h <= screen_height)
      usable = *work_area;
  }
  // Ignoring a frame that takes half the room or more also keeps both usable sides positive after
  // the subtraction.
  const std::int64_t frame_width = std::int64_t{frame.left} + frame.right;
  const std::int64_t frame_height = std::int64_t{frame.top} + frame.bottom;
  if (frame.left >= 0 && frame.right >= 0 && frame.top >= 0 && frame.bottom >= 0 &&
      frame_width < usable.width / 2 && frame_height < usable.height / 2) {
    usable = Rect{usable.x + frame.left, usable.y + frame.top,
                  usable.width - static_cast<int>(frame_width),
                  usable.height - static_cast<int>(frame_height)};
  }
  // The result leaves the frame out. With usable 1912 x 1046 at 4, 30 and a fitted size of 1280 x
  // 960, the window starts at 4 + 316 = 320 and 30 + 43 = 73.
  const ScreenSize size = fit_screen(usable.width, usable.height, ShapeRounding::kWidthFirst);
  return Rect{usable.x + (usable.width - size.width) / 2,
              usable.y + (usable.height - size.height) / 2, size.width, size.height};
}

Rect place_screen(int width, int height) {
  if (width <= 0 || height <= 0) return {};
  const ScreenSize size = fit_screen(width, height, ShapeRounding::kWidthFirst);
  return Rect{(width - size.width) / 2, (height - size.height) / 2, size.width, size.height};
}

// Row y of target shows screen row y * kScreenHeight / target.height, so
// screen row r is shown from the first y with y * kScreenHeight >=
// r * target.height.
Rows rows_showing(const Rect& target, int first, int last) {
  if (target.height <= 0 || first > last) return {};
  const auto top = [&](int row) {
    return (row * target.height + kScreenHeight - 1) / kScreenHeight;
  };
  // At a target height of 720, screen row 1 starts at (720 + 479) / 480 = 2 and row 2 at 3, so row
  // 1 is target row 2 alone. A range wholly off the screen can put to before from, hence the floor
  // of 0.
  const int from = top(std::max(first, 0));
  const int to = top(std::min(last, kScreenHeight - 1) + 1);
  return Rows{from, std::max(0, to - from)};
}

Rows ShownScreen::take_changes(const std::uint8_t* now, const Rect& target) {
  // Taking the changes also records them, so the caller must draw the rows returned: the same
  // picture gives none next time. A new target alone gives none either.
  const ScreenRows changed = shown_.take_changes(now);
  return changed.empty() ? Rows{} : rows_showing(target, changed.first, changed.last());
}

namespace {

template <typename Pixel>
void convert_row(const std::uint8_t* from, const std::vector<int>& columns,
                 const PixelTable& colours, std::uint8_t* to) {
  auto* out = reinterpret_cast<Pixel*>(to);
  // The table has 16 entries, so the mask keeps a larger index from reading past it.
  for (std::size_t x = 0; x < columns.size(); ++x)
    out[x] = static_cast<Pixel>(colours[from[columns[x]] & 0x0F]);
}

// The same for a whole factor, without the column table: each screen pixel
// becomes factor pixels in a row.
template <typename Pixel>
void convert_row_by(const std::uint8_t* from, int factor, const PixelTable& colours,
                    std::uint8_t* to) {
  auto* out = reinterpret_cast<Pixel*>(to);
  if (factor == 1) {
    for (int x = 0; x < kScreenWidth; ++x) out[x] = static_cast<Pixel>(colours[from[x] & 0x0F]);
    return;
  }
  for (int x = 0; x < kScreenWidth; ++x) {
    const auto pixel = static_cast<Pixel>(colours[from[x] & 0x0F]);
    for (int i = 0; i < factor; ++i) *out++ = pixel;
  }
}

}  // namespace

void draw_rows(const std::uint8_t* screen, const Rect& target, Rows rows, const PixelTable& colours,
               int bytes_per_pixel, std::uint8_t* to, std::ptrdiff_t stride,
               const std::uint8_t* shrunk) {
  // Only target's width and height are read here; its x and y must already be in the address
  // passed as to. The rows are not clipped to target.
  if (target.width <= 0 || rows.count <= 0) return;
  if (shrunk != nullptr) {
    for (int i = 0; i < rows.count; ++i) {
      // The shrunk rows are packed target.width bytes apart, and counted from target's top, while
      // the output is counted from the first row drawn.
      const std::uint8_t* from = shrunk + static_cast<std::size_t>(rows.first + i) *
                                              static_cast<std::size_t>(target.width);
      std::uint8_t* line = to + static_cast<std::ptrdiff_t>(i) * stride;
      for (int x = 0; x < target.width; ++x) {
        const std::uint32_t pixel = colours[from[x] & 0x0F];
        if (bytes_per_pixel == 2)
          reinterpret_cast<std::uint16_t*>(line)[x] = static_cast<std::uint16_t>(pixel);
        else
          reinterpret_cast<std::uint32_t*>(line)[x] = pixel;
      }
    }
    return;
  }
  // A whole factor, as nearly always; else a column table.
  const int factor = target.width % kScreenWidth == 0 ? target.width / kScreenWidth : 0;
  std::vector<int> columns;
  if (factor == 0) {
    columns.resize(static_cast<std::size_t>(target.width));
    // At a width of 1000, target columns 0 to 4 take screen columns 0, 0, 1, 1 and 2.
    for (int x = 0; x < target.width; ++x)
      columns[static_cast<std::size_t>(x)] = x * kScreenWidth / target.width;
  }
  // Only the pixels of a row, not its whole stride, so that copying a row leaves whatever lies
  // beyond target's right edge alone.
  const std::size_t row_bytes =
      static_cast<std::size_t>(target.width) * static_cast<std::size_t>(bytes_per_pixel);

  int drawn_from = -1;  // the screen row the previous target row shows
  for (int i = 0; i < rows.count; ++i) {
    std::uint8_t* line = to + static_cast<std::ptrdiff_t>(i) * stride;
    const int source = (rows.first + i) * kScreenHeight / target.height;
    if (i > 0 && source == drawn_from) {
      // A scaled screen row repeats: copy the target row made just before.
      std::memcpy(line, line - stride, row_bytes);
    } else {
      const std::uint8_t* from = screen + static_cast<std::size_t>(source) * kScreenWidth;
      if (factor != 0 && bytes_per_pixel == 2)
        convert_row_by<std::uint16_t>(from, factor, colours, line);
      else if (factor != 0)
        convert_row_by<std::uint32_t>(from, factor, colours, line);
      else if (bytes_per_pixel == 2)
        convert_row<std::uint16_t>(from, columns, colours, line);
      else
        convert_row<std::uint32_t>(from, columns, colours, line);
    }
    drawn_from = source;
  }
}

}  // namespace crt16::window
