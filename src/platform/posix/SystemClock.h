#pragma once
// The machine's clocks: CLOCK_MONOTONIC for waits, CLOCK_REALTIME for UTC,
// localtime_r for the zone.

#include "model/IClock.h"

namespace qor32 {

class CSystemClock : public IClock {
 public:
  std::int64_t MonotonicNs() const override;
  std::int64_t RealtimeNs() const override;
  // Needs CAP_SYS_TIME; returns the errno of a refusal.
  int SetRealtimeNs(std::int64_t utcNs) override;
  void SleepFor(std::chrono::nanoseconds duration) override;
  ZoneInfo LocalZone(std::int64_t utcSeconds) const override;
  // SCHED_FIFO for the calling thread where the system allows it.
  void SetTimeCritical(bool on) override;
};

}  // namespace qor32
