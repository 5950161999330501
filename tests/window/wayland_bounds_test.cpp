// The Wayland display against compositors that announce what no output can
// be (fake_compositor.cpp): sizes of a hundred thousand and of 2^31-1
// pixels, a scale of 2^31-1, a configure of 2^31-1 square.  Each gets a
// picture of a sane size, at the memory of a window on a real output, in
// about the time a real one takes; one that never lets the picture through
// gets the display's one line within its deadline.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "displays/core/screen.h"
#include "tests/graphics/graphics_testing.h"
#include "tests/support/process.h"

namespace crt16 {
namespace {

#ifdef CRT16_FAKE_COMPOSITOR

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

const std::string kRootplot = CRT16_BIN_DIR "/rootplot";

std::string read_text(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

struct CompositorRun {
  int status = -1;  // wait status; -1: killed after the time allowed
  long peak_kb = 0;
  Clock::duration took{};
  std::string said;  // what the compositor printed
  std::string err;   // rootplot's standard error
};

// rootplot with CRT16_DISPLAY=wayland against a fake compositor that
// announces an output of width x height at scale and configures the
// toplevel to configure_width x configure_height.
CompositorRun run_against(int width, int height, int scale, int configure_width,
                          int configure_height) {
  CompositorRun run;
  const testing::TempDir runtime;
  const std::string dir = runtime.path().string();
  chmod(dir.c_str(), 0700);
  const std::string said = runtime / "said";
  const pid_t compositor = testing::start_beside(
      {CRT16_FAKE_COMPOSITOR, "fake", std::to_string(width), std::to_string(height),
       std::to_string(scale), std::to_string(configure_width), std::to_string(configure_height)},
      testing::environment_with({"XDG_RUNTIME_DIR=" + dir}), {.log = said});
  for (int i = 0; i < 500 && read_text(said).find("ready") == std::string::npos; ++i)
    std::this_thread::sleep_for(10ms);
  const std::string err = runtime / "err";
  std::filesystem::create_directory(runtime / "no-plugins");
  const std::vector<std::string> env = testing::environment_with(
      {"XDG_RUNTIME_DIR=" + dir, "WAYLAND_DISPLAY=fake", "DISPLAY=", "CRT16_DISPLAY=wayland",
       "LIBDECOR_PLUGIN_DIR=" + (runtime / "no-plugins"), "LC_ALL=C.UTF-8"});
  const auto started = Clock::now();
  const pid_t child = fork();
  if (child == 0) {
    const int null = open("/dev/null", O_RDWR);
    const int log = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(null, 0);
    dup2(null, 1);
    dup2(log, 2);
    std::vector<char*> envp;
    envp.reserve(env.size() + 1);
    for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    char* argv[] = {const_cast<char*>(kRootplot.c_str()), nullptr};
    execve(argv[0], argv, envp.data());
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  bool ended = false;
  while (Clock::now() - started < 10s) {
    if (wait4(child, &status, WNOHANG, &usage) == child) {
      ended = true;
      break;
    }
    std::this_thread::sleep_for(5ms);
  }
  run.took = Clock::now() - started;
  if (!ended) {
    kill(child, SIGKILL);
    wait4(child, &status, 0, &usage);
  } else {
    run.status = status;
  }
  run.peak_kb = usage.ru_maxrss;
  kill(compositor, SIGTERM);
  waitpid(compositor, nullptr, 0);
  run.said = read_text(said);
  run.err = read_text(err);
  return run;
}

TEST(WaylandBounds, AbsurdOutputsGetASanePictureAtAWindowsMemory) {
  const CompositorRun real = run_against(1024, 768, 1, 0, 0);
  ASSERT_TRUE(WIFEXITED(real.status) && WEXITSTATUS(real.status) == 0)
      << real.status << ": " << real.err << real.said;
  ASSERT_NE(real.said.find("picture 640 480"), std::string::npos) << real.said;
  struct Row {
    const char* name;
    int width, height, scale, configure_width, configure_height;
  };
  constexpr int kLargest = 2147483647;
  const std::vector<Row> rows = {
      {"an output of 100000x100000", 100000, 100000, 1, 0, 0},
      {"an output of 2^31-1 square", kLargest, kLargest, 1, 0, 0},
      {"an output scale of 2^31-1", 1024, 768, kLargest, 0, 0},
      {"all of them", kLargest, kLargest, kLargest, 0, 0},
      {"a configure of 2^31-1 square", 1024, 768, 1, kLargest, kLargest},
      {"a configure of 2^31-1 square at scale 2^31-1", 1024, 768, kLargest, kLargest, kLargest},
      {"a configure of 1 square", 1024, 768, 1, 1, 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const CompositorRun run =
        run_against(row.width, row.height, row.scale, row.configure_width, row.configure_height);
    ASSERT_NE(run.status, -1) << "no end within 10 s: " << run.said << run.err;
    EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0)
        << run.status << ": " << run.err;
    int width = 0;
    int height = 0;
    const std::size_t at = run.said.find("picture ");
    ASSERT_NE(at, std::string::npos) << "no picture: " << run.said << run.err;
    std::istringstream(run.said.substr(at + 8)) >> width >> height;
    EXPECT_GE(width, 1);
    EXPECT_GE(height, 1);
    EXPECT_LE(static_cast<long long>(width) * height, 16LL * kScreenWidth * kScreenHeight)
        << width << "x" << height;
    EXPECT_LE(run.peak_kb, 2 * real.peak_kb) << "peak against " << real.peak_kb << " kB";
    EXPECT_LT(run.took, 2s);
  }
}

// A compositor that takes the window and never configures it: no picture
// can come, and the display gives up at its deadline with one line.
TEST(WaylandBounds, ACompositorThatNeverConfiguresCostsTheDeadlineAndOneLine) {
  const CompositorRun run = run_against(1024, 768, 1, -1, -1);
  ASSERT_NE(run.status, -1) << "no end within 10 s";
  EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 1) << run.status;
  EXPECT_EQ(run.err.rfind("crt16: wayland: ", 0), 0U) << run.err;
  EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
  EXPECT_LT(run.took, 3s);
}

#endif

}  // namespace
}  // namespace crt16
