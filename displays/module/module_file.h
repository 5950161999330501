// A display module's file, and the libraries it needs, checked before the
// dynamic loader maps them.  The loader maps each loaded segment of a
// shared object as far as its program header says; a segment that reaches
// past the end of a file cut short is mapped all the same, and the first
// touch of its missing pages ends the process with SIGBUS inside dlopen.
// So each file is read first: its ELF header, and where every loaded
// segment lies.
#pragma once

#include <string>

namespace crt16 {

// True when the file at path is a shared object of the running program's
// class, byte order and machine whose program headers and loaded segments
// all lie within the file; otherwise false with why saying what is wrong.
// Only what dlopen would map is checked, not what the object holds.
bool module_file_fits(const std::string& path, std::string& why);

// The same for every library the module at path needs, and those they
// need, found as the dynamic loader finds them: DT_RPATH, LD_LIBRARY_PATH,
// DT_RUNPATH, then the system's library directories (those of the C
// library the program runs with, and /lib, /usr/lib); a library already
// loaded in the process, or not found there (the loader's cache may know
// it), is not read.  A file of another class or machine is passed over, as
// the loader passes it over.  A library cut short on LD_LIBRARY_PATH would
// otherwise end the process with SIGBUS inside dlopen, where the module's
// own file is whole.  False with why naming the first damaged library.
bool libraries_fit(const std::string& path, std::string& why);

}  // namespace crt16
