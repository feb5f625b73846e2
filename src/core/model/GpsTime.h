#pragma once
// UTC of the receiver with the derived astronomical values (Modified Julian
// Day, GPS week, mean sidereal time) and the millisecond at which the
// receiver's 1PPS edge falls. The time is held as UTC seconds, so no time
// zone of the machine ever enters the calendar fields.

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace qor32 {

using UtcSeconds = std::chrono::sys_seconds;
using UtcDay = std::chrono::sys_days;

// strftime-style text of a time, with the C locale's English names whatever
// the user's locale. Knows %H %M %S %a %A %b %B %d %m %j %Y %y and %%; any
// other conversion is copied as written. The fields are those of t itself,
// so local time is formatted by shifting t by the zone offset first.
std::string FormatTime(UtcSeconds t, std::string_view pattern);

class CGpsTime {
 public:
  // Stores t and computes its Modified Julian Day.
  void SetTime(UtcSeconds t);
  UtcSeconds Time() const { return time_; }
  std::string Format(std::string_view pattern) const { return FormatTime(time_, pattern); }
  // A copy holding the stored time minus n seconds; offsets and reference
  // position come along unchanged.
  CGpsTime MinusSeconds(std::int64_t n) const;

  int Year() const;
  int Month() const;      // 1-12
  int Day() const;        // 1-31
  int Hour() const;       // 0-23
  int Minute() const;     // 0-59
  int Second() const;     // 0-59
  int DayOfWeek() const;  // 1 = Sunday .. 7 = Saturday
  int DayOfYear() const;  // 1-366

  int Mjd() const { return mjd_; }
  double DayFraction() const;
  double MjdWithFraction() const { return mjd_ + DayFraction(); }
  // Greenwich (local = false) or local mean sidereal time, "hh:mm:ss.cc".
  std::string SiderealTimeText(bool local) const;
  // Whole weeks since 1980-01-06, with no 1024-week rollover.
  unsigned GpsWeek() const;

  void SetReferencePosition(double latDeg, double lonDeg);
  double RefLatitude() const { return refLatitude_; }
  double RefLongitude() const { return refLongitude_; }

  void SetCoarseOffsetMs(int ms);
  void SetFineOffsetNs(std::uint32_t ns);
  void SetCableDelayNs(std::uint32_t ns);
  int CoarseOffsetMs() const { return coarseOffsetMs_; }
  std::uint32_t FineOffsetNs() const { return fineOffsetNs_; }
  std::uint32_t CableDelayNs() const { return cableDelayNs_; }
  // Millisecond of UTC at which the edge labelled second S occurs (S + this);
  // negative means the edge comes in the second before S.
  int EpochOffsetMs() const;
  // The same to the nanosecond: coarse + fine - cable, within -0.5..0.5 s.
  std::int64_t EpochOffsetNs() const;

  // The engine keeps the PC clock's reading with its nanoseconds; the
  // calendar values follow the whole second at or before it.
  void SetUtcNs(std::int64_t utcNs);
  std::int64_t UtcNs() const { return utcNs_; }
  UtcSeconds WholeSeconds() const { return time_; }

 private:
  void RecomputeEpochOffset();

  UtcSeconds time_{};
  std::int64_t utcNs_ = 0;
  int mjd_ = 0;
  double refLatitude_ = 0;
  double refLongitude_ = 0;
  int coarseOffsetMs_ = 0;
  std::uint32_t fineOffsetNs_ = 0;
  std::uint32_t cableDelayNs_ = 0;
  int epochOffsetRaw_ = 0;
};

}  // namespace qor32
