// The ways a terminal can strain the terminal display with rootplot:
// named with no terminal, a terminal that goes away, keys typed around the
// answer to its query, an answer at its worst, standard input that is not
// the terminal.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "console/terminal_input.h"
#include "display_run.h"
#include "displays/terminal/terminal_answer.h"
#include "graphics_testing.h"
#include "terminal_read.h"
#include "tests/support/process.h"

namespace crt16 {
namespace {

using namespace std::chrono_literals;
using namespace terminal_run;

const std::string kKeysThroughTerminal = CRT16_KEYS_THROUGH_TERMINAL;

TEST(TerminalDisplay, NamedWithoutATerminalFailsWithOneLineAndWritesNoEscapes) {
  const testing::Captured run = testing::run_captured(
      {kRootplot}, testing::environment_with({"LC_ALL=C.UTF-8", "CRT16_DISPLAY=terminal"}));
  EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 1) << run.status;
  EXPECT_EQ(run.err, "crt16: terminal: standard output is not a terminal\n");
  EXPECT_EQ(run.out.find('\x1b'), std::string::npos) << "escape sequences written to a pipe";
  EXPECT_NE(run.out.find("Graphics hardware not detected"), std::string::npos) << run.out;
}

// A terminal that goes away (its window closed) while rootplot waits for a
// key ends the wait at once, also with SIGHUP ignored (nohup, a shell's
// trap), when no signal ends the program: it must not wait for ever on the
// display.
TEST(TerminalDisplay, EndsWhenItsTerminalGoesAwayWithHangUpsIgnored) {
  testing::PtyProcess p({"/bin/sh", "-c", "trap '' HUP; exec \"$0\"", kRootplot},
                        terminal_env({"TERM=xterm-kitty"}), 31, 80);
  ASSERT_TRUE(read_until(p, [](std::string_view out) { return frame_complete(Kind::kKitty, out); }))
      << "no picture";
  p.drain(50ms);  // into getch's wait
  const auto closed = Clock::now();
  p.hang_up();
  const int status = p.wait(1s);
  EXPECT_NE(status, -1) << "still running 1 s after its terminal went away";
  EXPECT_LT(Clock::now() - closed, 1s);
}

// The answer on a slow link (in pieces either side of the display's
// deadline, byte by byte across it, malformed, never ended) is read by the
// display's wait on a scripted clock: tests/terminal/answer_test.cpp.

// Keys typed while the display waits for the answer, before it or with it:
// each is a key getch returns, with all of its bytes, in the order typed.
TEST(TerminalDisplay, KeysTypedAroundTheAnswerAreTheKeysGetchReturns) {
  const std::string answer(kVt340Answer);
  struct Row {
    const char* name;
    std::string typed;  // in one write, once the query is out
    int waits;          // getch calls
    std::string keys;   // what they returned
  };
  const std::vector<Row> rows = {
      {"a letter, then the answer", "q" + answer, 1, "keys: 113"},
      {"an arrow, then the answer", "\x1b[A" + answer, 1, "keys: 27"},
      {"Enter, then the answer", "\r" + answer, 1, "keys: 13"},
      {"a letter and an arrow, then the answer", "a\x1b[B" + answer, 2, "keys: 97 27"},
      {"the answer, then a letter", answer + "k", 1, "keys: 107"},
      {"a letter, and no answer", "z", 1, "keys: 122"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    testing::PtyProcess p({kKeysThroughTerminal, std::to_string(row.waits)},
                          terminal_env({"TERM=xterm-256color"}), 31, 80);
    const termios before = p.initial_settings();
    ASSERT_TRUE(p.wait_for(kQuery)) << "no device-attributes query";
    p.type(row.typed);
    const int status = p.wait();
    ASSERT_NE(status, -1) << "the keys typed did not end the waits";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    p.drain(50ms);
    const std::string& out = p.output();
    EXPECT_NE(out.find(row.keys + "\r\n"), std::string::npos) << ::testing::PrintToString(
        out.substr(out.rfind("keys:") == std::string::npos ? out.size() : out.rfind("keys:")));
    EXPECT_EQ(p.unread_input(), 0) << "bytes of a key left behind";
    EXPECT_TRUE(testing::same_settings(before, p.settings()));
  }
}

// A terminal at its worst while the display waits for its answer: the
// picture still comes within the wait's one deadline, the answer's bytes
// never come back as keys (in the display's wait, or in getch's after it),
// the keys typed before and after are the keys getch returns, and nothing
// is left for the shell.
TEST(TerminalDisplay, AHostileAnswerCostsAtMostTheDeadlineAndGivesNoKeys) {
  struct Row {
    const char* name;
    std::function<void(const testing::PtyProcess&)> send;  // in a thread of its own
  };
  const auto each = [](std::string bytes, std::chrono::milliseconds step, int times) {
    return [bytes = std::move(bytes), step, times](const testing::PtyProcess& p) {
      for (int i = 0; i < times; ++i) {
        p.type(bytes);
        std::this_thread::sleep_for(step);
      }
    };
  };
  std::string long_answer = "\x1b[?";
  for (int i = 0; i < 500000; ++i) long_answer += "1;";
  long_answer += "4c";
  const std::string long_report = "\x1bP1$r" + std::string(1 << 20, '0') + "m\x1b\\";
  std::string slow_answer = "\x1b[?";
  for (int i = 0; i < 12; ++i) slow_answer += "62;";
  slow_answer += "4c";
  const std::vector<Row> rows = {
      {"an unfinished answer, again and again for 3 s", each("\x1b[?1", 30ms, 100)},
      {"a 1 MB answer", [&](const testing::PtyProcess& p) { p.type(long_answer); }},
      {"a 1 MB report", [&](const testing::PtyProcess& p) { p.type(long_report); }},
      {"an answer at one byte every 150 ms",
       [&](const testing::PtyProcess& p) {
         for (const char c : slow_answer) {
           p.type(std::string_view(&c, 1));
           std::this_thread::sleep_for(150ms);
         }
       }},
  };
  const std::string picture = std::string(kQuery) + "\x1b[0m\x1b[2J";
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    testing::PtyProcess p({kKeysThroughTerminal, "2"}, terminal_env({"TERM=xterm-256color"}), 31,
                          80);
    const termios before = p.initial_settings();
    ASSERT_TRUE(p.wait_for(kQuery)) << "no device-attributes query";
    const auto asked = Clock::now();
    p.type("q");
    std::thread sender([&] { row.send(p); });
    const bool drawn = p.wait_for(picture, 10s);
    const auto took = Clock::now() - asked;
    sender.join();
    EXPECT_TRUE(drawn) << "no picture";
    EXPECT_LT(took, std::chrono::milliseconds(terminal::kLongestAnswerMs) + 500ms);
    // A piece of an answer left unfinished waits for its next byte as long
    // as any sequence's; a key typed meanwhile would end it.
    std::this_thread::sleep_for(std::chrono::milliseconds(kSequenceTimeoutMs) + 200ms);
    p.type("k");
    const int status = p.wait();
    if (status == -1) kill(p.pid(), SIGKILL);
    ASSERT_NE(status, -1) << "the key typed after it did not end the wait";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    p.drain(50ms);
    const std::string& out = p.output();
    EXPECT_NE(out.find("keys: 113 107\r\n"), std::string::npos)
        << ::testing::PrintToString(out.substr(std::min(out.size(), out.rfind("keys:"))));
    EXPECT_EQ(p.unread_input(), 0) << "bytes left for the shell";
    EXPECT_EQ(testing::sequence_faults(out), "");
    EXPECT_TRUE(testing::same_settings(before, p.settings()));
  }
}

// rootplot(1): when standard input is not a terminal and no window is open,
// the program does not wait.
TEST(TerminalDisplay, DoesNotWaitWhenStandardInputIsNotATerminal) {
  struct Row {
    const char* name;
    const char* shell;  // runs rootplot, which is $0
  };
  const std::vector<Row> rows = {
      {"/dev/null", "exec \"$0\" </dev/null"},
      {"closed", "exec \"$0\" <&-"},
      {"a pipe that has ended", ": | \"$0\""},
      {"a pipe that holds a key", "printf x | \"$0\""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    testing::PtyProcess p({"/bin/sh", "-c", row.shell, kRootplot},
                          terminal_env({"TERM=xterm-256color"}), 31, 80);
    const termios before = p.initial_settings();
    const int status = p.wait(5s);
    if (status == -1) kill(-p.pid(), SIGKILL);  // the shell's children too
    ASSERT_NE(status, -1) << "still waiting after 5 s";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    p.drain(50ms);
    const std::string& out = p.output();
    EXPECT_TRUE(out.starts_with(kEnter));
    EXPECT_TRUE(out.ends_with(kLeave));
    EXPECT_EQ(count(out, kQuery), 0) << "asked a terminal whose answer it cannot read";
    EXPECT_TRUE(testing::same_settings(before, p.settings()));
  }
}

// The largest terminal TIOCSWINSZ can describe: the text art is no finer
// than the screen, centred, and comes at once (a frame the size of the
// terminal would be gigabytes).

}  // namespace
}  // namespace crt16
