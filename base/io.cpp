/*
 * Pushes a whole buffer through a POSIX descriptor by looping over partial writes, sorting each
 * failure into retry, wait or give up.
 */
#include "base/io.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace crt16 {

bool write_all(int fd, std::string_view bytes) noexcept {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // The wait has no time limit, so a reader that stalls without closing its end holds the
      // caller here.
      pollfd out{fd, POLLOUT, 0};
      const int ready = poll(&out, 1, -1);
      if (ready < 0 && errno == EINTR) continue;
      if (ready > 0 && (out.revents & (POLLERR | POLLHUP | POLLNVAL)) == 0) continue;
      // What the next write would have said.
      if (ready > 0)
        errno = (out.revents & POLLHUP) != 0 ? EPIPE : (out.revents & POLLNVAL) != 0 ? EBADF : EIO;
    }
    // A write that took nothing and said nothing.
    if (n == 0) errno = EIO;
    return false;
  }
  return true;
}

}  // namespace crt16
