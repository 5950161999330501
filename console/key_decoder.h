// Tells where one key's bytes end, apart from reading them, so that a key
// that sends several bytes counts once and leaves none of them behind.
#pragma once

namespace crt16 {

class KeyDecoder {
 public:
  enum class Result { kIncomplete, kComplete };

  // Takes the next byte of the key.  kComplete: the key ends with this byte
  // and the decoder is ready for the next key.
  Result feed(unsigned char byte);

  // True while bytes of an unfinished key have been taken.
  [[nodiscard]] bool pending() const { return state_ != State::kIdle; }

  // How long to wait for the key's next byte before taking what came as the
  // whole key: short after a lone Esc, longer inside a sequence.
  [[nodiscard]] int timeout_ms() const;

  // The first byte of the current or last key.
  [[nodiscard]] int first() const { return first_; }

  // True when the sequence just completed is a terminal's answer to a query
  // (device attributes, a report in a string) rather than a key: a control
  // sequence whose parameters start with '?', '>' or '=', or an OSC, DCS,
  // APC or PM string.  No key sends those.
  [[nodiscard]] bool reply() const { return reply_; }

  // Ends the unfinished key as it stands (its next byte did not come).
  void finish() { state_ = State::kIdle; }

 private:
  enum class State {
    kIdle,
    kEscape,        // after ESC
    kCsi,           // after ESC [
    kCsiFirst,      // right after ESC [, where a second [ may follow
    kSingleFinal,   // one byte still to come (ESC [ [ x, SS3 final)
    kSs3,           // after ESC O
    kString,        // OSC, DCS, APC, PM: up to BEL or ESC backslash
    kStringEscape,  // ESC inside such a string
    kUtf8,          // continuation bytes of a UTF-8 character
  };

  Result start(unsigned char byte);
  Result done() {
    state_ = State::kIdle;
    return Result::kComplete;
  }

  State state_ = State::kIdle;
  int first_ = -1;
  int utf8_left_ = 0;
  int string_length_ = 0;
  bool reply_ = false;
};

}  // namespace crt16
