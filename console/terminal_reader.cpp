#include "console/terminal_reader.h"

#include "base/key_source.h"

namespace crt16 {
namespace {

int milliseconds_until(std::int64_t deadline, std::int64_t now) {
  const std::int64_t left = deadline - now;
  return left < 0 ? 0 : static_cast<int>(left);
}

}  // namespace

TerminalReader::Got TerminalReader::ended(TerminalInput::Piece piece) {
  raw_ = false;
  return piece == TerminalInput::Piece::kAnswer ? Got::kAnswer : Got::kKey;
}

bool TerminalReader::take(unsigned char byte, Got& got) {
  if (!parsing_) {
    raw_ = true;
    raw_byte_ = byte;
    got = Got::kKey;
    return true;
  }
  const TerminalInput::Piece piece = input_.feed(byte);
  if (input_.pending()) deadline_ms_ = clock_.now_ms() + input_.timeout_ms();
  if (piece == TerminalInput::Piece::kNone) return false;
  got = ended(piece);
  return true;
}

TerminalReader::Got TerminalReader::finish() {
  const TerminalInput::Piece piece = input_.finish();
  return piece == TerminalInput::Piece::kNone ? Got::kTimedOut : ended(piece);
}

TerminalReader::Got TerminalReader::next(std::int64_t until_ms, KeySource* source) {
  known_ = 0;
  Got got = Got::kTimedOut;
  // A source that asks to be pumped at once (a display whose picture is
  // drawn on its first pump) is pumped before any byte is taken, so a key
  // typed ahead still finds the picture drawn.
  if (source != nullptr && source->max_wait_ms() == 0 && source->pump()) return Got::kSourceKey;
  // Bytes handed back come first, as if they were read now.
  while (!ahead_.empty()) {
    const auto byte = static_cast<unsigned char>(ahead_.front());
    ahead_.erase(0, 1);
    if (take(byte, got)) return got;
  }
  for (;;) {
    if (input_.pending() && (ended_ || !listening_)) return finish();  // no more can come for it
    if (ended_ && listening_) return Got::kEnded;

    const std::int64_t now = clock_.now_ms();
    int timeout = input_.pending() ? milliseconds_until(deadline_ms_, now) : -1;
    if (until_ms >= 0) timeout = shorter_wait(timeout, milliseconds_until(until_ms, now));
    if (source != nullptr) timeout = shorter_wait(timeout, source->max_wait_ms());
    unsigned char byte = 0;
    const Wake wake =
        wait_byte(timeout, listening_ && !ended_, source != nullptr ? source->fd() : -1, byte);

    if (input_.pending() && clock_.now_ms() >= deadline_ms_) {
      // The rest of the piece did not come: what came is the piece.  A byte
      // read meanwhile begins the next one.
      if (wake == Wake::kByte) ahead_.insert(ahead_.begin(), static_cast<char>(byte));
      return finish();
    }
    if (wake == Wake::kByte && take(byte, got)) return got;
    if (wake == Wake::kEnded) {
      ended_ = true;
      continue;
    }
    if (source != nullptr && source->pump()) return Got::kSourceKey;
    if (until_ms >= 0 && clock_.now_ms() >= until_ms) return Got::kTimedOut;
  }
}

}  // namespace crt16
