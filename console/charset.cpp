/*
 * Encodes code page 866 text by table lookup: the constructor fills the upper 128 entries once,
 * from the built-in UTF-8 table or through convert_to, and append then joins what encoded returns
 * for each byte.
 */
#include "console/charset.h"

#include <cstring>

namespace crt16 {
namespace {

// Code page 866's upper half in UTF-8, made by iconv when the console was built.
constexpr std::array<std::string_view, 128> kUtf8 = {
#include "cp866_utf8.inc"
};

bool is_utf8(const std::string& charset) {
  return charset == "UTF-8" || charset == "utf-8" || charset == "UTF8" || charset == "utf8";
}

}  // namespace

Cp866Encoder::Cp866Encoder(const std::string& charset) {
  if (is_utf8(charset)) {
    use_utf8();
  } else {
    convert_to(charset);
  }
}

void Cp866Encoder::use_utf8() {
  for (std::size_t i = 0; i < high_.size(); ++i) {
    std::memcpy(high_[i].bytes.data(), kUtf8[i].data(), kUtf8[i].size());
    high_[i].length = static_cast<unsigned char>(kUtf8[i].size());
  }
}

std::string_view Cp866Encoder::encoded(unsigned char byte) const {
  static constexpr std::array<char, 128> kAscii = [] {
    std::array<char, 128> ascii{};
    for (std::size_t i = 0; i < ascii.size(); ++i) ascii[i] = static_cast<char>(i);
    return ascii;
  }();
  if (byte == '\n') return "\r\n";
  // The view points into a static table, not at the parameter, so it stays valid after the return.
  // Higher bytes index high_ from 0x80: 0x88 takes entry 8.
  if (byte < 0x80) return {&kAscii[byte], 1};
  const Code& code = high_[byte - 0x80u];
  return {code.bytes.data(), code.length};
}

void Cp866Encoder::append(std::string_view text, std::string& out) const {
  for (const char c : text) out += encoded(static_cast<unsigned char>(c));
}

}  // namespace crt16
