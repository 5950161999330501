// How the screen reaches a person.
//
// The graphics layer draws palette indices into its framebuffer and knows
// nothing else.  A display shows that memory: it writes it to a PNG file,
// shows it in a window, draws it in the terminal.  Each display lives in its
// own folder displays/NAME/ and CMake target crt16_display_NAME; its kind
// (below) is a line of the table in displays/registry.cpp, which lists every
// display this build has.  initgraph picks one by the environment variable
// CRT16_DISPLAY.
//
// A display's life: its kind's open() is called from initgraph once the
// framebuffer is cleared; the layer calls drawn() now and then while a
// program draws; getch also waits on key_source() while the display is open;
// close() is called once, from restorecrtmode or, if the program never calls
// it, when the process ends.  Everything runs on the program's one thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#include "base/key_source.h"
#include "displays/core/screen.h"

namespace crt16 {

// How long a display's start may wait for an answer from elsewhere (a
// display server that accepted the connection); past it the display gives
// up, and the next one is tried.
inline constexpr std::chrono::milliseconds kOpenDeadline{1000};

class Display {
 public:
  Display() = default;
  Display(const Display&) = delete;
  Display& operator=(const Display&) = delete;
  virtual ~Display() = default;

  // How many drawing calls (putpixel, line, outtextxy, cleardevice) may pass
  // between two calls of drawn().  0: drawn() is never called, for a display
  // that shows only the final screen.  Read once, when the display opens.
  [[nodiscard]] virtual std::uint32_t drawing_interval() const { return 0; }

  // Drawing has happened since the last call.  Called from inside a drawing
  // call, so it returns quickly (an exception thrown is recorded as
  // kGeneral and goes no further): a display that shows the screen while the
  // program draws refreshes here at most at its own rate (it reads a clock,
  // and presents only when a frame is due).
  virtual void drawn() {}

  // A second place, besides the terminal, where getch waits for a key, or
  // nullptr for the terminal alone.  The display keeps ownership; the layer
  // hands it to getch while the display is open.  A display that shows the
  // screen live presents once more on the source's first pump() (its
  // max_wait_ms() can return 0 until then), so the picture is complete while
  // the program waits.
  [[nodiscard]] virtual KeySource* key_source() { return nullptr; }

  // Whether the picture outlasts the run (a file): then a failed close()
  // means the picture asked for is not there, and the process that ends
  // with status 0 ends with status 1 instead (base/exit_status.h).  A
  // window or the terminal has shown its picture already.
  [[nodiscard]] virtual bool keeps_picture() const { return false; }

  // Shows the screen as it stands for the last time and lets go of the
  // window, terminal or file.  Called exactly once.  On failure returns false
  // with why set to one line that says what went wrong; an exception thrown
  // counts as that.  The layer says why on standard error and records kIo.
  virtual bool close(std::string& why) = 0;
};

// One kind of display that CRT16_DISPLAY can name.
// Thrown by a display's open for a failure the person is owed a word on
// even when a later display starts: its installation is damaged (a module
// or a library beneath it cut short).  Its line is written at once, and the
// next display is tried as after any failure; a later display failing by
// the same damage (a library both need) is passed over without a second
// line.  what(): the whole reason; damage(): the damaged file and how.
class DisplayDamaged : public std::runtime_error {
 public:
  DisplayDamaged(const std::string& what, std::string damage)
      : std::runtime_error(what), damage_(std::move(damage)) {}
  [[nodiscard]] const std::string& damage() const { return damage_; }

 private:
  std::string damage_;
};

struct DisplayKind {
  // The value of CRT16_DISPLAY that chooses it ("png", "sdl").
  std::string_view name{};
  // A second name shared with displays that do the same job, or empty: for
  // CRT16_DISPLAY=FAMILY the kinds of that family are tried from the lowest
  // rank up and the first that starts is the one ("window": x11, then sdl).
  std::string_view family{};
  // What follows "name:" in CRT16_DISPLAY, as shown in help ("FILE"), or
  // empty for a kind that takes nothing.
  std::string_view argument{};
  // Starts the display on screen.  On failure returns nullptr with why set
  // to one line that says why.  An exception thrown is a failure to start
  // with what() as the reason, except std::bad_alloc, which initgraph
  // reports as kNoDriverMemory.
  std::unique_ptr<Display> (*open)(std::string_view argument, const Screen& screen,
                                   std::string& why) = nullptr;
  // For an unset CRT16_DISPLAY: whether this display can show the screen
  // here without being named (a desktop is reachable, standard output is a
  // terminal).  nullptr: it is used only when named.
  bool (*usable_unasked)() = nullptr;
  // Why it is not, when usable_unasked says no ("standard output is not a
  // terminal"): said when no display could be started unasked.
  std::string_view unusable_why{};
  // Among the kinds usable unasked, those of lower rank are tried first.
  int rank = 0;
  // The display server this kind would reach now, as a name that is the
  // same for every kind reaching that server ("X :1"), or empty when it
  // reaches none or cannot tell.  Once a kind has kept the program waiting
  // for its deadline on a server, later kinds that would reach the same
  // server are passed over without a word: they would wait as long.
  std::string (*server)() = nullptr;
};

}  // namespace crt16
