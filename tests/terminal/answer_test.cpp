// The device-attributes answer told apart from the keys typed around it:
// what a terminal answers, keys of every shape before and after it, answers
// cut short and malformed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "displays/terminal/terminal_answer.h"

namespace crt16::terminal {
namespace {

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
};

TEST(AnswerReader, TellsTheAnswerFromTheKeysAroundIt) {
  for (const Row& row : kRows) {
    const std::string bytes = row.before + row.answer + row.rest;
    SCOPED_TRACE(::testing::PrintToString(bytes));
    AnswerReader reader;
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

TEST(AnswerReader, WaitsLongerInsideASequenceThanAfterALoneEsc) {
  AnswerReader reader;
  reader.feed(0x1b);
  const int after_esc = reader.timeout_ms();
  reader.feed('[');
  const int after_bracket = reader.timeout_ms();
  reader.feed('?');
  EXPECT_LT(after_esc, after_bracket);
  EXPECT_EQ(after_bracket, reader.timeout_ms());
}

TEST(AnswerReader, KeepsABoundedNumberOfTypedBytes) {
  AnswerReader reader;
  for (int i = 0; i < 10000; ++i) reader.feed('a');
  reader.feed(0x1b);
  reader.feed('[');
  reader.feed('?');
  reader.feed('6');
  reader.feed('2');
  reader.feed(';');
  reader.feed('4');
  reader.feed('c');
  EXPECT_EQ(reader.typed(), std::string(AnswerReader::kMostTyped, 'a'));
  EXPECT_TRUE(reader.sixel()) << "the answer after a flood of keys";
}

}  // namespace
}  // namespace crt16::terminal
