// The PNG display (displays/png/png_display.h): the picture is encoded in
// memory at the end and then either replaces the file named, through a new
// file in the same directory, or is written to the device or pipe named.
#include "displays/png/png_display.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/file_status.h"
#include "base/io.h"
#include "base/unique_fd.h"
#include "displays/png/png_encode.h"

namespace crt16 {

namespace {

std::string cannot_write(const std::string& path, int error) {
  return "cannot write " + path + ": " + std::strerror(error);
}

// errno after a failed write_all, which leaves it alone when the descriptor
// merely took no more.
int write_error() { return errno != 0 ? errno : EIO; }

// The directory that holds path's last part.
std::string directory_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// Bytes that make a name no one can guess: the kernel's, or without them,
// the clock's and the process's, stirred.
void fill_unguessable(std::span<unsigned char> out) {
  if (getrandom(out.data(), out.size(), GRND_NONBLOCK) == static_cast<ssize_t>(out.size())) return;
  static std::uint64_t calls = 0;
  std::uint64_t state =
      static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
      (static_cast<std::uint64_t>(getpid()) << 32) ^ ++calls;
  for (unsigned char& byte : out) {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    byte = static_cast<unsigned char>(state >> 56);
  }
}

// A file made for the picture, removed again unless kept.
class NewFile {
 public:
  NewFile() = default;
  NewFile(const NewFile&) = delete;
  NewFile& operator=(const NewFile&) = delete;
  ~NewFile() {
    fd_.reset();
    if (!name_.empty() && !kept_) (void)unlink(name_.c_str());
  }

  // Makes a file of a name nobody else has in dir, with the permissions
  // mode gives a new file there (less the umask, the directory's default
  // ACL).  Returns 0, or the errno of the failure.
  int create(const std::string& dir, mode_t mode = 0666) {
    static constexpr std::string_view kLetters = "abcdefghijklmnopqrstuvwxyz0123456789";
    for (int attempt = 0; attempt < 100; ++attempt) {
      std::array<unsigned char, 10> noise{};
      fill_unguessable(noise);
      std::string name = dir + "/.crt16-";
      for (const unsigned char c : noise) name += kLetters[c % kLetters.size()];
      name += ".png";
      // O_EXCL: never an existing file, nor one a link planted under the
      // name points to.
      const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, mode);
      if (fd >= 0) {
        fd_.reset(fd);
        name_ = std::move(name);
        return 0;
      }
      if (errno != EEXIST) return errno;
    }
    return EEXIST;
  }

  [[nodiscard]] int fd() const { return fd_.get(); }
  [[nodiscard]] const std::string& name() const { return name_; }

  // Closes the file; 0, or the errno of the failure (a write the disk
  // reported late).
  int close() { return fd_.close(); }
  void keep() { kept_ = true; }

 private:
  UniqueFd fd_;
  std::string name_;
  bool kept_ = false;
};

// Flushes a directory's entries, so that a rename in it lasts.  Some file
// systems refuse; the rename is done all the same, so that is no failure.
void sync_directory(const std::string& dir) {
  const UniqueFd fd(open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.valid()) (void)fsync(fd.get());
}

class PngDisplay final : public Display {
 public:
  PngDisplay(std::string path, const Screen& screen)
      : path_(std::move(path)), dir_(directory_of(path_)), screen_(screen) {}
  PngDisplay(const PngDisplay&) = delete;
  PngDisplay& operator=(const PngDisplay&) = delete;
  ~PngDisplay() override = default;

  // Writes to fd (a copy of the output stream, or the device or pipe the
  // name was opened as) in place of replacing the file; fd is the display's
  // to close.
  void write_in_place_to(UniqueFd fd) { in_place_ = std::move(fd); }

  // The file is the picture: a run that could not write it has failed.
  [[nodiscard]] bool keeps_picture() const override { return true; }

  bool close(std::string& why) override {
    // The encoder of our own, as on Windows, so that the file is the same
    // bytes on every system (a 4-bit indexed PNG, png_quick.h).
    const std::vector<std::uint8_t> png = encode_png(screen_, PngEffort::kQuick);
    if (png.empty()) {
      why = "cannot write " + path_ + ": not enough memory to encode the screen";
      return false;
    }
    const std::string_view bytes(reinterpret_cast<const char*>(png.data()), png.size());
    const int error = in_place_.valid() ? write_in_place(bytes) : replace(bytes);
    if (error != 0) {
      why = cannot_write(path_, error);
      return false;
    }
    return true;
  }

 private:
  int write_in_place(std::string_view bytes) {
    errno = 0;
    const bool written = write_all(in_place_.get(), bytes);
    const int error = written ? 0 : write_error();
    const int closed = in_place_.close();
    return error != 0 ? error : closed;
  }

  // The picture in a new file, on the disk before it takes path's place;
  // on any failure the new file is removed and path is as it was.  A file
  // it replaces leaves it its permission bits, and its group where the
  // owner may give it that group: a private picture stays private.  A link
  // at the name is replaced, never followed; other hard links to the old
  // file keep the old picture.
  int replace(std::string_view bytes) const {
    struct stat old {};
    const bool replaces_file = lstat(path_.c_str(), &old) == 0 && S_ISREG(old.st_mode);
    NewFile file;
    // Made private, then given the old file's group and mode before the
    // picture is in it, so that it is never more open than the old one.
    if (const int error = file.create(dir_, replaces_file ? 0600 : 0666); error != 0) return error;
    if (replaces_file) {
      // Not the owner's group to give: the new file keeps its own.
      (void)fchown(file.fd(), static_cast<uid_t>(-1), old.st_gid);
      // The permission bits alone: a picture is given no set-user-ID,
      // set-group-ID or sticky bit.
      if (fchmod(file.fd(), old.st_mode & 0777) != 0) return errno;
    }
    errno = 0;
    if (!write_all(file.fd(), bytes)) return write_error();
    if (fsync(file.fd()) != 0) return errno;
    if (const int error = file.close(); error != 0) return error;
    // rename replaces what is named path, a symbolic link included, and
    // never writes through it.
    if (rename(file.name().c_str(), path_.c_str()) != 0) return errno;
    file.keep();
    sync_directory(dir_);
    return 0;
  }

  std::string path_;
  std::string dir_;
  UniqueFd in_place_;  // what is written in place; none to replace path_
  Screen screen_;
};

bool is_device_or_pipe(const struct stat& st) {
  return S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode) || S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode);
}

// The program's standard output or error when target is what it writes
// to (named as /dev/stdout, /proc/self/fd/1 or by its own name), or -1.
int output_stream_named(const struct stat& target) {
  for (const int fd : {kStandardOutput, kStandardError}) {
    struct stat stream {};
    if (file_status(fd, stream) == 0 && stream.st_dev == target.st_dev &&
        stream.st_ino == target.st_ino)
      return fd;
  }
  return -1;
}

}  // namespace

std::unique_ptr<Display> open_png_display(std::string_view argument, const Screen& screen,
                                          std::string& why) {
  std::string path(argument);
  if (path.empty()) {
    why = "CRT16_DISPLAY=png needs a file name, as in png:screen.png";
    return nullptr;
  }
  struct stat named {};
  if (lstat(path.c_str(), &named) != 0) {
    if (errno != ENOENT) {
      why = cannot_write(path, errno);
      return nullptr;
    }
    named.st_mode = 0;  // nothing there yet
  }
  const bool exists = named.st_mode != 0;
  struct stat target = named;
  if (S_ISLNK(named.st_mode) && stat(path.c_str(), &target) != 0) target = named;
  // Made before anything is opened, so that running out of memory leaves
  // nothing open.
  auto display = std::make_unique<PngDisplay>(path, screen);

  if (const int stream = exists ? output_stream_named(target) : -1; stream >= 0) {
    // The program's own output, whatever it is: written through the
    // stream's own descriptor, at its place and in its mode (appending
    // after >>); the name, often a link in /dev or /proc, is left alone.
    UniqueFd fd(fcntl(stream, F_DUPFD_CLOEXEC, 3));
    if (!fd.valid()) {
      why = cannot_write(path, errno);
      return nullptr;
    }
    display->write_in_place_to(std::move(fd));
    return display;
  }
  if (is_device_or_pipe(target)) {
    // Written as it is, and opened now, as a file would be checked now.  A
    // FIFO waits here for its reader.
    UniqueFd fd(open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC));
    if (!fd.valid()) {
      why = cannot_write(path, errno);
      return nullptr;
    }
    struct stat opened {};
    if (file_status(fd.get(), opened) == 0 && is_device_or_pipe(opened)) {
      display->write_in_place_to(std::move(fd));
      return display;
    }
    // A file was put there meanwhile: that is replaced like any other.
  } else if (S_ISDIR(named.st_mode)) {
    why = cannot_write(path, EISDIR);
    return nullptr;
  } else if (S_ISREG(named.st_mode) && access(path.c_str(), W_OK) != 0) {
    // A file its owner keeps from being written is not replaced either.
    why = cannot_write(path, errno);
    return nullptr;
  }
  // Whether the directory takes a new file is told now by making one.
  NewFile probe;
  if (const int error = probe.create(directory_of(path)); error != 0) {
    why = cannot_write(path, error);
    return nullptr;
  }
  return display;
}

}  // namespace crt16
