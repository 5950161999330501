// The console services on the process's standard input and output.
#include "console/console.h"

#include <unistd.h>

#include <array>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "base/io.h"
#include "console/charset.h"
#include "console/keyboard.h"
#include "console/text_output.h"

namespace crt16 {
namespace {

// Made on first use and never destroyed, so that it still serves whatever
// runs late at process end; what a redirected output still holds, and the
// line end a terminal still needs, are written by an exit handler.
struct Console {
  Console()
      : terminal(isatty(kStandardOutput) == 1),
        out(kStandardOutput, Cp866Encoder(terminal_charset()), !terminal),
        keyboard(kStandardInput) {}

  // A reader that went away must not end the program: a failed write ends
  // the output instead (see TextOutput), unless the process chose otherwise.
  struct IgnoreSigpipe {
    IgnoreSigpipe() {
      struct sigaction current {};
      if (sigaction(SIGPIPE, nullptr, &current) == 0 && current.sa_handler == SIG_DFL) {
        (void)std::signal(SIGPIPE, SIG_IGN);
      }
    }
  } ignore_sigpipe;
  // Whether standard output is a terminal, and whether its cursor stands
  // after text on a line (the programs' closing prompt has no line end).
  bool terminal;
  bool line_open = false;
  TextOutput out;
  Keyboard keyboard;
  KeySource* key_source = nullptr;

  void wrote(std::string_view text) {
    if (!text.empty()) line_open = text.back() != '\n' && text.back() != '\r';
  }
};

Console& console();

void flush_at_exit() {
  Console& c = console();
  // On a terminal the shell's prompt then starts a line of its own.
  if (c.terminal && c.line_open) c.out.write_raw("\r\n");
  c.line_open = false;
  c.out.flush();
}

Console& console() {
  static Console* const instance = [] {
    auto* made = new Console;
    (void)std::atexit(flush_at_exit);
    return made;
  }();
  return *instance;
}

}  // namespace

void clrscr() {
  if (isatty(kStandardOutput) != 1) return;
  // Home the cursor, then erase the whole screen in the current colours.
  console().out.write_raw("\x1b[H\x1b[2J");
  console().line_open = false;
}

int printf(const char* format, ...) {
  std::array<char, 512> small{};
  va_list args;
  va_start(args, format);
  // The analyzer misreads va_start on x86-64's array-typed va_list.
  // NOLINTNEXTLINE(clang-analyzer-valist.Uninitialized)
  const int length = std::vsnprintf(small.data(), small.size(), format, args);
  va_end(args);
  if (length < 0) return length;
  const auto size = static_cast<std::size_t>(length);
  if (size < small.size()) {
    console().out.write({small.data(), size});
    console().wrote({small.data(), size});
    return length;
  }
  // Longer than the stack buffer: format again into one of the right size.
  std::vector<char> large(size + 1);
  va_start(args, format);
  (void)std::vsnprintf(large.data(), large.size(), format, args);
  va_end(args);
  console().out.write({large.data(), size});
  console().wrote({large.data(), size});
  return length;
}

int getch() {
  Console& c = console();
  // Whatever was written is visible before the wait begins.
  c.out.flush();
  return c.keyboard.wait_key(c.key_source);
}

std::int16_t random(std::int16_t num) {
  const std::int32_t product = static_cast<std::int32_t>(rand()) * num;
  return static_cast<std::int16_t>(product / 32768);
}

void exit(std::int16_t status) {
  console().out.flush();
  // std::exit runs the terminal restores registered with atexit.
  std::exit(status & 0xff);
}

void set_key_source(KeySource* source) { console().key_source = source; }

void unread_input(std::string_view bytes) { console().keyboard.unread(bytes); }

}  // namespace crt16
