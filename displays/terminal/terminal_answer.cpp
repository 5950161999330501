#include "displays/terminal/terminal_answer.h"

#include <algorithm>
#include <array>

#include "console/wait_clock.h"

namespace crt16::terminal {

void AttributesAnswer::keep(std::string_view bytes) {
  const std::size_t room = kMostTyped - std::min(kMostTyped, typed_.size());
  typed_.append(bytes.substr(0, std::min(room, bytes.size())));
}

void AttributesAnswer::keep_rest(std::string_view bytes) { typed_.append(bytes); }

namespace {

bool all_digits(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Whether one attribute of a report (between semicolons) is the
// background 1,2,3 in its colon form: 48:2:1:2:3 or 48:2:ID:1:2:3.
bool colon_direct_background(std::string_view attribute) {
  constexpr std::string_view kStart = "48:2:";
  constexpr std::string_view kColour = "1:2:3";
  if (!attribute.starts_with(kStart) || !attribute.ends_with(kColour)) return false;
  std::string_view middle = attribute.substr(kStart.size());
  if (middle == kColour) return true;
  if (middle.size() < kColour.size() + 1) return false;
  middle.remove_suffix(kColour.size() + 1);
  return attribute[attribute.size() - kColour.size() - 1] == ':' && all_digits(middle);
}

}  // namespace

std::optional<bool> direct_colour_in(std::string_view report) {
  // ESC P 1 $ r (0 from xterm before its patch 354, where the two were
  // the other way round: the refusal is told by its having no attributes),
  // the attributes, m, and the string's end (ESC \ or BEL).
  constexpr std::size_t kBegin = 5;
  if (report.size() < kBegin || !report.starts_with("\x1bP") ||
      (report[2] != '0' && report[2] != '1') || report.substr(3, 2) != "$r")
    return std::nullopt;
  std::string_view rest = report.substr(kBegin);
  if (rest.ends_with("\x1b\\")) {
    rest.remove_suffix(2);
  } else if (rest.ends_with('\a')) {
    rest.remove_suffix(1);
  } else {
    return std::nullopt;
  }
  if (!rest.ends_with('m')) return std::nullopt;
  const std::string_view attributes = rest.substr(0, rest.size() - 1);
  // The attributes are numbers, separated by ';' (and within one by ':').
  if (!std::all_of(attributes.begin(), attributes.end(),
                   [](char c) { return (c >= '0' && c <= '9') || c == ';' || c == ':'; }))
    return std::nullopt;
  // Split at the semicolons: 48;2;1;2;3 is five of them in a row.
  std::array<std::string_view, 5> last{};
  std::size_t seen = 0;
  std::size_t at = 0;
  while (at <= attributes.size()) {
    std::size_t end = attributes.find(';', at);
    if (end == std::string_view::npos) end = attributes.size();
    const std::string_view attribute = attributes.substr(at, end - at);
    if (colon_direct_background(attribute)) return true;
    std::rotate(last.begin(), last.begin() + 1, last.end());
    last.back() = attribute;
    ++seen;
    if (seen >= last.size() && last[0] == "48" && last[1] == "2" && last[2] == "1" &&
        last[3] == "2" && last[4] == "3")
      return true;
    at = end + 1;
  }
  return false;
}

void AttributesAnswer::take(TerminalInput::Piece piece, std::string_view bytes,
                            const TerminalInput::Answer& answer) {
  if (piece == TerminalInput::Piece::kKey) {
    keep(bytes);
    return;
  }
  if (piece != TerminalInput::Piece::kAnswer) return;
  if (answer.introducer == 'P') {
    // The report comes before the device attributes, which end the wait.
    if (!report_seen_) direct_colour_ = direct_colour_in(bytes);
    report_seen_ = true;
    return;
  }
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
  const std::int64_t asked = clock.now_ms();
  const std::int64_t give_up = asked + kAnswerTimeoutMs;
  const std::int64_t last = asked + kLongestAnswerMs;
  const auto take = [&](TerminalReader::Got got) {
    answer.take(piece_of(got), reader.bytes(), reader.answer());
  };
  while (!answer.answered() || reader.pending()) {
    // A piece begun is read on to its end, but never past the one deadline
    // of the whole wait, however its bytes come.
    const std::int64_t until = reader.pending() ? last : give_up;
    if (clock.now_ms() >= until) break;
    const TerminalReader::Got got = reader.next(until, nullptr);
    if (got == TerminalReader::Got::kEnded) break;
    take(got);
  }
  // A piece still coming at the deadline is the key wait's to end: a key
  // is read whole there, and the rest of an answer is read as an answer,
  // never as keys.
  answer.keep_rest(reader.resume_bytes());
  // A byte read as a piece's time ran out is the start of the next key.
  answer.keep(reader.take_held());
  return answer;
}

}  // namespace crt16::terminal
