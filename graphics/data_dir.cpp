#include "graphics/data_dir.h"

namespace crt16 {

// CRT16_DATA_DIR is set by the build from the install prefix.
const char* installed_data_dir() { return CRT16_DATA_DIR; }

}  // namespace crt16
