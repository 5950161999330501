// The terminal's answer to the device-attributes query (ESC [ c), told
// apart from the keys typed around it.  Pure: it is fed the bytes the
// terminal sends, one at a time, and reads nothing itself, so the display
// decides how long to wait (pending, timeout_ms) and the reader can be
// tested with tables and fuzzed.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace crt16::terminal {

// The query whose answer tells whether the terminal draws sixel.
inline constexpr std::string_view kAttributesQuery = "\x1b[c";

// Reads ESC [ ? parameters final, where a well-formed answer is
// ESC [ ? class ; attribute ... c with decimal numbers.
//
// Bytes that are not part of an answer are keys typed meanwhile: kept, all
// of their bytes in order, for the key wait (typed()).  A sequence that has
// begun as an answer (ESC [ ?) is never a key: it is taken up to its final
// byte (0x40..0x7e) or to a byte that cannot belong to it, and when it is
// not well formed (another final, intermediates, other parameter bytes, a
// control byte inside) it is dropped as a malformed answer.  An ESC inside
// one ends it and starts what follows afresh.
class AnswerReader {
 public:
  // The most bytes typed() keeps; those typed beyond are dropped.
  static constexpr std::size_t kMostTyped = 256;

  // Takes the next byte from the terminal.
  void feed(unsigned char byte);

  // True while the bytes taken last may still be, or are, the start of an
  // answer whose end has not come: a lone ESC, ESC [, or ESC [ ? and more.
  // The reader then needs its next byte within timeout_ms(), else finish().
  [[nodiscard]] bool pending() const { return state_ != State::kIdle; }

  // How long the next byte may take while pending: short after a lone ESC
  // (which may be the Esc key), longer inside a sequence.
  [[nodiscard]] int timeout_ms() const { return state_ == State::kEscape ? 100 : 500; }

  // The next byte did not come: a lone ESC or ESC [ was a key typed, and
  // goes to typed(); a begun answer is dropped as malformed.
  void finish();

  // True once an answer has ended, well formed or not.
  [[nodiscard]] bool answered() const { return answered_; }

  // Whether the well-formed answer lists sixel: attribute 4 of a class 62
  // or later terminal (for the older classes the numbers mean other
  // things).  False without a well-formed answer.
  [[nodiscard]] bool sixel() const;

  // The bytes taken that were not part of an answer, in the order they
  // came (at most kMostTyped of them).
  [[nodiscard]] std::string_view typed() const { return typed_; }

 private:
  enum class State {
    kIdle,
    kEscape,      // after ESC
    kBracket,     // after ESC [
    kParameters,  // inside ESC [ ? ...
  };

  void keep(std::string_view bytes);
  // Starts over at byte, outside any sequence.
  void restart(unsigned char byte);
  void end_answer(bool well_formed);

  State state_ = State::kIdle;
  std::vector<int> parameters_;
  bool well_formed_ = true;
  std::vector<int> answer_;
  bool answered_ = false;
  std::string typed_;
};

}  // namespace crt16::terminal
