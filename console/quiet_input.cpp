#include "console/quiet_input.h"

#include <unistd.h>

#include "console/terminal_mode.h"

namespace crt16 {

void quiet_input(int fd) {
  if (isatty(fd) != 1 || !in_foreground(fd)) return;
  // Kept to the end of the process: the registry undoes it on the way out.
  set_input_mode(fd, InputMode::kQuiet, AfterStop::kMadeAgain).release();
}

}  // namespace crt16
