#include "console/terminal_mode.h"

#include <unistd.h>

namespace crt16 {
namespace {

void clear(tcflag_t& flags, tcflag_t bits) { flags &= ~bits; }

}  // namespace

termios input_mode(const termios& saved, InputMode mode) {
  termios t = saved;
  clear(t.c_lflag, ECHO);    // the keys are not shown
  clear(t.c_lflag, ECHONL);  // nor Enter, where the terminal would
  if (mode == InputMode::kQuiet) return t;
  clear(t.c_iflag, IXON);    // Ctrl-S and Ctrl-Q are keys, not flow control
  clear(t.c_iflag, ICRNL);   // Enter arrives as CR, as typed
  clear(t.c_iflag, INLCR);   // and a line feed as a line feed
  clear(t.c_iflag, IGNCR);   // a CR is not dropped
  clear(t.c_iflag, BRKINT);  // a break is not turned into SIGINT
  clear(t.c_iflag, ISTRIP);  // keep the eighth bit of UTF-8 bytes
  clear(t.c_lflag, ICANON);  // byte by byte, no Enter needed
  clear(t.c_lflag, ISIG);    // Ctrl-C, Ctrl-Z, Ctrl-\ are keys
  clear(t.c_lflag, IEXTEN);  // Ctrl-V and Ctrl-O are keys
  t.c_cc[VMIN] = 1;          // a read returns once there is a byte ...
  t.c_cc[VTIME] = 0;         // ... with no timer: the reader polls
  return t;
}

ScopedRestore set_input_mode(int fd, InputMode mode, AfterStop after) {
  termios saved{};
  if (tcgetattr(fd, &saved) != 0) return {};
  const termios changed = input_mode(saved, mode);
  ScopedRestore undo(after == AfterStop::kMadeAgain ? push_restore_termios(fd, saved, changed)
                                                    : push_restore_termios(fd, saved));
  if (undo.held() && tcsetattr(fd, TCSANOW, &changed) != 0) undo.reset();
  return undo;
}

bool in_foreground(int fd) noexcept {
  const pid_t foreground = tcgetpgrp(fd);
  return foreground < 0 || foreground == getpgrp();
}

}  // namespace crt16
