/*
 * Finds a display's shared module on disk, loads it and has it build the display. The search stops
 * at the first directory holding a regular file of the right name. The module's entry function
 * gets a table of this program's restore calls, so both share one restore registry.
 */
#include "graphics/display_module.h"

#include <dlfcn.h>
#include <termios.h>

#include <filesystem>
#include <system_error>

#include "console/restore.h"

namespace crt16 {
namespace {

// The table carries the settings as an untyped pointer, so saved must point to a whole termios.
int push_termios(int fd, const void* saved) {
  return push_restore_termios(fd, *static_cast<const termios*>(saved));
}

const DisplayHost kHost = {push_restore_bytes, push_termios, pop_restore};

// Empty when the link cannot be read; the caller then skips both directories derived from it.
std::filesystem::path program_directory() {
  std::error_code error;
  const auto program = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::filesystem::path() : program.parent_path();
}

}  // namespace

std::unique_ptr<Display> open_module_display(std::string_view name, std::string_view argument,
                                             const Screen& screen, std::string& why) {
  const std::string file = "crt16-" + std::string(name) + ".so";
  // Only these two places: never the library search path, the current
  // directory or anything the environment names, so nobody can slip code in.
  std::string tried;
  void* module = nullptr;
  const std::filesystem::path program = program_directory();
  const std::filesystem::path installed_here =
      program.empty() ? program : (program / CRT16_MODULE_DIR_FROM_BIN).lexically_normal();
  for (const auto& directory : {program, installed_here, std::filesystem::path(CRT16_MODULE_DIR)}) {
    if (directory.empty()) continue;
    const auto path = directory / file;
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) {
      tried += (tried.empty() ? "" : ", ") + path.string();
      continue;
    }
    // RTLD_NOW makes unresolved functions fail here, not at their first call. A file that is
    // present but does not load ends the search; later directories are not tried.
    module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) {
      const char* reason = dlerror();
      why = "cannot load " + path.string() + ": " + (reason != nullptr ? reason : "unknown error");
      return nullptr;
    }
    break;
  }
  if (module == nullptr) {
    why = "the " + std::string(name) + " display is not installed (looked for " + tried + ")";
    return nullptr;
  }
  auto* open = reinterpret_cast<OpenDisplayFunction>(dlsym(module, kOpenDisplaySymbol));
  if (open == nullptr) {
    why = file + " has no " + kOpenDisplaySymbol;
    return nullptr;
  }
  // A string_view need not end in a null byte, and the module takes a C string. The copy dies on
  // return, so a display must not keep the pointer.
  const std::string argument_copy(argument);
  std::unique_ptr<Display> display(open(&kHost, argument_copy.c_str(), &screen, &why));
  if (!display && why.empty()) why = "the " + std::string(name) + " display did not start";
  return display;
}

}  // namespace crt16
