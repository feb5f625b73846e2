#pragma once
// Calendar time as the virtual receivers report it, and the two ways they
// bend it: GPS time instead of UTC, and a date one week-number rollover
// early under that fault.

#include <chrono>
#include <cstdint>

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

// The second a receiver names: GPS time when set so, and a rollover early
// under the fault.
inline std::int64_t ReportedSecond(std::int64_t utcSecond, bool gpsTime, bool weekRollover) {
  std::int64_t t = utcSecond;
  if (gpsTime) t += kGpsUtcOffset;
  if (weekRollover) t -= kRolloverSeconds;
  return t;
}

}  // namespace qor32::sim
