// The device-attributes answer told apart from the keys typed around it:
// what a terminal answers, keys of every shape before and after it, answers
// cut short and malformed; and the wait for it on a pseudo-terminal, on a
// scripted clock: an answer on a slow link, in pieces either side of the
// display's deadline or byte by byte across it, is read to its end.
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "console/terminal_input.h"
#include "console/terminal_mode.h"
#include "console/terminal_reader.h"
#include "displays/terminal/terminal_answer.h"
#include "tests/support/process.h"
#include "tests/support/scripted_clock.h"

namespace crt16::terminal {
namespace {

using crt16::testing::ScriptedClock;

// The parser and what the display makes of its pieces, fed by hand.
class AnswerFeed {
 public:
  void feed(unsigned char byte) {
    const TerminalInput::Piece piece = parser_.feed(byte);
    answer_.take(piece, parser_.bytes(), parser_.answer());
  }
  void finish() {
    const TerminalInput::Piece piece = parser_.finish();
    answer_.take(piece, parser_.bytes(), parser_.answer());
  }
  [[nodiscard]] bool pending() const { return parser_.pending(); }
  [[nodiscard]] int timeout_ms() const { return parser_.timeout_ms(); }
  [[nodiscard]] bool answered() const { return answer_.answered(); }
  [[nodiscard]] bool sixel() const { return answer_.sixel(); }
  [[nodiscard]] std::string_view typed() const { return answer_.typed(); }
  [[nodiscard]] std::optional<bool> direct_colour() const { return answer_.direct_colour(); }

 private:
  TerminalInput parser_;
  AttributesAnswer answer_;
};

struct Row {
  std::string before;  // fed first
  std::string answer;  // through the byte that ends an answer; empty: none ends
  std::string rest;    // fed after it
  bool pending;        // still waiting for the next byte after the last
  bool sixel;
  std::string typed;                  // kept for the key wait, after finish()
  bool answered_after_finish = true;  // once finish() has been called
};

const std::vector<Row> kRows = {
    // What terminals answer.
    {"", "\x1b[?63;1;2;4;6;9;15;16;22;28c", "", false, true, ""},  // xterm -ti vt340
    {"", "\x1b[?62;4;22c", "", false, true, ""},
    {"", "\x1b[?64;1;2;6;9;15;16;17;18;21;22;28c", "", false, false, ""},  // xterm, no sixel
    {"", "\x1b[?1;2c", "", false, false, ""},                              // vt100: 2 is not sixel
    {"", "\x1b[?4;6c", "", false, false, ""},                              // vt132: class 4
    {"", "\x1b[?6c", "", false, false, ""},                                // the Linux console
    // Keys typed before the answer: every byte of each kept, in order.
    {"x", "\x1b[?63;4c", "", false, true, "x"},
    {"xy", "\x1b[?63;4c", "", false, true, "xy"},
    {"\x1b[A", "\x1b[?63;4c", "", false, true, "\x1b[A"},        // an arrow
    {"\x1b[1;5A", "\x1b[?63;4c", "", false, true, "\x1b[1;5A"},  // Ctrl and an arrow
    {"\x1bOP", "\x1b[?63;4c", "", false, true, "\x1bOP"},        // F1 as SS3
    {"\x1b", "\x1b[?63;4c", "", false, true, "\x1b"},            // a lone Esc
    {"\x1bx", "\x1b[?63;4c", "", false, true, "\x1bx"},          // Alt and x
    {"\xc3\xa9", "\x1b[?63;4c", "", false, true, "\xc3\xa9"},    // a UTF-8 character
    {"\x03\x1a", "\x1b[?63;4c", "", false, true, "\x03\x1a"},    // Ctrl-C, Ctrl-Z
    {"", "\x1b[?62;4c", "x", false, true, "x"},                  // and after it
    // No answer, or not yet.
    {"", "", "abc", false, false, "abc", false},
    {"", "", "\x1b", true, false, "\x1b", false},    // the Esc key, or an answer's start
    {"", "", "\x1b[", true, false, "\x1b[", false},  // Alt-[, or an answer's start
    {"", "", "\x1b[?63;4", true, false, ""},         // begun: never a key, dropped at finish
    {"x", "", "\x1b[?63;1;2", true, false, "x"},
    // Malformed answers: consumed, not keys.
    {"", "\x1b[?63;4$y", "", false, false, ""},  // an intermediate and another final
    {"", "\x1b[?63;4R", "", false, false, ""},   // another final
    {"", "\x1b[?63:4c", "", false, false, ""},   // another parameter byte
    {"", "\x1b[??63;4c", "", false, false, ""},
    {"", "\x1b[?63;4\x07", "", false, false, ""},  // cut by a control byte, which goes too
    {"", "\x1b[?63;4\x80", "", false, false, ""},
    {"", "\x1b[?62" + std::string(80, ';') + "4c", "", false, false, ""},  // too many parameters
    // Cut by an ESC, which starts afresh.
    {"", "\x1b[?6\x1b", "[?62;4c", false, true, ""},
    {"", "\x1b[?6\x1b", "x", false, false, "\x1bx"},
    // Other answers end the wait too, and are no keys.
    {"", "\x1b[>41;379;0c", "", false, false, ""},        // secondary device attributes
    {"", "\x1b]11;rgb:0/0/0\x07", "", false, false, ""},  // a colour report
};

TEST(AttributesAnswer, TellsTheAnswerFromTheKeysAroundIt) {
  for (const Row& row : kRows) {
    const std::string bytes = row.before + row.answer + row.rest;
    SCOPED_TRACE(::testing::PrintToString(bytes));
    AnswerFeed reader;
    std::size_t answered_after = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      reader.feed(static_cast<unsigned char>(bytes[i]));
      if (answered_after == 0 && reader.answered()) answered_after = i + 1;
    }
    EXPECT_EQ(answered_after, row.answer.empty() ? 0 : row.before.size() + row.answer.size())
        << "where the answer ended (0: nowhere)";
    EXPECT_EQ(reader.pending(), row.pending);
    EXPECT_EQ(reader.sixel(), row.sixel);
    reader.finish();
    EXPECT_FALSE(reader.pending());
    EXPECT_EQ(reader.answered(), row.answered_after_finish);
    EXPECT_EQ(reader.sixel(), row.sixel);
    EXPECT_EQ(reader.typed(), row.typed);
  }
}

// The report of attributes that comes before the device attributes: what it
// says of 24-bit colour (the first report decides), read without ending
// the wait, which the device attributes end; never a key.
TEST(AttributesAnswer, ReadsTheReportOfColoursBeforeTheDeviceAttributes) {
  const std::string da = "\x1b[?64;1;2;6;9;15;16;17;18;21;22;28c";
  struct ReportRow {
    const char* name;
    std::string before;  // fed before the device attributes
    std::optional<bool> direct;
    std::string typed{};
  };
  const std::vector<ReportRow> rows = {
      {"xterm", "\x1bP1$r0;48:2::1:2:3m\x1b\\", true},
      {"kitty", "\x1bP1$r48:2:1:2:3m\x1b\\", true},
      {"a colour space named", "\x1bP1$r48:2:0:1:2:3m\x1b\\", true},
      {"semicolons", "\x1bP1$r0;48;2;1;2;3m\x1b\\", true},
      {"older xterm's 0 for a valid report", "\x1bP0$r0;48;2;1;2;3m\x1b\\", true},
      {"ended by BEL", "\x1bP1$r48:2::1:2:3m\x07", true},
      {"kept as one of 256 (mlterm)", "\x1bP1$r0;48;5;16m\x1b\\", false},
      {"another colour", "\x1bP1$r48:2:11:2:3m\x1b\\", false},
      {"the foreground, not the background", "\x1bP1$r38;2;1;2;3m\x1b\\", false},
      {"the request refused", "\x1bP0$r\x1b\\", std::nullopt},
      {"not a report of attributes", "\x1bP1+r524742\x1b\\", std::nullopt},
      {"garbage", "\x1bP1$r48;2;\x01\x1b\\", std::nullopt},
      {"no final m", "\x1bP1$r48;2;1;2;3\x1b\\", std::nullopt},
      {"none", "", std::nullopt},
      {"the first report decides", "\x1bP1$r48;5;16m\x1b\\\x1bP1$r48;2;1;2;3m\x1b\\", false},
      {"keys around it", "q\x1bP1$r48:2:1:2:3m\x1b\\\x1b[A", true, "q\x1b[A"},
  };
  for (const ReportRow& row : rows) {
    SCOPED_TRACE(row.name);
    AnswerFeed reader;
    for (const char c : row.before) reader.feed(static_cast<unsigned char>(c));
    EXPECT_FALSE(reader.answered()) << "the report ended the wait";
    for (const char c : da) reader.feed(static_cast<unsigned char>(c));
    EXPECT_TRUE(reader.answered());
    EXPECT_FALSE(reader.sixel());
    EXPECT_EQ(reader.direct_colour(), row.direct);
    EXPECT_EQ(reader.typed(), row.typed);
  }
}

TEST(AttributesAnswer, WaitsLongerInsideASequenceThanAfterALoneEsc) {
  AnswerFeed reader;
  reader.feed(0x1b);
  const int after_esc = reader.timeout_ms();
  reader.feed('[');
  const int after_bracket = reader.timeout_ms();
  reader.feed('?');
  EXPECT_LT(after_esc, after_bracket);
  EXPECT_EQ(after_bracket, reader.timeout_ms());
}

TEST(AttributesAnswer, KeepsABoundedNumberOfTypedBytes) {
  AnswerFeed reader;
  for (int i = 0; i < 10000; ++i) reader.feed('a');
  reader.feed(0x1b);
  reader.feed('[');
  reader.feed('?');
  reader.feed('6');
  reader.feed('2');
  reader.feed(';');
  reader.feed('4');
  reader.feed('c');
  EXPECT_EQ(reader.typed(), std::string(AttributesAnswer::kMostTyped, 'a'));
  EXPECT_TRUE(reader.sixel()) << "the answer after a flood of keys";
}

// A pseudo-terminal whose slave end the reader reads, typed into from its
// master end.
class AnswerWait : public ::testing::Test {
 protected:
  // The terminal is read as the display reads it, with the key wait's settings.
  void SetUp() override {
    ASSERT_EQ(openpty(&master_, &slave_, nullptr, nullptr, nullptr), 0);
    termios settings{};
    ASSERT_EQ(tcgetattr(slave_, &settings), 0);
    settings = input_mode(settings, InputMode::kKeys);
    ASSERT_EQ(tcsetattr(slave_, TCSANOW, &settings), 0);
  }
  void TearDown() override {
    close(master_);
    close(slave_);
  }
  // Types bytes and returns once the terminal holds them for the reader.
  void type(const std::string& bytes) const {
    ASSERT_TRUE(testing::type_into(master_, slave_, bytes)) << "the terminal never passed them on";
  }
  [[nodiscard]] int unread() const { return testing::unread_bytes(slave_); }
  int master_ = -1;
  int slave_ = -1;
};

TEST_F(AnswerWait, AnAnswerThatHasBegunIsReadToItsEnd) {
  constexpr std::string_view kVt340Answer = "\x1b[?63;1;2;4;6;9;15;16;22;28c";
  struct Piece {
    std::int64_t at_ms;  // after the query
    std::string bytes;
  };
  struct WaitRow {
    const char* name;
    std::vector<Piece> pieces;
    bool sixel;
    std::string typed;     // handed back to the key wait
    std::int64_t done_ms;  // when the wait ends
    int left = 0;          // bytes it leaves unread
    std::optional<bool> direct = std::nullopt;
  };
  const std::string report = "\x1bP1$r0;48:2::1:2:3m\x1b\\";
  std::vector<Piece> byte_by_byte;
  for (std::size_t i = 0; i < kVt340Answer.size(); ++i)
    byte_by_byte.push_back(
        {60 + 12 * static_cast<std::int64_t>(i), std::string(1, kVt340Answer[i])});
  const std::int64_t last_byte_ms = byte_by_byte.back().at_ms;
  std::vector<Piece> endless;
  for (std::int64_t at = 0; at < 3000; at += 30) endless.push_back({at, "\x1b[?1"});
  const std::vector<WaitRow> rows = {
      {"at once", {{0, std::string(kVt340Answer)}}, true, "", 0},
      {"in two pieces, either side of the deadline",
       {{100, "\x1b[?63;1;2;4"}, {350, ";6;9;15;16;22;28c"}},
       true,
       "",
       350},
      {"byte by byte, across the deadline", byte_by_byte, true, "", last_byte_ms},
      {"malformed, either side of the deadline",
       {{100, "\x1b[?63;"}, {350, "4$y"}},
       false,
       "",
       350},
      {"begun, and never ended: each byte's time",
       {{100, "\x1b[?63;4"}},
       false,
       "",
       100 + kSequenceTimeoutMs},
      {"begun, and trickling for ever: the wait's one deadline, its rest left to the key wait",
       {{100, "\x1b[?6"}, {500, "3"}, {900, ";"}, {1300, "4"}, {1700, ";"}, {2099, "6"}},
       false,
       "\x1b[?",
       kLongestAnswerMs},
      {"an unfinished answer again and again: the same deadline", endless, false, "\x1b[?",
       kLongestAnswerMs},
      {"a key, then an answer cut at the deadline",
       {{10, "q"}, {150, "\x1bP1$r"}, {600, "0;"}, {1050, "4"}, {1500, ";"}, {1950, "1"}},
       false,
       "q\x1bP",
       kLongestAnswerMs},
      {"no answer: given up", {}, false, "", kAnswerTimeoutMs},
      {"keys before it, handed back, and after it, left unread",
       {{10, "q\x1b[A"}, {30, std::string(kVt340Answer) + "k"}},
       true,
       "q\x1b[A",
       30,
       1},
      {"a lone Esc before it", {{10, "\x1b"}, {50, std::string(kVt340Answer)}}, true, "\x1b", 50},
      {"a key and no answer", {{20, "z"}}, false, "z", kAnswerTimeoutMs},
      {"the report of colours, then the answer, at once",
       {{0, report + std::string(kVt340Answer)}},
       true,
       "",
       0,
       0,
       true},
      {"the report alone: waited on to the end",
       {{5, report}},
       false,
       "",
       kAnswerTimeoutMs,
       0,
       true},
      {"a key typed as the wait gives up is read whole",
       {{190, "\x1b[1;"}, {250, "5C"}},
       false,
       "\x1b[1;5C",
       250},
  };
  for (const WaitRow& row : rows) {
    SCOPED_TRACE(row.name);
    tcflush(slave_, TCIFLUSH);
    std::vector<ScriptedClock::Event> events;
    for (const Piece& piece : row.pieces)
      events.push_back({piece.at_ms, [this, bytes = piece.bytes] { type(bytes); }});
    ScriptedClock clock(events);
    TerminalReader reader(slave_, clock);
    const AttributesAnswer answer = wait_for_answer(reader);
    EXPECT_EQ(answer.sixel(), row.sixel);
    EXPECT_EQ(answer.typed(), row.typed);
    EXPECT_EQ(clock.now_ms(), row.done_ms);
    EXPECT_EQ(unread(), row.left) << "what the wait left for the key wait and the shell";
    EXPECT_EQ(answer.direct_colour(), row.direct);
  }
}

TEST_F(AnswerWait, EndsWhenTheTerminalGoesAway) {
  ScriptedClock clock({{50, [this] {
                          close(master_);
                          master_ = -1;
                        }}});
  TerminalReader reader(slave_, clock);
  const AttributesAnswer answer = wait_for_answer(reader);
  EXPECT_FALSE(answer.answered());
  EXPECT_EQ(clock.now_ms(), 50);
}

}  // namespace
}  // namespace crt16::terminal
