// Where an installed driver file lives.  Kept in a source file of its own so
// that a test build can link a different one.
#pragma once

namespace crt16 {

// The installed data directory holding EGAVGA.BGI, or "" for none.
const char* installed_data_dir();

}  // namespace crt16
