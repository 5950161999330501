// A private X server for the window tests, and what they do with windows on
// it: find one by its name, read back what it shows, ask it to close.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "displays/core/screen.h"

namespace crt16::testing {

// The full path of a program found on PATH, or "" when there is none.
std::string find_program(const std::string& name);

// Xvfb on a display number of its own choosing (-displayfd), so that tests
// running side by side never share one.  Stopped when the object goes, and
// also when the test process dies.
class XServer {
 public:
  // extra: more of Xvfb's options ("-cc", "5": a DirectColor root visual).
  XServer(int width, int height, const std::vector<std::string>& extra = {});
  XServer(const XServer&) = delete;
  XServer& operator=(const XServer&) = delete;
  ~XServer();

  [[nodiscard]] bool ok() const { return error_.empty(); }
  [[nodiscard]] const std::string& error() const { return error_; }
  // ":N", for DISPLAY.
  [[nodiscard]] const std::string& display() const { return display_; }

  // Ends the server at once (SIGKILL), as a dropped connection to a remote
  // desktop does: its clients see their connections close.
  void kill_now();

 private:
  pid_t pid_ = -1;
  std::string display_;
  std::string error_;
};

// A real window manager from the system on server's display: "openbox"
// (reparenting) or "xfwm4" (reparenting and compositing; run inside a
// D-Bus session of its own, without which it does not start).  Ready once
// it has announced itself on the root window; stopped with all it started
// when the object goes.
class WindowManager {
 public:
  WindowManager(const std::string& display, const std::string& name);
  WindowManager(const WindowManager&) = delete;
  WindowManager& operator=(const WindowManager&) = delete;
  ~WindowManager();

  [[nodiscard]] bool ok() const { return error_.empty(); }
  [[nodiscard]] const std::string& error() const { return error_; }

 private:
  pid_t pid_ = -1;
  std::string error_;
};

// An X endpoint that accepts connections and never answers, like a stalled
// forwarded display: a listening socket, in the abstract namespace where
// XCB looks first, at a display number nobody else uses.
class SilentXServer {
 public:
  SilentXServer();
  SilentXServer(const SilentXServer&) = delete;
  SilentXServer& operator=(const SilentXServer&) = delete;
  ~SilentXServer();

  [[nodiscard]] bool ok() const { return fd_ >= 0; }
  // ":N", for DISPLAY.
  [[nodiscard]] const std::string& display() const { return display_; }

 private:
  int fd_ = -1;
  std::string display_;
};

// An X endpoint in front of a real server that stalls each connection
// right after the handshake: it passes the client's setup request and the
// server's setup reply, then passes nothing more either way and reads
// nothing more (a forwarded display whose link froze, a desktop that
// hangs).  With after_handshake false it passes everything until stall().
// A display number nobody else uses, as SilentXServer's.
class StallingXProxy {
 public:
  explicit StallingXProxy(const std::string& server_display, bool after_handshake = true);

  // From now on every connection stalls.
  void stall();
  StallingXProxy(const StallingXProxy&) = delete;
  StallingXProxy& operator=(const StallingXProxy&) = delete;
  ~StallingXProxy();

  [[nodiscard]] bool ok() const { return listener_ >= 0; }
  [[nodiscard]] const std::string& display() const { return display_; }

 private:
  void run();

  int listener_ = -1;
  int stop_[2] = {-1, -1};
  bool after_handshake_ = true;
  std::atomic<bool> stall_{false};
  std::atomic<bool> stopping_{false};
  std::string server_;  // the abstract socket path of the real server
  std::string display_;
  std::thread thread_;
};

// An X endpoint that refuses every connection in the handshake with the
// given reason (status Failed), as a server without the client's cookie
// does.  A display number nobody else uses, as SilentXServer's.
class RefusingXServer {
 public:
  explicit RefusingXServer(std::string reason);
  RefusingXServer(const RefusingXServer&) = delete;
  RefusingXServer& operator=(const RefusingXServer&) = delete;
  ~RefusingXServer();

  [[nodiscard]] bool ok() const { return listener_ >= 0; }
  [[nodiscard]] const std::string& display() const { return display_; }

 private:
  int listener_ = -1;
  int stop_[2] = {-1, -1};
  std::string reason_;
  std::string display_;
  std::thread thread_;
};

// What a window shows, row by row from its top-left corner.
struct WindowImage {
  int width = 0;
  int height = 0;
  std::vector<Rgb> pixels;
  std::string error;  // why it could not be read; empty when it was

  [[nodiscard]] const Rgb& at(int x, int y) const {
    return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                  static_cast<std::size_t>(x)];
  }
};

// Reads the window's contents through xwd.
WindowImage read_window(const std::string& display, unsigned long window);

// The windows named exactly name.
std::vector<unsigned long> find_windows(const std::string& display, const std::string& name);

// The windows shown on the root window itself (a nested compositor's
// output, which may have no WM_NAME for find_windows to match).
std::vector<unsigned long> top_level_windows(const std::string& display);

// Waits up to timeout_ms for exactly one window named name; 0 when none
// (or more than one) came.
unsigned long wait_for_window(const std::string& display, const std::string& name, int timeout_ms);

// Gives each keysym named (X names: "ISO_Level5_Shift") a keycode of its
// own on display's keyboard, where it has none, so that xdotool types it
// without mapping a spare keycode for the moment of the press (a window
// reading the mapping a moment late would find nothing there).  False when
// a name is unknown or no keycode was free.
bool bind_keysyms(const std::string& display, const std::vector<std::string>& names);

// Asks the window to close as a window manager's close button does: the
// WM_DELETE_WINDOW message of the WM_PROTOCOLS the window takes part in.
bool request_close(const std::string& display, unsigned long window);

}  // namespace crt16::testing
