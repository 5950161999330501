// Time for the terminal reader (console/terminal_reader.h) in tests: what
// happens at which millisecond.  A wait with nothing ready moves the clock
// to the next event or to the end of the wait's timeout, whichever comes
// first; an event that is due happens before the wait looks at the
// descriptors.  So a test tells a split key from two keys, and a late
// answer from none, without sleeping.
#pragma once

#include <poll.h>

#include <cerrno>
#include <cstdint>
#include <functional>
#include <limits>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "console/wait_clock.h"

namespace crt16::testing {

class ScriptedClock final : public WaitClock {
 public:
  struct Event {
    std::int64_t at_ms;
    std::function<void()> happen;
  };
  explicit ScriptedClock(std::vector<Event> events = {}) : events_(std::move(events)) {}

  [[nodiscard]] std::int64_t now_ms() override { return now_; }

  int wait(pollfd* fds, nfds_t count, int timeout_ms) override {
    const std::int64_t end =
        timeout_ms < 0 ? std::numeric_limits<std::int64_t>::max() : now_ + timeout_ms;
    for (;;) {
      while (next_ < events_.size() && events_[next_].at_ms <= now_) events_[next_++].happen();
      const int ready = ::poll(fds, count, 0);
      if (ready != 0) return ready;
      if (next_ < events_.size() && events_[next_].at_ms <= end) {
        now_ = events_[next_].at_ms;
        continue;
      }
      if (timeout_ms < 0) {
        ADD_FAILURE() << "the reader waits with nothing left to happen";
        errno = EINVAL;
        return -1;
      }
      now_ = end;
      return 0;
    }
  }

 private:
  std::vector<Event> events_;
  std::size_t next_ = 0;
  std::int64_t now_ = 0;
};

}  // namespace crt16::testing
