// The graphics layer: its state, the start-up, and the drawing primitives.
//
// All drawing is plain writes into detail::screen; outtextxy also keeps a
// record of the text it drew, for displays that show text as text
// (graphics/text_record.h).  The
// only cost beyond that is a countdown per call; when it runs out the display is told that
// drawing happened, so a display that shows the screen live decides itself
// how often to present, and a display that shows only the end pays nothing.
// Outside graphics the countdown stays at 1, so every drawing call comes to
// countdown_ran_out, which refuses it.
#include "graphics/graphics.h"

#if defined(__linux__)
#include <sys/mman.h>
#endif

#include <algorithm>
#include <array>
#include <bit>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <limits>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "base/error_line.h"
#include "base/exit_status.h"
#include "base/paths.h"
#include "console/console.h"
#include "graphics/display_choice.h"
#include "graphics/driver_file.h"
#include "graphics/text_record.h"

namespace crt16 {

namespace {

constexpr const char* kDriverFileName = "EGAVGA.BGI";
constexpr std::uint32_t kNever = std::numeric_limits<std::uint32_t>::max();
// Several times what starting takes in this layer (the driver file's buffer
// of kMaxDriverFileSize, the places it is looked for in, a display's
// bookkeeping), asked for before anything else.
constexpr std::size_t kStartRoom = std::size_t{256} * 1024;
struct State {
  bool installed = false;        // a successful initgraph has happened
  bool screen_drawable = false;  // a start has gone as far as clearing the screen
  std::int16_t result = graph_error::kOk;
  std::uint8_t colour = 15;
  std::uint8_t background = 0;

  std::unique_ptr<Display> display;  // nullptr once restorecrtmode ran
  std::string_view display_name;     // its kind's, which its lines begin with
  bool key_source_set = false;
  std::uint32_t interval = 0;  // the display's drawing_interval
  bool exit_hook = false;

  Palette palette{};
  Font font{};

  // What outtextxy drew, read against the screen and the font.
  DrawnTextRecord text_record{detail::screen, &font};
};

// Constant-initialised, so it is there before any other static object and
// is destroyed after every exit handler registered at run time.
constinit State g;

void restart_countdown() {
  detail::draw_countdown = !g.installed ? 1 : g.interval != 0 ? g.interval : kNever;
}

// Counts a drawing call; false when it must draw nothing.
inline bool drawing() { return --detail::draw_countdown != 0 || detail::countdown_ran_out(); }

std::uint8_t* pixel_at(int x, int y) {
  return &detail::screen[static_cast<std::size_t>(y) * kScreenWidth + static_cast<std::size_t>(x)];
}

inline void plot(int x, int y, std::uint8_t colour) {
  if (x >= 0 && x < kScreenWidth && y >= 0 && y < kScreenHeight) *pixel_at(x, y) = colour;
}

// Closes the display, if one is open.  A failure is said on standard error,
// after the display's name as when it failed to start, and recorded as kIo; when the display keeps
// its picture, that picture is lost and the run ends with a failing status.
bool close_display() noexcept {
  if (!g.display) return true;
  if (g.key_source_set) set_key_source(nullptr);
  g.key_source_set = false;
  std::string why;
  std::array<char, 256> thrown{};  // what() of an exception, kept past its catch
  std::string_view reason;
  bool closed = false;
  const bool keeps_picture = g.display->keeps_picture();
  // A display's close may throw (a string it builds, a library it calls);
  // that is a close that failed, and goes no further.
  try {
    closed = g.display->close(why);
    reason = why;
  } catch (const std::bad_alloc&) {
    reason = "not enough memory to close the display";
  } catch (const std::exception& error) {
    const std::string_view what = error.what();
    reason = {thrown.data(), what.copy(thrown.data(), thrown.size())};
  } catch (...) {
  }
  g.display.reset();
  g.interval = 0;
  restart_countdown();
  if (!closed) {
    write_error_line(
        {g.display_name, ": ", reason.empty() ? "the display failed to close" : reason});
    g.result = graph_error::kIo;
    if (keeps_picture) fail_at_exit();
  }
  return closed;
}

void close_display_at_exit() { close_display(); }

// Looks for the driver file in each place in turn and reads the first
// regular file found.  The installed places are worked out only when the
// places before them hold no driver file.  Throws only std::bad_alloc.
std::int16_t load_driver(const char* path, DriverData& out) {
  std::int16_t code = graph_error::kDriverNotFound;
  // Whether place decides: kDriverNotFound passes over it (nothing, a
  // directory, a FIFO); the first regular file decides.
  const auto decides = [&](const std::filesystem::path& place) {
    int read_error = 0;
    const std::string name = place.string();
    code = load_driver_file(name, out, &read_error);
    // The code's text says the file is invalid, as it always has; the line
    // on standard error says why it could not be read.
    if (read_error != 0) write_error_line({"cannot read ", name, ": ", std::strerror(read_error)});
    return code != graph_error::kDriverNotFound;
  };
  std::string dir = path == nullptr ? "" : path;
  std::replace(dir.begin(), dir.end(), '\\', '/');
  if (!dir.empty() && decides(std::filesystem::path(dir) / kDriverFileName)) return code;
  if (decides(kDriverFileName)) return code;
  const std::filesystem::path programs = program_directory();
  if (!programs.empty() && decides(programs / kDriverFileName)) return code;
  for (const auto& installed : installed_places(installed_data_directory()))
    if (decides(installed / kDriverFileName)) return code;
  return graph_error::kDriverNotFound;
}

// The screen's pages, not yet touched at the first start, are all written
// by the program's first clear: the kernel is asked for them in one call
// rather than one fault at a time (a quarter less time where it can).  A
// kernel that cannot leaves them to the faults.
void take_screen_pages() noexcept {
#if defined(__linux__) && defined(MADV_POPULATE_WRITE)
  (void)madvise(detail::screen, sizeof detail::screen, MADV_POPULATE_WRITE);
#endif
}

std::int16_t start(std::int16_t* driver, std::int16_t* mode, const char* path) {
  if (driver == nullptr || mode == nullptr) return graph_error::kNoHardware;
  if (*driver == kDetect) {
    *driver = kVga;
    *mode = kVgaHigh;
  } else if (*driver != kVga) {
    return graph_error::kNoHardware;
  } else if (*mode != kVgaHigh) {
    return graph_error::kInvalidMode;
  }

  close_display();
  g.installed = false;
  restart_countdown();

  // With memory this short the C++ runtime may not even have the room to
  // throw std::bad_alloc (it ends the program instead), so the room is made
  // sure of first, without throwing, and given back.  volatile: a request
  // whose memory is never used may otherwise be left out by the compiler.
  void* volatile room = std::malloc(kStartRoom);
  if (room == nullptr) return graph_error::kNoDriverMemory;
  std::free(room);

  DriverData data;
  if (const std::int16_t code = load_driver(path, data); code != graph_error::kOk) return code;

  g.palette = data.palette;
  g.font = data.font;
  // Until a start has let the program draw, the screen is still the zeros
  // the program began with: clearing it then would write zeros over zeros,
  // and touch every page of it before the program's own clear does.
  const bool first_start = !g.screen_drawable;
  if (!first_start) std::fill(std::begin(detail::screen), std::end(detail::screen), 0);
  g.screen_drawable = true;
  g.text_record.clear();
  // The text the program wrote comes before whatever a display or its
  // message writes to the terminal.
  flush_output();
  DisplayChoice choice = choose_display(std::getenv("CRT16_DISPLAY"),
                                        Screen{detail::screen, &g.palette, &g.text_record});
  if (!choice.message.empty()) write_error_line({choice.message});
  if (!choice.display) return graph_error::kNoHardware;
  if (first_start) take_screen_pages();

  g.display = std::move(choice.display);
  g.display_name = choice.name;
  g.interval = g.display->drawing_interval();
  if (KeySource* keys = g.display->key_source(); keys != nullptr) {
    set_key_source(keys);
    g.key_source_set = true;
  }
  if (!g.exit_hook) g.exit_hook = std::atexit(close_display_at_exit) == 0;

  g.installed = true;
  restart_countdown();
  g.colour = kColours - 1;
  g.background = 0;
  return graph_error::kOk;
}

// Draws from the end with the smaller column (the smaller row when they are
// the same), so a line covers the same pixels whichever end is given first.
void draw_line(int x1, int y1, int x2, int y2, std::uint8_t colour) {
  if (x1 > x2 || (x1 == x2 && y1 > y2)) {
    std::swap(x1, x2);
    std::swap(y1, y2);
  }
  if (y1 == y2) {
    if (y1 < 0 || y1 >= kScreenHeight) return;
    const int from = std::max(x1, 0);
    const int to = std::min(x2, kScreenWidth - 1);
    if (from <= to)
      std::memset(pixel_at(from, y1), colour, static_cast<std::size_t>(to - from) + 1);
    return;
  }
  if (x1 == x2) {
    if (x1 < 0 || x1 >= kScreenWidth) return;
    const int to = std::min(y2, kScreenHeight - 1);
    for (int y = std::max(y1, 0); y <= to; ++y) plot(x1, y, colour);
    return;
  }
  // Bresenham over the whole line; pixels off the screen are skipped, so
  // clipping never moves a pixel.  At most 65536 steps.
  const int dx = x2 - x1;
  const int dy = -std::abs(y2 - y1);
  const int sy = y1 < y2 ? 1 : -1;
  int error = dx + dy;
  for (;;) {
    plot(x1, y1, colour);
    if (x1 == x2 && y1 == y2) break;
    const int twice = 2 * error;
    if (twice >= dy) {
      error += dy;
      ++x1;
    }
    if (twice <= dx) {
      error += dx;
      y1 += sy;
    }
  }
}

}  // namespace

namespace detail {

// Page-aligned, so that its pages can be asked for at once.
alignas(4096) std::uint8_t screen[kScreenPixels];
constinit std::uint32_t draw_countdown = 1;

bool countdown_ran_out() noexcept {
  if (!g.installed) {
    g.result = graph_error::kNotInstalled;
    restart_countdown();
    return false;
  }
  restart_countdown();
  // A display that fails to refresh does not stop the drawing, which goes
  // into the framebuffer all the same; the failure is recorded.
  try {
    if (g.display) g.display->drawn();
  } catch (...) {
    g.result = graph_error::kGeneral;
  }
  return true;
}

}  // namespace detail

void initgraph(std::int16_t* driver, std::int16_t* mode, const char* path) noexcept {
  // Nothing thrown inside reaches the program.  Running out of memory is
  // the code the interface has for it; anything else is a general failure.
  // Either way graphics are not installed: start commits its state only
  // once nothing more can throw.
  try {
    g.result = start(driver, mode, path);
  } catch (const std::bad_alloc&) {
    g.result = graph_error::kNoDriverMemory;
  } catch (...) {
    g.result = graph_error::kGeneral;
  }
}

std::int16_t graphresult() noexcept {
  const std::int16_t result = g.result;
  g.result = graph_error::kOk;
  return result;
}

const char* grapherrormsg(std::int16_t code) noexcept { return graph_error_text(code); }

void setbkcolor(std::int16_t color) noexcept {
  if (color < 0 || color >= kColours) {
    g.result = graph_error::kGeneral;
    return;
  }
  g.background = static_cast<std::uint8_t>(color);
}

void cleardevice() noexcept {
  if (!drawing()) return;
  std::memset(detail::screen, g.background, sizeof detail::screen);
  g.text_record.clear();
}

void outtextxy(std::int16_t x, std::int16_t y, const char* text) noexcept {
  if (!drawing() || text == nullptr) return;
  g.text_record.record(x, y, text, g.colour);
  const bool rows_inside = y >= 0 && y + 8 <= kScreenHeight;
  int left = x;
  for (const char* c = text; *c != '\0' && left < kScreenWidth; ++c, left += 8) {
    if (left <= -8) continue;
    const Glyph& glyph = g.font[static_cast<unsigned char>(*c)];
    if (rows_inside && left >= 0 && left + 8 <= kScreenWidth) {
      // The whole cell is on the screen: visit only the set bits.
      for (int row = 0; row < 8; ++row) {
        std::uint8_t* cell_row = pixel_at(left, y + row);
        for (auto bits = glyph[static_cast<std::size_t>(row)]; bits != 0;) {
          const int column = std::countl_zero(bits);
          cell_row[column] = g.colour;
          bits = static_cast<std::uint8_t>(bits & ~(0x80U >> column));
        }
      }
      continue;
    }
    for (int row = 0; row < 8; ++row) {
      const unsigned bits = glyph[static_cast<std::size_t>(row)];
      for (int column = 0; column < 8; ++column) {
        if ((bits & (0x80U >> column)) != 0) plot(left + column, y + row, g.colour);
      }
    }
  }
}

void line(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2) noexcept {
  if (!drawing()) return;
  draw_line(x1, y1, x2, y2, g.colour);
}

void restorecrtmode() noexcept { close_display(); }

const std::uint8_t* framebuffer() noexcept { return detail::screen; }

}  // namespace crt16
