// Where the running program is, on Linux (base/paths.h).
#include <sys/auxv.h>
#include <unistd.h>

#include <array>
#include <climits>
#include <cstdlib>
#include <string>

#include "base/paths.h"

namespace crt16 {

std::filesystem::path program_directory() {
  // Read once: the program does not move while it runs, and the link is
  // asked for from more than one place at start-up.
  static const std::filesystem::path directory = [] {
    // The name the program was started by, every link in it resolved, is
    // the file the kernel names /proc/self/exe; resolving it is a few
    // lookups, where a process's first look into /proc costs some 15 µs
    // more.  The link itself is read when the name no longer resolves
    // (the program's file removed or renamed since).
    std::array<char, PATH_MAX> target{};
    const auto* started = reinterpret_cast<const char*>(getauxval(AT_EXECFN));
    if (started != nullptr && realpath(started, target.data()) != nullptr)
      return std::filesystem::path(target.data()).parent_path();
    // readlink itself, in a buffer as long as a path may be: one call.
    const ssize_t length = readlink("/proc/self/exe", target.data(), target.size());
    if (length <= 0 || static_cast<std::size_t>(length) >= target.size())
      return std::filesystem::path();
    return std::filesystem::path(std::string(target.data(), static_cast<std::size_t>(length)))
        .parent_path();
  }();
  return directory;
}

}  // namespace crt16
