// A second place, besides the terminal, where a key can come from while the
// console waits for one: a window, or a display that must redraw while the
// program waits.
#pragma once

namespace crt16 {

// getch sleeps in poll() on standard input and on fd(), at most
// max_wait_ms() at a time, and calls pump() after every wake-up.
class KeySource {
 public:
  KeySource() = default;
  KeySource(const KeySource&) = delete;
  KeySource& operator=(const KeySource&) = delete;
  virtual ~KeySource() = default;

  // A descriptor that becomes readable when pump() has work, or -1.
  [[nodiscard]] virtual int fd() const { return -1; }
  // The longest sleep before pump() is called again; -1 for no limit.
  [[nodiscard]] virtual int max_wait_ms() const { return -1; }
  // Handles what is pending; true when it delivered a key.
  virtual bool pump() = 0;
};

}  // namespace crt16
