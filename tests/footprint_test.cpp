// A program pays only for what it uses: the array programs load nothing of
// the graphics, rootplot loads the window or terminal libraries only when
// that display is chosen, and never libpng or zlib (a PNG, the file's or a
// kitty picture's, is our own).  The dynamic loader's own trace tells what
// each run loaded.
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/process.h"

namespace crt16 {
namespace {

using namespace std::chrono_literals;

const std::string kBin = CRT16_BIN_DIR;

// The shared objects the loader opened in one run, as its trace names them.
std::string loaded_by(const std::vector<std::string>& argv, std::vector<std::string> env,
                      bool on_terminal) {
  const auto dir =
      std::filesystem::temp_directory_path() /
      ("crt16-footprint-" + std::to_string(::getpid()) + "-" + std::to_string(std::rand()));
  std::filesystem::create_directories(dir);
  env.push_back("LD_DEBUG=files");
  env.push_back("LD_DEBUG_OUTPUT=" + (dir / "trace").string());
  if (on_terminal) {
    testing::PtyProcess process(argv, testing::environment_with(env));
    process.drain(300ms);
    process.type("q");
    EXPECT_NE(process.wait(), -1);
  } else {
    const auto run = testing::run_captured(argv, testing::environment_with(env));
    EXPECT_TRUE(WIFEXITED(run.status)) << run.err;
  }
  std::string trace;
  for (const auto& file : std::filesystem::directory_iterator(dir)) {
    std::ifstream in(file.path());
    trace += std::string(std::istreambuf_iterator<char>(in), {});
  }
  std::filesystem::remove_all(dir);
  return trace;
}

TEST(Footprint, EachRunLoadsOnlyWhatItsDisplayNeeds) {
  const std::string png = (std::filesystem::temp_directory_path() / "crt16-footprint.png").string();
  struct Row {
    const char* name;
    std::vector<std::string> argv;
    std::vector<std::string> env;
    bool on_terminal;
    std::vector<std::string> loads;
    std::vector<std::string> never;
  };
  const std::vector<Row> rows = {
      {"an array program",
       {kBin + "/extremaswap"},
       {},
       false,
       {},
       {"libpng", "libSDL2", "libxcb", "libglib", "libchafa", "libz"}},
      {"rootplot without a display",
       {kBin + "/rootplot"},
       {"CRT16_DISPLAY=none"},
       false,
       {},
       {"libpng", "libz", "libSDL2", "libxcb", "libglib", "libchafa", "crt16-terminal"}},
      // Its encoder is our own, as on Windows.
      {"rootplot writing a PNG",
       {kBin + "/rootplot"},
       {"CRT16_DISPLAY=png:" + png},
       false,
       {},
       {"libpng", "libz", "libSDL2", "libGL", "libX11", "libxcb", "libglib", "libchafa",
        "crt16-sdl", "crt16-x11", "crt16-terminal"}},
      // Known by name: chafa's database would add nothing, and is not
      // loaded.
      {"rootplot in the terminal (kitty)",
       {kBin + "/rootplot"},
       {"CRT16_DISPLAY=terminal", "TERM=xterm-kitty", "TMUX=", "STY="},
       true,
       {},
       {"libSDL2", "libGL", "libX11", "libxcb", "crt16-sdl", "crt16-x11", "libchafa", "libglib",
        "libpng", "libz", "crt16-terminal"}},
      {"rootplot in the terminal (foot, sixel by name)",
       {kBin + "/rootplot"},
       {"CRT16_DISPLAY=terminal", "TERM=foot", "TMUX=", "STY="},
       true,
       {},
       {"libchafa", "libglib", "libpng", "libz", "crt16-terminal"}},
      {"rootplot in the terminal (tmux)",
       {kBin + "/rootplot"},
       {"CRT16_DISPLAY=terminal", "TERM=tmux-256color", "TMUX=/tmp/tmux-0/default,1,0"},
       true,
       {},
       {"libchafa", "libglib", "libpng", "libz", "crt16-terminal"}},
      {"rootplot in xterm (XTERM_VERSION)",
       {kBin + "/rootplot"},
       {"CRT16_DISPLAY=terminal", "TERM=xterm", "XTERM_VERSION=XTerm(379)", "TMUX=", "STY="},
       true,
       {},
       {"libchafa", "libglib", "libpng", "libz"}},
      // Not known by name: the database is asked, where the build has it.
      {"rootplot in the terminal (an xterm)",
       {kBin + "/rootplot"},
       {"CRT16_DISPLAY=terminal", "TERM=xterm-256color", "TMUX=", "STY="},
       true,
       CRT16_TERMINAL_DATABASE != 0 ? std::vector<std::string>{"libchafa"}
                                    : std::vector<std::string>{},
       CRT16_TERMINAL_DATABASE != 0 ? std::vector<std::string>{}
                                    : std::vector<std::string>{"libchafa"}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string trace = loaded_by(row.argv, row.env, row.on_terminal);
    ASSERT_NE(trace.find("file="), std::string::npos) << "the loader traced nothing";
    for (const auto& library : row.loads)
      EXPECT_NE(trace.find(library), std::string::npos) << library;
    for (const auto& library : row.never)
      EXPECT_EQ(trace.find(library), std::string::npos) << library;
  }
  std::filesystem::remove(png);
}

}  // namespace
}  // namespace crt16
