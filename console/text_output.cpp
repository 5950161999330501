#include "console/text_output.h"

#include <cerrno>
#include <cstring>

#include "base/io.h"

namespace crt16 {

TextOutput::TextOutput(int fd, const Cp866Encoder& encoder, bool buffered)
    : fd_(fd), encoder_(encoder), buffered_(buffered) {}

TextOutput::~TextOutput() { flush(); }

void TextOutput::write(std::string_view text) {
  for (const char c : text) {
    if (failed_) return;
    put(encoder_.encoded(static_cast<unsigned char>(c)));
  }
  if (!buffered_) flush();
}

void TextOutput::write_raw(std::string_view bytes) {
  put(bytes);
  if (!buffered_) flush();
}

void TextOutput::put(std::string_view bytes) {
  if (failed_) return;
  if (bytes.size() > pending_.size() - used_) flush();
  if (bytes.size() > pending_.size()) {
    emit(bytes.data(), bytes.size());
    return;
  }
  std::memcpy(pending_.data() + used_, bytes.data(), bytes.size());
  used_ += bytes.size();
}

void TextOutput::flush() {
  if (!failed_ && used_ > 0) emit(pending_.data(), used_);
  used_ = 0;
}

void TextOutput::emit(const char* data, std::size_t size) {
  // A full disk, a closed pipe, a closed descriptor: the text has nowhere to
  // go, so the rest of it is dropped; the owner decides what that means
  // (the console ends the program).
  if (!write_all(fd_, {data, size})) {
    failed_ = true;
    error_ = errno;
  }
}

}  // namespace crt16
