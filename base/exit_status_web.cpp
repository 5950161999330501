// The browser's side of base/exit_status.h.  Its C library has no
// on_exit(3) that would see the status; the status reaches the page through
// the runtime (console/console_web.pre.js), which ends a run marked failed
// with 1 where it would have ended with 0.
#include <emscripten.h>

#include "base/exit_status.h"

// Marks the run as failed for the runtime.
EM_JS(void, crt16_mark_run_failed, (), { Module['crt16RunFailed'] = true; });

namespace crt16 {

void fail_at_exit() noexcept { crt16_mark_run_failed(); }

}  // namespace crt16
