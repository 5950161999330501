// The PNG display on Windows (displays/png/png_display.h): the screen as it
// stands at the end, encoded without any library (png_quick.h: Debian has
// no libpng for mingw-w64), goes into a new file in FILE's folder, which is
// flushed to the disk and then moved over FILE, so FILE holds what it held
// before or the whole picture.  What can be told when graphics start is
// refused then: no FILE given, FILE a folder, a FILE that may not be
// written, a folder that takes no new file.  A FILE that is a device (NUL,
// CON) is written as it is.
#include <windows.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "displays/png/png_display.h"
#include "displays/png/png_quick.h"

namespace crt16 {

namespace {

// errno for a Windows error, so the reasons read as on Linux.
int errno_of(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
      return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_WRITE_PROTECT:
      return EACCES;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return ENOMEM;
    default:
      return EIO;
  }
}

std::string cannot_write(const std::string& path, int error) {
  return "cannot write " + path + ": " + std::strerror(error);
}

// The folder that holds path's last part.
std::string folder_of(const std::string& path) {
  const std::size_t slash = path.find_last_of("\\/");
  if (slash == std::string::npos) return ".";
  return slash == 0 ? path.substr(0, 1) : path.substr(0, slash);
}

// A file made for the picture beside FILE, removed again unless kept.
class NewFile {
 public:
  NewFile() = default;
  NewFile(const NewFile&) = delete;
  NewFile& operator=(const NewFile&) = delete;
  ~NewFile() {
    if (handle_ != INVALID_HANDLE_VALUE) (void)CloseHandle(handle_);
    if (!name_.empty() && !kept_) (void)DeleteFileA(name_.c_str());
  }

  // Makes a file of a name nobody else has in folder; 0, or the errno of
  // the failure.
  int create(const std::string& folder) {
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
      std::string name = folder + "\\.crt16-" + std::to_string(GetCurrentProcessId()) + "-" +
                         std::to_string(GetTickCount64()) + "-" + std::to_string(attempt) + ".png";
      // CREATE_NEW: never an existing file.
      const HANDLE handle = CreateFileA(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                        FILE_ATTRIBUTE_NORMAL, nullptr);
      if (handle != INVALID_HANDLE_VALUE) {
        handle_ = handle;
        name_ = std::move(name);
        return 0;
      }
      if (GetLastError() != ERROR_FILE_EXISTS) return errno_of(GetLastError());
    }
    return EEXIST;
  }

  [[nodiscard]] HANDLE handle() const { return handle_; }
  [[nodiscard]] const std::string& name() const { return name_; }

  // Closes the file; 0, or the errno of the failure.
  int close() {
    const HANDLE handle = std::exchange(handle_, INVALID_HANDLE_VALUE);
    return CloseHandle(handle) != 0 ? 0 : errno_of(GetLastError());
  }
  void keep() { kept_ = true; }

 private:
  HANDLE handle_ = INVALID_HANDLE_VALUE;
  std::string name_;
  bool kept_ = false;
};

// Writes all of bytes to handle; 0, or the errno of the failure.
int write_all_to(HANDLE handle, std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    DWORD written = 0;
    if (WriteFile(handle, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) == 0)
      return errno_of(GetLastError());
    if (written == 0) return EIO;
    bytes = bytes.subspan(written);
  }
  return 0;
}

class PngDisplay final : public Display {
 public:
  PngDisplay(std::string path, const Screen& screen, bool device)
      : path_(std::move(path)), screen_(screen), device_(device) {}

  // The file is the picture: a run that could not write it has failed.
  [[nodiscard]] bool keeps_picture() const override { return true; }

  bool close(std::string& why) override {
    const std::vector<std::uint8_t> png =
        encode_quick_png(screen_.pixels, kScreenWidth, kScreenHeight, *screen_.palette);
    if (png.empty()) {
      why = "cannot write " + path_ + ": not enough memory to encode the screen";
      return false;
    }
    const int error = device_ ? write_device(png) : replace(png);
    if (error != 0) {
      why = cannot_write(path_, error);
      return false;
    }
    return true;
  }

 private:
  [[nodiscard]] int write_device(std::span<const std::uint8_t> png) const {
    const HANDLE handle =
        CreateFileA(path_.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return errno_of(GetLastError());
    const int error = write_all_to(handle, png);
    const bool closed = CloseHandle(handle) != 0;
    return error != 0 ? error : closed ? 0 : EIO;
  }

  // The picture in a new file, on the disk before it takes the name; on any
  // failure the new file is removed and FILE is as it was.
  [[nodiscard]] int replace(std::span<const std::uint8_t> png) const {
    NewFile file;
    if (const int error = file.create(folder_of(path_)); error != 0) return error;
    if (const int error = write_all_to(file.handle(), png); error != 0) return error;
    if (FlushFileBuffers(file.handle()) == 0) return errno_of(GetLastError());
    if (const int error = file.close(); error != 0) return error;
    if (MoveFileExA(file.name().c_str(), path_.c_str(),
                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) == 0)
      return errno_of(GetLastError());
    file.keep();
    return 0;
  }

  std::string path_;
  Screen screen_;
  bool device_;
};

}  // namespace

std::unique_ptr<Display> open_png_display(std::string_view argument, const Screen& screen,
                                          std::string& why) {
  std::string path(argument);
  if (path.empty()) {
    why = "CRT16_DISPLAY=png needs a file name, as in png:screen.png";
    return nullptr;
  }
  const DWORD attributes = GetFileAttributesA(path.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    why = cannot_write(path, EISDIR);
    return nullptr;
  }
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0) {
    why = cannot_write(path, EACCES);
    return nullptr;
  }
  // A device (NUL, CON) is written as it is; what it is, is told by
  // opening it.
  if (attributes != INVALID_FILE_ATTRIBUTES || GetLastError() != ERROR_FILE_NOT_FOUND) {
    const HANDLE handle = CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle != INVALID_HANDLE_VALUE) {
      const bool device = GetFileType(handle) == FILE_TYPE_CHAR;
      (void)CloseHandle(handle);
      if (device) return std::make_unique<PngDisplay>(path, screen, true);
    }
  }
  // Whether the folder takes a new file is told now by making one.
  auto display = std::make_unique<PngDisplay>(path, screen, false);
  NewFile probe;
  if (const int error = probe.create(folder_of(path)); error != 0) {
    why = cannot_write(path, error);
    return nullptr;
  }
  return display;
}

}  // namespace crt16
