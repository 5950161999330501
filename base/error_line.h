// The one way a line reaches standard error: the prefix that says whose
// line it is ("crt16:" and a blank), the parts, a line end.  Parts of a
// line come from outside the program (CRT16_DISPLAY's or DISPLAY's value,
// a file name, a library's or a display server's words), so every part is
// escaped here, by one rule, and no byte of it reaches the terminal as a
// control.  Those who make the words leave them as they are.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace crt16 {

// text with every control character written as \xNN, in lower case: the
// C0 controls, DEL, the C1 controls (U+0080..U+009F, as UTF-8 or as single
// bytes) and every byte that is not part of a well-formed UTF-8 character.  Everything else,
// letters of any script included, is kept as it is.
std::string printable(std::string_view text);

// Writes the prefix, the parts, each made printable, and a line end to
// standard error in one piece.  Allocates nothing and throws nothing, so
// it serves when memory has run out.  A line longer than 1,023 bytes is shortened in its
// middle, with "..." for what was left out: its first and last 510 bytes
// stay, so a long name is shortened and the reason after it kept.
void write_error_line(std::initializer_list<std::string_view> parts) noexcept;

}  // namespace crt16
