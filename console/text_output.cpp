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
  if (bytes.size() > pending_.size() - used_.load()) flush();
  if (bytes.size() > pending_.size()) {
    emit(bytes.data(), bytes.size());
    return;
  }
  // Copied first, counted after: a signal handler writes only whole bytes.
  const std::size_t used = used_.load();
  std::memcpy(pending_.data() + used, bytes.data(), bytes.size());
  used_.store(used + bytes.size());
}

void TextOutput::flush() {
  // The bytes are marked as taken before they are written, so that a
  // signal handler that writes what is left (write_pending_from_signal)
  // writes none of them a second time.
  const std::size_t used = used_.load();
  if (!failed_ && used > 0) {
    sent_.store(used);
    emit(pending_.data(), used);
  }
  used_.store(0);
  sent_.store(0);
}

void TextOutput::write_pending_from_signal() noexcept {
  const std::size_t from = sent_.load();
  const std::size_t used = used_.load();
  if (failed_ || from >= used) return;
  sent_.store(used);
  (void)write_all(fd_, {pending_.data() + from, used - from});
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
