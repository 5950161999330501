// Code page 866 text to the bytes of the terminal's character set.
//
// What the terminal speaks and how to convert to anything but UTF-8 depend
// on the platform: the locale and iconv on Linux (charset_posix.cpp), and
// UTF-8 alone in a browser, whose terminal widget decodes nothing else
// (charset_web.cpp).  The rest is in charset.cpp.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace crt16 {

// The character set the terminal expects: the locale's (LC_ALL, LC_CTYPE,
// LANG), and UTF-8 under the C or POSIX locale, which only promises ASCII but
// is what a modern terminal nearly always speaks.
std::string terminal_charset();

// Converts code page 866 bytes to an ASCII-compatible character set, one
// byte at a time through a table made once with iconv (code page 866 is a
// single-byte code without state, so a table is exact).  A character the
// target cannot hold becomes '?'.
class Cp866Encoder {
 public:
  // Unknown charset names fall back to UTF-8.  When iconv itself is missing
  // its conversion modules, every non-ASCII byte becomes '?'.
  explicit Cp866Encoder(const std::string& charset);

  // Appends the encoding of text to out.  "\n" becomes "\r\n".
  void append(std::string_view text, std::string& out) const;

  // The encoding of one byte: "\r\n" for "\n".  The bytes belong to the
  // encoder (or are static) and live as long as it does.
  [[nodiscard]] std::string_view encoded(unsigned char byte) const;

 private:
  struct Code {
    std::array<char, 6> bytes{};
    unsigned char length = 0;
  };
  // Fills high_ with the UTF-8 table made at build time.
  void use_utf8();
  // Fills high_ for a charset other than UTF-8, through the platform's
  // converter.
  void convert_to(const std::string& charset);

  std::array<Code, 128> high_{};  // bytes 0x80..0xFF; ASCII is copied as is
};

}  // namespace crt16
