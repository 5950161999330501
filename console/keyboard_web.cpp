// The keyboard in a browser.  The page is the program's terminal: it queues
// the bytes its terminal widget and its buttons produce, as a terminal's
// input queue holds what was typed, and crt16_page_next_byte
// (console/console_web.js) hands them over one at a time, suspending the
// program through Asyncify while there is none.  A key is taken by the same
// rules as on a terminal (console/key_decoder.h): a key of several bytes
// counts once with all its bytes, a sequence cut short ends at its timeout,
// and a terminal's answer to a query is not a key.
#include <chrono>

#include "base/key_source.h"
#include "console/key_decoder.h"
#include "console/keyboard.h"

// The next byte the page has for the program, waiting for it at most
// timeout_ms milliseconds (-1: as long as it takes); -1 when none came.
extern "C" int crt16_page_next_byte(int timeout_ms);

namespace crt16 {
namespace {

using Clock = std::chrono::steady_clock;

int milliseconds_until(Clock::time_point deadline) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
  return left.count() < 0 ? 0 : static_cast<int>(left.count());
}

// The shorter of two timeouts, where -1 means none.
int shorter(int a, int b) {
  if (a < 0) return b;
  if (b < 0) return a;
  return a < b ? a : b;
}

}  // namespace

int Keyboard::wait_key(KeySource* extra) const {
  KeyDecoder decoder;
  Clock::time_point deadline{};
  for (;;) {
    int timeout = decoder.pending() ? milliseconds_until(deadline) : -1;
    if (extra != nullptr) timeout = shorter(timeout, extra->max_wait_ms());
    const int byte = crt16_page_next_byte(timeout);
    if (byte >= 0) {
      if (decoder.feed(static_cast<unsigned char>(byte)) == KeyDecoder::Result::kComplete) {
        if (!decoder.reply()) return decoder.first();
      } else {
        deadline = Clock::now() + std::chrono::milliseconds(decoder.timeout_ms());
      }
    } else if (decoder.pending() && Clock::now() >= deadline) {
      // The rest of the sequence did not come: what came is the key.
      decoder.finish();
      return decoder.first();
    }
    if (extra != nullptr && extra->pump()) return 0;
  }
}

}  // namespace crt16
