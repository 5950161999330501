#include "console/text_output.h"

#include "base/io.h"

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
  // A full disk, a closed pipe, a closed descriptor: the text has nowhere to
  // go, so the rest of it is dropped without a fuss.
  if (!write_all(fd_, {data, size})) failed_ = true;
}

}  // namespace crt16
