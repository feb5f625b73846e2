#pragma once
// A clock the test moves. Sleeping advances it at once, so waits cost nothing.

#include <atomic>
#include <mutex>

#include "model/IClock.h"

namespace qor32::test {

class FakeClock : public IClock {
 public:
  // 2026-11-30 12:00:00 UTC by default.
  explicit FakeClock(std::int64_t utcNs = 1'796'040'000'000'000'000LL) : realtimeNs_(utcNs) {}

  std::int64_t MonotonicNs() const override { return monotonicNs_.load(); }
  std::int64_t RealtimeNs() const override { return realtimeNs_.load(); }
  int SetRealtimeNs(std::int64_t utcNs) override {
    if (setError_ != 0) return setError_;
    realtimeNs_.store(utcNs);
    ++sets_;
    return 0;
  }
  void SleepFor(std::chrono::nanoseconds duration) override { Advance(duration); }
  ZoneInfo LocalZone(std::int64_t) const override {
    std::lock_guard lock(mutex_);
    return zone_;
  }

  void Advance(std::chrono::nanoseconds duration) {
    monotonicNs_ += duration.count();
    realtimeNs_ += duration.count();
  }
  void SetZone(ZoneInfo zone) {
    std::lock_guard lock(mutex_);
    zone_ = std::move(zone);
  }
  void FailSetsWith(int error) { setError_ = error; }
  int Sets() const { return sets_; }

 private:
  std::atomic<std::int64_t> monotonicNs_{1'000'000'000};
  std::atomic<std::int64_t> realtimeNs_;
  std::atomic<int> setError_{0};
  std::atomic<int> sets_{0};
  mutable std::mutex mutex_;
  ZoneInfo zone_;
};

}  // namespace qor32::test
