#pragma once

namespace qor32::test {

// Makes every clock-setting system call of this process fail with EPERM.
// Returns false when the filter could not be installed.
bool InstallClockGuard();

}  // namespace qor32::test
