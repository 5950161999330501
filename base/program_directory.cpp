// Where the running program is, on Linux (base/paths.h).
#include <system_error>

#include "base/paths.h"

namespace crt16 {

std::filesystem::path program_directory() {
  std::error_code error;
  const auto program = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::filesystem::path() : program.parent_path();
}

}  // namespace crt16
