// libFuzzer target for the key decoder, the parser of the bytes a terminal
// sends while getch waits.  The input is a stream of bytes and, in its last
// ninth, one bit per byte telling whether the key's time ran out before that
// byte came (the key reader then ends the key as it stands).  Whatever the
// bytes, the decoder must agree with itself: a key is pending exactly while
// it is unfinished, its first byte is the one it began with, a plain byte is
// a key of its own, a UTF-8 character is at most four bytes, and only a
// sequence that begins with ESC can be a terminal's reply.
#include <cstddef>
#include <cstdint>

#include "console/key_decoder.h"

namespace {

constexpr unsigned char kEsc = 0x1b;

bool utf8_lead(unsigned char byte) { return byte >= 0xc2 && byte <= 0xf4; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::size_t flag_bytes = size / 9;
  const std::size_t length = size - flag_bytes;
  const auto time_ran_out = [&](std::size_t i) {
    return i / 8 < flag_bytes && ((data[length + i / 8] >> (i % 8)) & 1) != 0;
  };

  crt16::KeyDecoder decoder;
  std::size_t key_length = 0;  // bytes of the current key taken so far
  unsigned char key_first = 0;
  for (std::size_t i = 0; i < length; ++i) {
    if (decoder.pending() && time_ran_out(i)) {
      decoder.finish();
      if (decoder.pending()) __builtin_trap();
      key_length = 0;
    }
    const unsigned char byte = data[i];
    if (key_length == 0) key_first = byte;
    ++key_length;
    const crt16::KeyDecoder::Result result = decoder.feed(byte);
    const bool complete = result == crt16::KeyDecoder::Result::kComplete;

    if (complete == decoder.pending()) __builtin_trap();
    if (decoder.first() != key_first) __builtin_trap();
    if (key_length == 1 && byte != kEsc && !utf8_lead(byte) && !complete) __builtin_trap();
    if (key_first != kEsc && utf8_lead(key_first) && key_length > 4) __builtin_trap();
    if (decoder.pending()) {
      const int timeout = decoder.timeout_ms();
      if (timeout != 100 && timeout != 500) __builtin_trap();
    }
    if (complete) {
      if (decoder.reply() && (key_first != kEsc || key_length < 3)) __builtin_trap();
      key_length = 0;
    }
  }
  return 0;
}
