// libFuzzer target for the terminal input parser (console/terminal_input.h)
// as the key wait uses it.  The input is a stream of bytes and, in its last
// ninth, one bit per byte telling whether the piece's time ran out before
// that byte came (the reader then ends the piece as it stands).  Whatever
// the bytes, the parser must agree with itself: the pieces it hands out,
// joined with the bytes it dropped (the rest of a piece cut short), are
// exactly the bytes it was given, each piece's first byte is
// first(), a byte that ends nothing leaves a piece pending, a plain byte is
// a key of its own, a UTF-8 character is at most four bytes, only a piece
// that begins with ESC and its introducer can be an answer, and the waits
// are the two named timeouts.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "console/terminal_input.h"

namespace {

using crt16::TerminalInput;
constexpr unsigned char kEsc = 0x1b;

bool utf8_lead(unsigned char byte) { return byte >= 0xc2 && byte <= 0xf4; }

// Checks the piece just handed out and adds its bytes to joined.
void check_piece(const TerminalInput& parser, TerminalInput::Piece piece, std::string& joined) {
  const std::string_view bytes = parser.bytes();
  if (bytes.empty() || bytes.size() > TerminalInput::kLongestPiece) __builtin_trap();
  if (parser.first() != static_cast<unsigned char>(bytes.front())) __builtin_trap();
  const auto first = static_cast<unsigned char>(bytes.front());
  if (first != kEsc && utf8_lead(first) && bytes.size() > 4) __builtin_trap();
  if (first != kEsc && !utf8_lead(first) && bytes.size() != 1) __builtin_trap();
  if (piece == TerminalInput::Piece::kAnswer) {
    if (first != kEsc || bytes.size() < 2 || bytes[1] != parser.answer().introducer)
      __builtin_trap();
    const TerminalInput::Answer& answer = parser.answer();
    if (answer.plain && (answer.final == 0 || answer.parameter_count == 0 ||
                         answer.parameter_count > TerminalInput::kMostParameters))
      __builtin_trap();
  }
  joined.append(bytes);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::size_t flag_bytes = size / 9;
  const std::size_t length = size - flag_bytes;
  const auto time_ran_out = [&](std::size_t i) {
    return i / 8 < flag_bytes && ((data[length + i / 8] >> (i % 8)) & 1) != 0;
  };

  TerminalInput parser;
  std::string joined;
  for (std::size_t i = 0; i < length; ++i) {
    if (parser.pending() && time_ran_out(i)) {
      const bool dropping = parser.dropping();
      const TerminalInput::Piece piece = parser.finish();
      if ((piece == TerminalInput::Piece::kNone) != dropping || parser.pending()) __builtin_trap();
      if (!dropping) check_piece(parser, piece, joined);
    }
    const unsigned char byte = data[i];
    const bool was_pending = parser.pending();
    const bool was_dropping = parser.dropping();
    const TerminalInput::Piece piece = parser.feed(byte);
    if (was_dropping) {
      // The rest of a piece cut short: dropped, and never a piece of its
      // own; a byte that ends the rest is dropped with it, but an ESC,
      // which begins the next piece.
      if (piece != TerminalInput::Piece::kNone) __builtin_trap();
      if (byte == kEsc && !parser.dropping()) {
        if (!parser.pending()) __builtin_trap();
      } else {
        joined.push_back(static_cast<char>(byte));  // no piece holds it
      }
      continue;
    }
    if (piece == TerminalInput::Piece::kNone) {
      if (!parser.pending()) __builtin_trap();
    } else {
      check_piece(parser, piece, joined);
    }
    if (!was_pending && byte != kEsc && !utf8_lead(byte)) {
      if (piece != TerminalInput::Piece::kKey || parser.pending() || parser.bytes().size() != 1)
        __builtin_trap();
    }
    if (parser.pending()) {
      const int timeout = parser.timeout_ms();
      if (timeout != crt16::kLoneEscapeTimeoutMs && timeout != crt16::kSequenceTimeoutMs)
        __builtin_trap();
    }
  }
  if (const TerminalInput::Piece piece = parser.finish(); piece != TerminalInput::Piece::kNone)
    check_piece(parser, piece, joined);
  if (parser.pending()) __builtin_trap();
  // Nothing lost, nothing made up, nothing out of order.
  if (joined != std::string_view(reinterpret_cast<const char*>(data), length)) __builtin_trap();
  return 0;
}
