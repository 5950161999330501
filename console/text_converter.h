// Short texts from one charset to another through iconv, each text on its
// own: the converter's state is reset before it and ended after it, so a
// character the target lacks fails that text alone, and a stateful target
// ends each text in its initial shift state.  Used wherever crt16 builds a
// table of conversions (code page 866's upper half for the console, the
// block characters for the terminal's text art).  Linux only; header-only,
// so that the build tool that makes the UTF-8 table needs no library.
#pragma once

#include <iconv.h>

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace crt16 {

class TextConverter {
 public:
  // The longest text a conversion gives; a longer one fails.
  static constexpr std::size_t kLongestResult = 16;

  // from and to are iconv's charset names.  ready() tells whether iconv
  // knows both.
  TextConverter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
  TextConverter(const TextConverter&) = delete;
  TextConverter& operator=(const TextConverter&) = delete;
  ~TextConverter() {
    if (ready()) iconv_close(cd_);
  }

  [[nodiscard]] bool ready() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

  // text in the target charset, or nothing when it cannot be converted
  // whole (or the result is longer than most, at most kLongestResult
  // bytes).
  [[nodiscard]] std::optional<std::string> convert(std::string_view text,
                                                   std::size_t most = kLongestResult) const {
    if (!ready()) return std::nullopt;
    std::string in(text);
    std::array<char, kLongestResult> out{};
    char* in_at = in.data();
    std::size_t in_left = in.size();
    char* out_at = out.data();
    std::size_t out_left = std::min(most, out.size());
    const std::size_t out_size = out_left;
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    if (iconv(cd_, &in_at, &in_left, &out_at, &out_left) == static_cast<std::size_t>(-1) ||
        iconv(cd_, nullptr, nullptr, &out_at, &out_left) == static_cast<std::size_t>(-1))
      return std::nullopt;
    return std::string(out.data(), out_size - out_left);
  }

 private:
  iconv_t cd_;
};

}  // namespace crt16
