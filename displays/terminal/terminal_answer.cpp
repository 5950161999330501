#include "displays/terminal/terminal_answer.h"

#include <algorithm>

#include "console/wait_clock.h"

namespace crt16::terminal {

void AttributesAnswer::keep(std::string_view bytes) {
  const std::size_t room = kMostTyped - typed_.size();
  typed_.append(bytes.substr(0, std::min(room, bytes.size())));
}

void AttributesAnswer::take(TerminalInput::Piece piece, std::string_view bytes,
                            const TerminalInput::Answer& answer) {
  if (piece == TerminalInput::Piece::kKey) {
    keep(bytes);
    return;
  }
  if (piece != TerminalInput::Piece::kAnswer) return;
  answered_ = true;
  const bool well_formed =
      answer.introducer == '[' && answer.marker == '?' && answer.final == 'c' && answer.plain;
  if (!well_formed || well_formed_seen_) return;
  well_formed_seen_ = true;
  const auto* begin = answer.parameters.begin();
  const auto* end = begin + answer.parameter_count;
  sixel_ = answer.parameter_count > 1 && answer.parameters[0] >= 62 &&
           std::find(begin + 1, end, 4) != end;
}

namespace {

TerminalInput::Piece piece_of(TerminalReader::Got got) {
  switch (got) {
    case TerminalReader::Got::kKey:
      return TerminalInput::Piece::kKey;
    case TerminalReader::Got::kAnswer:
      return TerminalInput::Piece::kAnswer;
    default:
      return TerminalInput::Piece::kNone;
  }
}

}  // namespace

AttributesAnswer wait_for_answer(TerminalReader& reader) {
  AttributesAnswer answer;
  WaitClock& clock = reader.clock();
  const std::int64_t give_up = clock.now_ms() + kAnswerTimeoutMs;
  const auto take = [&](TerminalReader::Got got) {
    answer.take(piece_of(got), reader.bytes(), reader.answer());
  };
  while (!answer.answered() || reader.pending()) {
    const std::int64_t until =
        reader.pending() ? reader.pending_since_ms() + kLongestAnswerMs : give_up;
    if (clock.now_ms() >= until) {
      if (!reader.pending()) break;
      take(reader.finish());
      continue;
    }
    const TerminalReader::Got got = reader.next(until, nullptr);
    if (got == TerminalReader::Got::kEnded) break;
    take(got);
  }
  if (reader.pending()) take(reader.finish());
  // A byte read as a piece's time ran out is the start of the next key.
  answer.keep(reader.take_held());
  return answer;
}

}  // namespace crt16::terminal
