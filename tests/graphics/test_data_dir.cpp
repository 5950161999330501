// The installed data directory of the test builds: CRT16_TEST_DATA_DIR, so
// that each test can point it at a directory of its own, or at none.
#include <cstdlib>

#include "graphics/data_dir.h"

namespace crt16 {

const char* installed_data_dir() {
  const char* dir = std::getenv("CRT16_TEST_DATA_DIR");
  return dir != nullptr ? dir : "";
}

}  // namespace crt16
