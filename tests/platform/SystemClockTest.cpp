#include "platform/posix/SystemClock.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>

namespace qor32 {
namespace {

// Under the test guard the real clock can be read but never set: the set's
// failure path is what a program without CAP_SYS_TIME meets.
TEST(SystemClock, SettingFailsWithEpermUnderTheGuardAndReadingWorks) {
  CSystemClock clock;
  const std::int64_t now = clock.RealtimeNs();
  EXPECT_GT(now, 1'600'000'000LL * 1'000'000'000);
  EXPECT_EQ(clock.SetRealtimeNs(now), EPERM);
  const std::int64_t a = clock.MonotonicNs();
  clock.SleepFor(std::chrono::milliseconds(1));
  EXPECT_GE(clock.MonotonicNs() - a, 1'000'000);
  clock.SetTimeCritical(true);  // allowed or silently not
  clock.SetTimeCritical(false);
}

TEST(SystemClock, TheZoneComesFromTheTzRules) {
  setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
  CSystemClock clock;
  const ZoneInfo winter = clock.LocalZone(1'796'040'000);  // November
  EXPECT_EQ(winter.gmtOffsetSeconds, 3600);
  EXPECT_EQ(winter.isDst, 0);
  EXPECT_EQ(winter.abbreviation, "CET");
  const ZoneInfo summer = clock.LocalZone(1'784'000'000);  // July
  EXPECT_EQ(summer.gmtOffsetSeconds, 7200);
  EXPECT_EQ(summer.isDst, 1);
  unsetenv("TZ");
}

}  // namespace
}  // namespace qor32
