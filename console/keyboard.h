// Waits for one key on a file descriptor.
#pragma once

#include <string>
#include <string_view>

#include "console/terminal_reader.h"
#include "console/wait_clock.h"

namespace crt16 {

class KeySource;

class Keyboard {
 public:
  // fd: where keys come from; a terminal, a pipe, a file, or a closed slot.
  // clock: what the wait goes by (how long a key's next byte may take); it
  // must outlive the keyboard.  In a browser the page is the terminal and fd
  // is not read (console/keyboard_web.cpp).
  explicit Keyboard(int fd, WaitClock& clock = system_wait_clock()) : reader_(fd, clock) {}

  // Waits for one key, as crt16::getch describes, also taking a key from
  // extra (may be null).  Returns the key's first byte, 0 for a key from
  // extra, or -1 when the input has ended: a terminal that went away (end
  // of file, an error) ends the wait whatever else there is; a pipe or file
  // at its end leaves extra to wait for.  On a terminal the input is raw
  // (console/terminal_mode.h) for the length of the wait, registered with
  // the restore registry, so a stop in the middle gives the terminal back
  // and a continue takes it again.  A process in the background of its
  // terminal neither sets nor reads it, which would stop it: it waits for
  // extra, and for the terminal once it is in the foreground.  Bytes handed
  // back (unread) are taken first, as if read from fd.
  int wait_key(KeySource* extra);

  // Puts bytes read from fd by someone else back in front of what fd still
  // holds (keys a display read while it waited for its terminal's answer).
  void unread(std::string_view bytes) { reader_.unread(bytes); }

 private:
  // Kept from one wait to the next: a piece that began in one wait (the
  // answer after an Esc key) ends in the next.
  TerminalReader reader_;
};

}  // namespace crt16
