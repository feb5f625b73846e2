#include "platform/posix/SystemClock.h"

#include <pthread.h>
#include <sched.h>
#include <time.h>

#include <cerrno>

namespace qor32 {
namespace {

std::int64_t Read(clockid_t id) {
  timespec ts{};
  clock_gettime(id, &ts);
  return std::int64_t{ts.tv_sec} * 1'000'000'000 + ts.tv_nsec;
}

}  // namespace

std::int64_t CSystemClock::MonotonicNs() const { return Read(CLOCK_MONOTONIC); }
std::int64_t CSystemClock::RealtimeNs() const { return Read(CLOCK_REALTIME); }

int CSystemClock::SetRealtimeNs(std::int64_t utcNs) {
  timespec ts{};
  ts.tv_sec = static_cast<time_t>(utcNs / 1'000'000'000);
  ts.tv_nsec = static_cast<long>(utcNs % 1'000'000'000);
  if (ts.tv_nsec < 0) {
    ts.tv_nsec += 1'000'000'000;
    --ts.tv_sec;
  }
  return clock_settime(CLOCK_REALTIME, &ts) == 0 ? 0 : errno;
}

void CSystemClock::SleepFor(std::chrono::nanoseconds duration) {
  if (duration.count() <= 0) return;
  timespec ts{};
  ts.tv_sec = static_cast<time_t>(duration.count() / 1'000'000'000);
  ts.tv_nsec = static_cast<long>(duration.count() % 1'000'000'000);
  while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
}

ZoneInfo CSystemClock::LocalZone(std::int64_t utcSeconds) const {
  // The zone may have changed since the last look (a new TZ file, daylight
  // time); tzset picks that up.
  tzset();
  const time_t t = static_cast<time_t>(utcSeconds);
  tm local{};
  ZoneInfo zone;
  if (localtime_r(&t, &local) == nullptr) return zone;
  zone.gmtOffsetSeconds = static_cast<int>(local.tm_gmtoff);
  zone.isDst = local.tm_isdst > 0 ? 1 : (local.tm_isdst == 0 ? 0 : -1);
  if (local.tm_zone != nullptr) zone.abbreviation = local.tm_zone;
  return zone;
}

void CSystemClock::SetTimeCritical(bool on) {
  sched_param param{};
  param.sched_priority = on ? sched_get_priority_min(SCHED_FIFO) : 0;
  // Without CAP_SYS_NICE (or an rtprio limit) this fails, and the tick runs
  // at normal priority.
  pthread_setschedparam(pthread_self(), on ? SCHED_FIFO : SCHED_OTHER, &param);
}

}  // namespace qor32
