#include "console/text_output.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace crt16 {
namespace {

// Redirected output is written in pieces of this size at most.
constexpr std::size_t kBufferLimit = std::size_t{64} * 1024;

}  // namespace

TextOutput::TextOutput(int fd, const Cp866Encoder& encoder, bool buffered)
    : fd_(fd), encoder_(encoder), buffered_(buffered) {}

TextOutput::~TextOutput() { flush(); }

void TextOutput::write(std::string_view text) {
  if (failed_) return;
  encoder_.append(text, pending_);
  if (!buffered_ || pending_.size() >= kBufferLimit) flush();
}

void TextOutput::write_raw(std::string_view bytes) {
  if (failed_) return;
  pending_.append(bytes);
  if (!buffered_ || pending_.size() >= kBufferLimit) flush();
}

void TextOutput::flush() {
  if (!failed_ && !pending_.empty()) emit(pending_.data(), pending_.size());
  pending_.clear();
}

void TextOutput::emit(const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd_, data, size);
    if (n > 0) {
      data += n;
      size -= static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // Someone made the descriptor non-blocking: wait until it takes more
      // rather than spinning.
      pollfd out{fd_, POLLOUT, 0};
      if (poll(&out, 1, -1) >= 0 && (out.revents & (POLLERR | POLLHUP | POLLNVAL)) == 0) continue;
    }
    // A full disk, a closed pipe, a closed descriptor: the text has nowhere
    // to go, so the rest of it is dropped without a fuss.
    failed_ = true;
    return;
  }
}

}  // namespace crt16
