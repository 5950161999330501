// What rootplot's tests and the PNG display's share: runs of rootplot
// with a UTF-8 locale, and a sandbox of directories in which
// rootplot_under_test (CRT16_TEST_PROGRAM) finds only the driver file a
// test put there, in one of the places initgraph looks.
#pragma once

#include <sys/wait.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "displays/core/screen.h"
#include "tests/graphics/graphics_testing.h"
#include "tests/support/process.h"

namespace crt16::testing {

// The palette index at (x, y) of a screen's pixels.
inline std::uint8_t pixel(const std::vector<std::uint8_t>& pixels, int x, int y) {
  return pixels[static_cast<std::size_t>(y) * kScreenWidth + static_cast<std::size_t>(x)];
}

// The environment of a run: a UTF-8 locale, with changes on top.
inline std::vector<std::string> env_with(const std::vector<std::string>& changes) {
  std::vector<std::string> all = {"LC_ALL=C.UTF-8", "LANG=C.UTF-8"};
  all.insert(all.end(), changes.begin(), changes.end());
  return environment_with(all);
}

inline bool exited_with(int status, int code) {
  return WIFEXITED(status) && WEXITSTATUS(status) == code;
}

// Where a driver file can be put for rootplot_under_test.
enum Place { kPathDir, kCurrentDir, kProgramDir, kInstalledTree, kDataDir };
inline constexpr Place kPlaces[] = {kPathDir, kCurrentDir, kProgramDir, kInstalledTree, kDataDir};
inline const char* const kPlaceNames[] = {
    "the path given (EGAVGA.BGI/EGAVGA.BGI)", "the current directory", "the program's directory",
    "share/crt16 beside the program's bin/", "the data directory"};

// A run of rootplot_under_test in directories of its own.
class Sandbox {
 public:
  Sandbox() {
    std::filesystem::create_directories(root_ / "work");
    std::filesystem::create_directories(root_ / "bin");
    std::filesystem::create_directories(root_ / "data");
    std::filesystem::create_directories(root_ / "share/crt16");
    std::filesystem::copy_file(CRT16_TEST_PROGRAM, program());
  }

  [[nodiscard]] std::string program() const { return root_ / "bin/rootplot"; }
  [[nodiscard]] std::string screen() const { return root_ / "screen.png"; }

  [[nodiscard]] std::string driver_path(Place place) const {
    switch (place) {
      case kPathDir:
        return root_ / "work/EGAVGA.BGI/EGAVGA.BGI";
      case kCurrentDir:
        return root_ / "work/EGAVGA.BGI";
      case kProgramDir:
        return root_ / "bin/EGAVGA.BGI";
      case kInstalledTree:
        return root_ / "share/crt16/EGAVGA.BGI";
      case kDataDir:
        return root_ / "data/EGAVGA.BGI";
    }
    return {};
  }
  void put(Place place, const std::vector<std::uint8_t>& bytes) const {
    write_bytes(driver_path(place), bytes);
  }

  [[nodiscard]] std::string path(const std::string& name) const { return root_ / name; }

  [[nodiscard]] std::vector<std::string> env(const std::string& display) const {
    return env_with({"CRT16_DISPLAY=" + display, "CRT16_TEST_DATA_DIR=" + (root_ / "data"),
                     // no desktop for an unnamed display to find
                     "DISPLAY=", "WAYLAND_DISPLAY="});
  }
  // The program run by the commands in front (prlimit, timeout), if any.
  [[nodiscard]] Captured run(const std::string& display,
                             std::vector<std::string> front = {}) const {
    front.push_back(program());
    return run_captured(front, env(display), Input::kDevNull, {}, root_ / "work");
  }
  [[nodiscard]] Captured run() const { return run("png:" + screen()); }

 private:
  TempDir root_;
};

inline const std::vector<std::uint8_t>& valid_driver() {
  static const auto bytes = read_bytes(CRT16_BIN_DIR "/EGAVGA.BGI");
  return bytes;
}
}  // namespace crt16::testing
