// What the window displays' tests share: rootplot from the build, the
// environment of its runs, the PNG display's picture to hold a window's
// against, and reading a window back until it shows that picture.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include <utility>

#include "displays/core/screen.h"
#include "tests/support/process.h"
#include "tests/window/x_session.h"

namespace crt16::testing {

inline const std::string kRootplot = CRT16_BIN_DIR "/rootplot";
inline const std::string kFailure =
    "Ошибка: Graphics hardware not detected\r\nНажмите любую клавишу\r\n";
// A display number nobody listens on.
inline const std::string kDeadDisplay = ":65534";

// The environment of every run: a UTF-8 terminal and no Wayland, with
// changes on top.  In a sanitizer build, the leaks LeakSanitizer finds in
// the libraries below SDL are suppressed by name (lsan.supp).
std::vector<std::string> env_with(const std::vector<std::string>& changes);

bool exited_with(int status, int code);

// The screen as the PNG display writes it at the end of a run.
struct Picture {
  std::vector<std::uint8_t> pixels;
  std::vector<Rgb> palette;
  std::string error;
};

// rootplot's picture, made once by the PNG display; error set when that
// run failed.
const Picture& png_picture();

// A square of a window that the picture need not match, about (x, y):
// where a pointer is drawn over it.  None by default.
struct Hole {
  int x = -1000;
  int y = -1000;
  static constexpr int kReach = 64;  // each way from (x, y)
  [[nodiscard]] bool holds(int px, int py) const {
    return px >= x - kReach && px < x + kReach && py >= y - kReach && py < y + kReach;
  }
};

// Where in image the picture is, scaled by factor, wherever it was placed:
// its top-left corner, every pixel exact outside hole; {-1, -1} when it is
// nowhere.
std::pair<int, int> find_picture(const WindowImage& image, int factor, const Hole& hole = {});

// Reads the window back until it is width x height and shows the picture
// scaled by factor with its top-left corner at (left, top) and black around
// it, for up to 20 s; the last difference seen, or "" once it matched.
std::string wait_for_picture(const std::string& display, unsigned long window, int width,
                             int height, int factor, int left, int top);

// Runs a program found on PATH against the X server at display.
Captured run_tool(const std::string& display, const std::vector<std::string>& argv);

// The shared objects a running process has mapped, as /proc names them.
std::string mapped_by(pid_t pid);

}  // namespace crt16::testing
