#pragma once
// The one way the engine reads and sets time, so that tests can run hours of
// receiver time in milliseconds and never touch the machine's clock.

#include <chrono>
#include <cstdint>
#include <string>

namespace qor32 {

// The system's time zone as it stands at one moment.
struct ZoneInfo {
  int gmtOffsetSeconds = 0;  // local time minus UTC (east positive)
  int isDst = -1;            // 1 daylight time, 0 standard time, -1 unknown
  std::string abbreviation;
};

class IClock {
 public:
  virtual ~IClock() = default;

  // Monotonic time for waits and timers, in nanoseconds from an arbitrary start.
  virtual std::int64_t MonotonicNs() const = 0;
  // Wall-clock UTC in nanoseconds since 1970-01-01.
  virtual std::int64_t RealtimeNs() const = 0;
  // Steps the wall clock. Returns 0, or the errno of the failure.
  virtual int SetRealtimeNs(std::int64_t utcNs) = 0;
  // Blocks the calling thread (only ever the engine's) for the given time.
  virtual void SleepFor(std::chrono::nanoseconds duration) = 0;
  // The time zone in force at the given UTC second.
  virtual ZoneInfo LocalZone(std::int64_t utcSeconds) const = 0;
  // Brackets the time-critical part of a tick: the calling thread runs at
  // real-time priority where the system allows it, silently not otherwise.
  virtual void SetTimeCritical(bool on) { (void)on; }
};

}  // namespace qor32
