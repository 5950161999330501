#include "base/paths.h"

namespace crt16 {

// CRT16_DATA_DIR_FROM_BIN and CRT16_DATA_DIR are set by the build from the
// install prefix.
InstalledDirectory installed_data_directory() { return {CRT16_DATA_DIR_FROM_BIN, CRT16_DATA_DIR}; }

}  // namespace crt16
