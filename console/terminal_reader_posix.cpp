// The reader's wait on Linux: poll(2) through the clock, and read(2).
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <array>
#include <cerrno>

#include "console/terminal_reader.h"

namespace crt16 {

TerminalReader::Wake TerminalReader::wait_byte(int timeout_ms, bool listen, int source_fd,
                                               unsigned char& byte) {
  // The bytes of an answer or a key come together: those the input said it
  // holds are read one by one without a poll before each.
  if (listen && known_ > 0) {
    --known_;
    const ssize_t n = read(fd_, &byte, 1);
    if (n == 1) return Wake::kByte;
    known_ = 0;
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return Wake::kNothing;
    return Wake::kEnded;
  }
  std::array<pollfd, 2> fds{};
  nfds_t count = 0;
  if (listen) fds[count++] = {fd_, POLLIN, 0};
  if (source_fd >= 0) fds[count++] = {source_fd, POLLIN, 0};
  const int ready = clock_.wait(fds.data(), count, timeout_ms);
  if (ready < 0) return errno == EINTR || errno == EAGAIN ? Wake::kNothing : Wake::kEnded;
  if (ready == 0 || !listen || fds[0].revents == 0) return Wake::kNothing;
  if ((fds[0].revents & POLLNVAL) != 0) return Wake::kEnded;  // the descriptor is closed
  const ssize_t n = read(fd_, &byte, 1);
  if (n == 1) {
    int more = 0;
    if (ioctl(fd_, FIONREAD, &more) == 0 && more > 0) known_ = more;
    return Wake::kByte;
  }
  // End of input, a hang-up, or a read error.
  if (n < 0 && (errno == EINTR || errno == EAGAIN)) return Wake::kNothing;
  return Wake::kEnded;
}

}  // namespace crt16
