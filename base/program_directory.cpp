// Where the running program is, on Linux (base/paths.h).
#include <unistd.h>

#include <array>
#include <string>

#include "base/paths.h"

namespace crt16 {

std::filesystem::path program_directory() {
  // Read once: the program does not move while it runs, and the link is
  // asked for from more than one place at start-up.  readlink itself, in a
  // buffer as long as a path may be: one call.
  static const std::filesystem::path directory = [] {
    std::array<char, 4096> target{};
    const ssize_t length = readlink("/proc/self/exe", target.data(), target.size());
    if (length <= 0 || static_cast<std::size_t>(length) >= target.size())
      return std::filesystem::path();
    return std::filesystem::path(std::string(target.data(), static_cast<std::size_t>(length)))
        .parent_path();
  }();
  return directory;
}

}  // namespace crt16
