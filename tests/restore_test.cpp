// Every way out gives the terminal back.  A signal whose default action ends
// the process, sent with kill or raised by a fault, ends it by that same
// signal once the terminal is restored; a signal the process set itself is
// left alone.  A stop gives the terminal back for its length and a continue
// takes it again, under a job-control shell.  A program's keys are silent
// from its start, and each way out puts the settings back.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "base/key_source.h"
#include "console/keyboard.h"
#include "console/restore.h"
#include "tests/support/job.h"
#include "tests/support/process.h"
#include "tests/support/programs.h"

namespace crt16 {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

bool raw(const termios& t) { return (t.c_lflag & (ICANON | ECHO)) == 0; }
bool echoes(const termios& t) { return (t.c_lflag & ECHO) != 0; }

std::string name_of(int signal_number) {
  const char* abbreviation = sigabbrev_np(signal_number);
  if (abbreviation != nullptr) return std::string("SIG") + abbreviation;
  if (signal_number == SIGRTMAX) return "SIGRTMAX";
  if (signal_number == SIGRTMIN) return "SIGRTMIN";
  if (signal_number > SIGRTMIN && signal_number < SIGRTMAX)
    return "SIGRTMIN+" + std::to_string(signal_number - SIGRTMIN);
  return "signal " + std::to_string(signal_number);
}

// Waits for a child to end: its wait status, or -1 (and the child killed)
// when it is still there after timeout.
int wait_child(pid_t child, std::chrono::milliseconds timeout = 5s) {
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    int status = 0;
    if (waitpid(child, &status, WNOHANG) == child) return status;
    if (Clock::now() >= deadline) {
      kill(child, SIGKILL);
      waitpid(child, nullptr, 0);
      return -1;
    }
    std::this_thread::sleep_for(2ms);
  }
}

// A pseudo-terminal the test and a forked child share.
class Pty {
 public:
  Pty() {
    if (openpty(&master_, &slave_, nullptr, nullptr, nullptr) != 0) std::abort();
    tcgetattr(slave_, &before_);
  }
  Pty(const Pty&) = delete;
  Pty& operator=(const Pty&) = delete;
  ~Pty() {
    close(master_);
    close(slave_);
  }
  [[nodiscard]] int slave() const { return slave_; }
  [[nodiscard]] termios now() const {
    termios t{};
    tcgetattr(slave_, &t);
    return t;
  }
  [[nodiscard]] bool restored() const { return testing::same_settings(before_, now()); }
  // Waits until the child has made the terminal raw.
  [[nodiscard]] bool wait_raw() const {
    const auto deadline = Clock::now() + 5s;
    while (!raw(now())) {
      if (Clock::now() >= deadline) return false;
      std::this_thread::sleep_for(2ms);
    }
    return true;
  }
  void type(const char* bytes) const {
    [[maybe_unused]] const ssize_t n = write(master_, bytes, std::strlen(bytes));
  }

 private:
  int master_ = -1;
  int slave_ = -1;
  termios before_{};
};

// --- Signals that end the process ------------------------------------------

enum class Cause { kSent, kFault };

struct EndingRow {
  int signal_number;
  Cause cause;
};

void PrintTo(const EndingRow& row, std::ostream* out) {
  *out << name_of(row.signal_number) << (row.cause == Cause::kSent ? " sent" : " from a fault");
}

std::string row_name(const ::testing::TestParamInfo<EndingRow>& info) {
  std::string name = name_of(info.param.signal_number).substr(3);
  std::replace_if(
      name.begin(), name.end(), [](char c) { return std::isalnum(c) == 0; }, '_');
  return name + (info.param.cause == Cause::kSent ? "_sent" : "_fault");
}

// Faults for real, without the compiler seeing undefined behaviour it could
// turn into something else, and without a sanitizer's check in the way.
[[gnu::noinline, gnu::no_sanitize("undefined")]] void fault(int signal_number) {
  static volatile int zero = 0;
  static volatile int one = 1;
  if (signal_number == SIGSEGV) {
    // A store to a page that allows nothing.
    void* page = mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    *static_cast<volatile int*>(page) = 1;
  } else if (signal_number == SIGBUS) {
    // A load from a mapping past the end of its (empty) file.
    FILE* file = std::tmpfile();
    void* page = mmap(nullptr, 4096, PROT_READ, MAP_SHARED, fileno(file), 0);
    (void)*static_cast<volatile int*>(page);
  } else if (signal_number == SIGFPE) {
    // The point: a real division by zero, which the analyzer rightly sees.
    zero = one / zero;  // NOLINT(clang-analyzer-core.DivideZero)
  } else if (signal_number == SIGILL) {
    __builtin_trap();
  } else if (signal_number == SIGTRAP) {
#if defined(__x86_64__) || defined(__i386__)
    asm volatile("int3");
#else
    __builtin_debugtrap();
#endif
  } else if (signal_number == SIGABRT) {
    std::abort();
  }
}

// A key source that faults when the key wait first asks it, as a display
// might while the program waits.
class FaultingSource final : public KeySource {
 public:
  explicit FaultingSource(int signal_number) : signal_number_(signal_number) {}
  [[nodiscard]] int max_wait_ms() const override { return 0; }
  bool pump() override {
    fault(signal_number_);
    return true;
  }

 private:
  int signal_number_;
};

class EndingSignal : public ::testing::TestWithParam<EndingRow> {};

TEST_P(EndingSignal, RestoresTheTerminalThenEndsTheProcessByThatSignal) {
  const EndingRow row = GetParam();
  struct sigaction current {};
  sigaction(row.signal_number, nullptr, &current);
  if (current.sa_handler != SIG_DFL) {
    GTEST_SKIP() << name_of(row.signal_number)
                 << " is handled by this build's runtime (a sanitizer), which the registry leaves "
                    "alone";
  }
  Pty pty;
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const rlimit no_core{0, 0};
    setrlimit(RLIMIT_CORE, &no_core);
    if (row.cause == Cause::kSent) {
      Keyboard(pty.slave()).wait_key(nullptr);
    } else {
      FaultingSource source(row.signal_number);
      Keyboard(pty.slave()).wait_key(&source);
    }
    _exit(0);
  }
  if (row.cause == Cause::kSent) {
    ASSERT_TRUE(pty.wait_raw()) << "the child never entered raw mode";
    kill(child, row.signal_number);
  }
  const int status = wait_child(child);
  ASSERT_NE(status, -1) << "the process kept running after " << name_of(row.signal_number);
  EXPECT_TRUE(WIFSIGNALED(status)) << "status " << status;
  EXPECT_EQ(WTERMSIG(status), row.signal_number) << name_of(WTERMSIG(status));
  EXPECT_TRUE(pty.restored());
}

std::vector<EndingRow> ending_rows() {
  std::vector<EndingRow> rows;
  for (const int signal_number :
       {SIGHUP,    SIGINT,       SIGQUIT, SIGILL,  SIGTRAP, SIGABRT, SIGBUS,
        SIGFPE,    SIGUSR1,      SIGSEGV, SIGUSR2, SIGALRM, SIGTERM, SIGXCPU,
        SIGXFSZ,   SIGVTALRM,    SIGPROF, SIGIO,   SIGPWR,  SIGSYS,
#ifdef SIGSTKFLT
        SIGSTKFLT,
#endif
        SIGRTMIN,  SIGRTMIN + 1, SIGRTMAX})
    rows.push_back({signal_number, Cause::kSent});
  for (const int signal_number : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGABRT})
    rows.push_back({signal_number, Cause::kFault});
  return rows;
}

INSTANTIATE_TEST_SUITE_P(Each, EndingSignal, ::testing::ValuesIn(ending_rows()), row_name);

std::atomic<int> handled{0};
void count_signal(int) { handled.fetch_add(1); }

TEST(EndingSignals, ASignalTheProcessSetItselfIsLeftAlone) {
  struct Row {
    int signal_number;
    void (*action)(int);
  };
  for (const Row row : {Row{SIGUSR1, SIG_IGN}, Row{SIGHUP, SIG_IGN}, Row{SIGUSR2, count_signal},
                        Row{SIGALRM, count_signal}}) {
    SCOPED_TRACE(name_of(row.signal_number));
    Pty pty;
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      signal(row.signal_number, row.action);
      const int key = Keyboard(pty.slave()).wait_key(nullptr);
      const bool handler_ran = row.action == SIG_IGN || handled.load() == 1;
      _exit(key == 'k' && handler_ran ? 0 : 1);
    }
    ASSERT_TRUE(pty.wait_raw());
    // The signal is there before the key, so the child has it before the key
    // wait can return.
    kill(child, row.signal_number);
    pty.type("k");
    const int status = wait_child(child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    EXPECT_TRUE(pty.restored());
  }
}

// --- Stop and continue --------------------------------------------------------

constexpr std::string_view kEnter = "<enter>";
constexpr std::string_view kLeave = "<leave>";

// A job that changes the terminal as a display does (bytes in and out, a
// wake-up on continue that it reports as "woken"), then waits for a key in
// raw mode; with hold, first waits for a line in the terminal's own mode.
// Its exit status is the key.
int display_like_job(bool hold) {
  std::array<int, 2> wake{};
  if (pipe2(wake.data(), O_NONBLOCK) != 0) return 200;
  if (push_restore_bytes(1, kLeave, kEnter) < 0 || push_continue_wake(wake[1]) < 0) return 201;
  [[maybe_unused]] ssize_t n = write(1, kEnter.data(), kEnter.size());
  n = write(1, "ready\n", 6);
  if (hold) {
    std::array<char, 16> line{};
    while (read(0, line.data(), line.size()) < 0 && errno == EINTR) {
    }
  }
  class Woken final : public KeySource {
   public:
    explicit Woken(int fd) : fd_(fd) {}
    [[nodiscard]] int fd() const override { return fd_; }
    bool pump() override {
      std::array<char, 16> drained{};
      bool woken = false;
      while (read(fd_, drained.data(), drained.size()) > 0) woken = true;
      if (woken) [[maybe_unused]]
        const ssize_t m = write(1, "woken\n", 6);
      return false;
    }

   private:
    int fd_;
  } woken(wake[0]);
  return Keyboard(0).wait_key(&woken);
}

TEST(Stop, GivesTheTerminalBackAndAContinueTakesItAgain) {
  enum class Stop { kSentTstp, kSentStop, kTypedSuspendKeyBeforeTheWait };
  struct Row {
    const char* name;
    Stop stop;
    bool background_first;  // bg before fg
  };
  const std::vector<Row> rows = {
      {"kill -TSTP in the key wait, fg", Stop::kSentTstp, false},
      {"kill -TSTP in the key wait, bg, fg", Stop::kSentTstp, true},
      {"Ctrl-Z before the key wait, fg", Stop::kTypedSuspendKeyBeforeTheWait, false},
      {"kill -STOP in the key wait, the shell puts its settings back, fg", Stop::kSentStop, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const bool hold = row.stop == Stop::kTypedSuspendKeyBeforeTheWait;
    testing::PtyJob job([hold] { return display_like_job(hold); });
    const termios& before = job.initial_settings();
    ASSERT_TRUE(job.wait_for("ready")) << ::testing::PrintToString(job.output());
    if (hold) {
      job.type("\x1a");
    } else {
      ASSERT_TRUE(job.wait_for_settings(raw)) << "never in raw mode";
      kill(job.pid(), row.stop == Stop::kSentStop ? SIGSTOP : SIGTSTP);
    }
    ASSERT_TRUE(job.wait_stopped()) << "did not stop";
    if (row.stop == Stop::kSentStop) {
      // Nothing can be undone for SIGSTOP; a shell puts its own settings
      // back, as bash does for a stopped job.
      EXPECT_TRUE(raw(job.settings()));
      job.set_settings(before);
    } else {
      EXPECT_TRUE(testing::same_settings(before, job.settings())) << "raw while stopped";
      EXPECT_NE(job.output().find(kLeave), std::string::npos) << "screen not given back";
    }

    std::size_t from = job.output().size();
    if (row.background_first) {
      job.background();
      ASSERT_TRUE(job.wait_for("woken", from)) << "not woken in the background";
      EXPECT_TRUE(testing::same_settings(before, job.settings()))
          << "took the terminal from the background";
      EXPECT_EQ(job.output().find(kEnter, from), std::string::npos);
      from = job.output().size();
    }
    job.foreground();
    ASSERT_TRUE(job.wait_for(kEnter, from)) << "screen not taken again";
    if (hold) {
      // Woken while it held, it sees the wake-up once it waits for the key.
      job.type("\n");
      ASSERT_TRUE(job.wait_for_settings(raw)) << "never in raw mode after the hold";
    }
    ASSERT_TRUE(job.wait_for("woken", from)) << "not woken by fg";
    EXPECT_LT(job.output().find(kEnter, from), job.output().find("woken", from))
        << "woken before the redo";
    EXPECT_TRUE(raw(job.settings())) << "raw mode not taken again";
    job.type("k");
    const int status = job.wait();
    ASSERT_NE(status, -1) << "a key did not end the wait after fg";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 'k') << "status " << status;
    EXPECT_TRUE(testing::same_settings(before, job.settings()));
    EXPECT_TRUE(job.output().ends_with(kLeave));
  }
}

TEST(Stop, TheSuspendKeyInTheKeyWaitIsAKey) {
  testing::PtyJob job([] { return display_like_job(false); });
  ASSERT_TRUE(job.wait_for("ready"));
  ASSERT_TRUE(job.wait_for_settings(raw));
  job.type("\x1a");
  const int status = job.wait();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0x1a) << "status " << status;
}

// Started in the background (`program &`), the job never stops itself: it
// neither sets nor reads the terminal, which would stop it with SIGTTOU or
// SIGTTIN, while its key source still runs; brought to the foreground, it
// takes the terminal for its key wait, and what was typed is its key.
TEST(Background, AJobStartedInTheBackgroundNeverStopsItselfAndTakesTheTerminalOnFg) {
  testing::PtyJob job([] { return display_like_job(false); }, 24, 80,
                      testing::PtyJob::Start::kBackground);
  const termios& before = job.initial_settings();
  ASSERT_TRUE(job.wait_for("ready"));
  job.type("x");  // typed at the shell's prompt, in the terminal's foreground
  std::this_thread::sleep_for(300ms);
  EXPECT_FALSE(job.stopped_now()) << "stopped itself in the background";
  EXPECT_TRUE(testing::same_settings(before, job.settings()))
      << "took the terminal from the background";
  ASSERT_EQ(kill(job.pid(), 0), 0) << "ended in the background";

  job.foreground();
  const int status = job.wait();
  ASSERT_NE(status, -1) << "the key typed did not end the wait once in the foreground";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 'x') << "status " << status;
  EXPECT_TRUE(testing::same_settings(before, job.settings()));
}

// --- The programs -------------------------------------------------------------

const std::string kBin = CRT16_BIN_DIR;
const std::string kConsoleChild = CRT16_CONSOLE_CHILD;
const std::string kPrompt = "Нажмите любую клавишу";

// A text-art frame: it clears the screen and ends in the default colours.
bool text_art_complete(std::string_view out, std::size_t from) {
  const std::size_t clear = out.find("\x1b[2J", from);
  return clear != std::string_view::npos && out.find("\x1b[0m", clear) != std::string_view::npos;
}

TEST(Stop, TheProgramsGiveTheTerminalBackAndTakeItAgainOnFg) {
  struct Row {
    std::string name;
    std::vector<std::string> env;
    bool display;  // draws text art in the terminal
  };
  const std::vector<std::string> no_desktop = {
      "LC_ALL=C.UTF-8", "DISPLAY=",     "WAYLAND_DISPLAY=", "COLORTERM=",      "TERM_PROGRAM=",
      "STY=",           "VTE_VERSION=", "KITTY_WINDOW_ID=", "KONSOLE_VERSION="};
  // A program that draws does so in the terminal, as text art inside tmux.
  std::vector<Row> rows;
  for (const std::string& name : testing::text_programs()) {
    rows.push_back({name, {"TERM=xterm-256color"}, false});
  }
  for (const std::string& name : testing::graphics_programs()) {
    rows.push_back(
        {name,
         {"TERM=tmux-256color", "TMUX=/tmp/tmux-0/default,1,0", "CRT16_DISPLAY=terminal"},
         true});
  }
  constexpr std::string_view kAlternateScreen = "\x1b[?1049h\x1b[?25l";
  constexpr std::string_view kNormalScreen = "\x1b[?25h\x1b[?1049l";
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::vector<std::string> env = no_desktop;
    env.insert(env.end(), row.env.begin(), row.env.end());
    testing::PtyJob job(
        testing::PtyJob::exec({kBin + "/" + row.name}, testing::environment_with(env)), 31, 80);
    const termios& before = job.initial_settings();
    if (row.display) {
      ASSERT_TRUE(job.wait_until([](std::string_view out) { return text_art_complete(out, 0); }))
          << "no picture";
    } else {
      ASSERT_TRUE(job.wait_for(kPrompt));
    }
    ASSERT_TRUE(job.wait_for_settings(raw)) << "not waiting for a key";

    kill(job.pid(), SIGTSTP);
    ASSERT_TRUE(job.wait_stopped());
    EXPECT_TRUE(testing::same_settings(before, job.settings())) << "not given back while stopped";
    if (row.display) {
      EXPECT_TRUE(job.output().ends_with(kNormalScreen)) << "left on the alternate screen";
    }

    const std::size_t from = job.output().size();
    job.foreground();
    EXPECT_TRUE(job.wait_for_settings(raw)) << "raw mode not taken again after fg";
    if (row.display) {
      ASSERT_TRUE(job.wait_for(kAlternateScreen, from)) << "the alternate screen not taken again";
      const std::size_t entered = job.output().find(kAlternateScreen, from);
      EXPECT_TRUE(job.wait_until([&](std::string_view out) {
        return text_art_complete(out, entered);
      })) << "not drawn again after fg";
    }
    job.type("q");
    const int status = job.wait();
    ASSERT_NE(status, -1) << "one key did not end it after fg";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    EXPECT_TRUE(testing::same_settings(before, job.settings()));
  }
}

// rootplot on the terminal display, started in the background: it draws,
// sends no device-attributes query (it could not read the answer), is not
// stopped, and takes its key once brought to the foreground.
TEST(Background, TheTerminalDisplayDrawsAsksNothingAndTakesItsKeyOnFg) {
  constexpr std::string_view kQuery = "\x1b[c";
  testing::PtyJob job(
      testing::PtyJob::exec(
          {kBin + "/rootplot"},
          testing::environment_with({"LC_ALL=C.UTF-8",
                                     "DISPLAY=", "WAYLAND_DISPLAY=", "TERM=xterm-256color",
                                     "COLORTERM=", "TERM_PROGRAM=", "CRT16_DISPLAY=terminal"})),
      31, 80, testing::PtyJob::Start::kBackground);
  const termios& before = job.initial_settings();
  ASSERT_TRUE(job.wait_until([](std::string_view out) { return text_art_complete(out, 0); }))
      << "no picture";
  EXPECT_EQ(job.output().find(kQuery), std::string::npos) << "asked from the background";
  EXPECT_FALSE(job.stopped_now()) << "stopped itself in the background";
  EXPECT_TRUE(testing::same_settings(before, job.settings()));
  job.foreground();
  ASSERT_TRUE(job.wait_for_settings(raw)) << "did not take the terminal in the foreground";
  job.type("q");
  const int status = job.wait();
  ASSERT_NE(status, -1) << "a key did not end the wait";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  EXPECT_TRUE(testing::same_settings(before, job.settings()));
}

// console_child on a terminal, with the pipe that lets it go on to its way out.
struct Child {
  explicit Child(
      const std::string& way,
      testing::PtyProcess::Controlling controlling = testing::PtyProcess::Controlling::kYes,
      const std::string& held = {}) {
    if (pipe(go) != 0) std::abort();
    std::vector<std::string> argv{kConsoleChild, way, std::to_string(go[0])};
    if (!held.empty()) argv.push_back(held);
    process = std::make_unique<testing::PtyProcess>(
        argv, testing::environment_with({"LC_ALL=C.UTF-8", "TERM=xterm-256color"}), 24, 80,
        controlling);
    close(go[0]);
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  ~Child() { close(go[1]); }
  void let_go() const { [[maybe_unused]] const ssize_t n = write(go[1], "g", 1); }
  int go[2]{};
  std::unique_ptr<testing::PtyProcess> process;
};

TEST(QuietStart, KeysAreSilentFromTheStartAndEachWayOutPutsTheSettingsBack) {
  struct Row {
    const char* name;
    const char* way;
    int signal_number;  // sent instead of letting it go on, or 0
    int status;         // exit status, or the ending signal
    const char* seen;   // the output, without CRs
  };
  const std::vector<Row> rows = {
      {"the first getch takes the early key", "getch", 0, 0, "started\nkey 35\n"},
      {"crt16::exit before any getch", "exit", 0, 3, "started\n"},
      {"return from main before any getch", "return", 0, 0, "started\n"},
      {"SIGTERM before any getch", "return", SIGTERM, SIGTERM, "started\n"},
      {"SIGHUP before any getch", "return", SIGHUP, SIGHUP, "started\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Child child(row.way);
    testing::PtyProcess& p = *child.process;
    const termios& before = p.initial_settings();
    ASSERT_TRUE(p.wait_for("started"));
    EXPECT_FALSE(echoes(p.settings())) << "echo on while the program runs";
    // Typed where getch takes it; elsewhere the terminal might see the key
    // only after the program has ended and put echo back.
    if (std::string_view(row.way) == "getch") p.type("#");
    if (row.signal_number != 0) {
      kill(p.pid(), row.signal_number);
    } else {
      child.let_go();
    }
    const int status = p.wait();
    ASSERT_NE(status, -1);
    if (row.signal_number != 0) {
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == row.status) << "status " << status;
    } else {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == row.status) << "status " << status;
    }
    EXPECT_TRUE(testing::same_settings(before, p.settings())) << "settings not put back";
    p.drain(20ms);
    std::string seen = p.output();
    std::erase(seen, '\r');
    EXPECT_EQ(seen, row.seen) << "the early key echoed, or a line end too many";
  }
}

// The console holds a program's text until its next key wait; a signal that
// ends the program first still gets it written, before the terminal is put
// back, as every other way out does.
TEST(QuietStart, TextHeldWhenASignalEndsTheProgramIsWritten) {
  for (const int signal_number : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(strsignal(signal_number));
    Child child("return", testing::PtyProcess::Controlling::kYes, "held\n");
    testing::PtyProcess& p = *child.process;
    const termios& before = p.initial_settings();
    ASSERT_TRUE(p.wait_for("|")) << p.output();
    kill(p.pid(), signal_number);
    const int status = p.wait();
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal_number) << "status " << status;
    EXPECT_TRUE(testing::same_settings(before, p.settings()));
    p.drain(20ms);
    std::string seen = p.output();
    std::erase(seen, '\r');
    EXPECT_EQ(seen, "started\n|held\n");
  }
}

// The terminal's controlling terminal number (/proc/PID/stat), 0 for none.
int controlling_tty(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(stat, line);
  // The fields after the command name in parentheses: state, ppid, pgrp,
  // session, tty_nr.
  std::istringstream fields(line.substr(line.rfind(')') + 1));
  std::string state;
  int ppid = 0;
  int pgrp = 0;
  int session = 0;
  int tty = -1;
  fields >> state >> ppid >> pgrp >> session >> tty;
  return tty;
}

// A terminal that is not the process's controlling one (no job control
// there, so nothing can stop it for changing the settings) is treated as a
// controlling terminal in the foreground: keys silent from the start, read
// raw by getch, the settings put back at the end.
TEST(QuietStart, OnATerminalNotItsControllingOneKeysAreSilentAndTheSettingsPutBack) {
  Child child("getch", testing::PtyProcess::Controlling::kNo);
  testing::PtyProcess& p = *child.process;
  ASSERT_TRUE(p.wait_for("started"));
  ASSERT_EQ(controlling_tty(p.pid()), 0) << "the terminal became the controlling one";
  EXPECT_FALSE(echoes(p.settings())) << "echo on while the program runs";
  p.type("#");
  child.let_go();
  ASSERT_TRUE(p.wait_for("key 35")) << "the key not read as typed, without Enter";
  const int status = p.wait();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  EXPECT_TRUE(testing::same_settings(p.initial_settings(), p.settings()))
      << "settings not put back";
  std::string seen = p.output();
  std::erase(seen, '\r');
  EXPECT_EQ(seen, "started\nkey 35\n") << "the key echoed";
}

TEST(QuietStart, AStopBeforeGetchGivesTheEchoBackForItsLength) {
  int go[2];
  ASSERT_EQ(pipe(go), 0);
  testing::PtyJob job(testing::PtyJob::exec({kConsoleChild, "getch", std::to_string(go[0])},
                                            testing::environment_with({"LC_ALL=C.UTF-8"})));
  close(go[0]);
  const termios& before = job.initial_settings();
  ASSERT_TRUE(job.wait_for("started"));
  EXPECT_FALSE(echoes(job.settings()));
  job.type("\x1a");
  ASSERT_TRUE(job.wait_stopped()) << "the suspend key did not stop it outside getch";
  EXPECT_TRUE(testing::same_settings(before, job.settings()));
  job.foreground();
  EXPECT_TRUE(job.wait_for_settings([](const termios& t) { return !echoes(t); }))
      << "echo not off again after fg";
  job.type("#");
  ASSERT_EQ(write(go[1], "g", 1), 1);
  ASSERT_TRUE(job.wait_for("key 35"));
  EXPECT_TRUE(WIFEXITED(job.wait()));
  EXPECT_TRUE(testing::same_settings(before, job.settings()));
  close(go[1]);
}

}  // namespace
}  // namespace crt16
