// Where the running program is, in a browser (base/paths.h): nowhere a
// path names.  A page's program is no file of a file system, so it has no
// directory of its own, and what is installed is looked for where it was
// configured to be (graphics/driver_file_read_web.cpp).
#include "base/paths.h"

namespace crt16 {

std::filesystem::path program_directory() { return {}; }

}  // namespace crt16
