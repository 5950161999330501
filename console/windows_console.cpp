#include "console/windows_console.h"

#include <atomic>
#include <cstdlib>

namespace crt16 {
namespace {

// What was found at the start and is given back at the end.  Atomics: the
// control handler runs on a thread of its own.
std::atomic<bool> taken{false};
std::atomic<UINT> saved_output_cp{0};  // 0: nothing to give back
std::atomic<UINT> saved_input_cp{0};
std::atomic<HANDLE> raw_input{nullptr};  // a console in raw mode for getch
std::atomic<DWORD> raw_saved_mode{0};
std::atomic<bool> attributes_known{false};
std::atomic<WORD> attributes{FOREGROUND_RED | FOREGROUND_GREEN | FOREGROUND_BLUE};

bool is_console(HANDLE handle) {
  DWORD mode = 0;
  return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) != 0;
}

// Ctrl-Break, Ctrl-C while the console turns it into a signal, the console
// window closed, the user logging off or the system shutting down: the
// console is given back, and the default handler then ends the process.
BOOL WINAPI on_console_event(DWORD /*event*/) {
  give_back_windows_console();
  return FALSE;
}

void give_back_at_exit() { give_back_windows_console(); }

}  // namespace

void take_windows_console() noexcept {
  if (taken.exchange(true)) return;
  const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
  if (!is_console(input) && !is_console(output)) return;
  if (is_console(output)) (void)starting_attributes(output);
  const UINT output_cp = GetConsoleOutputCP();
  const UINT input_cp = GetConsoleCP();
  if (output_cp == 0 || input_cp == 0) return;
  saved_output_cp = output_cp;
  saved_input_cp = input_cp;
  (void)std::atexit(give_back_at_exit);
  (void)SetConsoleCtrlHandler(on_console_event, TRUE);
  (void)SetConsoleOutputCP(866);
  (void)SetConsoleCP(866);
}

void give_back_windows_console() noexcept {
  if (const HANDLE input = raw_input.exchange(nullptr); input != nullptr)
    (void)SetConsoleMode(input, raw_saved_mode.load());
  if (const UINT output_cp = saved_output_cp.exchange(0); output_cp != 0)
    (void)SetConsoleOutputCP(output_cp);
  if (const UINT input_cp = saved_input_cp.exchange(0); input_cp != 0) (void)SetConsoleCP(input_cp);
}

WORD starting_attributes(HANDLE output) noexcept {
  if (!attributes_known.load()) {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (GetConsoleScreenBufferInfo(output, &info) != 0) attributes = info.wAttributes;
    attributes_known = true;
  }
  return attributes.load();
}

RawConsoleInput::RawConsoleInput(HANDLE input) noexcept : input_(input) {
  DWORD mode = 0;
  if (GetConsoleMode(input, &mode) == 0) return;
  raw_saved_mode = mode;
  raw_input = input;
  // Keys one by one, as typed: no line, no echo, Ctrl-C no signal, and a
  // key as a key rather than the escape sequence a terminal would send for
  // it (which a terminal such as Windows Terminal may have asked for).
  // Mouse and window events are not asked for (they would only wake the
  // wait).
  const DWORD raw = mode & ~static_cast<DWORD>(ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT |
                                               ENABLE_PROCESSED_INPUT | ENABLE_MOUSE_INPUT |
                                               ENABLE_WINDOW_INPUT | ENABLE_VIRTUAL_TERMINAL_INPUT);
  changed_ = SetConsoleMode(input, raw) != 0;
  if (!changed_) raw_input = nullptr;
}

RawConsoleInput::~RawConsoleInput() {
  if (!changed_) return;
  if (raw_input.exchange(nullptr) != nullptr) (void)SetConsoleMode(input_, raw_saved_mode.load());
}

bool is_modifier_key(WORD key) noexcept {
  switch (key) {
    case VK_SHIFT:
    case VK_CONTROL:
    case VK_MENU:
    case VK_LSHIFT:
    case VK_RSHIFT:
    case VK_LCONTROL:
    case VK_RCONTROL:
    case VK_LMENU:
    case VK_RMENU:
    case VK_LWIN:
    case VK_RWIN:
    case VK_CAPITAL:
    case VK_NUMLOCK:
    case VK_SCROLL:
      return true;
    default:
      return false;
  }
}

}  // namespace crt16
