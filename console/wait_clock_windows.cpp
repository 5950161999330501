// The system's wait clock on Windows (console/wait_clock.h).  The Windows
// keyboard waits on console and event handles itself and gives this clock
// no descriptors; what is left of poll here is sleeping out the timeout.
#include <windows.h>

#include <chrono>

#include "console/wait_clock.h"

namespace crt16 {
namespace {

class SystemWaitClock final : public WaitClock {
 public:
  [[nodiscard]] std::int64_t now_ms() override {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
  }
  int wait(pollfd* /*fds*/, nfds_t /*count*/, int timeout_ms) override {
    Sleep(timeout_ms < 0 ? INFINITE : static_cast<DWORD>(timeout_ms));
    return 0;
  }
};

}  // namespace

WaitClock& system_wait_clock() {
  static SystemWaitClock clock;
  return clock;
}

}  // namespace crt16
