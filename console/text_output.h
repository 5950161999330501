// Writes the console's text to one file descriptor, through a buffer of its
// own: writing never allocates, so text still goes out when memory has run
// out.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <string_view>

#include "console/charset.h"

namespace crt16 {

class TextOutput {
 public:
  // buffered: keep text until flush() or destruction (for files and pipes);
  // otherwise every write() goes out before it returns (for a terminal).
  TextOutput(int fd, const Cp866Encoder& encoder, bool buffered);
  TextOutput(const TextOutput&) = delete;
  TextOutput& operator=(const TextOutput&) = delete;
  ~TextOutput();

  // Code page 866 text, converted to the terminal's charset.
  void write(std::string_view text);
  // Bytes that go out unchanged, such as escape sequences.
  void write_raw(std::string_view bytes);
  void flush();
  // Writes what the buffer holds that no flush has taken yet, from a
  // handler of a signal that ends the process: async-signal-safe, and
  // writes no byte twice whatever write or flush the signal interrupted
  // (bytes still being copied in are left out).
  void write_pending_from_signal() noexcept;

  // True once a write has failed; all later output is dropped.
  [[nodiscard]] bool failed() const { return failed_; }
  // The errno of the write that failed; 0 while none has.
  [[nodiscard]] int error() const { return error_; }

 private:
  // Adds bytes to the buffer, writing it out first when they do not fit.
  void put(std::string_view bytes);
  void emit(const char* data, std::size_t size);

  // Redirected output is written in pieces of this size at most.
  static constexpr std::size_t kBufferSize = std::size_t{64} * 1024;

  int fd_;
  Cp866Encoder encoder_;
  bool buffered_;
  bool failed_ = false;
  int error_ = 0;
  // Left uninitialised: only the first used_ bytes are ever read, and
  // clearing it would touch all of its pages at start-up for nothing.
  std::array<char, kBufferSize> pending_;
  // The bytes of pending_ filled, and of those the bytes a flush has taken
  // to write: atomic, as a signal handler reads them.
  std::atomic<std::size_t> used_{0};
  std::atomic<std::size_t> sent_{0};
};

}  // namespace crt16
