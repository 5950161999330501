// libFuzzer target for the terminal display's reading of its device-
// attributes answer: the terminal input parser (console/terminal_input.h)
// cutting the bytes into pieces, and what the display makes of them
// (displays/terminal/terminal_answer.h).  Whatever a terminal sends, the
// display keeps for the key wait only bytes that came, in their order and
// no more than its limit, takes every byte as a key when no ESC came, and
// still finds an answer that comes after.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "console/terminal_input.h"
#include "displays/terminal/terminal_answer.h"

namespace {

using crt16::TerminalInput;
using crt16::terminal::AttributesAnswer;

constexpr std::string_view kSixelAnswer = "\x1b[?62;4c";

void feed(TerminalInput& parser, AttributesAnswer& answer, std::string_view bytes) {
  for (const char c : bytes) {
    const TerminalInput::Piece piece = parser.feed(static_cast<unsigned char>(c));
    answer.take(piece, parser.bytes(), parser.answer());
    if (parser.pending() && parser.timeout_ms() <= 0) __builtin_trap();
  }
}

void finish(TerminalInput& parser, AttributesAnswer& answer) {
  const TerminalInput::Piece piece = parser.finish();
  answer.take(piece, parser.bytes(), parser.answer());
  if (parser.pending()) __builtin_trap();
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
  TerminalInput parser;
  AttributesAnswer answer;
  feed(parser, answer, bytes);
  finish(parser, answer);
  if (answer.sixel() && !answer.answered()) __builtin_trap();

  const std::string_view typed = answer.typed();
  if (typed.size() > AttributesAnswer::kMostTyped) __builtin_trap();
  if (!in_order_within(typed, bytes)) __builtin_trap();
  if (bytes.find('\x1b') == std::string_view::npos) {
    if (answer.answered() || typed != bytes.substr(0, AttributesAnswer::kMostTyped))
      __builtin_trap();
  }

  // Keys, then the answer: the answer is found and adds nothing typed.
  if (!answer.answered()) {
    TerminalInput later_parser = parser;
    AttributesAnswer later = answer;
    feed(later_parser, later, kSixelAnswer);
    if (!later.answered() || later_parser.pending() || !later.sixel()) __builtin_trap();
    if (later.typed() != typed) __builtin_trap();
  }
  return 0;
}
