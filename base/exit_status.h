// The exit status of a run whose output was lost.
//
// A program ends as it always does, usually by returning 0 from main.  When
// what it made could not be delivered (the PNG file was not written, the
// text could not be written to standard output at the process's end), that
// 0 would tell whoever ran the program that all went well.  So the layer
// that lost it marks the run as failed, and a process so marked that ends
// with status 0 ends with status 1 instead.
#pragma once

namespace crt16 {

// Marks the run as failed: from now on, a process end with status 0 (main
// returning 0, exit(0)) gives status 1.  The change is made by the last
// exit handler of all, registered before main: the program's and the
// layers' own exit handlers have run (the terminal is restored, pending
// output written) and standard I/O is flushed before the process ends with
// _exit(1).  Any other status is left as it is.  Async-signal-safe.
void fail_at_exit() noexcept;

}  // namespace crt16
