// Waiting for one key on a pseudo-terminal, a pipe, a file and a closed
// descriptor.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "console/console.h"
#include "console/keyboard.h"
#include "tests/support/process.h"

namespace crt16 {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

class Pty : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(openpty(&master_, &slave_, nullptr, nullptr, nullptr), 0);
    ASSERT_EQ(tcgetattr(slave_, &before_), 0);
  }
  void TearDown() override {
    close(master_);
    close(slave_);
  }
  void type(const std::string& bytes) const {
    ASSERT_EQ(write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  [[nodiscard]] int unread() const {
    int count = 0;
    ioctl(slave_, FIONREAD, &count);
    return count;
  }
  [[nodiscard]] bool restored() const {
    termios now{};
    tcgetattr(slave_, &now);
    return testing::same_settings(before_, now);
  }
  int master_ = -1;
  int slave_ = -1;
  termios before_{};
};

TEST_F(Pty, EachKeyIsOneWaitAndLeavesNothingBehind) {
  struct Row {
    const char* name;
    std::vector<std::string> writes;  // typed with a pause between
    int key;
    int left;  // bytes that belong to the next key
  };
  const std::vector<Row> rows = {
      {"letter", {"q"}, 'q', 0},
      {"Ctrl-C", {"\x03"}, 3, 0},
      {"Ctrl-Z", {"\x1a"}, 0x1a, 0},
      {"Ctrl-backslash", {"\x1c"}, 0x1c, 0},
      {"Enter", {"\r"}, '\r', 0},
      {"arrow", {"\x1b[A"}, 0x1b, 0},
      {"Ctrl-F5", {"\x1b[15;5~"}, 0x1b, 0},
      {"arrow split after ESC", {"\x1b", "[D"}, 0x1b, 0},
      {"Ctrl-arrow split inside", {"\x1b[1;", "5C"}, 0x1b, 0},
      {"Cyrillic letter split", {"\xd0", "\x96"}, 0xd0, 0},
      {"lone Esc", {"\x1b"}, 0x1b, 0},
      {"two letters: the second stays", {"ab"}, 'a', 1},
      {"a late device-attributes answer is not the key", {"\x1b[?62;4c", "k"}, 'k', 0},
      {"arrow then letter: the letter stays", {"\x1b[Cz"}, 0x1b, 1},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    tcflush(slave_, TCIFLUSH);
    std::thread typist([&] {
      for (const auto& piece : row.writes) {
        type(piece);
        std::this_thread::sleep_for(40ms);
      }
    });
    const int key = Keyboard(slave_).wait_key(nullptr);
    typist.join();
    EXPECT_EQ(key, row.key);
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(unread(), row.left);
    EXPECT_TRUE(restored());
  }
}

TEST_F(Pty, NoEchoWhileWaiting) {
  std::thread typist([&] {
    std::this_thread::sleep_for(50ms);
    type("x");
  });
  EXPECT_EQ(Keyboard(slave_).wait_key(nullptr), 'x');
  typist.join();
  pollfd fd{master_, POLLIN, 0};
  EXPECT_EQ(poll(&fd, 1, 50), 0) << "the key was echoed";
}

TEST_F(Pty, AnEndingSignalRestoresTheTerminalAndEndsByThatSignal) {
  for (const int signal_number : {SIGTERM, SIGHUP, SIGINT}) {
    SCOPED_TRACE(signal_number);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      Keyboard(slave_).wait_key(nullptr);
      _exit(0);
    }
    // Wait until the child has the terminal in raw mode.
    const auto deadline = Clock::now() + 5s;
    termios now{};
    do {
      std::this_thread::sleep_for(5ms);
      tcgetattr(slave_, &now);
    } while ((now.c_lflag & ICANON) != 0 && Clock::now() < deadline);
    ASSERT_EQ(now.c_lflag & ICANON, 0u) << "the child never entered raw mode";
    kill(child, signal_number);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), signal_number);
    EXPECT_TRUE(restored());
  }
}

TEST(Keyboard, FromAPipeOneByteIsTheKey) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  ASSERT_EQ(write(fds[1], "\x1b[A", 3), 3);
  EXPECT_EQ(Keyboard(fds[0]).wait_key(nullptr), 0x1b);
  EXPECT_EQ(Keyboard(fds[0]).wait_key(nullptr), '[');
  close(fds[0]);
  close(fds[1]);
}

TEST(Keyboard, ReturnsAtOnceAtEndOfInputOrWithInputClosed) {
  const int null = open("/dev/null", O_RDONLY);
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  close(fds[1]);
  int closed = dup(0);
  close(closed);
  for (const int fd : {null, fds[0], closed}) {
    SCOPED_TRACE(fd);
    const auto start = Clock::now();
    EXPECT_EQ(Keyboard(fd).wait_key(nullptr), -1);
    EXPECT_LT(Clock::now() - start, 1s);
  }
  close(null);
  close(fds[0]);
}

// A key source woken through a pipe, like a window's event queue.
class PipeSource : public KeySource {
 public:
  PipeSource() { pipe(fds_); }
  ~PipeSource() override {
    close(fds_[0]);
    close(fds_[1]);
  }
  [[nodiscard]] int fd() const override { return fds_[0]; }
  [[nodiscard]] int max_wait_ms() const override { return 20; }
  bool pump() override {
    ++pumps;
    char byte = 0;
    pollfd p{fds_[0], POLLIN, 0};
    return poll(&p, 1, 0) == 1 && read(fds_[0], &byte, 1) == 1;
  }
  void press() const { ASSERT_EQ(write(fds_[1], "k", 1), 1); }
  int pumps = 0;

 private:
  int fds_[2]{};
};

TEST(Keyboard, AKeySourceEndsTheWaitAndOutlivesTheEndOfInput) {
  const int null = open("/dev/null", O_RDONLY);
  PipeSource source;
  std::thread presser([&] {
    std::this_thread::sleep_for(100ms);
    source.press();
  });
  const auto start = Clock::now();
  EXPECT_EQ(Keyboard(null).wait_key(&source), 0);
  EXPECT_GE(Clock::now() - start, 90ms) << "end of input ended the wait despite the source";
  presser.join();
  EXPECT_GE(source.pumps, 2);
  close(null);
}

TEST_F(Pty, AKeyFromTheTerminalEndsTheWaitTooWhileASourceIsThere) {
  PipeSource source;
  std::thread typist([&] {
    std::this_thread::sleep_for(50ms);
    type("t");
  });
  EXPECT_EQ(Keyboard(slave_).wait_key(&source), 't');
  typist.join();
  EXPECT_TRUE(restored());
}

}  // namespace
}  // namespace crt16
