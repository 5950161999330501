#include "console/keyboard.h"

#include <unistd.h>

#include <optional>

#include "console/restore.h"
#include "console/terminal_mode.h"

namespace crt16 {
namespace {

// How often a key wait on its controlling terminal looks whether it is in
// the terminal's foreground: a job put in the background or brought back
// while it waits is not always told by a signal.
constexpr int kForegroundCheckMs = 200;

}  // namespace

int Keyboard::wait_key(KeySource* extra) {
  const int fd = reader_.fd();
  const bool terminal = isatty(fd) == 1;
  reader_.set_parsing(terminal);
  reader_.reopen();
  std::optional<ScopedRestore> raw;
  for (;;) {
    // In the background the terminal is neither set nor read, which would
    // stop the process; the wait is for the key source, and for the
    // terminal once the process is brought to the foreground.
    const bool foreground = !terminal || in_foreground(fd);
    // The key-reading settings for the length of this wait.
    if (terminal && foreground && !raw)
      raw.emplace(set_input_mode(fd, InputMode::kKeys, AfterStop::kMadeAgain));
    reader_.set_listening(foreground);
    const bool job_control = terminal && tcgetpgrp(fd) >= 0;
    const std::int64_t until = job_control ? reader_.clock().now_ms() + kForegroundCheckMs : -1;
    switch (reader_.next(until, extra)) {
      case TerminalReader::Got::kKey:
        return reader_.first();
      case TerminalReader::Got::kAnswer:  // a late answer to a display's query is no key
      case TerminalReader::Got::kTimedOut:
        continue;
      case TerminalReader::Got::kSourceKey:
        return 0;
      case TerminalReader::Got::kEnded:
        // A terminal that went away ends the wait, whatever else there is
        // to wait for; a pipe or file at its end leaves the key source.
        if (terminal || extra == nullptr) return -1;
        reader_.set_listening(false);
        for (;;) {
          if (reader_.next(-1, extra) == TerminalReader::Got::kSourceKey) return 0;
        }
    }
  }
}

}  // namespace crt16
