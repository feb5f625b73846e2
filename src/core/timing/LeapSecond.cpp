// Leap seconds: the day that ends with one, the label after a second, the
// indicator for NTP daemons.
#include "timing/LeapSecond.h"

#include <cstdlib>

namespace qor32 {
namespace {

using namespace std::chrono;

constexpr seconds kDay{86400};

seconds SecondOfDay(UtcSeconds t) { return t - floor<days>(t); }

bool LastDayOfJuneOrDecember(UtcDay day) {
  const year_month_day date{day};
  return (date.month() == June && date.day() == 30d) || (date.month() == December && date.day() == 31d);
}

}  // namespace

bool EndsWithLeap(UtcSeconds t, std::optional<UtcDay> leapDay) {
  const UtcDay day = floor<days>(t);
  return leapDay ? day == *leapDay : LastDayOfJuneOrDecember(day);
}

TimeLabel NextLabel(TimeLabel label, int leapPending, std::optional<UtcDay> leapDay) {
  if (label.leapSecond) return {label.time + 1s, false};
  const seconds intoDay = SecondOfDay(label.time);
  if (leapPending == kLeapInsert && intoDay == kDay - 1s && EndsWithLeap(label.time, leapDay))
    return {label.time, true};
  if (leapPending == kLeapDelete && intoDay == kDay - 2s && EndsWithLeap(label.time, leapDay))
    return {label.time + 2s, false};
  return {label.time + 1s, false};
}

int LeapIndicatorFor(int leapPending, UtcSeconds t, std::optional<UtcDay> leapDay) {
  if (leapPending != kLeapInsert && leapPending != kLeapDelete) return 0;
  return EndsWithLeap(t, leapDay) ? leapPending : 0;
}

bool UnannouncedLeapStep(UtcSeconds label, std::int64_t pcUtcErrorMs) {
  // The last second of a possible leap day and the two after it; the PC is
  // a second behind the label (a tenth either way for the delays).
  const seconds intoDay = SecondOfDay(label);
  const UtcDay day = floor<days>(label);
  const bool lastSecond = intoDay == kDay - 1s && LastDayOfJuneOrDecember(day);
  const bool firstSeconds = intoDay <= 1s && LastDayOfJuneOrDecember(day - days{1});
  return (lastSecond || firstSeconds) && std::llabs(pcUtcErrorMs + 1000) <= 100;
}

}  // namespace qor32
