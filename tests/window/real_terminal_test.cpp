// rootplot in real terminals on a private X server: kitty's own parser
// finds nothing to complain of in what the terminal display writes, and in
// an xterm a program started under nohup outlives its terminal, as
// rootplot(1) says, while one that reads the terminal ends with it.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <charconv>
#include <chrono>
#include <csignal>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/graphics/graphics_testing.h"
#include "tests/support/process.h"
#include "tests/window/window_run.h"
#include "tests/window/x_session.h"

namespace crt16 {
namespace {

using namespace std::chrono_literals;
using testing::env_with;
using testing::kRootplot;
using testing::run_tool;

std::string read_file(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Waits up to timeout for a file to hold a line, and returns it ("" on
// timeout).
std::string wait_for_line(const std::string& path, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    const std::string text = read_file(path);
    if (text.find('\n') != std::string::npos) return text.substr(0, text.find('\n'));
    if (std::chrono::steady_clock::now() >= deadline) return "";
    std::this_thread::sleep_for(20ms);
  }
}

// Whether pid runs: not gone, nor a zombie that whoever adopted it has not
// reaped yet.
bool alive(pid_t pid) {
  if (pid <= 0) return false;
  const std::string stat = read_file("/proc/" + std::to_string(pid) + "/stat");
  const std::size_t name_end = stat.rfind(')');
  return name_end != std::string::npos && name_end + 2 < stat.size() && stat[name_end + 2] != 'Z';
}

// Ends a process group the test started, and reaps its leader.
void end_group(pid_t pid) {
  if (pid <= 0) return;
  kill(-pid, SIGKILL);
  waitpid(pid, nullptr, 0);
}

TEST(RealTerminal, KittysParserLogsNothingOfWhatTheTerminalDisplayWrites) {
  const std::string kitty = testing::find_program("kitty");
  if (kitty.empty() || testing::find_program("xdotool").empty())
    GTEST_SKIP() << "kitty or xdotool is not installed (scripts/deps.sh test)";
  testing::XServer server(1280, 1024);
  ASSERT_TRUE(server.ok()) << server.error();
  testing::TempDir dir;
  const std::string log = dir / "kitty.log";
  const std::string status = dir / "status";
  // kitty draws with GL: Mesa's software renderer under Xvfb.
  const pid_t pid =
      testing::start_beside({kitty, "--config=NONE", "--title=crt16-kitty", "-e", "/bin/sh", "-c",
                             "\"$0\"; echo $? >\"$1\"", kRootplot, status},
                            env_with({"DISPLAY=" + server.display(), "LIBGL_ALWAYS_SOFTWARE=1",
                                      "CRT16_DISPLAY=terminal"}),
                            {.log = log, .own_group = true});
  ASSERT_GT(pid, 0);
  const unsigned long window = testing::wait_for_window(server.display(), "crt16-kitty", 20000);
  if (window == 0) end_group(pid);
  ASSERT_NE(window, 0U) << "no kitty window: " << read_file(log);
  // Time for the picture; the key ends the wait whether it came or not.
  std::this_thread::sleep_for(2s);
  run_tool(server.display(),
           {"xdotool", "windowfocus", "--sync", std::to_string(window), "key", "x"});
  const std::string line = wait_for_line(status, 10s);
  end_group(pid);
  EXPECT_EQ(line, "0") << "rootplot did not end on the key with status 0";
  EXPECT_EQ(read_file(log), "") << "kitty's log";
}

// An xterm on the X server env names, running a shell command, the pid
// of the program it becomes written to a file first; the xterm is killed
// when the object goes.
class Xterm {
 public:
  Xterm(const std::string& dir, const std::string& command, const std::vector<std::string>& env)
      : pid_file_(dir + "/pid") {
    pid_ = testing::start_beside(
        {testing::find_program("xterm"), "-e", "/bin/sh", "-c",
         "cd \"$1\" && echo $$ >\"$2\" && " + command, kRootplot, dir, pid_file_},
        env_with(env), {.log = dir + "/xterm.log", .own_group = true});
    // The pid the shell wrote; 0 when it wrote none, or no number.
    if (pid_ > 0) {
      const std::string line = wait_for_line(pid_file_, 10s);
      const auto [end, error] = std::from_chars(line.data(), line.data() + line.size(), program_);
      if (error != std::errc() || end == line.data()) program_ = 0;
    }
  }
  Xterm(const Xterm&) = delete;
  Xterm& operator=(const Xterm&) = delete;
  ~Xterm() {
    kill_now();
    if (program_ > 0) kill(program_, SIGKILL);
  }
  // Kills the xterm, as closing its window does: its terminal goes away.
  void kill_now() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    pid_ = -1;
  }
  // The program the shell became (exec), 0 when it never said.
  [[nodiscard]] pid_t program() const { return program_; }

 private:
  std::string pid_file_;
  pid_t pid_ = -1;
  pid_t program_ = 0;
};

// Waits up to timeout for pid to end (it is not the test's child).
bool ends_within(pid_t pid, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (alive(pid)) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(10ms);
  }
  return true;
}

// The x11 window's program in an xterm that is killed: reading its terminal
// (hang-ups ignored or not) it ends within a second; under nohup, which
// points its input away from the terminal so that it outlives it, its
// window stays and a key there ends it.
TEST(RealTerminal, AKilledXtermEndsTheWaitUnlessTheProgramRunsUnderNohup) {
  if (testing::find_program("xterm").empty() || testing::find_program("xdotool").empty())
    GTEST_SKIP() << "xterm or xdotool is not installed (scripts/deps.sh test)";
  if (!testing::tty_group_mapped())
    GTEST_SKIP() << "xterm cannot give its terminal to the tty group, which this user namespace "
                    "does not map";
  struct Row {
    const char* name;
    const char* command;  // runs rootplot, which is $0
    bool outlives;
  };
  const std::vector<Row> rows = {
      {"reading the terminal", "exec \"$0\"", false},
      {"hang-ups ignored", "trap '' HUP; exec \"$0\"", false},
      {"under nohup", "exec nohup \"$0\"", true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    testing::XServer server(1280, 1024);
    ASSERT_TRUE(server.ok()) << server.error();
    testing::TempDir dir;
    Xterm xterm(dir.path().string(), row.command,
                {"DISPLAY=" + server.display(), "CRT16_DISPLAY=x11"});
    ASSERT_GT(xterm.program(), 0) << "the shell in the xterm never started";
    const unsigned long window = testing::wait_for_window(server.display(), "rootplot", 20000);
    ASSERT_NE(window, 0U) << "no rootplot window";
    EXPECT_FALSE(ends_within(xterm.program(), 200ms)) << "ended without a key";
    xterm.kill_now();
    if (!row.outlives) {
      EXPECT_TRUE(ends_within(xterm.program(), 1s)) << "still running 1 s after the xterm went";
      continue;
    }
    EXPECT_FALSE(ends_within(xterm.program(), 1s)) << "ended with the terminal under nohup";
    run_tool(server.display(),
             {"xdotool", "windowfocus", "--sync", std::to_string(window), "key", "q"});
    EXPECT_TRUE(ends_within(xterm.program(), 5s)) << "a key in its window did not end it";
  }
}

}  // namespace
}  // namespace crt16
