// The console's pseudo-random generator.
#pragma once

#include <cstdint>

namespace crt16 {

// A linear congruential generator modulo 2^32 with full period, whose
// results are bits 16..30 of the state: over one period every value 0..32767
// comes up equally often.  The low bits of such a generator repeat quickly,
// which is why they are not used.
class Rand15 {
 public:
  explicit Rand15(std::uint32_t seed = 1) : state_(seed) {}

  void seed(std::uint16_t seed) { state_ = seed; }

  int next() {
    state_ = state_ * 22695477u + 1u;
    return static_cast<int>((state_ >> 16) & 0x7fffu);
  }

 private:
  std::uint32_t state_;
};

}  // namespace crt16
