#pragma once

#include "model/MemoryProfile.h"
#include "receiver/RxModeSettings.h"
#include "timing/WeekRollover.h"

namespace qor32::test {

// The settings store of the tests. The receivers in tests report fixed
// dates (the fake clock's 2026-11-30), while the week-rollover correction
// measures dates against the day the tests were built: a build more than a
// year later would move them by 1024 weeks. So the correction starts off
// here; the tests of the correction switch it on.
class MemoryProfile : public CMemoryProfile {
 public:
  MemoryProfile() { WriteInt(kRxSettingsSection, kWeekRolloverValue, 0); }
};

}  // namespace qor32::test
