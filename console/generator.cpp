// rand, srand and randomize on one process-wide generator.  They live apart
// from the rest of the console so that a test build can link a scripted
// generator in their place.
#include <ctime>

#include "console/console.h"
#include "console/generator.h"

namespace crt16 {
namespace {

Rand15& generator() {
  static Rand15 instance;
  return instance;
}

}  // namespace

int rand() { return generator().next(); }

void srand(std::uint16_t seed) { generator().seed(seed); }

void randomize() { srand(static_cast<std::uint16_t>(std::time(nullptr) & 0xffff)); }

}  // namespace crt16
