#include "displays/terminal/terminal_answer.h"

#include <algorithm>

namespace crt16::terminal {
namespace {

constexpr unsigned char kEsc = 0x1b;
// Answers list a dozen or two attributes; one with more is not well formed.
constexpr std::size_t kMostParameters = 32;
constexpr int kLargestParameter = 100000;

bool is_final(unsigned char byte) { return byte >= 0x40 && byte <= 0x7e; }
// Parameter bytes (0x30..0x3f) and intermediates (0x20..0x2f).
bool is_inside(unsigned char byte) { return byte >= 0x20 && byte <= 0x3f; }

}  // namespace

void AnswerReader::keep(std::string_view bytes) {
  const std::size_t room = kMostTyped - typed_.size();
  typed_.append(bytes.substr(0, std::min(room, bytes.size())));
}

void AnswerReader::restart(unsigned char byte) {
  if (byte == kEsc) {
    state_ = State::kEscape;
    return;
  }
  state_ = State::kIdle;
  keep(std::string_view(reinterpret_cast<const char*>(&byte), 1));
}

void AnswerReader::end_answer(bool well_formed) {
  if (well_formed && answer_.empty()) answer_ = parameters_;
  parameters_.clear();
  answered_ = true;
  state_ = State::kIdle;
}

void AnswerReader::feed(unsigned char byte) {
  switch (state_) {
    case State::kIdle:
      restart(byte);
      return;
    case State::kEscape:
      if (byte == '[') {
        state_ = State::kBracket;
        return;
      }
      // The Esc key, or Alt with a key: typed.
      keep("\x1b");
      restart(byte);
      return;
    case State::kBracket:
      if (byte == '?') {
        state_ = State::kParameters;
        parameters_.assign(1, 0);
        well_formed_ = true;
        return;
      }
      // A key's control sequence (an arrow, a function key): typed, with
      // the rest of its bytes as they come.
      keep("\x1b[");
      restart(byte);
      return;
    case State::kParameters:
      if (byte >= '0' && byte <= '9') {
        int& p = parameters_.back();
        p = std::min(kLargestParameter, p * 10 + (byte - '0'));
        return;
      }
      if (byte == ';') {
        if (parameters_.size() < kMostParameters) {
          parameters_.push_back(0);
        } else {
          well_formed_ = false;
        }
        return;
      }
      if (is_inside(byte)) {
        well_formed_ = false;
        return;
      }
      if (is_final(byte)) {
        end_answer(well_formed_ && byte == 'c');
        return;
      }
      // A byte no answer holds ends this one, malformed.  An ESC may start
      // the real answer, or a key.
      end_answer(false);
      if (byte == kEsc) state_ = State::kEscape;
      return;
  }
}

void AnswerReader::finish() {
  switch (state_) {
    case State::kIdle:
      return;
    case State::kEscape:
      keep("\x1b");
      break;
    case State::kBracket:
      keep("\x1b[");
      break;
    case State::kParameters:
      end_answer(false);
      break;
  }
  state_ = State::kIdle;
}

bool AnswerReader::sixel() const {
  return answer_.size() > 1 && answer_[0] >= 62 &&
         std::find(answer_.begin() + 1, answer_.end(), 4) != answer_.end();
}

}  // namespace crt16::terminal
