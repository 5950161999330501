// Reading the driver file in a browser (graphics/driver_file.h).  A page's
// program has no file system: the one driver file there is, the site's
// EGAVGA.BGI beside the page, is fetched before main runs
// (driver_file_web.pre.js) and stands in the installed data directory,
// where initgraph's search finds it as on Linux.  Every other place holds
// nothing.  Its bytes are copied once, from the fetched response into the
// buffer the reader parses.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <new>

#include "graphics/codes.h"
#include "graphics/driver_file.h"

extern "C" {
// Copies the page's driver file into buffer, at most capacity bytes, and
// returns how many it copied; -1 when the site has none.
int crt16_page_driver_file(std::uint8_t* buffer, int capacity);
}

namespace crt16 {

std::int16_t load_driver_file(const std::string& path, DriverData& out, int* read_error) noexcept {
  if (read_error != nullptr) *read_error = 0;
  // CRT16_DATA_DIR is set by the build from the install prefix.  A path is
  // seen from the root, the program's working directory, and names the
  // file whatever "." and ".." it takes on the way, as a file system with
  // no links resolves it.
  try {
    const std::filesystem::path installed =
        (std::filesystem::path(CRT16_DATA_DIR) / "EGAVGA.BGI").lexically_normal();
    if ((std::filesystem::path("/") / path).lexically_normal() != installed)
      return graph_error::kDriverNotFound;
  } catch (const std::bad_alloc&) {
    return graph_error::kNoDriverMemory;
  }
  // One byte more than the limit tells a file that is too large, as on
  // Linux.
  constexpr std::size_t kCapacity = kMaxDriverFileSize + 1;
  const std::unique_ptr<std::uint8_t[]> bytes(new (std::nothrow) std::uint8_t[kCapacity]);
  if (!bytes) return graph_error::kNoDriverMemory;
  const int got = crt16_page_driver_file(bytes.get(), static_cast<int>(kCapacity));
  if (got < 0) return graph_error::kDriverNotFound;
  return parse_driver({bytes.get(), static_cast<std::size_t>(got)}, out);
}

}  // namespace crt16
