// Where the program and its installed files are.
//
// An installed tree keeps its data (the driver file) and its display modules
// in directories fixed when it was built: share/crt16 and lib/.../crt16 under
// the install prefix.  Each is known twice: relative to the directory of the
// programs (so a tree copied or unpacked elsewhere still finds its files) and
// as the absolute path the build was configured with.
#pragma once

#include <filesystem>
#include <vector>

namespace crt16 {

// The directory holding the running program, or an empty path when the
// system does not say (no /proc).
std::filesystem::path program_directory();

// One installed directory, as the build configured it.  Either part may be
// empty for none.
struct InstalledDirectory {
  const char* from_programs = "";  // relative to the programs' directory
  const char* configured = "";     // absolute
};

// The installed data directory (base/data_dir.cpp, a target of its own so
// that test builds can link one of their own instead).
InstalledDirectory installed_data_directory();

// The installed display module directory.
InstalledDirectory installed_module_directory();

// Where to look for an installed directory's files, in order: as seen from
// the running program, then the configured path; parts that are empty or
// that name the same place as an earlier one are left out.
std::vector<std::filesystem::path> installed_places(const InstalledDirectory& directory);

}  // namespace crt16
