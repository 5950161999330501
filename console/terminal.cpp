// The terminal of Linux and of the browser's page (console/terminal.h):
// escape sequences, and SIGPIPE.
#include <unistd.h>

#include <csignal>

#include "console/restore.h"
#include "console/terminal.h"

namespace crt16 {

bool is_terminal(int fd) noexcept { return isatty(fd) == 1; }

void keep_going_on_broken_pipe() noexcept {
  struct sigaction current {};
  if (sigaction(SIGPIPE, nullptr, &current) == 0 && current.sa_handler == SIG_DFL) {
    (void)std::signal(SIGPIPE, SIG_IGN);
  }
}

void flush_on_ending_signal(void (*flush)() noexcept) { set_flush_on_ending_signal(flush); }

void clear_terminal(TextOutput& out) {
  // Home the cursor, then erase the whole screen in the current colours.
  out.write_raw("\x1b[H\x1b[2J");
}

}  // namespace crt16
