// A function of a library opened with dlopen, looked up by name.
#pragma once

#include <dlfcn.h>

namespace crt16 {

// Sets function to library's function called name; false when it has none.
// Function is the pointer type of the function as its header declares it.
template <typename Function>
bool find_function(void* library, const char* name, Function& function) {
  // The C way of naming a function by its address: dlsym gives void*.
  function = reinterpret_cast<Function>(dlsym(library, name));
  return function != nullptr;
}

}  // namespace crt16
