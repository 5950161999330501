// The keyboard in a browser.  The page is the program's terminal: it queues
// the bytes its terminal widget and its buttons produce, as a terminal's
// input queue holds what was typed, and crt16_page_next_byte
// (console/console_web.js) hands them over one at a time, suspending the
// program through Asyncify while there is none.  A key is taken by the same
// rules as on a terminal (console/key_decoder.h): a key of several bytes
// counts once with all its bytes, a sequence cut short ends at its timeout,
// and a terminal's answer to a query is not a key.
#include <cstdint>

#include "base/key_source.h"
#include "console/key_decoder.h"
#include "console/keyboard.h"

// The next byte the page has for the program, waiting for it at most
// timeout_ms milliseconds (-1: as long as it takes); -1 when none came.
extern "C" int crt16_page_next_byte(int timeout_ms);

namespace crt16 {
namespace {

int milliseconds_until(std::int64_t deadline, std::int64_t now) {
  return deadline > now ? static_cast<int>(deadline - now) : 0;
}

}  // namespace

int Keyboard::wait_key(KeySource* extra) {
  KeyDecoder decoder;
  std::int64_t deadline = 0;
  for (;;) {
    int byte = -1;
    if (!ahead_.empty()) {
      // Bytes handed back come first, at once.
      byte = static_cast<unsigned char>(ahead_.front());
      ahead_.erase(0, 1);
    } else {
      int timeout = decoder.pending() ? milliseconds_until(deadline, clock_.now_ms()) : -1;
      if (extra != nullptr) timeout = shorter_wait(timeout, extra->max_wait_ms());
      byte = crt16_page_next_byte(timeout);
    }
    if (byte >= 0) {
      if (decoder.feed(static_cast<unsigned char>(byte)) == KeyDecoder::Result::kComplete) {
        if (!decoder.reply()) return decoder.first();
      } else {
        deadline = clock_.now_ms() + decoder.timeout_ms();
      }
    } else if (decoder.pending() && clock_.now_ms() >= deadline) {
      // The rest of the sequence did not come: what came is the key.
      decoder.finish();
      return decoder.first();
    }
    if (extra != nullptr && extra->pump()) return 0;
  }
}

}  // namespace crt16
