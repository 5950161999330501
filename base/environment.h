// Reading the environment the program was started in.
#pragma once

#include <cstdlib>

namespace crt16 {

// The value of the environment variable name, or null when it is unset or
// set to the empty string: an empty value is taken as not set, the way
// shells and most programs read DISPLAY, LANG and the like.
inline const char* environment_value(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' ? value : nullptr;
}

// Whether name is set to something not empty.
inline bool environment_set(const char* name) { return environment_value(name) != nullptr; }

}  // namespace crt16
