#include "support/ClockGuard.h"

#include <seccomp.h>

#include <cerrno>
#include <initializer_list>

namespace qor32::test {

bool InstallClockGuard() {
  scmp_filter_ctx filter = seccomp_init(SCMP_ACT_ALLOW);
  if (filter == nullptr) return false;
  bool ok = true;
  for (const char* name : {"clock_settime", "settimeofday", "adjtimex", "clock_adjtime",
                           "clock_settime64", "clock_adjtime64", "stime"}) {
    const int call = seccomp_syscall_resolve_name(name);
    if (call == __NR_SCMP_ERROR) continue;  // not a call on this architecture
    // Calls that the architecture lacks resolve to negative pseudo-numbers;
    // rules for them may be refused, which leaves nothing to guard.
    const int rc = seccomp_rule_add(filter, SCMP_ACT_ERRNO(EPERM), call, 0);
    if (rc != 0 && call >= 0) ok = false;
  }
  if (ok) ok = seccomp_load(filter) == 0;
  seccomp_release(filter);
  return ok;
}

}  // namespace qor32::test
