// rand, srand and randomize on one process-wide generator.  They live apart
// from the rest of the console so that a test build can link a scripted
// generator in their place.
#include <ctime>
#if !defined(_WIN32)
#include <time.h>
#endif

#include "console/console.h"
#include "console/generator.h"

namespace crt16 {
namespace {

Rand15& generator() {
  static Rand15 instance;
  return instance;
}

// The seconds since the epoch, as time() gives them.  On Linux time() is
// not called, nor even named: the C library resolves that name, when the
// program is loaded, to the kernel's own function, and looking it up reads
// a page of the library's read-only data that nothing else here reads (64
// KiB more resident memory, by the kernel's fault-around).
std::int64_t seconds_now() {
#if defined(_WIN32)
  return static_cast<std::int64_t>(std::time(nullptr));
#else
  timespec now{};
  return clock_gettime(CLOCK_REALTIME, &now) == 0 ? static_cast<std::int64_t>(now.tv_sec) : 0;
#endif
}

}  // namespace

int rand() { return generator().next(); }

void srand(std::uint16_t seed) { generator().seed(seed); }

void randomize() { srand(static_cast<std::uint16_t>(seconds_now() & 0xffff)); }

}  // namespace crt16
