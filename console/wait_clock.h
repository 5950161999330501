// The time the key reader goes by: the clock it reads and the wait for its
// descriptors.  The system's is the one the console uses; a test hands in a
// scripted one, so that a key split in two, a lone Esc and a late answer are
// told apart without sleeping.
#pragma once

// Windows has no poll.h; its keyboard waits otherwise and needs only the
// types (console/poll_windows.h).
#if defined(_WIN32)
#include "console/poll_windows.h"
#else
#include <poll.h>
#endif

#include <cstdint>

namespace crt16 {

class WaitClock {
 public:
  WaitClock() = default;
  WaitClock(const WaitClock&) = delete;
  WaitClock& operator=(const WaitClock&) = delete;
  virtual ~WaitClock() = default;

  // Milliseconds on a clock that never goes back.
  [[nodiscard]] virtual std::int64_t now_ms() = 0;

  // As poll(2): waits until one of fds is ready, at most timeout_ms
  // milliseconds of this clock (-1: no limit).  The result and errno are
  // poll's.
  virtual int wait(pollfd* fds, nfds_t count, int timeout_ms) = 0;
};

// The shorter of two timeouts in milliseconds, where -1 means none.
constexpr int shorter_wait(int a, int b) {
  if (a < 0) return b;
  if (b < 0) return a;
  return a < b ? a : b;
}

// The monotonic clock and poll(2).
WaitClock& system_wait_clock();

}  // namespace crt16
