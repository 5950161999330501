// The one writer of error lines (base/error_line.h): every control byte,
// C1 control and invalid UTF-8 escaped by one rule, the rest kept; a line
// too long shortened in its middle, its start and reason kept.
#include "base/error_line.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <string_view>

namespace crt16 {
namespace {

TEST(ErrorLine, EscapesEveryControlCharacterAndKeepsTheRest) {
  const struct {
    const char* name;
    std::string text;
    std::string printed;
  } cases[] = {
      {"plain", "png:screen.png", "png:screen.png"},
      {"an escape sequence", "\x1b]2;title\x07", "\\x1b]2;title\\x07"},
      {"a line end and a carriage return", "a\nb\rc", "a\\x0ab\\x0dc"},
      {"a tab and DEL", "\t\x7f", "\\x09\\x7f"},
      {"a NUL", std::string("a\0b", 3), "a\\x00b"},
      {"letters of other scripts", "экран-画面.png", "экран-画面.png"},
      {"a four-byte character", "\xf0\x9f\x96\xa5", "\xf0\x9f\x96\xa5"},
      {"U+00A0, the first after the C1 controls", "\xc2\xa0", "\xc2\xa0"},
      {"a C1 control as UTF-8 (CSI)",
       "\xc2\x9b"
       "2J",
       "\\xc2\\x9b2J"},
      {"an ESC and a C1 control as UTF-8, alike",
       "\x1b[31m\xc2\x9b"
       "31m",
       "\\x1b[31m\\xc2\\x9b31m"},
      {"a C1 control as one byte (CSI)",
       "\x9b"
       "2J",
       "\\x9b2J"},
      {"a lone continuation byte", "\x80", "\\x80"},
      {"an overlong form", "\xc0\xaf", "\\xc0\\xaf"},
      {"a surrogate", "\xed\xa0\x80", "\\xed\\xa0\\x80"},
      {"past U+10FFFF", "\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},
      {"a character cut short", "\xe2\x82", "\\xe2\\x82"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(printable(c.text), c.printed);
  }
}

// What write_error_line writes on standard error, caught in a file.
std::string error_line_of(std::initializer_list<std::string_view> parts) {
  std::FILE* file = std::tmpfile();
  if (file == nullptr) return "no temporary file";
  const int saved = dup(2);
  dup2(fileno(file), 2);
  write_error_line(parts);
  dup2(saved, 2);
  close(saved);
  std::string line(4096, '\0');
  std::rewind(file);
  line.resize(std::fread(line.data(), 1, line.size(), file));
  std::fclose(file);
  return line;
}

// A line too long for the buffer is shortened in its middle, where the long
// name stands; its start and its reason stay, each character and escape
// whole.
TEST(ErrorLine, ALongNameIsShortenedInItsMiddleAndTheReasonKept) {
  EXPECT_EQ(error_line_of({"cannot write a.png", ": ", "No space left on device"}),
            "crt16: cannot write a.png: No space left on device\n");
  const std::string exact(1023 - 7, 'n');
  EXPECT_EQ(error_line_of({exact}), "crt16: " + exact + "\n") << "exactly full";

  const struct {
    const char* name;
    std::string unit;  // the name is this many times over
    std::string printed;
  } cases[] = {
      {"plain letters", "n", "n"},
      {"two-byte letters", "\xd1\x8d", "\xd1\x8d"},
      {"controls, escaped", "\x01", "\\x01"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string name = "/";
    while (name.size() < 5000) name += c.unit;
    const std::string reason = ": No such file or directory";
    const std::string line = error_line_of({"cannot write ", name, reason});
    EXPECT_LE(line.size(), 1024U);
    EXPECT_GE(line.size(), 1024U - c.printed.size()) << "as long as fits";
    EXPECT_EQ(line.rfind("crt16: cannot write /" + c.printed, 0), 0U) << line;
    EXPECT_TRUE(line.ends_with(c.printed + reason + "\n")) << line;
    // Between the start and the reason: whole units, "..." once.
    const std::size_t cut = line.find("...");
    ASSERT_NE(cut, std::string::npos) << line;
    EXPECT_EQ(line.find("...", cut + 1), std::string::npos);
    const std::string before = line.substr(21, cut - 21);
    const std::string after = line.substr(cut + 3, line.size() - cut - 3 - reason.size() - 1);
    for (const std::string& side : {before, after}) {
      ASSERT_EQ(side.size() % c.printed.size(), 0U) << side;
      for (std::size_t at = 0; at < side.size(); at += c.printed.size())
        ASSERT_EQ(side.compare(at, c.printed.size(), c.printed), 0) << side;
    }
    EXPECT_LT(std::max(before.size(), after.size()) - std::min(before.size(), after.size()), 40U)
        << "cut in the middle";
  }
}

}  // namespace
}  // namespace crt16
