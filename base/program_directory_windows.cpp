// Where the running program is, on Windows (base/paths.h): the folder of
// the .exe, where the zip puts the driver file beside it.
#include <windows.h>

#include <vector>

#include "base/paths.h"

namespace crt16 {

std::filesystem::path program_directory() {
  std::vector<wchar_t> name(MAX_PATH);
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, name.data(), static_cast<DWORD>(name.size()));
    if (length == 0) return {};
    if (length < name.size())
      return std::filesystem::path(name.data(), name.data() + length).parent_path();
    // Cut short: a longer path than the buffer holds.
    if (name.size() >= 32768) return {};
    name.resize(name.size() * 2);
  }
}

}  // namespace crt16
