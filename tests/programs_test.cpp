// The three array programs, built with a scripted generator, against their
// exact output (the table the browser suite also uses); and the real
// programs as a user runs them.
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/array_cases.h"
#include "tests/support/process.h"
#include "tests/support/programs.h"
#include "tests/support/scripted_rand.h"

namespace crt16 {
namespace {

using namespace std::chrono_literals;
using testing::Captured;
using testing::environment_with;
using testing::run_captured;

const std::string kBin = CRT16_BIN_DIR;
const std::string kScripted = CRT16_SCRIPTED_DIR;
const std::string kPrompt = "Нажмите любую клавишу";

// The program built with the scripted generator, random(num) returning draws.
Captured run_scripted(const std::string& program, const std::vector<int>& draws, int num) {
  return run_captured(
      {kScripted + "/" + program + "_scripted"},
      environment_with({"LC_ALL=C.UTF-8", "CRT16_TEST_RAND=" + testing::rand_script(draws, num)}));
}

// Each row of the shared table (tests/support/array_cases.h) for program.
void expect_the_table_rows(const std::string& program) {
  int rows = 0;
  for (const testing::ArrayCase& row : testing::array_cases()) {
    if (row.program != program) continue;
    SCOPED_TRACE(row.name);
    ++rows;
    const Captured run = run_scripted(program, row.draws, row.num);
    EXPECT_EQ(run.out, row.out);
    EXPECT_TRUE(WIFEXITED(run.status)) << run.err;
  }
  EXPECT_GT(rows, 0) << "no rows for " << program;
}

TEST(Extremaswap, SwapsTheFirstMaximumWithTheLastMinimum) { expect_the_table_rows("extremaswap"); }

TEST(Arrayflip, PrintsTheArrayReversed) { expect_the_table_rows("arrayflip"); }

TEST(Signsplit, PutsTheNegativesFirstKeepingEachGroupsOrder) { expect_the_table_rows("signsplit"); }

TEST(ArrayPrograms, SeedTheGeneratorOnceFromTheClock) {
  const Captured run = run_captured(
      {kScripted + "/arrayflip_scripted"},
      environment_with({"CRT16_TEST_RAND=" + testing::rand_script(std::vector<int>(30, 1), 10),
                        "CRT16_TEST_REPORT_SEEDS=1"}));
  EXPECT_EQ(run.err.find("seeds: 1"), 0u) << run.err;
}

// The real programs, as a user runs them.
class RealProgram : public ::testing::TestWithParam<std::string> {};

TEST_P(RealProgram, OnATerminalClearsPrintsAndEndsOnOneKeyOfAnyKind) {
  for (const std::string key : {"q", "\x03", "\x1a", "\x1b[A", "\xd0\x96", "\x1b"}) {
    SCOPED_TRACE(::testing::PrintToString(key));
    testing::PtyProcess process({kBin + "/" + GetParam()},
                                environment_with({"LC_ALL=C.UTF-8", "TERM=xterm-256color"}));
    const termios before = process.initial_settings();
    ASSERT_TRUE(process.wait_for(kPrompt)) << process.output();
    EXPECT_EQ(process.output().rfind("\x1b[H\x1b[2J", 0), 0u) << "does not start by clearing";
    // The terminal's own output processing may add a CR of its own; what
    // matters here is what a person sees.
    std::string seen = process.output();
    std::erase(seen, '\r');
    EXPECT_EQ(seen.find("Исходный массив:\n"), 7u);
    EXPECT_NE(seen.find(" массив:\n", seen.find("Исходный") + 20), std::string::npos)
        << "no second listing";
    EXPECT_EQ(process.wait(200ms), -1) << "ended without a key";
    process.type(key);
    const int status = process.wait();
    ASSERT_NE(status, -1) << "one key did not end it";
    EXPECT_TRUE(WIFEXITED(status));
    // After the key the prompt's line is ended (CR LF, the terminal adding a
    // CR of its own), so the shell's prompt starts a line of its own.
    EXPECT_TRUE(process.wait_for(kPrompt + "\r\r\n", 1s))
        << ::testing::PrintToString(process.output().substr(process.output().rfind(kPrompt)));
    EXPECT_TRUE(testing::same_settings(before, process.settings()));
    EXPECT_EQ(process.unread_input(), 0);
  }
}

// On a terminal the whole screen goes out in one write before the key wait,
// and the line end after the key in one more: a write to a terminal costs
// far more than its bytes.  Counted by strace, from a file of its own.
TEST_P(RealProgram, OnATerminalWritesItsScreenInOneWriteBeforeTheKeyWait) {
  std::string strace;
  for (const char* dir : {"/usr/bin", "/bin", "/usr/local/bin"}) {
    if (access((std::string(dir) + "/strace").c_str(), X_OK) == 0)
      strace = std::string(dir) + "/strace";
  }
  if (strace.empty()) GTEST_SKIP() << "strace is not installed";
  char log_name[] = "/tmp/crt16-writes-XXXXXX";
  const int log = mkstemp(log_name);
  ASSERT_GE(log, 0);
  close(log);
  {
    testing::PtyProcess process({strace, "-o", log_name, "-e", "trace=write", "-e", "signal=none",
                                 "-s", "0", kBin + "/" + GetParam()},
                                environment_with({"LC_ALL=C.UTF-8", "TERM=xterm-256color"}));
    ASSERT_TRUE(process.wait_for(kPrompt)) << process.output();
    process.type("q");
    ASSERT_NE(process.wait(), -1);
  }
  std::ifstream in(log_name);
  std::stringstream traced;
  traced << in.rdbuf();
  unlink(log_name);
  if (traced.str().find("write(") == std::string::npos)
    GTEST_SKIP() << "strace cannot trace here: " << traced.str();
  std::vector<std::string> writes;
  for (std::string line; std::getline(traced, line);) {
    if (line.starts_with("write(1,")) writes.push_back(line);
  }
  ASSERT_EQ(writes.size(), 2u) << traced.str();
  EXPECT_TRUE(writes[1].ends_with("= 2")) << "the line end after the key: " << writes[1];
}

TEST_P(RealProgram, RedirectedWritesOnlyTextWithCrLfAndEndsAtEndOfInput) {
  for (const auto input : {testing::Input::kDevNull, testing::Input::kClosed}) {
    const Captured run =
        run_captured({kBin + "/" + GetParam()}, environment_with({"LC_ALL=C.UTF-8"}), input);
    EXPECT_TRUE(WIFEXITED(run.status));
    EXPECT_EQ(run.out.find('\x1b'), std::string::npos);
    EXPECT_EQ(run.out.rfind("Исходный массив:\r\n", 0), 0u);
    EXPECT_TRUE(run.out.ends_with("\r\n" + kPrompt)) << run.out;
    std::size_t lone_newlines = 0;
    for (std::size_t at = run.out.find('\n'); at != std::string::npos;
         at = run.out.find('\n', at + 1)) {
      if (at == 0 || run.out[at - 1] != '\r') ++lone_newlines;
    }
    EXPECT_EQ(lone_newlines, 0u);
  }
}

// Output that cannot be written fails the run: a reader gone ends it as a
// pipeline's programs end, with status 1 and no word; a full disk is said.
TEST_P(RealProgram, AFailingOutputEndsTheRunWithStatus1) {
  const struct {
    testing::Output output;
    const char* err;
  } cases[] = {
      {testing::Output::kClosedPipe, ""},
      {testing::Output::kFull, "crt16: cannot write standard output: No space left on device\n"},
  };
  for (const auto& c : cases) {
    const Captured run = run_captured({kBin + "/" + GetParam()}, environment_with({"LC_ALL=C"}),
                                      testing::Input::kDevNull, {}, {}, c.output);
    ASSERT_TRUE(WIFEXITED(run.status)) << "status " << run.status;
    EXPECT_EQ(WEXITSTATUS(run.status), 1);
    EXPECT_EQ(run.err, c.err);
  }
}

TEST_P(RealProgram, SpeaksTheLocalesCharset) {
  const Captured utf8 = run_captured({kBin + "/" + GetParam()}, environment_with({"LC_ALL=C"}));
  EXPECT_EQ(utf8.out.rfind("Исходный массив:", 0), 0u) << "the C locale gets UTF-8";
}

// Text still buffered when the program ends is written by the console's
// exit handler; lost there, it fails the run as well, but a status the
// program chose other than 0 stays.
TEST(ConsoleOutput, LostAtTheEndFailsTheRun) {
  const struct {
    const char* way;
    int status;
  } cases[] = {{"return", 1}, {"exit", 3}, {"getch", 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.way);
    const Captured run =
        run_captured({CRT16_CONSOLE_CHILD, c.way, "0"}, environment_with({"LC_ALL=C"}),
                     testing::Input::kBytes, "gk", {}, testing::Output::kFull);
    ASSERT_TRUE(WIFEXITED(run.status)) << "status " << run.status;
    EXPECT_EQ(WEXITSTATUS(run.status), c.status);
    EXPECT_EQ(run.err, "crt16: cannot write standard output: No space left on device\n");
  }
}

INSTANTIATE_TEST_SUITE_P(All, RealProgram, ::testing::ValuesIn(testing::text_programs()));

}  // namespace
}  // namespace crt16
