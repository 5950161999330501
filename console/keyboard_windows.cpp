// The keyboard on Windows (console/keyboard.h).  A console hands over whole
// keys as input records: a key-down record with a character is that
// character (code page 866, the console's input code page from the start),
// one without (arrows, function keys, Home...) is 27, the first byte a
// terminal sends for it, as is a character typed with Alt; a modifier alone
// and a key let go are not keys.  For the length of the wait the console is
// raw (console/windows_console.h): Ctrl-C is a key, Ctrl-Break still ends
// the program.  From a pipe or a file one byte is the key, read on a thread
// of its own: a pipe cannot be waited on together with a window's messages
// (nor polled under wine), a thread's event can.  While a key source is
// there, its window's messages wake the wait too, and it is pumped after
// every wake-up.  Nothing a console hands over is parsed: the reader of
// what a terminal sends only keeps the bytes handed back.
#include <io.h>
#include <windows.h>

#include <array>
#include <mutex>
#include <string>
#include <string_view>

#include "base/key_source.h"
#include "console/keyboard.h"
#include "console/windows_console.h"

namespace crt16 {
namespace {

constexpr int kEscape = 0x1b;

// MsgWaitForMultipleObjectsEx, from USER32, taken only when a key source
// (a window) is there: a program that opens no window then loads neither
// USER32 nor the dozen libraries it brings.  A window has loaded it
// already; nullptr when it cannot be had.
using MsgWait = DWORD(WINAPI*)(DWORD, const HANDLE*, DWORD, DWORD, DWORD);
MsgWait message_wait() {
  static const MsgWait found = [] {
    HMODULE user32 = GetModuleHandleW(L"user32.dll");
    if (user32 == nullptr) user32 = LoadLibraryW(L"user32.dll");
    if (user32 == nullptr) return MsgWait{};
    return reinterpret_cast<MsgWait>(
        reinterpret_cast<void*>(GetProcAddress(user32, "MsgWaitForMultipleObjectsEx")));
  }();
  return found;
}

// The first byte of the key a record stands for, or -1 for none.
int key_of(const INPUT_RECORD& record) {
  if (record.EventType != KEY_EVENT) return -1;
  const KEY_EVENT_RECORD& key = record.Event.KeyEvent;
  if (key.bKeyDown == 0 || is_modifier_key(key.wVirtualKeyCode)) return -1;
  const auto c = static_cast<unsigned char>(key.uChar.AsciiChar);
  const DWORD state = key.dwControlKeyState;
  const bool ctrl = (state & (LEFT_CTRL_PRESSED | RIGHT_CTRL_PRESSED)) != 0;
  if (c != 0) {
    // Left Alt with a character: a terminal sends Esc and the character.
    // Right Alt with Ctrl is AltGr, which types a character of its own.
    return (state & LEFT_ALT_PRESSED) != 0 && !ctrl ? kEscape : c;
  }
  // Ctrl-Space and Ctrl-2 type NUL on a terminal.
  if (ctrl && (key.wVirtualKeyCode == VK_SPACE || key.wVirtualKeyCode == '2')) return 0;
  return kEscape;
}

// Standard input that is not a console, read one byte ahead at most on a
// thread of its own; ready() is signalled while a byte or the end is there.
class PipeReader {
 public:
  explicit PipeReader(HANDLE input)
      : input_(input),
        ready_(CreateEventW(nullptr, TRUE, FALSE, nullptr)),
        wanted_(CreateEventW(nullptr, FALSE, TRUE, nullptr)) {
    if (ready_ == nullptr || wanted_ == nullptr ||
        CreateThread(nullptr, 0, run, this, 0, nullptr) == nullptr) {
      ended_ = true;
      if (ready_ != nullptr) (void)SetEvent(ready_);
    }
  }

  [[nodiscard]] HANDLE ready() const { return ready_; }

  // The byte read, and then the next is read; -1 while none has come.
  int take() {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (byte_ < 0) return -1;
    const int byte = byte_;
    byte_ = -1;
    (void)ResetEvent(ready_);
    (void)SetEvent(wanted_);
    return byte;
  }

  [[nodiscard]] bool ended() {
    const std::lock_guard<std::mutex> lock(mutex_);
    return ended_ && byte_ < 0;
  }

 private:
  static DWORD WINAPI run(void* self) {
    auto& reader = *static_cast<PipeReader*>(self);
    for (;;) {
      (void)WaitForSingleObject(reader.wanted_, INFINITE);
      unsigned char byte = 0;
      DWORD got = 0;
      const bool read = ReadFile(reader.input_, &byte, 1, &got, nullptr) != 0 && got == 1;
      const std::lock_guard<std::mutex> lock(reader.mutex_);
      if (read) {
        reader.byte_ = byte;
      } else {
        reader.ended_ = true;  // the end of the pipe or file, or an error
      }
      (void)SetEvent(reader.ready_);
      if (!read) return 0;
    }
  }

  HANDLE input_;
  HANDLE ready_;
  HANDLE wanted_;  // the thread may read the next byte
  std::mutex mutex_;
  int byte_ = -1;
  bool ended_ = false;
};

// One for the process, made on the first wait, never destroyed: its thread
// may be in a read when the process ends.
PipeReader& pipe_reader(HANDLE input) {
  static PipeReader* const reader = new PipeReader(input);
  return *reader;
}

// The next key among the console's pending records, or -1; a key's
// repeats are handed to reader for the next waits.
int console_key(HANDLE input, TerminalReader& reader) {
  DWORD pending = 0;
  while (GetNumberOfConsoleInputEvents(input, &pending) != 0 && pending > 0) {
    std::array<INPUT_RECORD, 1> record{};
    DWORD got = 0;
    if (ReadConsoleInputA(input, record.data(), 1, &got) == 0 || got == 0) return -1;
    const int key = key_of(record[0]);
    if (key < 0) continue;
    // A key held down long enough comes as one record with a count: the
    // repeats are keys of their own, for the next waits.
    const WORD repeats = record[0].Event.KeyEvent.wRepeatCount;
    if (repeats > 1) reader.unread(std::string(repeats - 1u, static_cast<char>(key)));
    return key;
  }
  return -1;
}

}  // namespace

int Keyboard::wait_key(KeySource* extra) {
  // Bytes handed back come first, one a key.
  if (std::string held = reader_.take_held(); !held.empty()) {
    const auto byte = static_cast<unsigned char>(held.front());
    reader_.unread(std::string_view(held).substr(1));
    return byte;
  }
  const auto input = reinterpret_cast<HANDLE>(_get_osfhandle(reader_.fd()));
  const bool open = input != INVALID_HANDLE_VALUE && input != nullptr;
  DWORD mode = 0;
  const bool console = open && GetConsoleMode(input, &mode) != 0;
  PipeReader* pipe = open && !console ? &pipe_reader(input) : nullptr;
  const RawConsoleInput raw(console ? input : nullptr);

  for (;;) {
    if (console) {
      if (const int key = console_key(input, reader_); key >= 0) return key;
    } else if (pipe != nullptr) {
      if (const int byte = pipe->take(); byte >= 0) return byte;
      if (pipe->ended()) pipe = nullptr;
    }
    const bool waiting_for_input = console || pipe != nullptr;
    if (!waiting_for_input && extra == nullptr) return -1;

    std::array<HANDLE, 1> handles{};
    DWORD count = 0;
    if (console) handles[count++] = input;
    if (pipe != nullptr) handles[count++] = pipe->ready();
    const int wait = extra != nullptr ? extra->max_wait_ms() : -1;
    const DWORD timeout = wait < 0 ? INFINITE : static_cast<DWORD>(wait);
    // A window's messages, when there is a key source, wake the wait too.
    const MsgWait wait_with_messages = extra != nullptr ? message_wait() : nullptr;
    const DWORD woke =
        wait_with_messages != nullptr
            ? wait_with_messages(count, handles.data(), timeout, QS_ALLINPUT, MWMO_INPUTAVAILABLE)
            : WaitForMultipleObjects(count, handles.data(), FALSE, timeout);
    if (woke == WAIT_FAILED) return -1;
    if (extra != nullptr && extra->pump()) return 0;
  }
}

}  // namespace crt16
