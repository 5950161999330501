#include "console/format.h"

#include <cstring>

namespace crt16 {
namespace {

// Appends to out, unless it would not fit with its NUL.
class Sink {
 public:
  Sink(char* out, std::size_t size) : out_(out), size_(size) {}
  bool put(const char* bytes, std::size_t length) {
    if (length >= size_ - used_) return false;
    std::memcpy(out_ + used_, bytes, length);
    used_ += length;
    return true;
  }
  bool fill(char c, std::size_t count) {
    if (count >= size_ - used_) return false;
    std::memset(out_ + used_, c, count);
    used_ += count;
    return true;
  }
  [[nodiscard]] int end() {
    out_[used_] = '\0';
    return static_cast<int>(used_);
  }

 private:
  char* out_;
  std::size_t size_;
  std::size_t used_ = 0;
};

// A field of width, text in it to the right (or the left, with '-'), padded
// with spaces, or with zeros after the sign (with '0', for numbers).
bool put_field(Sink& sink, const char* text, std::size_t length, std::size_t width, bool left,
               bool zeros) {
  const std::size_t pad = width > length ? width - length : 0;
  if (left) return sink.put(text, length) && sink.fill(' ', pad);
  if (zeros) {
    const std::size_t sign = length > 0 && text[0] == '-' ? 1 : 0;
    return sink.put(text, sign) && sink.fill('0', pad) && sink.put(text + sign, length - sign);
  }
  return sink.fill(' ', pad) && sink.put(text, length);
}

}  // namespace

int format_simple(char* out, std::size_t size, const char* format, va_list args) noexcept {
  if (size == 0) return -1;
  // The format is checked whole before any argument is taken, so that a
  // fallback finds them all.
  for (const char* at = format; *at != '\0'; ++at) {
    if (*at != '%') continue;
    const char* const start = ++at;
    bool zeros = false;
    for (; *at == '-' || *at == '0'; ++at) zeros = zeros || *at == '0';
    while (*at >= '0' && *at <= '9') ++at;
    if (*at == '%' && at == start) continue;
    if (*at != 'd' && *at != 'i' && *at != 's' && *at != 'c') return -1;
    // '0' is for numbers alone.
    if (zeros && (*at == 's' || *at == 'c')) return -1;
  }
  Sink sink(out, size);
  for (const char* at = format; *at != '\0';) {
    if (*at != '%') {
      const char* next = std::strchr(at, '%');
      const std::size_t length =
          next == nullptr ? std::strlen(at) : static_cast<std::size_t>(next - at);
      if (!sink.put(at, length)) return -1;
      at += length;
      continue;
    }
    ++at;
    bool left = false;
    bool zeros = false;
    for (; *at == '-' || *at == '0'; ++at) (*at == '-' ? left : zeros) = true;
    std::size_t width = 0;
    for (; *at >= '0' && *at <= '9'; ++at) {
      width = width * 10 + static_cast<std::size_t>(*at - '0');
      if (width > size) return -1;
    }
    const char conversion = *at++;
    bool fits = true;
    if (conversion == '%') {
      fits = sink.put("%", 1);
    } else if (conversion == 'c') {
      const char c = static_cast<char>(va_arg(args, int));
      fits = put_field(sink, &c, 1, width, left, false);
    } else if (conversion == 's') {
      const char* text = va_arg(args, const char*);
      if (text == nullptr) return -1;
      fits = put_field(sink, text, std::strlen(text), width, left, false);
    } else {
      const int value = va_arg(args, int);
      // Digits from the end, of the magnitude as unsigned, so that INT_MIN
      // has one too.
      char digits[16];
      char* first = digits + sizeof digits;
      unsigned magnitude =
          value < 0 ? 0U - static_cast<unsigned>(value) : static_cast<unsigned>(value);
      do {
        *--first = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
      } while (magnitude != 0);
      if (value < 0) *--first = '-';
      fits = put_field(sink, first, static_cast<std::size_t>(digits + sizeof digits - first), width,
                       left, zeros && !left);
    }
    if (!fits) return -1;
  }
  return sink.end();
}

}  // namespace crt16
