// The status of an open file, as fstat(2) gives it.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>

namespace crt16 {

// fstat, asked of the kernel with an empty name of the program's own.
// Linux's C library makes fstat(fd) a call of fstatat(fd, "") with the
// empty name in its own read-only data, on a page that nothing else the
// programs do reads: that page, with the 64 KiB around it the kernel maps
// at the same fault, would be resident for that one byte.
inline int file_status(int fd, struct stat& out) noexcept {
#if defined(__linux__) && defined(AT_EMPTY_PATH)
  static constexpr char kNoName[1] = "";
  return fstatat(fd, kNoName, &out, AT_EMPTY_PATH);
#else
  return fstat(fd, &out);
#endif
}

}  // namespace crt16
