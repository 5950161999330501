// The console's parts that need no terminal: the key decoder, the text
// conversion and the generator.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "console/charset.h"
#include "console/console.h"
#include "console/format.h"
#include "console/generator.h"
#include "console/terminal_input.h"
#include "console/text_output.h"

namespace crt16 {
namespace {

// How many bytes of input the parser takes as each piece, key or answer.
std::vector<std::size_t> key_lengths(const std::string& input) {
  // One parser takes the whole input, so state carried from one piece into the next shows up as a
  // wrong length. For "\x1b[Bx" the result is {3, 1}: the arrow, then the letter.
  TerminalInput parser;
  std::vector<std::size_t> lengths;
  for (const char c : input) {
    // The cast turns a byte such as 0xd0 into 208 where plain char is signed and would give -48.
    // bytes() is read at once, while it still holds the piece that has just ended.
    if (parser.feed(static_cast<unsigned char>(c)) != TerminalInput::Piece::kNone)
      lengths.push_back(parser.bytes().size());
  }
  // An unfinished key, ended by its timeout.
  if (parser.finish() != TerminalInput::Piece::kNone) lengths.push_back(parser.bytes().size());
  return lengths;
}

// In the rows without a 5000-byte filling the lengths add up to the input's size, so no byte is
// lost or counted twice. In the overlong rows the first piece stops at kLongestPiece and the
// dropped bytes appear in no length; a following 1 is the letter x, proof that the dropping ended
// where it should.
TEST(TerminalInput, TakesEachKeyWhole) {
  struct Row {
    const char* name;
    std::string input;
    std::vector<std::size_t> keys;
  };
  // The broken UTF-8 input is written as two adjacent literals because a hex escape takes in all
  // the hex digits after it: joined, "\xe2a" would be one escape too large for a char.
  const std::vector<Row> rows = {
      {"letters", "ab", {1, 1}},
      {"Ctrl-C, Ctrl-Z, Ctrl-backslash", "\x03\x1a\x1c", {1, 1, 1}},
      {"Enter and Backspace", "\r\x7f", {1, 1}},
      {"arrow up", "\x1b[A", {3}},
      {"arrow then letter", "\x1b[Bx", {3, 1}},
      {"Ctrl-arrow", "\x1b[1;5C", {6}},
      {"F5 with Shift", "\x1b[15;2~", {7}},
      {"F1 in application mode", "\x1bOP", {3}},
      {"F1 on the Linux console", "\x1b[[A", {4}},
      {"Alt-x", "\x1bx", {2}},
      {"Alt-arrow, meta form", "\x1b\x1b[A", {4}},
      {"lone Esc", "\x1b", {1}},
      {"Cyrillic letter", "\xd0\x96", {2}},
      {"euro sign", "\xe2\x82\xac", {3}},
      {"emoji", "\xf0\x9f\x98\x80", {4}},
      {"Alt with Cyrillic", "\x1b\xd0\x96", {3}},
      {"broken UTF-8 ends at the stray byte",
       "\xe2"
       "a",
       {2}},
      {"stray continuation byte", "\x80", {1}},
      {"terminal reply, OSC with BEL", "\x1b]11;rgb:0/0/0\x07", {15}},
      {"terminal reply, DCS with ST", "\x1bP1$r0m\x1b\\", {9}},
      {"device attributes reply", "\x1b[?62;4c", {8}},
      {"an ESC cuts a sequence short and begins the next", "\x1b[1;\x1b[A", {4, 3}},
      {"an ESC ends a UTF-8 character cut short", "\xd0\x1bx", {1, 2}},
      {"Esc before an answer: an answer has no meta form", "\x1b\x1b[?62;4c", {1, 8}},
      {"Esc before a string answer", "\x1b\x1b]11;rgb:0/0/0\x07", {1, 15}},
      {"an answer over the longest is cut, its rest dropped up to its end",
       "\x1b[?" + std::string(5000, '1') + "cx",
       {TerminalInput::kLongestPiece, 1}},
      {"a string over the longest, its rest dropped up to ST",
       "\x1bP" + std::string(5000, 'a') + "\x1b\\x",
       {TerminalInput::kLongestPiece, 1}},
      {"a string over the longest, its rest dropped up to BEL",
       "\x1b]" + std::string(5000, ';') + "\ax",
       {TerminalInput::kLongestPiece, 1}},
      {"an ESC ends the dropping and begins the next piece",
       "\x1b[?" + std::string(5000, '1') + "\x1b[A",
       {TerminalInput::kLongestPiece, 3}},
      {"the dropped rest's time runs out: nothing more",
       "\x1b[?" + std::string(5000, '1'),
       {TerminalInput::kLongestPiece}},
  };
  for (const auto& row : rows) {
    // The trace puts the row's name into a failure message, and EXPECT lets the remaining rows run
    // after one fails.
    SCOPED_TRACE(row.name);
    EXPECT_EQ(key_lengths(row.input), row.keys);
  }
}

// What counts is the kind of the last piece the input yields. "\x1b[?1;2cq" is a reply followed by
// the key q, so its row expects false although a reply was seen on the way.
TEST(TerminalInput, TellsTerminalRepliesFromKeys) {
  struct Row {
    const char* name;
    std::string input;
    bool reply;
  };
  // Shift-F3 and a cursor position report have the same form, and this one must come out as a key.
  // The overlong sequence has no "?" or ">" after its "[", yet counts as a reply on account of its
  // length.
  const std::vector<Row> rows = {
      {"device attributes", "\x1b[?63;1;2;4;6;9;15;16;22;28c", true},
      {"secondary device attributes", "\x1b[>41;379;0c", true},
      {"OSC colour report", "\x1b]11;rgb:0000/0000/aaaa\x1b\\", true},
      {"DCS report", "\x1bP1$r0m\x1b\\", true},
      {"arrow", "\x1b[A", false},
      {"Shift-F3, which looks like a position report", "\x1b[1;2R", false},
      {"letter after a reply", "\x1b[?1;2cq", false},
      {"lone Esc", "\x1b", false},
      {"a control sequence over the longest, which no key sends",
       "\x1b[" + std::string(5000, '1') + "~", true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    TerminalInput parser;
    TerminalInput::Piece last = TerminalInput::Piece::kNone;
    for (const char c : row.input) {
      if (const auto piece = parser.feed(static_cast<unsigned char>(c));
          piece != TerminalInput::Piece::kNone)
        last = piece;
    }
    // A lone Esc completes nothing in feed, since more bytes could follow; finish stands in for
    // the timeout and settles it as a key.
    if (parser.pending()) last = parser.finish();  // its time ran out
    EXPECT_EQ(last == TerminalInput::Piece::kAnswer, row.reply);
  }
}

// A reader that stops in the middle of a piece hands its start to the next
// reader, which then reads the piece's rest as the first would have: keys
// whole, an answer's rest (cut short or not) as an answer, never as keys.
TEST(TerminalInput, ResumeBytesLetAnotherParserReadThePiecesRest) {
  struct Row {
    const char* name;
    std::string before;                        // what the first parser took
    std::string resume;                        // what it hands on
    std::string rest;                          // what the terminal sends after
    std::vector<TerminalInput::Piece> pieces;  // the second parser's, with a letter after
  };
  using P = TerminalInput::Piece;
  // For a key the bytes handed on are those taken so far, but for an answer its parameters are
  // left out: "\x1b[?62;" becomes "\x1b[?", enough to recognise the rest as an answer. In the
  // string row stopped at the ESC, that ESC is handed on too, or the "\\" after it would be read
  // as content and the string would stay open.
  const std::vector<Row> rows = {
      {"nothing pending", "q", "", "", {P::kKey}},
      {"a key's bytes as they came", "\x1b[1;", "\x1b[1;", "5C", {P::kKey, P::kKey}},
      {"a lone Esc, then the rest of an arrow", "\x1b", "\x1b", "[A", {P::kKey, P::kKey}},
      {"an answer: its introducer and marker", "\x1b[?62;", "\x1b[?", "4c", {P::kAnswer, P::kKey}},
      {"a secondary answer", "\x1b[>41;", "\x1b[>", "379;0c", {P::kAnswer, P::kKey}},
      {"a string answer", "\x1bP1$r0", "\x1bP", "m\x1b\\", {P::kAnswer, P::kKey}},
      {"a string answer at the ESC of its end",
       "\x1bP1$r0m\x1b",
       "\x1bP\x1b",
       "\\",
       {P::kAnswer, P::kKey}},
      {"the rest of an answer being dropped",
       "\x1b[?" + std::string(5000, '1'),
       "\x1b[?",
       "1;4c",
       {P::kAnswer, P::kKey}},
      {"the rest of a string being dropped",
       "\x1b]" + std::string(5000, '1'),
       "\x1b]",
       "1\x1b\\",
       {P::kAnswer, P::kKey}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TerminalInput first;
    // The pieces the first parser completes are ignored here. In the rows with 5000 digits it has
    // already given out the cut piece and is dropping the rest, and that state is what must pass
    // to the second parser.
    for (const char c : row.before) first.feed(static_cast<unsigned char>(c));
    EXPECT_EQ(first.resume_bytes(), row.resume);
    TerminalInput second;
    std::vector<P> pieces;
    // The added x shows where the resumed piece ends. Were the piece still open, x would be
    // swallowed by it and the final kKey would be absent from the list.
    for (const char c : row.resume + row.rest + "x") {
      if (const P piece = second.feed(static_cast<unsigned char>(c)); piece != P::kNone)
        pieces.push_back(piece);
    }
    EXPECT_EQ(pieces, row.pieces);
    EXPECT_EQ(second.bytes(), "x") << "the letter after it is a key of its own";
    // With nothing pending, a reader would have no reason to wait for a timeout after the x.
    EXPECT_FALSE(second.pending());
  }
}

// A lone Esc may be the key itself, so a long wait would delay it; after "\x1b[" the rest of a
// sequence is to be expected and a longer wait is acceptable, up to one second.
TEST(TerminalInput, WaitsLongerInsideASequenceThanAfterALoneEsc) {
  TerminalInput parser;
  parser.feed(0x1b);
  // Taken before the "[" is fed, because timeout_ms depends on what is pending at the time of the
  // call.
  const int after_esc = parser.timeout_ms();
  parser.feed('[');
  EXPECT_LT(after_esc, parser.timeout_ms());
  EXPECT_LE(parser.timeout_ms(), 1000);
  EXPECT_TRUE(parser.pending());
  // Ended by its timeout, the unfinished "\x1b[" is one key of two bytes, and first() and bytes()
  // still describe it after finish.
  EXPECT_EQ(parser.finish(), TerminalInput::Piece::kKey);
  EXPECT_EQ(parser.first(), 0x1b);
  EXPECT_EQ(parser.bytes(), "\x1b[");
}

// What crt16::printf writes to standard output, run in a child process whose
// standard output is a pipe, under the given locale.
std::string printed(void (*print)(), const char* locale = "C.UTF-8") {
  int fds[2];
  // The message is returned as if it had been printed, so the caller's comparison fails and shows
  // it.
  if (pipe(fds) != 0) return "pipe failed";
  // The child has its own copy of the process, so changing its standard output, its environment
  // and its console state, and ending it, leaves the test program untouched.
  const pid_t child = fork();
  if (child == 0) {
    close(fds[0]);
    dup2(fds[1], 1);
    setenv("LC_ALL", locale, 1);
    print();
    // Without this the child would go on into the parent's code below and then run the remaining
    // tests a second time.
    crt16::exit(0);
  }
  // The parent must give up its own write end: read reports the end of the data when no write end
  // is left open, so the loop below would otherwise wait forever.
  close(fds[1]);
  std::string bytes;
  char buffer[4096];
  // The pipe is emptied before waitpid. In the other order a child that printed more than the pipe
  // holds would block in its write while the parent waited for it to end.
  for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;)
    bytes.append(buffer, static_cast<std::size_t>(n));
  close(fds[0]);
  waitpid(child, nullptr, 0);
  return bytes;
}

// "Ошибка" and "Нажмите" in code page 866.
#define OSHIBKA "\x8e\xe8\xa8\xa1\xaa\xa0"
// A macro rather than a constant, so that the literal can serve as a printf format and be joined
// to neighbouring literals, as OSHIBKA is with ": %s\n".
#define NAZHMITE "\x8d\xa0\xa6\xac\xa8\xe2\xa5"

TEST(Printf, FormatsLikeTheCLibraryWithCrLfLineEnds) {
  struct Row {
    const char* name;
    void (*print)();
    std::string expected;
  };
  // The lambdas capture nothing, which is what lets them convert to plain function pointers. A
  // width is a minimum: "%4i" pads -10 to four characters but prints -12345 in full. "%600s|" of
  // "x" gives 599 spaces, the x and the bar, 601 bytes in all.
  const std::vector<Row> rows = {
      {"%4i of -10", [] { printf("%4i", -10); }, " -10"},
      {"%4i of 5", [] { printf("%4i", 5); }, "   5"},
      {"%4i of 9 and -1 side by side", [] { printf("%4i%4i", 9, -1); }, "   9  -1"},
      {"%4i of a wider number", [] { printf("%4i", -12345); }, "-12345"},
      {"%4i of four digits", [] { printf("%4i", 1234); }, "1234"},
      {"%i of a negative", [] { printf("%i ", -7); }, "-7 "},
      {"%i of zero", [] { printf("%i", 0); }, "0"},
      {"%i of an 8-bit value", [] { printf("%i", static_cast<std::int8_t>(-128)); }, "-128"},
      {"%s", [] { printf("a[%i]=%s", 3, "x"); }, "a[3]=x"},
      {"newline becomes CR LF", [] { printf("a\nb\n"); }, "a\r\nb\r\n"},
      {"several calls",
       [] {
         printf("1 ");
         printf("2\n");
       },
       "1 2\r\n"},
      {"longer than any small buffer", [] { printf("%600s|", "x"); }, std::string(599, ' ') + "x|"},
      {"code page 866 to UTF-8", [] { printf(OSHIBKA ": %s\n", "No error"); },
       "Ошибка: No error\r\n"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(printed(row.print), row.expected);
  }
}

// format_simple's text and length beside vsnprintf's, or "declined" when it
// leaves the format to vsnprintf.
__attribute__((format(printf, 2, 3))) std::string both(std::size_t size, const char* format, ...) {
  // The '#' filling keeps an untouched byte from passing for a terminator; in a zeroed buffer a
  // missing NUL would go unnoticed.
  std::vector<char> own(size + 1, '#');
  std::vector<char> library(size + 1, '#');
  va_list args;
  va_list again;
  va_start(args, format);
  va_copy(again, args);
  const int own_length = format_simple(own.data(), size, format, args);
  // again is a copy made before format_simple took from args; the analyzer
  // misreads va_copy on x86-64's array-typed va_list.
  // NOLINTNEXTLINE(clang-analyzer-valist.Uninitialized)
  const int library_length = std::vsnprintf(library.data(), size, format, again);
  // va_start and va_copy each need a va_end of their own, and both stand ahead of the first return
  // so that no path skips them.
  va_end(again);
  va_end(args);
  // A negative length is how format_simple declines, and it covers the whole format, not a single
  // conversion.
  if (own_length < 0) return "declined";
  if (own_length != library_length)
    return "length " + std::to_string(own_length) + " against " + std::to_string(library_length);
  // The agreed text itself is returned, so the caller's literal checks both formatters: they must
  // match each other and the expected string.
  return std::string(own.data()) == library.data() ? std::string(own.data())
                                                   : "differs: " + std::string(own.data());
}

TEST(Printf, ItsOwnConversionsAreTheCLibrarysAndTheRestIsLeftToIt) {
  // Each the same as vsnprintf, byte for byte.
  EXPECT_EQ(both(64, "%i|%d|%4i|%-4i|%04i|%1i|%012i", 5, -5, -7, 12, -3, 123, 45),
            "5|-5|  -7|12  |-003|123|000000000045");
  // INT_MIN is the edge case for printing digits, as its magnitude 2147483648 does not fit an int
  // and plain negation would overflow.
  EXPECT_EQ(both(64, "%i %i %i", INT_MIN, INT_MAX, 0), "-2147483648 2147483647 0");
  // The number takes 11 characters with its sign, so a width of 10 must add no zeros.
  EXPECT_EQ(both(64, "%010i", INT_MIN), "-2147483648");
  EXPECT_EQ(both(64, "%s|%5s|%-5s|%1s|%c|%3c|%-3c|%%|100%%", "ab", "cd", "ef", "gh", 'x', 'y', 'z'),
            "ab|   cd|ef   |gh|x|  y|z  |%|100%");
  EXPECT_EQ(both(64, "a[%i]=%i\n", 27, 0), "a[27]=0\n");
  EXPECT_EQ(both(64, "%s", ""), "");
  EXPECT_EQ(both(64, "no conversion"), "no conversion");
  // Just fits with its NUL.
  EXPECT_EQ(both(4, "%3i", 7), "  7");
  // Left to the C library: whatever else a format may hold, a null %s, and
  // what does not fit.
  EXPECT_EQ(both(64, "%ld", 1L), "declined");
  EXPECT_EQ(both(64, "%5.2f", 1.5), "declined");
  EXPECT_EQ(both(64, "%x", 1U), "declined");
  EXPECT_EQ(both(64, "%.3i", 1), "declined");
  EXPECT_EQ(both(64, "%+i", 1), "declined");
  EXPECT_EQ(both(64, "% i", 1), "declined");
  EXPECT_EQ(both(64, "%*i", 3, 1), "declined");
  // The leading %i is one it could do alone, but the %u after it makes it decline the format as a
  // whole.
  EXPECT_EQ(both(64, "%i %u", 1, 2U), "declined");
  // volatile hides the null from the compiler, which checks the arguments of both against its
  // format attribute and could otherwise warn about a null %s.
  const char* volatile none = nullptr;
  EXPECT_EQ(both(64, "%s", none), "declined");
  // Four characters and the NUL need five bytes, one more than the size given; "%3i" is the widest
  // that fits in 4.
  EXPECT_EQ(both(4, "%4i", 7), "declined");
  EXPECT_EQ(both(4, "abcd"), "declined");
}

// The character set of the C locale has no Cyrillic letters, so following it literally would lose
// the text. A locale name that does not exist must lead to UTF-8 as well.
TEST(Printf, WritesTheLocalesCharsetAndUtf8UnderTheCLocale) {
  const auto print = [] { printf(NAZHMITE); };
  EXPECT_EQ(printed(print, "C"), "Нажмите");
  EXPECT_EQ(printed(print, "POSIX"), "Нажмите");
  EXPECT_EQ(printed(print, "no_SUCH.locale"), "Нажмите");
}

// Writes text through a TextOutput into a file and returns the file's bytes.
std::string written(const std::string& charset, const std::string& text) {
  FILE* file = std::tmpfile();
  const int fd = fileno(file);
  {
    // The inner scope matters: the output is buffered and nothing here calls flush, so the bytes
    // reach the file when out is destroyed, which has to happen before they are read back.
    TextOutput out(fd, Cp866Encoder(charset), true);
    out.write(text);
  }
  std::string bytes;
  // Writing left the descriptor's offset at the end of the file, where read would return nothing.
  lseek(fd, 0, SEEK_SET);
  char buffer[4096];
  for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;)
    bytes.append(buffer, static_cast<std::size_t>(n));
  std::fclose(file);
  return bytes;
}

TEST(TextOutput, ConvertsToTheTargetCharsetAndReplacesWhatItCannotHold) {
  struct Row {
    const char* name;
    const char* charset;
    std::string cp866;
    std::string expected;
  };
  const std::vector<Row> rows = {
      {"UTF-8", "UTF-8", NAZHMITE, "Нажмите"},
      {"KOI8-R", "KOI8-R", NAZHMITE, "\xee\xc1\xd6\xcd\xc9\xd4\xc5"},
      {"code page 1251", "CP1251", NAZHMITE, "\xcd\xe0\xe6\xec\xe8\xf2\xe5"},
      {"code page 866 itself", "CP866", NAZHMITE, NAZHMITE},
      {"box drawing has no place in Latin-1", "ISO-8859-1", "\xc9\xcd", "??"},
      {"all of code page 866's letters", "UTF-8", "\x80\x9f\xa0\xaf\xe0\xef\xf0\xf1", "АЯапряЁё"},
      {"unknown charset falls back to UTF-8", "NO-SUCH-CHARSET", OSHIBKA, "Ошибка"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(written(row.charset, row.cp866), row.expected);
  }
}

TEST(TextOutput, TheBuiltInUtf8TableIsIconvs) {
  // "ISO-10646/UTF8/" is glibc's other name for UTF-8: it goes through iconv.
  std::string all;
  // The counter is an int because an 8-bit one would wrap from 0xff to 0 and the loop would never
  // end. The bytes below 0x80 are left out, being plain ASCII.
  for (int byte = 0x80; byte <= 0xff; ++byte) all += static_cast<char>(byte);
  EXPECT_EQ(written("UTF-8", all), written("ISO-10646/UTF8/", all));
}

TEST(TerminalCharset, FollowsTheLocaleVariablesInTheirOrder) {
  struct Row {
    const char* lc_all;
    const char* lc_ctype;
    const char* lang;
    const char* expected;
  };
  const std::vector<Row> rows = {
      {"", "", "", "UTF-8"},
      {"C", "", "", "UTF-8"},
      {"POSIX", "", "", "UTF-8"},
      {"ru_RU.UTF-8", "", "", "UTF-8"},
      {"", "", "en_US.utf8", "UTF-8"},
      {"", "C.UTF-8", "C", "UTF-8"},
      {"", "", "ru_RU.NOT-INSTALLED", "UTF-8"},
  };
  const std::array<const char*, 3> names = {"LC_ALL", "LC_CTYPE", "LANG"};
  // Copies, because setenv may invalidate the pointer getenv returned. The flags in had tell a
  // variable that was unset from one that was empty, which a saved string alone could not.
  std::array<std::string, 3> saved;
  std::array<bool, 3> had{};
  for (std::size_t i = 0; i < names.size(); ++i) {
    const char* value = std::getenv(names[i]);
    had[i] = value != nullptr;
    if (had[i]) saved[i] = value;
  }
  for (const auto& row : rows) {
    SCOPED_TRACE(::testing::Message() << row.lc_all << "|" << row.lc_ctype << "|" << row.lang);
    const std::array<const char*, 3> values = {row.lc_all, row.lc_ctype, row.lang};
    // All three are set for each row, so nothing carries over from the row before or from the
    // environment the tests were started in.
    for (std::size_t i = 0; i < names.size(); ++i) setenv(names[i], values[i], 1);
    // EXPECT and not ASSERT: a fatal failure would return from the test here and leave the changed
    // variables to the tests that follow.
    EXPECT_EQ(terminal_charset(), row.expected);
  }
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (had[i]) {
      setenv(names[i], saved[i].c_str(), 1);
    } else {
      unsetenv(names[i]);
    }
  }
}

TEST(TextOutput, UnbufferedWritesEachPieceAtOnceAndBufferedAtTheEnd) {
  FILE* file = std::tmpfile();
  const int fd = fileno(file);
  // Seeking to the end returns the file's size and leaves the offset there, so a later write still
  // appends.
  auto size = [&] { return lseek(fd, 0, SEEK_END); };
  {
    TextOutput direct(fd, Cp866Encoder("UTF-8"), false);
    direct.write("ab");
    // Checked while direct is still alive, so the bytes cannot have come from a flush in its
    // destructor.
    EXPECT_EQ(size(), 2);
  }
  {
    TextOutput buffered(fd, Cp866Encoder("UTF-8"), true);
    buffered.write("cd");
    // Still the 2 bytes of the first part: "cd" waits in the buffer until flush brings the size to
    // 4.
    EXPECT_EQ(size(), 2);
    buffered.flush();
    EXPECT_EQ(size(), 4);
  }
  std::fclose(file);
}

TEST(TextOutput, AFailedWriteDropsTheRestAndKeepsItsReason) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  close(fds[0]);  // nobody reads: writes fail with EPIPE (SIGPIPE is ignored here)
  // Must come before the write: by default SIGPIPE would end the whole test program instead of
  // letting the write fail with EPIPE.
  std::signal(SIGPIPE, SIG_IGN);
  TextOutput out(fds[1], Cp866Encoder("UTF-8"), false);
  EXPECT_EQ(out.error(), 0);
  out.write("lost");
  EXPECT_TRUE(out.failed());
  EXPECT_EQ(out.error(), EPIPE);
  // A further write must not clear the failure.
  out.write("also lost");
  EXPECT_TRUE(out.failed());
  close(fds[1]);
  std::signal(SIGPIPE, SIG_DFL);

  // On Linux /dev/full opens normally but refuses writes with ENOSPC, which gives a second reason
  // for failure, this time by way of the buffer.
  const int full = open("/dev/full", O_WRONLY);
  ASSERT_GE(full, 0);
  TextOutput to_full(full, Cp866Encoder("UTF-8"), true);
  to_full.write("x");
  // The output is buffered, so the error is sure to have surfaced only once flush hands the byte
  // to the system.
  to_full.flush();
  EXPECT_TRUE(to_full.failed());
  EXPECT_EQ(to_full.error(), ENOSPC);
  close(full);
}

TEST(Generator, SameSeedSameSequenceAndValuesIn15Bits) {
  Rand15 first;
  Rand15 second;
  first.seed(1234);
  second.seed(1234);
  bool differs_from_other_seed = false;
  Rand15 other;
  other.seed(1235);
  for (int n = 0; n < 10000; ++n) {
    const int value = first.next();
    // ASSERT ends the test at the first mismatch; with EXPECT, two sequences that had parted could
    // report thousands of failures.
    ASSERT_EQ(value, second.next());
    ASSERT_GE(value, 0);
    ASSERT_LE(value, 32767);
    // other advances on every pass, whatever the flag holds, so the values compared have the same
    // position in their sequences. One difference in 10000 is enough.
    if (value != other.next()) differs_from_other_seed = true;
  }
  EXPECT_TRUE(differs_from_other_seed);
}

TEST(Generator, IsUniformOverManyDraws) {
  // 2^22 draws into 64 buckets of 512 values: each bucket expects 65536.
  Rand15 generator;
  generator.seed(7);
  std::vector<int> buckets(64);
  // A value is at most 32767, and 32767 / 512 is 63, the last bucket.
  for (int n = 0; n < (1 << 22); ++n) ++buckets[static_cast<std::size_t>(generator.next() / 512)];
  for (std::size_t b = 0; b < buckets.size(); ++b) {
    SCOPED_TRACE(b);
    // For fair draws a bucket's standard deviation is about 254, the root of 65536 * 63/64, so
    // 1500 allows nearly six of them. The fixed seed makes the outcome the same on each run.
    EXPECT_NEAR(buckets[b], 65536, 1500);
  }
}

TEST(Generator, SrandRestartsAndRandomizeTakesTheClocksLow16Bits) {
  srand(99);
  const int a = rand();
  const int b = rand();
  srand(99);
  EXPECT_EQ(rand(), a);
  EXPECT_EQ(rand(), b);

  // Compare randomize with srand of the time, retrying if a second boundary
  // fell between the two.
  for (int attempt = 0; attempt < 3; ++attempt) {
    const std::time_t before = std::time(nullptr);
    randomize();
    // The elements of a braced list are evaluated from left to right, so the three draws are
    // stored in the order they were made.
    std::vector<int> drawn = {rand(), rand(), rand()};
    // If the second changed in between, randomize may have used either time, and the comparison
    // would prove nothing.
    if (std::time(nullptr) != before) continue;
    srand(static_cast<std::uint16_t>(before & 0xffff));
    EXPECT_EQ(drawn, (std::vector<int>{rand(), rand(), rand()}));
    // 65536 seconds later the same numbers come again.
    srand(static_cast<std::uint16_t>((before + 65536) & 0xffff));
    // Adding 65536 leaves the low 16 bits as they were, so the mask gives the same seed: 70000 and
    // 135536 both become 4464.
    EXPECT_EQ(drawn, (std::vector<int>{rand(), rand(), rand()}));
    return;
  }
  // Reached when all three attempts saw the time change; a successful comparison returns from
  // inside the loop.
  FAIL() << "the clock kept moving";
}

}  // namespace
}  // namespace crt16
