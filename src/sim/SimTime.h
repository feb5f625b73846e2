#pragma once
// Calendar time as the virtual receivers report it, and the ways they bend
// it: GPS time instead of UTC, a date one week-number rollover early under
// that fault, and leap seconds.
//
// The simulator's timeline counts every second that passes, leap seconds
// included; before the first leap second of a schedule it is UTC as the PC
// keeps it (seconds since 1970 without leap seconds). A receiver names each
// second of the timeline as it does: 23:59:59, 23:59:60, 00:00:00 across an
// inserted leap second, 23:59:58, 00:00:00 across a deleted one.

#include <chrono>
#include <cstdint>
#include <vector>

#include "link/FaultSchedule.h"

namespace qor32::sim {

// The GPS minus UTC offset the receivers know, in seconds.
inline constexpr int kGpsUtcOffset = 18;
// 1024 GPS weeks.
inline constexpr std::int64_t kRolloverSeconds = 1024LL * 7 * 86400;

struct CivilTime {
  int year, month, day, hour, minute, second;
};

inline CivilTime CivilOf(std::int64_t second) {
  using namespace std::chrono;
  const sys_seconds t{seconds{second}};
  const sys_days day = floor<days>(t);
  const year_month_day ymd{day};
  const hh_mm_ss hms{t - day};
  return {static_cast<int>(ymd.year()), static_cast<int>(static_cast<unsigned>(ymd.month())),
          static_cast<int>(static_cast<unsigned>(ymd.day())), static_cast<int>(hms.hours().count()),
          static_cast<int>(hms.minutes().count()), static_cast<int>(hms.seconds().count())};
}

// What a receiver's clock reads in one second of the timeline.
struct SimClockReading {
  // The UTC second named: seconds since 1970 without leap seconds; in an
  // inserted leap second, that of 23:59:59 before it.
  std::int64_t utcSecond = 0;
  bool leapSecond = false;  // the second is named 23:59:60
  std::int64_t gpsSecond = 0;  // GPS time, on the same count (UTC + offset)
  int gpsUtcOffset = kGpsUtcOffset;
  // The leap second the receiver knows of: the next one from its
  // announcement until it has passed (pending +1 inserted, -1 deleted),
  // otherwise the last one passed (pending 0).
  int leapPending = 0;
  int leapYear = 2016, leapMonth = 12, leapDay = 31;
  int offsetAfterLeap = kGpsUtcOffset;  // GPS - UTC once that leap second is past
};

// The leap seconds of a schedule on the timeline.
class CLeapCalendar {
 public:
  explicit CLeapCalendar(const std::vector<LeapSecondDate>& leaps = {});

  // The timeline at a UTC time as the PC keeps it (an inserted leap second
  // is taken as the 23:59:59 before it), and back: the kernel repeats
  // 23:59:59 through an inserted leap second.
  std::int64_t TimelineNsOf(std::int64_t utcNs) const;
  std::int64_t UtcNsOf(std::int64_t timelineNs) const;
  SimClockReading Read(std::int64_t timelineSecond) const;
  // Leap seconds played (inserted or deleted) by the end of this second.
  int PlayedBy(std::int64_t timelineSecond) const;

 private:
  struct Leap {
    LeapSecondDate date;
    std::int64_t utcMidnight;  // 00:00:00 after the leap second
    std::int64_t start;        // on the timeline: the leap second, or where 23:59:59 would be
    std::int64_t end;          // the first second with the new offset
    int offsetBefore;          // GPS - UTC before it
  };
  std::vector<Leap> leaps_;
};

// The calendar time a receiver names in a second: UTC (second 60 in an
// inserted leap second) or GPS time, shifted by whole seconds (a local
// zone), a rollover early under that fault.
CivilTime ReportedTime(const SimClockReading& clock, bool gpsTime, bool weekRollover, std::int64_t shiftSeconds = 0);

}  // namespace qor32::sim
