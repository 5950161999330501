// libFuzzer target for the terminal display's device-attributes answer
// reader.  Whatever a terminal sends, the reader reads only those bytes,
// keeps for the key wait only bytes that came, in their order and no more
// than its limit, takes every byte as a key when no ESC came, waits for
// nothing more once finished, and still finds an answer that comes after.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "displays/terminal/terminal_answer.h"

namespace {

using crt16::terminal::AnswerReader;

constexpr std::string_view kSixelAnswer = "\x1b[?62;4c";

void feed(AnswerReader& reader, std::string_view bytes) {
  for (const char c : bytes) {
    reader.feed(static_cast<unsigned char>(c));
    if (reader.pending() && reader.timeout_ms() <= 0) __builtin_trap();
  }
}

// Whether every byte of part appears in whole, in the same order.
bool in_order_within(std::string_view part, std::string_view whole) {
  std::size_t at = 0;
  for (const char c : whole)
    if (at < part.size() && part[at] == c) ++at;
  return at == part.size();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  AnswerReader reader;
  feed(reader, bytes);
  reader.finish();
  if (reader.pending()) __builtin_trap();
  if (reader.sixel() && !reader.answered()) __builtin_trap();

  const std::string_view typed = reader.typed();
  if (typed.size() > AnswerReader::kMostTyped) __builtin_trap();
  if (!in_order_within(typed, bytes)) __builtin_trap();
  if (bytes.find('\x1b') == std::string_view::npos) {
    if (reader.answered() || typed != bytes.substr(0, AnswerReader::kMostTyped)) __builtin_trap();
  }

  // Keys, then the answer: the answer is found and adds nothing typed.
  if (!reader.answered()) {
    AnswerReader later = reader;
    feed(later, kSixelAnswer);
    if (!later.answered() || later.pending() || !later.sixel()) __builtin_trap();
    if (later.typed() != typed) __builtin_trap();
  }
  return 0;
}
