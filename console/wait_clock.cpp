/*
 * One stateless object, shared by all callers, pairs steady_clock readings with plain poll waits.
 */
#include "console/wait_clock.h"

#include <chrono>

namespace crt16 {
namespace {

class SystemWaitClock final : public WaitClock {
 public:
  [[nodiscard]] std::int64_t now_ms() override {
    // The cast truncates: 5.9 ms reads as 5.
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
  }
  int wait(pollfd* fds, nfds_t count, int timeout_ms) override {
    return ::poll(fds, count, timeout_ms);
  }
};

}  // namespace

WaitClock& system_wait_clock() {
  // Built on the first call, so static initialisers elsewhere can already use it.
  static SystemWaitClock clock;
  return clock;
}

}  // namespace crt16
