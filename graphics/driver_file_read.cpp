// Reading the driver file from disk on Linux and in a browser's file
// system (graphics/driver_file.h).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <new>

#include "base/file_status.h"
#include "base/unique_fd.h"
#include "graphics/codes.h"
#include "graphics/driver_file.h"

namespace crt16 {

std::int16_t load_driver_file(const std::string& path, DriverData& out, int* read_error) noexcept {
  if (read_error != nullptr) *read_error = 0;
  const auto unreadable = [&] {
    if (read_error != nullptr) *read_error = errno;
    return graph_error::kInvalidDriver;
  };
  // A first look, so that a device is never even opened (opening some has
  // effects of its own).
  struct stat seen {};
  if (stat(path.c_str(), &seen) != 0 || !S_ISREG(seen.st_mode)) return graph_error::kDriverNotFound;
  // Opened without blocking: what is there now may no longer be the file
  // just seen.  A FIFO would otherwise wait for a writer here, and one with
  // a writer that never writes would wait in read().
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return unreadable();
  const UniqueFd closer(fd);  // only read: closed at the end of the scope
  if (file_status(fd, seen) != 0 || !S_ISREG(seen.st_mode)) return graph_error::kDriverNotFound;

  // One byte more than the limit tells a file that is too large without
  // reading the rest of it.  The buffer is first the size the file says it
  // has, and a byte more; only a file that has grown since fills that, and
  // is then read on as far as the limit allows.
  constexpr std::size_t kLimit = kMaxDriverFileSize + 1;
  const auto said = static_cast<std::size_t>(std::max<off_t>(seen.st_size, 0));
  std::size_t capacity = said < kMaxDriverFileSize ? said + 1 : kLimit;
  std::unique_ptr<std::uint8_t[]> bytes(new (std::nothrow) std::uint8_t[capacity]);
  if (!bytes) return graph_error::kNoDriverMemory;
  std::size_t got = 0;
  for (;;) {
    if (got == capacity) {
      if (capacity == kLimit) break;
      std::unique_ptr<std::uint8_t[]> larger(new (std::nothrow) std::uint8_t[kLimit]);
      if (!larger) return graph_error::kNoDriverMemory;
      std::copy_n(bytes.get(), got, larger.get());
      bytes = std::move(larger);
      capacity = kLimit;
    }
    const ssize_t n = read(fd, bytes.get() + got, capacity - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return unreadable();
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  return parse_driver({bytes.get(), got}, out);
}

}  // namespace crt16
