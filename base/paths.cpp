/*
 * Turns the two configured forms of an installed directory into an ordered list of places to
 * search, without duplicates.
 */
#include "base/paths.h"

#include <algorithm>

namespace crt16 {

// CRT16_MODULE_DIR_FROM_BIN and CRT16_MODULE_DIR are set by the build from
// the install prefix.
InstalledDirectory installed_module_directory() {
  return {CRT16_MODULE_DIR_FROM_BIN, CRT16_MODULE_DIR};
}

std::vector<std::filesystem::path> installed_places(const InstalledDirectory& directory) {
  std::vector<std::filesystem::path> places;
  const auto add = [&places](const std::filesystem::path& place) {
    if (!place.empty() && std::find(places.begin(), places.end(), place) == places.end())
      places.push_back(place);
  };
  if (*directory.from_programs != '\0') {
    const std::filesystem::path programs = program_directory();
    // With programs in /opt/x/bin, "../share/crt16" becomes /opt/x/share/crt16; left unnormalized,
    // it would not compare equal to that same configured path and both would be listed.
    if (!programs.empty()) add((programs / directory.from_programs).lexically_normal());
  }
  add(std::filesystem::path(directory.configured).lexically_normal());
  return places;
}

}  // namespace crt16
