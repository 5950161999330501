// rootplot inside the terminal multiplexers, each in its own session on a
// pseudo-terminal of its own: what the shell finds when the program has
// ended.  Where the alternate screen works (tmux, GNU screen with altscreen
// on) the text from before the program is back; where it is ignored (GNU
// screen's default) the screen is clean, with nothing left of the picture.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "graphics_testing.h"
#include "tests/support/process.h"

namespace crt16 {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

const std::string kRootplot = CRT16_BIN_DIR "/rootplot";

// What the program runs in: a shell line that writes a line before and one
// after rootplot, then stays, so the screen can be read.
const std::string kCommand = "printf 'EARLIER\\n'; " + kRootplot + "; printf 'AFTER\\n'; sleep 60";

// The path of an installed program, or "".
std::string which(const std::string& program) {
  const testing::Captured run = testing::run_captured({"/bin/sh", "-c", "command -v " + program},
                                                      testing::environment_with({}));
  std::string path = run.status == 0 ? run.out : "";
  while (!path.empty() && path.back() == '\n') path.pop_back();
  return path;
}

// The environment inside the multiplexer: no desktop, no other multiplexer,
// CRT16_DISPLAY unset, as a user at a terminal has it.
std::vector<std::string> session_env(const testing::TempDir& dir) {
  return testing::environment_with(
      {"LC_ALL=C.UTF-8", "TERM=xterm-256color", "DISPLAY=", "WAYLAND_DISPLAY=", "TMUX=", "STY=",
       "CRT16_DISPLAY=", "SCREENDIR=" + (dir / "screens"), "HOME=" + dir.path().string()});
}

// A multiplexer session, driven and read from outside.
class Session {
 public:
  virtual ~Session() = default;
  virtual void type(const std::string& key) = 0;
  // The text the session's window shows now, line by line.
  virtual std::string contents() = 0;
};

class TmuxSession final : public Session {
 public:
  TmuxSession(std::string program, const testing::TempDir& dir)
      : program_(std::move(program)), env_(session_env(dir)), socket_(dir / "tmux.socket") {
    run({"new-session", "-d", "-x", "80", "-y", "24", kCommand});
  }
  ~TmuxSession() override { run({"kill-server"}); }
  void type(const std::string& key) override { run({"send-keys", "-t", "0", key}); }
  std::string contents() override { return run({"capture-pane", "-p", "-t", "0"}).out; }

 private:
  testing::Captured run(std::vector<std::string> args) {
    args.insert(args.begin(), {program_, "-S", socket_, "-f", "/dev/null"});
    return testing::run_captured(args, env_);
  }
  std::string program_;
  std::vector<std::string> env_;
  std::string socket_;
};

class ScreenSession final : public Session {
 public:
  // rc: the lines of the user's screenrc (Debian's system-wide one is read
  // as well, as for any user).
  ScreenSession(std::string program, const testing::TempDir& dir, const std::string& rc)
      : program_(std::move(program)), env_(session_env(dir)), dir_(dir.path()) {
    std::filesystem::create_directories(dir_ / "screens");
    std::filesystem::permissions(dir_ / "screens", std::filesystem::perms::owner_all);
    std::ofstream(dir_ / "screenrc") << rc;
    run({"-c", (dir_ / "screenrc").string(), "-d", "-m", "-S", "crt16", "/bin/sh", "-c", kCommand});
  }
  ~ScreenSession() override { run({"-S", "crt16", "-X", "quit"}); }
  void type(const std::string& key) override { run({"-S", "crt16", "-X", "stuff", key}); }
  std::string contents() override {
    const auto file = dir_ / "hardcopy";
    std::filesystem::remove(file);
    run({"-S", "crt16", "-X", "hardcopy", file.string()});
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }

 private:
  testing::Captured run(std::vector<std::string> args) {
    args.insert(args.begin(), program_);
    return testing::run_captured(args, env_);
  }
  std::string program_;
  std::vector<std::string> env_;
  std::filesystem::path dir_;
};

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    while (!line.empty() && (line.back() == ' ' || line.back() == '\r')) line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

// The lines that are not blank, with the number of the first.
struct Shown {
  std::vector<std::string> lines;
  int first = -1;
};
Shown shown(const std::string& text) {
  Shown s;
  const auto lines = lines_of(text);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].empty()) continue;
    if (s.first < 0) s.first = static_cast<int>(i);
    s.lines.push_back(lines[i]);
  }
  return s;
}

bool has_picture(const std::string& text) {
  // Block characters: beyond ASCII however the session writes them down.
  for (const char c : text)
    if (static_cast<unsigned char>(c) >= 0x80) return true;
  return false;
}

template <typename Pred>
bool wait_until(Session& session, Pred pred, std::string& last) {
  const auto deadline = Clock::now() + 10s;
  for (;;) {
    last = session.contents();
    if (pred(last)) return true;
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(50ms);
  }
}

struct Row {
  const char* name;
  const char* program;
  const char* screenrc;   // for GNU screen
  bool alternate_screen;  // the session honours the alternate screen
};

void PrintTo(const Row& row, std::ostream* os) { *os << row.name; }

class Multiplexer : public ::testing::TestWithParam<Row> {};

TEST_P(Multiplexer, TheShellComesBackOnItsOwnTextOrAClearedScreen) {
  const Row& row = GetParam();
  const std::string program = which(row.program);
  if (program.empty()) GTEST_SKIP() << row.program << " is not installed (scripts/deps.sh test)";
  // GNU screen ends at once, saying nothing, where it cannot give its
  // terminal to the tty group.
  if (std::string_view(row.program) == "screen" && !testing::tty_group_mapped())
    GTEST_SKIP() << "GNU screen cannot give its terminal to the tty group, which this user "
                    "namespace does not map";
  const testing::TempDir dir;
  std::unique_ptr<Session> session;
  if (std::string_view(row.program) == "tmux") {
    session = std::make_unique<TmuxSession>(program, dir);
  } else {
    session = std::make_unique<ScreenSession>(program, dir, row.screenrc);
  }
  std::string text;
  ASSERT_TRUE(wait_until(*session, has_picture, text)) << "no picture drawn:\n" << text;

  session->type("x");
  ASSERT_TRUE(wait_until(
      *session, [](const std::string& t) { return t.find("AFTER") != std::string::npos; }, text))
      << "rootplot did not end on the key:\n"
      << text;
  const Shown after = shown(text);
  EXPECT_FALSE(has_picture(text)) << "the picture is left on the screen:\n" << text;
  if (row.alternate_screen) {
    EXPECT_EQ(after.lines, (std::vector<std::string>{"EARLIER", "AFTER"})) << text;
    EXPECT_EQ(after.first, 0);
  } else {
    // The earlier text was drawn over; the shell goes on from the top.
    EXPECT_EQ(after.lines, (std::vector<std::string>{"AFTER"})) << text;
    EXPECT_EQ(after.first, 0) << "not from the top of the screen";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Sessions, Multiplexer,
    ::testing::Values(Row{"tmux", "tmux", "", true},
                      Row{"screen_default_settings", "screen", "", false},
                      Row{"screen_altscreen_on", "screen", "altscreen on\n", true}),
    [](const ::testing::TestParamInfo<Row>& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace crt16
