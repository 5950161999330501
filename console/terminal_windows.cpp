// The Windows console (console/terminal.h): the console's own calls rather
// than escape sequences.
#include <io.h>
#include <windows.h>

#include "console/terminal.h"
#include "console/windows_console.h"

namespace crt16 {

bool is_terminal(int fd) noexcept {
  // A console, not merely a character device: NUL is one too.
  const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
  DWORD mode = 0;
  return handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) != 0;
}

// Windows has no SIGPIPE: a write to a pipe whose reader is gone fails.
void keep_going_on_broken_pipe() noexcept {}

void flush_on_ending_signal(void (* /*flush*/)() noexcept) {}

void clear_terminal(TextOutput& out) {
  out.flush();
  const HANDLE console = GetStdHandle(STD_OUTPUT_HANDLE);
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (GetConsoleScreenBufferInfo(console, &info) == 0) return;
  // The whole buffer, scrolled-back lines included, in the colours in force
  // when the program started.
  const auto cells = static_cast<DWORD>(info.dwSize.X) * static_cast<DWORD>(info.dwSize.Y);
  const COORD origin{0, 0};
  DWORD done = 0;
  (void)FillConsoleOutputCharacterA(console, ' ', cells, origin, &done);
  (void)FillConsoleOutputAttribute(console, starting_attributes(console), cells, origin, &done);
  (void)SetConsoleTextAttribute(console, starting_attributes(console));
  (void)SetConsoleCursorPosition(console, origin);
}

}  // namespace crt16
