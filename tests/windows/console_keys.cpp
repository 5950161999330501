// The keyboard of the Windows suite: starts a program on this process's
// console and types keys into that console as input records, as a person
// at it would, once the program waits for a key.
//
//   console_keys REPORT KEYS PROGRAM [ARGUMENT...]
//
// KEYS is a comma-separated list of key names (below), typed in order; the
// name "pause" types nothing for half a second and notes whether the
// program is still running then; "ctrl-c-event" sends the console's Ctrl-C
// event to every process on it, as Ctrl-C does where the console turns it
// into a signal (this process ignores it).  After the keys, a "z" is typed,
// which a
// program that took one key per wait as it should leaves unread.  REPORT
// gets one line: "status=S running_after_pause=R left=N
// code_pages=BEFORE/AFTER odd_cells=C input_mode=M", N being the key presses nobody
// read, BEFORE and AFTER the console's output and input code pages before
// the program started and after it ended, C the cells of the console's
// buffer whose colours, once it ended, are not yellow on blue, the colours
// set before it started (a program that cleared the screen in the colours
// in force leaves none), M the console's input mode after it (in hex).
// Exit status 0 when the report was written.
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace {

struct Press {
  WORD key = 0;  // virtual key code
  wchar_t character = 0;
  DWORD state = 0;  // modifiers held
};

INPUT_RECORD record(const Press& press, bool down) {
  INPUT_RECORD r{};
  r.EventType = KEY_EVENT;
  r.Event.KeyEvent.bKeyDown = down ? TRUE : FALSE;
  r.Event.KeyEvent.wRepeatCount = 1;
  r.Event.KeyEvent.wVirtualKeyCode = press.key;
  r.Event.KeyEvent.wVirtualScanCode = static_cast<WORD>(MapVirtualKeyW(press.key, 0));
  r.Event.KeyEvent.uChar.UnicodeChar = press.character;
  r.Event.KeyEvent.dwControlKeyState = press.state;
  return r;
}

// Down and up, with the modifier pressed first and let go last.
void add_key(std::vector<INPUT_RECORD>& out, WORD modifier, DWORD state, const Press& press) {
  if (modifier != 0) out.push_back(record({modifier, 0, state}, true));
  out.push_back(record({press.key, press.character, state | press.state}, true));
  out.push_back(record({press.key, press.character, state | press.state}, false));
  if (modifier != 0) out.push_back(record({modifier, 0, 0}, false));
}

// The records of a named key; false for a name not known.
bool records_of(const std::string& name, std::vector<INPUT_RECORD>& out) {
  if (name == "q")
    add_key(out, 0, 0, {'Q', L'q'});
  else if (name == "z")
    add_key(out, 0, 0, {'Z', L'z'});
  else if (name == "ctrl-c")
    add_key(out, VK_CONTROL, LEFT_CTRL_PRESSED, {'C', 3});
  else if (name == "ctrl-z")
    add_key(out, VK_CONTROL, LEFT_CTRL_PRESSED, {'Z', 0x1a});
  else if (name == "ctrl-backslash")
    add_key(out, VK_CONTROL, LEFT_CTRL_PRESSED, {VK_OEM_5, 0x1c});
  else if (name == "enter")
    add_key(out, 0, 0, {VK_RETURN, L'\r'});
  else if (name == "escape")
    add_key(out, 0, 0, {VK_ESCAPE, 0x1b});
  else if (name == "up")
    add_key(out, 0, 0, {VK_UP, 0, ENHANCED_KEY});
  else if (name == "f1")
    add_key(out, 0, 0, {VK_F1, 0});
  else if (name == "ctrl-f5")
    add_key(out, VK_CONTROL, LEFT_CTRL_PRESSED, {VK_F5, 0});
  else if (name == "alt-x")
    add_key(out, VK_MENU, LEFT_ALT_PRESSED, {'X', L'x'});
  else if (name == "cyrillic")
    add_key(out, 0, 0, {VK_OEM_1, L'\u0416'});  // Ж
  else if (name == "shift") {
    out.push_back(record({VK_SHIFT, 0, SHIFT_PRESSED}, true));
    out.push_back(record({VK_SHIFT, 0, 0}, false));
  } else {
    return false;
  }
  return true;
}

std::wstring widen(const std::string& text) {
  const int size = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(size > 0 ? size : 1), L'\0');
  (void)MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, wide.data(), size);
  wide.resize(wide.size() - 1);
  return wide;
}

// Quoted for CommandLineToArgvW, as the program's C runtime will split it.
std::wstring quoted(const std::wstring& argument) {
  std::wstring out = L"\"";
  std::size_t backslashes = 0;
  for (const wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    out.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    out += c;
  }
  out.append(backslashes * 2, L'\\');
  return out + L"\"";
}

// Key presses still in the console's input, not read by anyone.
int unread_presses(HANDLE input) {
  DWORD pending = 0;
  if (GetNumberOfConsoleInputEvents(input, &pending) == 0 || pending == 0) return 0;
  std::vector<INPUT_RECORD> records(pending);
  DWORD got = 0;
  if (PeekConsoleInputW(input, records.data(), pending, &got) == 0) return -1;
  int presses = 0;
  for (DWORD i = 0; i < got; ++i)
    if (records[i].EventType == KEY_EVENT && records[i].Event.KeyEvent.bKeyDown != 0 &&
        records[i].Event.KeyEvent.wVirtualKeyCode != VK_SHIFT &&
        records[i].Event.KeyEvent.wVirtualKeyCode != VK_CONTROL &&
        records[i].Event.KeyEvent.wVirtualKeyCode != VK_MENU)
      ++presses;
  return presses;
}

std::string code_pages() {
  return std::to_string(GetConsoleOutputCP()) + "," + std::to_string(GetConsoleCP());
}

constexpr WORD kYellowOnBlue =
    FOREGROUND_RED | FOREGROUND_GREEN | FOREGROUND_INTENSITY | BACKGROUND_BLUE;

// The cells of output's buffer whose attributes are not attributes.
long odd_cells(HANDLE output, WORD attributes) {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (GetConsoleScreenBufferInfo(output, &info) == 0) return -1;
  long odd = 0;
  std::vector<WORD> row(static_cast<std::size_t>(info.dwSize.X));
  for (SHORT y = 0; y < info.dwSize.Y; ++y) {
    DWORD got = 0;
    if (ReadConsoleOutputAttribute(output, row.data(), static_cast<DWORD>(row.size()), COORD{0, y},
                                   &got) == 0)
      return -1;
    for (DWORD x = 0; x < got; ++x) odd += row[x] != attributes ? 1 : 0;
  }
  return odd;
}

BOOL WINAPI ignore_ctrl_c(DWORD event) { return event == CTRL_C_EVENT ? TRUE : FALSE; }

bool running(HANDLE process) { return WaitForSingleObject(process, 0) == WAIT_TIMEOUT; }

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: console_keys REPORT KEYS PROGRAM [ARGUMENT...]\n");
    return 2;
  }
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  const HANDLE input =
      CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  &inherit, OPEN_EXISTING, 0, nullptr);
  const HANDLE output =
      CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  &inherit, OPEN_EXISTING, 0, nullptr);
  if (input == INVALID_HANDLE_VALUE || output == INVALID_HANDLE_VALUE) {
    std::fprintf(stderr, "console_keys: no console (error %lu)\n", GetLastError());
    return 2;
  }
  // A console as a program finds it: line input, echo, Ctrl-C a signal.
  const DWORD cooked = ENABLE_PROCESSED_INPUT | ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT;
  (void)SetConsoleMode(input, cooked);
  (void)FlushConsoleInputBuffer(input);
  const std::string pages_before = code_pages();
  (void)SetConsoleTextAttribute(output, kYellowOnBlue);
  (void)SetConsoleCtrlHandler(ignore_ctrl_c, TRUE);

  std::vector<std::string> keys;
  for (std::string list = argv[2]; !list.empty();) {
    const std::size_t comma = list.find(',');
    keys.push_back(list.substr(0, comma));
    list = comma == std::string::npos ? "" : list.substr(comma + 1);
  }
  keys.emplace_back("z");

  std::wstring command_line;
  for (int i = 3; i < argc; ++i) command_line += (i > 3 ? L" " : L"") + quoted(widen(argv[i]));
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = input;
  startup.hStdOutput = output;
  startup.hStdError = output;
  PROCESS_INFORMATION child{};
  if (CreateProcessW(nullptr, command_line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                     &startup, &child) == 0) {
    std::fprintf(stderr, "console_keys: cannot start %s (error %lu)\n", argv[3], GetLastError());
    return 2;
  }

  // The program waits for a key once it has made the console raw.
  using namespace std::chrono_literals;
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  DWORD mode = cooked;
  while (running(child.hProcess) && GetConsoleMode(input, &mode) != 0 &&
         (mode & ENABLE_PROCESSED_INPUT) != 0 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(5ms);

  int running_after_pause = -1;
  for (const std::string& key : keys) {
    if (key == "pause") {
      std::this_thread::sleep_for(500ms);
      running_after_pause = running(child.hProcess) ? 1 : 0;
      continue;
    }
    if (key == "ctrl-c-event") {
      (void)GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0);
      continue;
    }
    std::vector<INPUT_RECORD> records;
    if (!records_of(key, records)) {
      std::fprintf(stderr, "console_keys: no key named %s\n", key.c_str());
      (void)TerminateProcess(child.hProcess, 99);
      return 2;
    }
    DWORD written = 0;
    (void)WriteConsoleInputW(input, records.data(), static_cast<DWORD>(records.size()), &written);
  }

  DWORD status = 259;
  if (WaitForSingleObject(child.hProcess, 20000) != WAIT_OBJECT_0) {
    (void)TerminateProcess(child.hProcess, 259);
    (void)WaitForSingleObject(child.hProcess, 5000);
  }
  (void)GetExitCodeProcess(child.hProcess, &status);
  const int left = unread_presses(input);
  const long odd = odd_cells(output, kYellowOnBlue);
  DWORD mode_after = 0;
  (void)GetConsoleMode(input, &mode_after);
  std::FILE* report = std::fopen(argv[1], "wb");
  if (report == nullptr) return 2;
  std::fprintf(report,
               "status=%lu running_after_pause=%d left=%d code_pages=%s/%s odd_cells=%ld "
               "input_mode=%lx\n",
               status, running_after_pause, left, pages_before.c_str(), code_pages().c_str(), odd,
               mode_after);
  return std::fclose(report) == 0 ? 0 : 2;
}
