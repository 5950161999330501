#include "base/exit_status.h"

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace crt16 {

namespace {

std::atomic<bool> run_failed{false};

void end_of_process(int status, void* /*unused*/) {
  if (status != 0 || !run_failed.load()) return;
  // What exit would still do after this handler is flushing standard I/O;
  // the handlers registered before this one are the C++ runtime's own.
  (void)std::fflush(nullptr);
  _exit(1);
}

// Exit handlers run in the reverse order of registration, so the one
// registered before main, ahead of the program's and the layers' (which
// register theirs on first use), runs last.
[[gnu::constructor(101)]] void register_end_of_process() { (void)on_exit(end_of_process, nullptr); }

}  // namespace

void fail_at_exit() noexcept { run_failed.store(true); }

}  // namespace crt16
