// The installed data directory of the test builds: as seen from the
// programs as in every build, and at CRT16_TEST_DATA_DIR in place of the
// configured path, so that each test can point it at a directory of its
// own, or at none.
#include <cstdlib>

#include "base/paths.h"

namespace crt16 {

InstalledDirectory installed_data_directory() {
  const char* dir = std::getenv("CRT16_TEST_DATA_DIR");
  return {CRT16_DATA_DIR_FROM_BIN, dir != nullptr ? dir : ""};
}

}  // namespace crt16
