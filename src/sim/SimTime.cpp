// Leap seconds on the simulator's timeline.
#include "sim/SimTime.h"

namespace qor32::sim {
namespace {

constexpr std::int64_t kSecondNs = 1'000'000'000;

std::int64_t FloorSecond(std::int64_t ns) { return ns >= 0 ? ns / kSecondNs : -((-ns + kSecondNs - 1) / kSecondNs); }

}  // namespace

CLeapCalendar::CLeapCalendar(const std::vector<LeapSecondDate>& leaps) {
  using namespace std::chrono;
  int cumulative = 0;
  for (const LeapSecondDate& date : leaps) {
    const sys_days day = sys_days(year(date.year) / month(static_cast<unsigned>(date.month)) /
                                  std::chrono::day(static_cast<unsigned>(date.day)));
    Leap leap;
    leap.date = date;
    leap.utcMidnight = (day + days(1)).time_since_epoch().count() * 86'400LL;
    leap.offsetBefore = kGpsUtcOffset + cumulative;
    if (date.direction > 0) {
      leap.start = leap.utcMidnight + cumulative;
      leap.end = leap.start + 1;
    } else {
      leap.start = leap.utcMidnight - 1 + cumulative;
      leap.end = leap.start;
    }
    cumulative += date.direction > 0 ? 1 : -1;
    leaps_.push_back(leap);
  }
}

std::int64_t CLeapCalendar::TimelineNsOf(std::int64_t utcNs) const {
  int cumulative = 0;
  for (const Leap& leap : leaps_) {
    if (utcNs < leap.utcMidnight * kSecondNs) break;
    cumulative += leap.date.direction > 0 ? 1 : -1;
  }
  return utcNs + cumulative * kSecondNs;
}

std::int64_t CLeapCalendar::UtcNsOf(std::int64_t timelineNs) const {
  int cumulative = 0;
  for (const Leap& leap : leaps_) {
    if (timelineNs < leap.start * kSecondNs) break;
    cumulative += leap.date.direction > 0 ? 1 : -1;
  }
  return timelineNs - cumulative * kSecondNs;
}

int CLeapCalendar::PlayedBy(std::int64_t timelineSecond) const {
  int played = 0;
  for (const Leap& leap : leaps_)
    if (leap.start <= timelineSecond) ++played;
  return played;
}

SimClockReading CLeapCalendar::Read(std::int64_t t) const {
  SimClockReading r;
  r.gpsSecond = t + kGpsUtcOffset;
  r.utcSecond = FloorSecond(UtcNsOf(t * kSecondNs));
  r.gpsUtcOffset = static_cast<int>(r.gpsSecond - r.utcSecond);
  const Leap* known = nullptr;
  for (const Leap& leap : leaps_) {
    if (leap.date.direction > 0 && t == leap.start) {
      // The kernel repeats 23:59:59; the receiver names it 23:59:60.
      r.leapSecond = true;
      r.gpsUtcOffset = leap.offsetBefore;
    }
    if (t >= leap.end) {
      known = &leap;  // past
      continue;
    }
    if (t >= leap.end - leap.date.notice.count() * 3600) {
      known = &leap;
      r.leapPending = leap.date.direction;
    }
    break;
  }
  if (known != nullptr) {
    r.leapYear = known->date.year;
    r.leapMonth = known->date.month;
    r.leapDay = known->date.day;
    r.offsetAfterLeap = known->offsetBefore + known->date.direction;
  } else {
    r.offsetAfterLeap = r.gpsUtcOffset;
  }
  return r;
}

CivilTime ReportedTime(const SimClockReading& clock, bool gpsTime, bool weekRollover, std::int64_t shiftSeconds) {
  std::int64_t second = gpsTime ? clock.gpsSecond : clock.utcSecond;
  if (weekRollover) second -= kRolloverSeconds;
  CivilTime c = CivilOf(second + shiftSeconds);
  // A zone shifts by whole minutes, so the named second stays :59 below.
  if (!gpsTime && clock.leapSecond) c.second = 60;
  return c;
}

}  // namespace qor32::sim
