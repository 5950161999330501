#include "console/keyboard.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <optional>

#include "base/key_source.h"
#include "console/key_decoder.h"
#include "console/restore.h"

namespace crt16 {
namespace {

// Non-canonical input without echo for the length of one key wait, undone by
// the restore registry on every way out.
class RawMode {
 public:
  explicit RawMode(int fd) {
    termios saved{};
    if (tcgetattr(fd, &saved) != 0) return;
    termios raw = saved;
    raw.c_iflag &= ~static_cast<tcflag_t>(IXON);    // Ctrl-S and Ctrl-Q are keys, not flow control
    raw.c_iflag &= ~static_cast<tcflag_t>(ICRNL);   // Enter arrives as CR, as typed
    raw.c_iflag &= ~static_cast<tcflag_t>(BRKINT);  // a break is not turned into SIGINT
    raw.c_iflag &= ~static_cast<tcflag_t>(ISTRIP);  // keep the eighth bit of UTF-8 bytes
    raw.c_lflag &= ~static_cast<tcflag_t>(ECHO);    // the key is not shown
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON);  // byte by byte, no Enter needed
    raw.c_lflag &= ~static_cast<tcflag_t>(ISIG);    // Ctrl-C, Ctrl-Z, Ctrl-\ are keys
    raw.c_lflag &= ~static_cast<tcflag_t>(IEXTEN);  // Ctrl-V and Ctrl-O are keys
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    id_ = push_restore_termios(fd, saved, raw);
    if (tcsetattr(fd, TCSANOW, &raw) != 0) {
      pop_restore(id_);
      id_ = -1;
    }
  }
  RawMode(const RawMode&) = delete;
  RawMode& operator=(const RawMode&) = delete;
  ~RawMode() {
    if (id_ >= 0) pop_restore(id_);
  }

 private:
  RestoreId id_ = -1;
};

int milliseconds_until(std::int64_t deadline, std::int64_t now) {
  const std::int64_t left = deadline - now;
  return left < 0 ? 0 : static_cast<int>(left);
}

}  // namespace

int Keyboard::wait_key(KeySource* extra) {
  const bool terminal = isatty(fd_) == 1;
  std::optional<RawMode> raw;
  if (terminal) raw.emplace(fd_);

  KeyDecoder decoder;
  std::int64_t deadline = 0;
  // Bytes handed back come first, decoded as if they were read now.
  while (!ahead_.empty()) {
    const auto byte = static_cast<unsigned char>(ahead_.front());
    ahead_.erase(0, 1);
    if (!terminal) return byte;
    if (decoder.feed(byte) == KeyDecoder::Result::kComplete) {
      if (!decoder.reply()) return decoder.first();
      continue;
    }
    deadline = clock_.now_ms() + decoder.timeout_ms();
  }
  bool input_open = true;
  for (;;) {
    std::array<pollfd, 2> fds{};
    nfds_t count = 0;
    if (input_open) fds[count++] = {fd_, POLLIN, 0};
    const int extra_fd = extra != nullptr ? extra->fd() : -1;
    if (extra_fd >= 0) fds[count++] = {extra_fd, POLLIN, 0};
    if (!input_open && extra == nullptr) return -1;

    int timeout = decoder.pending() ? milliseconds_until(deadline, clock_.now_ms()) : -1;
    if (extra != nullptr) timeout = shorter_wait(timeout, extra->max_wait_ms());
    const int ready = clock_.wait(fds.data(), count, timeout);
    if (ready < 0 && errno != EINTR && errno != EAGAIN) return -1;

    if (decoder.pending() && clock_.now_ms() >= deadline) {
      // The rest of the sequence did not come: what came is the key.
      decoder.finish();
      return decoder.first();
    }
    if (ready > 0 && input_open && (fds[0].revents & POLLNVAL) != 0) {
      input_open = false;  // standard input is closed
    } else if (ready > 0 && input_open && fds[0].revents != 0) {
      unsigned char byte = 0;
      const ssize_t n = read(fd_, &byte, 1);
      if (n == 1) {
        // From a pipe or a file, one byte is the key.
        if (!terminal) return byte;
        if (decoder.feed(byte) == KeyDecoder::Result::kComplete) {
          // A late answer to a query some display sent is not a key.
          if (!decoder.reply()) return decoder.first();
          continue;
        }
        deadline = clock_.now_ms() + decoder.timeout_ms();
      } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
        // End of input, a hang-up, or a read error.
        if (decoder.pending()) return decoder.first();
        input_open = false;
      }
    }
    if (extra != nullptr && extra->pump()) return 0;
  }
}

}  // namespace crt16
