#include "console/quiet_input.h"

#include <termios.h>
#include <unistd.h>

#include "console/restore.h"
#include "console/terminal_mode.h"

namespace crt16 {

void quiet_input(int fd) {
  termios saved{};
  if (isatty(fd) != 1 || tcgetattr(fd, &saved) != 0) return;
  if (tcgetpgrp(fd) != getpgrp()) return;
  const termios quiet = input_mode(saved, InputMode::kQuiet);
  if (quiet.c_lflag == saved.c_lflag) return;
  const RestoreId id = push_restore_termios(fd, saved, quiet);
  if (id < 0) return;
  // TCSANOW: what was typed already stays in the input for getch.
  if (tcsetattr(fd, TCSANOW, &quiet) != 0) pop_restore(id);
}

}  // namespace crt16
