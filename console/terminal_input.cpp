#include "console/terminal_input.h"

#include <algorithm>
#include <cstdint>

namespace crt16 {
namespace {

constexpr unsigned char kEsc = 0x1b;
constexpr unsigned char kBel = 0x07;

// What each byte can be, once for every state of the parser.
enum class Class : std::uint8_t {
  kControl,       // 0x00..0x1f but ESC, and DEL
  kEscape,        // ESC
  kIntermediate,  // 0x20..0x2f: between a sequence's parameters and its final
  kDigit,         // 0x30..0x39: parameter bytes that make numbers
  kSeparator,     // ';'
  kParameter,     // the other parameter bytes: ':' '<' '=' '>' '?'
  kFinal,         // 0x40..0x7e: ends a control sequence
  kContinuation,  // 0x80..0xbf: inside a UTF-8 character
  kLead2,         // 0xc2..0xdf: starts a UTF-8 character of 2 bytes
  kLead3,         // 0xe0..0xef: of 3
  kLead4,         // 0xf0..0xf4: of 4
  kInvalid,       // 0xc0, 0xc1, 0xf5..0xff: never in UTF-8
};

constexpr Class class_of_byte(unsigned byte) {
  if (byte == kEsc) return Class::kEscape;
  if (byte < 0x20 || byte == 0x7f) return Class::kControl;
  if (byte < 0x30) return Class::kIntermediate;
  if (byte < 0x3a) return Class::kDigit;
  if (byte == ';') return Class::kSeparator;
  if (byte < 0x40) return Class::kParameter;
  if (byte < 0x7f) return Class::kFinal;
  if (byte < 0xc0) return Class::kContinuation;
  if (byte < 0xc2) return Class::kInvalid;
  if (byte < 0xe0) return Class::kLead2;
  if (byte < 0xf0) return Class::kLead3;
  if (byte < 0xf5) return Class::kLead4;
  return Class::kInvalid;
}

constexpr std::array<Class, 256> make_classes() {
  std::array<Class, 256> table{};
  for (std::size_t byte = 0; byte < table.size(); ++byte)
    table[byte] = class_of_byte(static_cast<unsigned>(byte));
  return table;
}

constexpr std::array<Class, 256> kClasses = make_classes();

Class class_of(unsigned char byte) { return kClasses[byte]; }

// Parameter bytes and intermediates: what a control sequence holds before
// its final byte.
bool inside_sequence(Class c) {
  return c == Class::kIntermediate || c == Class::kDigit || c == Class::kSeparator ||
         c == Class::kParameter;
}

// How many continuation bytes follow a UTF-8 lead byte; 0 for anything else.
int continuations(Class c) {
  switch (c) {
    case Class::kLead2:
      return 1;
    case Class::kLead3:
      return 2;
    case Class::kLead4:
      return 3;
    default:
      return 0;
  }
}

}  // namespace

TerminalInput::Piece TerminalInput::complete() {
  done_.swap(current_);
  current_.clear();
  if (is_answer_) done_answer_ = answer_;
  state_ = State::kIdle;
  return is_answer_ ? Piece::kAnswer : Piece::kKey;
}

TerminalInput::Piece TerminalInput::begin(unsigned char byte) {
  is_answer_ = false;
  const Class c = class_of(byte);
  if (c == Class::kEscape) {
    state_ = State::kEscape;
    return Piece::kNone;
  }
  utf8_left_ = continuations(c);
  if (utf8_left_ == 0) return complete();
  state_ = State::kUtf8;
  return Piece::kNone;
}

TerminalInput::Piece TerminalInput::cut_before(unsigned char byte) {
  current_.pop_back();
  if (is_answer_) answer_.plain = false;
  const Piece piece = complete();
  current_.push_back(static_cast<char>(byte));
  (void)begin(byte);
  return piece;
}

TerminalInput::Piece TerminalInput::split_meta(std::size_t tail) {
  const std::string rest = current_.substr(current_.size() - tail);
  current_.resize(current_.size() - tail);
  const bool answer = is_answer_;
  is_answer_ = false;
  const State state = state_;
  (void)complete();
  current_ = rest;
  is_answer_ = answer;
  state_ = state;
  return Piece::kKey;
}

void TerminalInput::take_parameter(unsigned char byte) {
  const Class c = class_of(byte);
  if (c == Class::kDigit) {
    int& p = answer_.parameters.at(answer_.parameter_count - 1);
    p = std::min(kLargestParameter, p * 10 + (byte - '0'));
  } else if (c == Class::kSeparator && answer_.parameter_count < kMostParameters) {
    answer_.parameters.at(answer_.parameter_count++) = 0;
  } else {
    answer_.plain = false;
  }
}

TerminalInput::Piece TerminalInput::cut_long() {
  // The piece goes on: what ends it is what ends the rest to be dropped.
  const State state = state_ == State::kSs3 ? State::kCsi : state_;
  if (!is_answer_) {
    is_answer_ = true;
    answer_ = Answer{};
    answer_.introducer = current_.size() > 1 ? current_[1] : '\0';
  }
  answer_.plain = false;
  const Piece piece = complete();
  if (state == State::kCsi || state == State::kString || state == State::kStringEscape) {
    state_ = state;
    dropping_ = true;
  }
  return piece;
}

TerminalInput::Piece TerminalInput::drop(unsigned char byte) {
  const Class c = class_of(byte);
  switch (state_) {
    case State::kString:
      if (byte == kBel) break;
      if (c == Class::kEscape) state_ = State::kStringEscape;
      return Piece::kNone;
    case State::kStringEscape:
      if (byte == '\\') break;
      state_ = State::kString;
      return Piece::kNone;
    default:  // a control sequence's parameters, up to its final byte
      if (inside_sequence(c)) return Piece::kNone;
      if (c == Class::kEscape) {
        // An ESC ends it, as it ends any sequence, and begins the next piece.
        dropping_ = false;
        current_.assign(1, static_cast<char>(byte));
        return begin(byte);
      }
      break;  // its final byte, or a control byte that cut it short
  }
  dropping_ = false;
  state_ = State::kIdle;
  return Piece::kNone;
}

std::string TerminalInput::resume_bytes() const {
  if (state_ == State::kIdle) return {};
  if (!dropping_ && !is_answer_) return current_;
  std::string bytes = "\x1b";
  if (state_ == State::kCsi) {
    // What ends a control sequence answer ends the rest, whatever its marker.
    bytes += "[";
    bytes += answer_.marker != 0 ? answer_.marker : '?';
    return bytes;
  }
  bytes += answer_.introducer;
  if (state_ == State::kStringEscape) bytes += "\x1b";
  return bytes;
}

TerminalInput::Piece TerminalInput::feed(unsigned char byte) {
  if (dropping_) return drop(byte);
  current_.push_back(static_cast<char>(byte));
  const Class c = class_of(byte);
  const bool meta = current_.size() > 2 && static_cast<unsigned char>(current_[1]) == kEsc;
  Piece piece = Piece::kNone;
  switch (state_) {
    case State::kIdle:
      return begin(byte);
    case State::kEscape:
      if (c == Class::kEscape) break;  // ESC ESC: the meta form of a key
      if (byte == '[') {
        state_ = State::kCsiFirst;
        return Piece::kNone;
      }
      if (byte == 'O') {
        state_ = State::kSs3;
        return Piece::kNone;
      }
      if (byte == ']' || byte == 'P' || byte == '_' || byte == '^') {
        state_ = State::kString;
        is_answer_ = true;
        answer_ = Answer{};
        answer_.introducer = static_cast<char>(byte);
        if (meta) piece = split_meta(2);
        break;
      }
      // Alt with a key, which may itself be a UTF-8 character.
      utf8_left_ = continuations(c);
      if (utf8_left_ == 0) return complete();
      state_ = State::kUtf8;
      return Piece::kNone;
    case State::kCsiFirst:
      if (byte == '[') {
        state_ = State::kSingleFinal;
        return Piece::kNone;
      }
      state_ = State::kCsi;
      if (byte == '?' || byte == '>' || byte == '=') {
        is_answer_ = true;
        answer_ = Answer{};
        answer_.introducer = '[';
        answer_.marker = static_cast<char>(byte);
        answer_.plain = true;
        answer_.parameter_count = 1;
        // In the meta form, the ESC before was the Esc key.
        if (meta) piece = split_meta(3);
        break;
      }
      [[fallthrough]];
    case State::kCsi:
      if (c == Class::kEscape) return cut_before(byte);
      if (inside_sequence(c)) {
        if (is_answer_) take_parameter(byte);
        break;
      }
      if (is_answer_) {
        if (c == Class::kFinal) {
          answer_.final = static_cast<char>(byte);
        } else {
          answer_.plain = false;  // a control byte cut it short
        }
      }
      return complete();
    case State::kSs3:
      if (c == Class::kEscape) return cut_before(byte);
      // Some terminals put modifiers between ESC O and the final byte.
      if (inside_sequence(c)) break;
      return complete();
    case State::kSingleFinal:
      if (c == Class::kEscape) return cut_before(byte);
      return complete();
    case State::kString:
      if (byte == kBel) return complete();
      if (c == Class::kEscape) state_ = State::kStringEscape;
      break;
    case State::kStringEscape:
      if (byte == '\\') return complete();
      state_ = State::kString;
      break;
    case State::kUtf8:
      if (c == Class::kEscape) return cut_before(byte);
      if (c != Class::kContinuation || --utf8_left_ == 0) return complete();
      return Piece::kNone;
  }
  if (piece == Piece::kNone && current_.size() >= kLongestPiece) return cut_long();
  return piece;
}

TerminalInput::Piece TerminalInput::finish() {
  if (state_ == State::kIdle) return Piece::kNone;
  if (dropping_) {
    dropping_ = false;
    state_ = State::kIdle;
    return Piece::kNone;
  }
  if (is_answer_) answer_.plain = false;
  return complete();
}

}  // namespace crt16
