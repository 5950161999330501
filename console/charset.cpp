#include "console/charset.h"

#include <iconv.h>
#include <langinfo.h>
#include <locale.h>

#include <cstring>

namespace crt16 {
namespace {

constexpr const char* kSourceCharset = "CP866";

bool is_plain_ascii_codeset(std::string_view codeset) {
  return codeset == "ANSI_X3.4-1968" || codeset == "ASCII" || codeset == "US-ASCII" ||
         codeset.empty();
}

}  // namespace

std::string terminal_charset() {
  // A locale object of our own: the process's global locale stays as the
  // program left it.
  const locale_t locale = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(nullptr));
  if (locale == static_cast<locale_t>(nullptr)) return "UTF-8";
  std::string codeset = nl_langinfo_l(CODESET, locale);
  freelocale(locale);
  if (is_plain_ascii_codeset(codeset)) return "UTF-8";
  return codeset;
}

Cp866Encoder::Cp866Encoder(const std::string& charset) {
  iconv_t cd = iconv_open(charset.c_str(), kSourceCharset);
  if (cd == reinterpret_cast<iconv_t>(-1)) cd = iconv_open("UTF-8", kSourceCharset);
  for (std::size_t i = 0; i < high_.size(); ++i) {
    Code& code = high_[i];
    code.bytes[0] = '?';
    code.length = 1;
    if (cd == reinterpret_cast<iconv_t>(-1)) continue;
    char in = static_cast<char>(0x80 + i);
    char* in_ptr = &in;
    std::size_t in_left = 1;
    std::array<char, 6> out{};
    char* out_ptr = out.data();
    std::size_t out_left = out.size();
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    if (iconv(cd, &in_ptr, &in_left, &out_ptr, &out_left) == static_cast<std::size_t>(-1)) {
      continue;
    }
    const std::size_t length = out.size() - out_left;
    if (length == 0) continue;
    code.bytes = out;
    code.length = static_cast<unsigned char>(length);
  }
  if (cd != reinterpret_cast<iconv_t>(-1)) iconv_close(cd);
}

void Cp866Encoder::append(std::string_view text, std::string& out) const {
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte == '\n') {
      out += "\r\n";
    } else if (byte < 0x80) {
      out += c;
    } else {
      const Code& code = high_[byte - 0x80u];
      out.append(code.bytes.data(), code.length);
    }
  }
}

}  // namespace crt16
