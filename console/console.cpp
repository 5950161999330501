// The console services on the process's standard input and output.
#include "console/console.h"

#include <array>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <string_view>

#include "base/error_line.h"
#include "base/exit_status.h"
#include "base/io.h"
#include "console/charset.h"
#include "console/format.h"
#include "console/keyboard.h"
#include "console/terminal.h"
#include "console/text_output.h"

namespace crt16 {
namespace {

// Writes what the console holds, from a handler of a signal that ends the
// process.
void write_pending_on_signal() noexcept;

// Made on first use and never destroyed, so that it still serves whatever
// runs late at process end; what a redirected output still holds, and the
// line end a terminal still needs, are written by an exit handler.
//
// The text is held in the console's buffer on a terminal too, and written in
// one piece before each key wait (getch), at exit, when a signal ends the
// process, and when the buffer fills: a write to a terminal costs far more
// than the text it carries.
struct Console {
  Console()
      : terminal(is_terminal(kStandardOutput)),
        out(kStandardOutput, Cp866Encoder(terminal_charset()), true),
        keyboard(kStandardInput) {
    if (terminal) flush_on_ending_signal(write_pending_on_signal);
  }

  // A reader that went away is seen as a failed write (EPIPE), so that the
  // program ends through lost_output, its terminal restored, rather than by
  // the signal; unless the process chose otherwise.
  struct IgnoreSigpipe {
    IgnoreSigpipe() { keep_going_on_broken_pipe(); }
  } ignore_sigpipe;
  // Whether standard output is a terminal, and whether its cursor stands
  // after text on a line (the programs' closing prompt has no line end).
  bool terminal;
  bool line_open = false;
  // Set once the program is on its way out (crt16::exit, the exit
  // handler): lost output then marks the run failed rather than ending it.
  bool exiting = false;
  TextOutput out;
  Keyboard keyboard;
  KeySource* key_source = nullptr;

  void wrote(std::string_view text) {
    if (!text.empty()) line_open = text.back() != '\n' && text.back() != '\r';
  }
};

Console& console();

// Made before the console's handler is set, so there is a console to flush.
Console* made_console = nullptr;

void write_pending_on_signal() noexcept {
  if (made_console != nullptr) made_console->out.write_pending_from_signal();
}

// Standard output took no more: the text the program writes is lost, so the
// run fails.  A reader that went away (EPIPE) ends it as a pipeline's
// programs end, at once with status 1 and without a word; any other error
// (a full disk, an I/O error, a closed descriptor) is said on standard
// error first.  The exit handlers, the terminal's restores among them, run
// as on any exit; from the console's own exit handler the run is marked
// failed instead (base/exit_status.h).
void check_output(Console& c) noexcept {
  if (!c.out.failed()) return;
  static bool reported = false;
  if (!reported) {
    reported = true;
    if (c.out.error() != EPIPE)
      write_error_line({"cannot write standard output: ", std::strerror(c.out.error())});
  }
  fail_at_exit();
  if (!c.exiting) std::exit(1);
}

void flush_at_exit() {
  Console& c = console();
  c.exiting = true;
  // On a terminal the shell's prompt then starts a line of its own.
  if (c.terminal && c.line_open) c.out.write_raw("\r\n");
  c.line_open = false;
  c.out.flush();
  check_output(c);
}

// In storage of its own rather than on the heap: a program that starts
// with the heap exhausted still gets its console.
Console& console() {
  alignas(Console) static unsigned char storage[sizeof(Console)];
  static Console* const instance = [] {
    auto* made = new (storage) Console;
    made_console = made;
    (void)std::atexit(flush_at_exit);
    return made;
  }();
  return *instance;
}

}  // namespace

// Every call below keeps exceptions inside the layer: a text the console
// has no memory to convert is dropped, as one that cannot be written is.

void clrscr() noexcept {
  if (!is_terminal(kStandardOutput)) return;
  try {
    clear_terminal(console().out);
    console().line_open = false;
    check_output(console());
  } catch (...) {
  }
}

namespace {

// The format attribute tells clang, too, that format is printf's and was
// checked where the caller's own format came in.
__attribute__((format(printf, 1, 0))) int print(const char* format, va_list args) {
  std::array<char, 512> small{};
  // The C library's formatter only for what format_simple leaves to it:
  // once into the stack buffer, again into one of the right size when that
  // was too short.
  va_list first;
  va_list again;
  va_copy(first, args);
  va_copy(again, args);
  int length = format_simple(small.data(), small.size(), format, args);
  if (length < 0) length = std::vsnprintf(small.data(), small.size(), format, first);
  const auto size = static_cast<std::size_t>(length < 0 ? 0 : length);
  std::unique_ptr<char[]> large;
  if (length >= 0 && size >= small.size()) {
    large.reset(new (std::nothrow) char[size + 1]);
    if (large) (void)std::vsnprintf(large.get(), size + 1, format, again);
  }
  va_end(again);
  va_end(first);
  if (length < 0) return length;
  if (size >= small.size() && !large) return -1;
  const std::string_view text(large ? large.get() : small.data(), size);
  console().out.write(text);
  console().wrote(text);
  check_output(console());
  return length;
}

}  // namespace

int printf(const char* format, ...) noexcept {
  va_list args;
  va_start(args, format);
  int length = -1;
  try {
    // The analyzer misreads va_start on x86-64's array-typed va_list.
    // NOLINTNEXTLINE(clang-analyzer-valist.Uninitialized)
    length = print(format, args);
  } catch (...) {
    length = -1;
  }
  va_end(args);
  return length;
}

int getch() noexcept {
  try {
    Console& c = console();
    // Whatever was written is visible before the wait begins.
    c.out.flush();
    check_output(c);
    return c.keyboard.wait_key(c.key_source);
  } catch (...) {
    return -1;
  }
}

void flush_output() noexcept {
  try {
    console().out.flush();
    check_output(console());
  } catch (...) {
  }
}

void exit(std::int16_t status) noexcept {
  try {
    // Output lost here fails the run, but a status the program chose
    // other than 0 stays.
    console().exiting = true;
    console().out.flush();
    check_output(console());
  } catch (...) {
  }
  // std::exit runs the terminal restores registered with atexit.
  std::exit(status & 0xff);
}

void set_key_source(KeySource* source) noexcept {
  try {
    console().key_source = source;
  } catch (...) {
  }
}

void unread_input(std::string_view bytes) { console().keyboard.unread(bytes); }

}  // namespace crt16
