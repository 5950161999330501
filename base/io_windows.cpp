// Writing on Windows (base/io.h): straight to the descriptor's handle with
// WriteFile.  The C runtime's write would turn each "\n" into "\r\n" in
// text mode, and the console's own CR LF would then reach a file as CR CR
// LF.
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

#include "base/io.h"

namespace crt16 {

namespace {

// errno for why a write failed, as a Linux write would have said it.
int errno_of(DWORD error) {
  switch (error) {
    case ERROR_BROKEN_PIPE:
    case ERROR_NO_DATA:  // the pipe is being closed
      return EPIPE;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    case ERROR_INVALID_HANDLE:
      return EBADF;
    default:
      return EIO;
  }
}

}  // namespace

bool write_all(int fd, std::string_view bytes) noexcept {
  const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
  if (handle == INVALID_HANDLE_VALUE || handle == nullptr) {
    errno = EBADF;
    return false;
  }
  while (!bytes.empty()) {
    // A console takes at most some tens of kilobytes per call.
    const auto size = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 16384));
    DWORD written = 0;
    if (WriteFile(handle, bytes.data(), size, &written, nullptr) == 0) {
      errno = errno_of(GetLastError());
      return false;
    }
    if (written == 0) {
      errno = EIO;
      return false;
    }
    bytes.remove_prefix(written);
  }
  return true;
}

}  // namespace crt16
