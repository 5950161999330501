// Talking to a Wayland compositor without ever waiting on it for longer than
// a deadline: the connection made on a non-blocking socket, and every wait
// for events a poll() with a timeout, so that a compositor that accepts and
// then stops answering costs at most the deadline and one line.
#pragma once

#include <signal.h>
#include <time.h>
#include <wayland-client.h>

#include <chrono>
#include <functional>
#include <string>

namespace crt16::wayland {

using Clock = std::chrono::steady_clock;

// Connects to the compositor that WAYLAND_SOCKET hands over or
// WAYLAND_DISPLAY names (a socket name in XDG_RUNTIME_DIR, or a path).
// The connect never blocks: a compositor whose backlog is full refuses at
// once.  nullptr with why set on failure.
wl_display* connect(std::string& why);

// Reads and dispatches events until done() is true; false, with why set,
// when the deadline (kOpenDeadline from the start of the display's open)
// passes first or the connection fails.  Requests queued
// are sent first, as the compositor reads them.
bool dispatch_until(wl_display* display, Clock::time_point deadline,
                    const std::function<bool()>& done, std::string& why);

// Reads and dispatches whatever events have come, without waiting, and
// sends what is queued as far as the compositor takes it.  False once the
// connection has failed.
bool dispatch_now(wl_display* display);

// Sends what is queued as far as the compositor takes it; true when some
// of it is still waiting for room.
[[nodiscard]] bool unsent(wl_display* display);

// While it lives, a compositor that has not let the program go on by the
// deadline has its connection shut down, so that a wait no poll of ours
// bounds (libdecor's plugin makes a round trip of its own while it starts)
// ends with a broken connection instead of lasting for ever.  A timer's
// real-time signal does it, on the program's one thread.
class ShutdownAtDeadline {
 public:
  ShutdownAtDeadline(wl_display* display, Clock::time_point deadline);
  ShutdownAtDeadline(const ShutdownAtDeadline&) = delete;
  ShutdownAtDeadline& operator=(const ShutdownAtDeadline&) = delete;
  ~ShutdownAtDeadline();

  // Whether the deadline passed and the connection was shut down.
  [[nodiscard]] bool fired() const;

 private:
  bool armed_ = false;
  timer_t timer_{};
  struct sigaction saved_ {};
};

// The line for a compositor that did not answer by the deadline.
std::string no_answer();

// "WAYLAND_DISPLAY=NAME" (or the WAYLAND_SOCKET handed over), for messages.
std::string named();

// One line for a failed connection: the protocol error or the system's.
std::string connection_error(wl_display* display);

}  // namespace crt16::wayland
