// The three array programs, built with a scripted generator, against their
// exact output; and the real programs as a user runs them.
#include <sys/wait.h>

#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/process.h"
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

std::vector<int> numbers(const std::string& text) {
  std::istringstream in(text);
  std::vector<int> values;
  for (int v; in >> v;) values.push_back(v);
  return values;
}

// "%i " for each value, then the line end.
std::string digits_line(const std::string& text) {
  std::string line;
  for (const int v : numbers(text)) line += std::to_string(v) + " ";
  return line + "\r\n";
}

// "%4i" for each value, then the line end.
std::string fields_line(const std::string& text) {
  std::string line;
  for (const int v : numbers(text)) {
    const std::string n = std::to_string(v);
    line += std::string(n.size() < 4 ? 4 - n.size() : 0, ' ') + n;
  }
  return line + "\r\n";
}

// The program built with the scripted generator, random(num) returning draws.
Captured run_scripted(const std::string& program, const std::vector<int>& draws, int num) {
  return run_captured(
      {kScripted + "/" + program + "_scripted"},
      environment_with({"LC_ALL=C.UTF-8", "CRT16_TEST_RAND=" + testing::rand_script(draws, num)}));
}

TEST(Extremaswap, SwapsTheFirstMaximumWithTheLastMinimum) {
  struct Row {
    const char* name;
    std::string digits;
    const char* report;
    std::string after;
  };
  const std::vector<Row> rows = {
      {"all digits equal", "5 5 5 5 5 5 5 5 5 5 5 5 5 5 5 5 5 5 5 5 5 5 5 5 5 5 5 5 5 5",
       "Первый  максимальный  элемент: a[0]=5\r\nПоследний минимальный элемент: a[29]=5\r\n",
       "5 5 5 5 5 5 5 5 5 5 5 5 5 5 5 5 5 5 5 5 5 5 5 5 5 5 5 5 5 5"},
      {"maximum at 29, minimum at 0", "0 1 2 3 4 5 6 7 8 1 2 3 4 5 6 7 8 1 2 3 4 5 6 7 8 1 2 3 4 9",
       "Первый  максимальный  элемент: a[29]=9\r\nПоследний минимальный элемент: a[0]=0\r\n",
       "9 1 2 3 4 5 6 7 8 1 2 3 4 5 6 7 8 1 2 3 4 5 6 7 8 1 2 3 4 0"},
      {"repeated extremes", "3 9 1 9 1 5 5 5 5 5 5 5 5 5 5 5 5 5 5 5 5 5 5 5 5 5 1 9 2 4",
       "Первый  максимальный  элемент: a[1]=9\r\nПоследний минимальный элемент: a[26]=1\r\n",
       "3 1 1 9 1 5 5 5 5 5 5 5 5 5 5 5 5 5 5 5 5 5 5 5 5 5 9 9 2 4"},
      {"maximum at 0, minimum at 29", "9 8 7 6 5 4 3 2 1 9 8 7 6 5 4 3 2 1 9 8 7 6 5 4 3 2 1 1 1 0",
       "Первый  максимальный  элемент: a[0]=9\r\nПоследний минимальный элемент: a[29]=0\r\n",
       "0 8 7 6 5 4 3 2 1 9 8 7 6 5 4 3 2 1 9 8 7 6 5 4 3 2 1 1 1 9"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const Captured run = run_scripted("extremaswap", numbers(row.digits), 10);
    EXPECT_EQ(run.out, "Исходный массив:\r\n" + digits_line(row.digits) + row.report +
                           "Обработанный массив:\r\n" + digits_line(row.after) + kPrompt);
    EXPECT_TRUE(WIFEXITED(run.status)) << run.err;
  }
}

TEST(Arrayflip, PrintsTheArrayReversed) {
  struct Row {
    const char* name;
    std::string digits;
    std::string after;
  };
  const std::vector<Row> rows = {
      {"distinct halves", "0 1 2 3 4 5 6 7 8 9 0 1 2 3 4 5 6 7 8 9 9 9 9 9 9 8 8 8 8 7",
       "7 8 8 8 8 9 9 9 9 9 9 8 7 6 5 4 3 2 1 0 9 8 7 6 5 4 3 2 1 0"},
      {"palindrome", "1 2 3 4 5 6 7 8 9 0 1 2 3 4 5 5 4 3 2 1 0 9 8 7 6 5 4 3 2 1",
       "1 2 3 4 5 6 7 8 9 0 1 2 3 4 5 5 4 3 2 1 0 9 8 7 6 5 4 3 2 1"},
      {"middle pair", "0 0 0 0 0 0 0 0 0 0 0 0 0 0 1 2 0 0 0 0 0 0 0 0 0 0 0 0 0 0",
       "0 0 0 0 0 0 0 0 0 0 0 0 0 0 2 1 0 0 0 0 0 0 0 0 0 0 0 0 0 0"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const Captured run = run_scripted("arrayflip", numbers(row.digits), 10);
    EXPECT_EQ(run.out, "Исходный массив:\r\n" + digits_line(row.digits) +
                           "Перевернутый массив:\r\n" + digits_line(row.after) + kPrompt);
  }
}

TEST(Signsplit, PutsTheNegativesFirstKeepingEachGroupsOrder) {
  struct Row {
    const char* name;
    std::string values;
    std::string after;
  };
  const std::vector<Row> rows = {
      {"no negatives", "0 1 2 3 4 5 6 7 8 9 9 8 7 6 5 4", "0 1 2 3 4 5 6 7 8 9 9 8 7 6 5 4"},
      {"only negatives", "-1 -2 -3 -4 -5 -6 -7 -8 -9 -10 -1 -2 -3 -4 -5 -6",
       "-1 -2 -3 -4 -5 -6 -7 -8 -9 -10 -1 -2 -3 -4 -5 -6"},
      {"zeros stay with the others", "0 -1 0 -2 0 -3 0 -4 0 -5 0 -6 0 -7 0 -8",
       "-1 -2 -3 -4 -5 -6 -7 -8 0 0 0 0 0 0 0 0"},
      {"equal values keep their order", "3 -2 3 -2 5 -7 3 -2 5 -7 9 -10 0 -10 9 1",
       "-2 -2 -7 -2 -7 -10 -10 3 3 5 3 5 9 0 9 1"},
      {"the ends of the range", "-10 9 -10 9 -10 9 -10 9 -10 9 -10 9 -10 9 -10 9",
       "-10 -10 -10 -10 -10 -10 -10 -10 9 9 9 9 9 9 9 9"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    std::vector<int> draws;
    for (const int v : numbers(row.values)) draws.push_back(v + 10);
    const Captured run = run_scripted("signsplit", draws, 20);
    EXPECT_EQ(run.out, "Исходный массив:\r\n" + fields_line(row.values) + "Новый массив:\r\n" +
                           fields_line(row.after) + kPrompt);
  }
}

TEST(ArrayPrograms, SeedTheGeneratorOnceFromTheClock) {
  const Captured run = run_captured(
      {kScripted + "/arrayflip_scripted"},
      environment_with({"CRT16_TEST_RAND=" + testing::rand_script(std::vector<int>(30, 1), 10),
                        "CRT16_TEST_REPORT_SEEDS=1"}));
  EXPECT_EQ(run.err.find("seeds: 1"), 0u) << run.err;
}

// The real programs, as a user runs them.
class RealProgram : public ::testing::TestWithParam<const char*> {};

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

TEST_P(RealProgram, AFailingOutputEndsQuietly) {
  for (const auto output : {testing::Output::kClosedPipe, testing::Output::kFull}) {
    const Captured run = run_captured({kBin + "/" + GetParam()}, environment_with({}),
                                      testing::Input::kDevNull, {}, {}, output);
    EXPECT_TRUE(WIFEXITED(run.status)) << "status " << run.status;
    EXPECT_EQ(run.err, "");
  }
}

TEST_P(RealProgram, SpeaksTheLocalesCharset) {
  const Captured utf8 = run_captured({kBin + "/" + GetParam()}, environment_with({"LC_ALL=C"}));
  EXPECT_EQ(utf8.out.rfind("Исходный массив:", 0), 0u) << "the C locale gets UTF-8";
}

INSTANTIATE_TEST_SUITE_P(All, RealProgram,
                         ::testing::Values("extremaswap", "arrayflip", "signsplit"));

}  // namespace
}  // namespace crt16
