#include "base/error_line.h"

#include <array>
#include <cstddef>
#include <cstdint>

#include "base/io.h"

namespace crt16 {

namespace {

// What every line begins with: whose line it is.
constexpr std::string_view kPrefix = "crt16: ";

// The length of the well-formed UTF-8 character that begins text, or 0.
std::size_t utf8_length(std::string_view text) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(0);
  std::size_t length = 0;
  std::uint32_t code = 0;
  if (lead >= 0xc2 && lead <= 0xdf) {
    length = 2;
    code = lead & 0x1fU;
  } else if (lead >= 0xe0 && lead <= 0xef) {
    length = 3;
    code = lead & 0x0fU;
  } else if (lead >= 0xf0 && lead <= 0xf4) {
    length = 4;
    code = lead & 0x07U;
  } else {
    return 0;
  }
  if (text.size() < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xc0U) != 0x80) return 0;
    code = (code << 6) | (byte(i) & 0x3fU);
  }
  // Overlong forms, surrogates and what lies past U+10FFFF are not
  // well-formed.
  const std::uint32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (code < smallest[length] || (code >= 0xd800 && code <= 0xdfff) || code > 0x10ffff) return 0;
  return length;
}

// Hands each printable piece of text to put, a control as its \xNN.
template <typename Put>
void each_piece(std::string_view text, Put put) {
  static constexpr char kHex[] = "0123456789abcdef";
  while (!text.empty()) {
    const auto lead = static_cast<unsigned char>(text[0]);
    std::size_t length = 0;
    if (lead >= 0x20 && lead < 0x7f) {
      length = 1;
    } else if (lead >= 0x80) {
      length = utf8_length(text);
      // U+0080..U+009F, the C1 controls, are C2 80..C2 9F.
      if (length == 2 && lead == 0xc2 && static_cast<unsigned char>(text[1]) < 0xa0) length = 0;
    }
    if (length > 0) {
      put(text.substr(0, length));
      text.remove_prefix(length);
      continue;
    }
    const std::array<char, 4> escaped = {'\\', 'x', kHex[lead >> 4], kHex[lead & 0x0f]};
    put(std::string_view(escaped.data(), escaped.size()));
    text.remove_prefix(1);
  }
}

}  // namespace

std::string printable(std::string_view text) {
  std::string out;
  each_piece(text, [&](std::string_view piece) { out += piece; });
  return out;
}

void write_error_line(std::initializer_list<std::string_view> parts) noexcept {
  std::array<char, 1024> line{};
  // Room is kept for the line end.
  constexpr std::size_t kRoom = line.size() - 1;
  constexpr std::string_view kCut = "...";
  std::size_t total = kPrefix.size();
  for (const std::string_view part : parts)
    each_piece(part, [&](std::string_view piece) { total += piece.size(); });
  // A line too long for the buffer loses its middle, where a long name
  // stands (a file name, what CRT16_DISPLAY holds), and keeps its start and
  // its end, the reason: each piece (a character, an escape) whole.
  const std::size_t head = total <= kRoom ? total : (kRoom - kCut.size()) / 2;
  const std::size_t tail_from = total <= kRoom ? total : total - (kRoom - kCut.size() - head);
  kPrefix.copy(line.data(), kPrefix.size());
  std::size_t at = kPrefix.size();
  std::size_t used = kPrefix.size();
  bool cut = false;
  for (const std::string_view part : parts) {
    each_piece(part, [&](std::string_view piece) {
      const std::size_t start = at;
      at += piece.size();
      if (at <= head || start >= tail_from) {
        piece.copy(line.data() + used, piece.size());
        used += piece.size();
      } else if (!cut) {
        cut = true;
        kCut.copy(line.data() + used, kCut.size());
        used += kCut.size();
      }
    });
  }
  line[used++] = '\n';
  (void)write_all(kStandardError, {line.data(), used});
}

}  // namespace crt16
