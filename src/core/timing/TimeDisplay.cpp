#include "timing/TimeDisplay.h"

#include <array>
#include <chrono>

#include <fmt/printf.h>

namespace qor32 {
namespace {

constexpr std::array<std::string_view, 7> kWeekdays{
    "Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
constexpr std::array<std::string_view, 12> kMonths{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// The receiver labels a second S but its edge falls at S + e ms; with e < 0
// that instant belongs to the second before S. An inserted leap second is
// held as 23:59:59 and written as 23:59:60.
std::string UtcTimeText(const CGpsTime& time, int epochOffsetMs, bool leapSecond, bool followsLeapSecond) {
  if (epochOffsetMs >= 0)
    return time.Format(leapSecond ? "%H:%M:60." : "%H:%M:%S.") + fmt::sprintf("%03u", epochOffsetMs);
  const std::string before = leapSecond          ? time.Format("%H:%M:%S.")
                             : followsLeapSecond ? time.MinusSeconds(1).Format("%H:%M:60.")
                                                 : time.MinusSeconds(1).Format("%H:%M:%S.");
  return before + fmt::sprintf("%03u", epochOffsetMs + 1000);
}

// Counted from the start of the second, also before 1970.
unsigned MillisecondOf(std::int64_t utcNs) {
  const auto ms = std::chrono::floor<std::chrono::milliseconds>(std::chrono::nanoseconds{utcNs}).count();
  return static_cast<unsigned>((ms % 1000 + 1000) % 1000);
}

std::string ZoneName(const ZoneInfo& zone) {
  return zone.abbreviation.empty() ? std::string("Unknown Time Zone") : zone.abbreviation;
}

}  // namespace

std::string_view WeekdayName(int dayOfWeek) {
  return dayOfWeek >= 1 && dayOfWeek <= 7 ? kWeekdays[dayOfWeek - 1] : "Illegal day";
}

std::string_view MonthAbbreviation(int month) {
  return month >= 1 && month <= 12 ? kMonths[month - 1] : "Illegal month";
}

std::optional<TimeDisplayTexts> ComposeTimeDisplay(const TimeDisplayInput& input) {
  // The epoch itself is the marker written when the PC clock mode starts
  // with no receiver time, so it is as invalid as any earlier time.
  if (input.fixTime <= UtcSeconds{}) return std::nullopt;

  CGpsTime time = input.gpsTime;
  time.SetTime(input.fixTime);
  const int e = time.EpochOffsetMs();
  const std::string pcMs = fmt::sprintf("%03u", MillisecondOf(input.ppsEdgeTimeNs));
  const UtcSeconds pcLocal = input.pcTime + std::chrono::seconds{input.pcZone.gmtOffsetSeconds};
  const std::string utcTime = UtcTimeText(time, e, input.leapSecond, input.followsLeapSecond);

  TimeDisplayTexts texts;
  switch (input.clockDisplayMode) {
    case 1: texts.bigClockText = FormatTime(pcLocal, "%H:%M:%S.") + pcMs; break;
    case 2: texts.bigClockText = time.SiderealTimeText(true); break;
    case 3: texts.bigClockText = time.SiderealTimeText(false); break;
    case 4: texts.bigClockText = fmt::sprintf("%08.5f", time.MjdWithFraction()); break;
    case 5: texts.bigClockText = fmt::sprintf("%05.3f", static_cast<double>(input.pcUtcErrorMs) * 0.001); break;
    default: texts.bigClockText = utcTime; break;
  }

  std::string& utc = texts.utcPanelText;
  utc = fmt::sprintf("UTC Day #%.3i  ", time.DayOfYear()) + utcTime + "\r\n";
  utc += WeekdayName(time.DayOfWeek());
  utc += fmt::sprintf(", %.2i ", time.Day());
  utc += MonthAbbreviation(time.Month());
  utc += fmt::sprintf(" %.4i\r\nGPS Week = %u", time.Year(), time.GpsWeek());
  if (input.gpsUtcOffset > 0) utc += fmt::sprintf("\r\nUTC = GPS - %i seconds", input.gpsUtcOffset);
  if (input.leapPending == 1) utc += "\r\n+1 leap second is pending";
  if (input.leapPending == 2) utc += "\r\n-1 leap second is pending";

  texts.pcPanelText = FormatTime(pcLocal, "%H:%M:%S.") + pcMs + "\r\n" + ZoneName(input.pcZone);
  texts.siderealPanelText = fmt::sprintf("%s\r\n%s\r\n%08.5f", time.SiderealTimeText(true),
                                         time.SiderealTimeText(false), time.MjdWithFraction());
  return texts;
}

ClockTextColour BigClockColourFor(bool outOfLock, bool tickConsumed, int ppsLine, bool messageDriven) {
  if (outOfLock) return ClockTextColour::Red;
  if (!tickConsumed) return ppsLine > 0 ? ClockTextColour::Red : ClockTextColour::DarkBlue;
  return messageDriven ? ClockTextColour::DarkBlue : ClockTextColour::Default;
}

}  // namespace qor32
