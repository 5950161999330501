// Reading the driver file from disk on Windows (graphics/driver_file.h):
// with the system's own calls, so the bytes come as they are (no text-mode
// translation), and only from a file on a disk.
#include <windows.h>

#include <cerrno>
#include <memory>
#include <new>

#include "graphics/codes.h"
#include "graphics/driver_file.h"

namespace crt16 {

namespace {

// Closes a handle that was only read, at the end of the scope.
class Closer {
 public:
  explicit Closer(HANDLE handle) : handle_(handle) {}
  Closer(const Closer&) = delete;
  Closer& operator=(const Closer&) = delete;
  ~Closer() { (void)CloseHandle(handle_); }

 private:
  HANDLE handle_;
};

// errno for why a file could not be opened or read, as Linux would say it.
int errno_of(DWORD error) {
  switch (error) {
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      return EACCES;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return ENOMEM;
    default:
      return EIO;
  }
}

}  // namespace

std::int16_t load_driver_file(const std::string& path, DriverData& out, int* read_error) noexcept {
  if (read_error != nullptr) *read_error = 0;
  const auto unreadable = [&] {
    if (read_error != nullptr) *read_error = errno_of(GetLastError());
    return graph_error::kInvalidDriver;
  };
  // A first look, so that a folder or a device is never opened.
  const DWORD attributes = GetFileAttributesA(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
    return graph_error::kDriverNotFound;
  const HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
      return graph_error::kDriverNotFound;
    return unreadable();
  }
  const Closer closer(file);
  if (GetFileType(file) != FILE_TYPE_DISK) return graph_error::kDriverNotFound;

  // One byte more than the limit tells a file that is too large without
  // reading the rest of it.
  const std::size_t capacity = kMaxDriverFileSize + 1;
  const std::unique_ptr<std::uint8_t[]> bytes(new (std::nothrow) std::uint8_t[capacity]);
  if (!bytes) return graph_error::kNoDriverMemory;
  std::size_t got = 0;
  while (got < capacity) {
    DWORD n = 0;
    if (ReadFile(file, bytes.get() + got, static_cast<DWORD>(capacity - got), &n, nullptr) == 0)
      return unreadable();
    if (n == 0) break;
    got += n;
  }
  return parse_driver({bytes.get(), got}, out);
}

}  // namespace crt16
