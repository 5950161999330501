// Waiting for one key on a pseudo-terminal, a pipe, a file and a closed
// descriptor.  The key reader's time is a scripted clock: it moves only while
// the reader waits, straight to the next thing the script types or to the
// end of the reader's timeout, so the tests tell a split key from two keys
// without sleeping.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "base/key_source.h"
#include "console/keyboard.h"
#include "console/wait_clock.h"
#include "tests/support/process.h"
#include "tests/support/scripted_clock.h"

namespace crt16 {
namespace {

using namespace std::chrono_literals;

using testing::ScriptedClock;

// Runs the key reader on real descriptors and checks four things: the key it returns, the scripted
// time it took, how many bytes stay unread and whether the terminal settings are as before.
// Terminal tests share a fixture that opens a new pseudo-terminal pair per test; they type on the
// master side and give the reader the slave side. Typing is scheduled as clock events, so it
// happens while the reader is inside its wait. The other tests use pipes, /dev/null and a closed
// descriptor, and some add a pipe-driven key source that competes with the input.
class Pty : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(openpty(&master_, &slave_, nullptr, nullptr, nullptr), 0);
    // These settings are the reference for restored(), so they must be taken before a reader
    // touches the terminal.
    ASSERT_EQ(tcgetattr(slave_, &before_), 0);
  }
  void TearDown() override {
    close(master_);
    close(slave_);
  }
  // Types bytes and returns once the terminal holds them for the reader.
  void type(const std::string& bytes) const {
    // A failed ASSERT returns from type() alone: the calling test goes on with the failure
    // recorded.
    ASSERT_TRUE(testing::type_into(master_, slave_, bytes)) << "the terminal never passed them on";
  }
  [[nodiscard]] int unread() const { return testing::unread_bytes(slave_); }
  // Tests also call this from a clock event, to see the settings in the middle of a wait.
  [[nodiscard]] termios now() const {
    termios t{};
    tcgetattr(slave_, &t);
    return t;
  }
  [[nodiscard]] bool restored() const { return testing::same_settings(before_, now()); }
  int master_ = -1;
  int slave_ = -1;
  termios before_{};
};

// The rows pin down two limits. After a lone ESC the rest has 100 ms: "[D" at 99 joins it and the
// key is taken at 99, while at 101 ESC alone is taken at 100. Inside a started sequence the limit
// is 500 ms, so "A" at 499 joins and at 501 comes too late. A sequence or a split UTF-8 letter is
// reported by its first byte, and its other bytes are consumed with it.
TEST_F(Pty, EachKeyIsOneWaitAndLeavesNothingBehind) {
  struct Piece {
    std::int64_t at_ms;
    std::string bytes;
  };
  struct Row {
    const char* name;
    std::vector<Piece> typed;
    int key;
    std::int64_t taken_at_ms;  // when the reader takes the key
    int left;                  // bytes typed by then that belong to the next key
  };
  const std::vector<Row> rows = {
      {"letter", {{0, "q"}}, 'q', 0, 0},
      {"Ctrl-C", {{0, "\x03"}}, 3, 0, 0},
      {"Ctrl-Z", {{0, "\x1a"}}, 0x1a, 0, 0},
      {"Ctrl-backslash", {{0, "\x1c"}}, 0x1c, 0, 0},
      {"Enter", {{0, "\r"}}, '\r', 0, 0},
      {"typed later", {{700, "q"}}, 'q', 700, 0},
      {"arrow", {{0, "\x1b[A"}}, 0x1b, 0, 0},
      {"Ctrl-F5", {{0, "\x1b[15;5~"}}, 0x1b, 0, 0},
      {"arrow split after ESC", {{0, "\x1b"}, {40, "[D"}}, 0x1b, 40, 0},
      {"arrow split after ESC, its rest just in time", {{0, "\x1b"}, {99, "[D"}}, 0x1b, 99, 0},
      {"ESC, then [D too late: ESC is taken when its time is up",
       {{0, "\x1b"}, {101, "[D"}},
       0x1b,
       100,
       0},
      {"Ctrl-arrow split inside", {{0, "\x1b[1;"}, {40, "5C"}}, 0x1b, 40, 0},
      {"sequence split inside, its rest just in time", {{0, "\x1b["}, {499, "A"}}, 0x1b, 499, 0},
      {"sequence split inside, its rest too late", {{0, "\x1b["}, {501, "A"}}, 0x1b, 500, 0},
      {"Cyrillic letter split", {{0, "\xd0"}, {40, "\x96"}}, 0xd0, 40, 0},
      {"lone Esc, taken when its time is up", {{0, "\x1b"}}, 0x1b, 100, 0},
      {"two letters: the second stays", {{0, "ab"}}, 'a', 0, 1},
      {"a late device-attributes answer is not the key",
       {{0, "\x1b[?62;4c"}, {40, "k"}},
       'k',
       40,
       0},
      {"arrow then letter: the letter stays", {{0, "\x1b[Cz"}}, 0x1b, 0, 1},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // The rows share one terminal, and some leave a byte on purpose, such as the "b" of "ab".
    // Without the flush it would be the next row's first key.
    tcflush(slave_, TCIFLUSH);
    std::vector<ScriptedClock::Event> events;
    for (const Piece& piece : row.typed)
      events.push_back({piece.at_ms, [this, bytes = piece.bytes] { type(bytes); }});
    ScriptedClock clock(events);
    EXPECT_EQ(Keyboard(slave_, clock).wait_key(nullptr), row.key);
    // The clock stands still outside waits, so its reading is the time the reader spent. In the
    // too-late rows it stops before the second piece is typed, which is why those rows expect
    // nothing left.
    EXPECT_EQ(clock.now_ms(), row.taken_at_ms);
    EXPECT_EQ(unread(), row.left);
    EXPECT_TRUE(restored());
  }
}

// Bytes given to unread() must be parsed together with typed ones, not as keys of their own. With
// "\x1b[1;" handed back and "5C" typed at 40 ms, a single wait returns 0x1b at 40; a handed-back
// ESC with nothing after it still waits out its 100 ms.
TEST_F(Pty, BytesHandedBackComeFirstAndJoinWhatIsTyped) {
  struct Row {
    const char* name;
    std::string handed_back;
    std::vector<std::pair<std::int64_t, std::string>> typed;  // at which millisecond
    std::vector<int> keys;                                    // one wait each
    std::int64_t taken_at_ms;                                 // when the last is taken
  };
  const std::vector<Row> rows = {
      {"a letter", "x", {}, {'x'}, 0},
      {"an arrow, whole", "\x1b[A", {}, {0x1b}, 0},
      {"an arrow whose rest is typed", "\x1b[1;", {{40, "5C"}}, {0x1b}, 40},
      {"a lone Esc, taken when its time is up", "\x1b", {}, {0x1b}, 100},
      {"two keys", "a\x1b[B", {}, {'a', 0x1b}, 0},
      {"before what is typed", "a", {{40, "b"}}, {'a', 'b'}, 40},
      {"a device-attributes answer is no key", "\x1b[?62;4c", {{40, "k"}}, {'k'}, 40},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    tcflush(slave_, TCIFLUSH);
    std::vector<ScriptedClock::Event> events;
    for (const auto& [at_ms, bytes] : row.typed)
      events.push_back({at_ms, [this, bytes = bytes] { type(bytes); }});
    ScriptedClock clock(events);
    // One reader serves all the waits of a row, because the bytes are handed back once and may
    // hold several keys.
    Keyboard keyboard(slave_, clock);
    keyboard.unread(row.handed_back);
    std::vector<int> keys;
    for (std::size_t i = 0; i < row.keys.size(); ++i) keys.push_back(keyboard.wait_key(nullptr));
    EXPECT_EQ(keys, row.keys);
    EXPECT_EQ(clock.now_ms(), row.taken_at_ms);
    // Each typed byte belongs to one of the awaited keys, so the terminal must be empty by now.
    EXPECT_EQ(unread(), 0);
    EXPECT_TRUE(restored());
  }
}

TEST_F(Pty, NoEchoNoLineModeNoSignalKeysWhileWaiting) {
  termios during{};
  // The event runs at 50 ms, inside the wait, so it records the settings the reader works under.
  // The "x" it types ends the wait, and getting that key also proves that the settings were
  // recorded.
  ScriptedClock clock({{50, [&] {
                          during = now();
                          type("x");
                        }}});
  EXPECT_EQ(Keyboard(slave_, clock).wait_key(nullptr), 'x');
  // With ISIG off, Ctrl-C reaches the reader as byte 3 instead of raising a signal.
  EXPECT_EQ(during.c_lflag & static_cast<tcflag_t>(ECHO | ICANON | ISIG), 0U);
  EXPECT_TRUE(restored());
  // An echo would come back as readable data on the master side; a poll with no timeout returns 0
  // when there is none.
  pollfd fd{master_, POLLIN, 0};
  EXPECT_EQ(poll(&fd, 1, 0), 0) << "the key was echoed";
}

TEST(Keyboard, FromAPipeOneByteIsTheKey) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  // On a pipe the sequence is not gathered: the first wait takes ESC alone, without its 100 ms,
  // and the second reader still finds "[". This shows that the first one read no further than its
  // key.
  ASSERT_EQ(write(fds[1], "\x1b[A", 3), 3);
  ScriptedClock clock;
  EXPECT_EQ(Keyboard(fds[0], clock).wait_key(nullptr), 0x1b);
  EXPECT_EQ(Keyboard(fds[0], clock).wait_key(nullptr), '[');
  EXPECT_EQ(clock.now_ms(), 0);
  close(fds[0]);
  close(fds[1]);
}

TEST(Keyboard, ReturnsAtOnceAtEndOfInputOrWithInputClosed) {
  const int null = open("/dev/null", O_RDONLY);
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  close(fds[1]);
  // Duplicating and closing at once gives a descriptor number that was valid and is now not open.
  // It is made after the other two, so neither of them can take the number.
  int closed = dup(0);
  close(closed);
  for (const int fd : {null, fds[0], closed}) {
    SCOPED_TRACE(fd);
    ScriptedClock clock;
    EXPECT_EQ(Keyboard(fd, clock).wait_key(nullptr), -1);
    EXPECT_EQ(clock.now_ms(), 0);
  }
  close(null);
  close(fds[0]);
}

// A key source woken through a pipe, like a window's event queue.
class PipeSource : public KeySource {
 public:
  PipeSource() {
    // If the pipe fails, both ends are -1. poll() ignores a negative descriptor, so pump() then
    // reports no key.
    if (pipe(fds_) != 0) fds_[0] = fds_[1] = -1;
  }
  ~PipeSource() override {
    close(fds_[0]);
    close(fds_[1]);
  }
  [[nodiscard]] int fd() const override { return fds_[0]; }
  [[nodiscard]] int max_wait_ms() const override { return 20; }
  // The poll with no timeout keeps read() from blocking when nothing was pressed. One byte is
  // consumed per call, so one press() makes a single pump() return true.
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
  ScriptedClock clock({{100, [&] { source.press(); }}});
  // Without a source, /dev/null ends the wait at once with -1. With one the wait goes on until the
  // press at 100 ms, and 0 says that the key came from the source.
  EXPECT_EQ(Keyboard(null, clock).wait_key(&source), 0);
  EXPECT_EQ(clock.now_ms(), 100) << "end of input ended the wait despite the source";
  // It asked to be pumped at least every 20 ms.
  EXPECT_GE(source.pumps, 5);
  close(null);
}

TEST_F(Pty, ATerminalThatWentAwayEndsTheWaitWhileASourceIsThere) {
  PipeSource source;
  ScriptedClock clock({{50,
                        [this] {
                          // Closing the master hangs up the slave. The member becomes -1 so that
                          // TearDown does not close a number that may be in use again. The press
                          // at 1000 ms gives the wait another end, at a different time and with a
                          // different result, should the hangup go unnoticed.
                          close(master_);
                          master_ = -1;
                        }},
                       {1000, [&] { source.press(); }}});
  EXPECT_EQ(Keyboard(slave_, clock).wait_key(&source), -1);
  EXPECT_EQ(clock.now_ms(), 50) << "the wait went on for the source";
}

TEST_F(Pty, AKeyFromTheTerminalEndsTheWaitTooWhileASourceIsThere) {
  PipeSource source;
  ScriptedClock clock({{50, [&] { type("t"); }}});
  // The source is never pressed, so only the typed byte can end the wait, and its value is
  // returned rather than 0.
  EXPECT_EQ(Keyboard(slave_, clock).wait_key(&source), 't');
  EXPECT_EQ(clock.now_ms(), 50);
  EXPECT_TRUE(restored());
}

}  // namespace
}  // namespace crt16
