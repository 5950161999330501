// The programs of the build (CRT16_PROGRAMS in CMakeLists.txt), as the
// test's build names them: CRT16_TEXT_PROGRAMS, those that write text
// alone, and CRT16_GRAPHICS_PROGRAMS, those that draw, each a list of names
// between spaces (crt16_test_knows_programs in tests/CMakeLists.txt).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace crt16::testing {

// The names in a list of names between spaces.
inline std::vector<std::string> program_names(std::string_view list) {
  std::vector<std::string> names;
  while (!list.empty()) {
    const std::size_t end = list.find(' ');
    if (end != 0) names.emplace_back(list.substr(0, end));
    if (end == std::string_view::npos) break;
    list.remove_prefix(end + 1);
  }
  return names;
}

inline std::vector<std::string> text_programs() { return program_names(CRT16_TEXT_PROGRAMS); }
inline std::vector<std::string> graphics_programs() {
  return program_names(CRT16_GRAPHICS_PROGRAMS);
}
}  // namespace crt16::testing
