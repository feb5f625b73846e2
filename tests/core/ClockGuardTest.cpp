#include <gtest/gtest.h>

#include <sys/time.h>
#include <sys/timex.h>
#include <time.h>

#include <cerrno>

// The guard that every test program installs before its tests: the clock can
// be read but not moved.
TEST(ClockGuard, SettingTheClockFailsWithEpermAndReadingStillWorks) {
  timespec now{};
  ASSERT_EQ(clock_gettime(CLOCK_REALTIME, &now), 0);
  EXPECT_GT(now.tv_sec, 1'600'000'000);

  errno = 0;
  EXPECT_EQ(clock_settime(CLOCK_REALTIME, &now), -1);
  EXPECT_EQ(errno, EPERM);

  timeval tv{now.tv_sec, 0};
  errno = 0;
  EXPECT_EQ(settimeofday(&tv, nullptr), -1);
  EXPECT_EQ(errno, EPERM);

  timex tx{};  // a read-only query fails too: the filter cannot look inside
  errno = 0;
  EXPECT_EQ(adjtimex(&tx), -1);
  EXPECT_EQ(errno, EPERM);

  errno = 0;
  EXPECT_EQ(clock_adjtime(CLOCK_REALTIME, &tx), -1);
  EXPECT_EQ(errno, EPERM);
}
