// Waits for one key on a file descriptor.
#pragma once

namespace crt16 {

class KeySource;

class Keyboard {
 public:
  // fd: where keys come from; a terminal, a pipe, a file, or a closed slot.
  explicit Keyboard(int fd) : fd_(fd) {}

  // Waits for one key, as crt16::getch describes, also taking a key from
  // extra (may be null).  Returns the key's first byte, 0 for a key from
  // extra, or -1 when the input has ended and there is nothing else to wait for.
  int wait_key(KeySource* extra) const;

 private:
  int fd_;
};

}  // namespace crt16
