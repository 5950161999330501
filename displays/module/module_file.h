// A display module's file checked before the dynamic loader maps it.  The
// loader maps each loaded segment of a shared object as far as its program
// header says; a segment that reaches past the end of a file cut short is
// mapped all the same, and the first touch of its missing pages ends the
// process with SIGBUS inside dlopen.  So the file is read first: its ELF
// header, and where every loaded segment lies.
#pragma once

#include <string>

namespace crt16 {

// True when the file at path is a shared object of the running program's
// class, byte order and machine whose program headers and loaded segments
// all lie within the file; otherwise false with why saying what is wrong.
// Only what dlopen would map is checked, not what the object holds.
bool module_file_fits(const std::string& path, std::string& why);

}  // namespace crt16
