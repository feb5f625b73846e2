#include "timing/TimeDisplay.h"

#include <array>
#include <chrono>
#include <iterator>

#include <fmt/compile.h>
#include <fmt/format.h>

namespace qor32 {
namespace {

constexpr std::array<std::string_view, 7> kWeekdays{
    "Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
constexpr std::array<std::string_view, 12> kMonths{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// The receiver labels a second S but its edge falls at S + e ms; with e < 0
// that instant belongs to the second before S. An inserted leap second is
// held as 23:59:59 and written as 23:59:60.
// "%03u": at least three digits, a negative count as its unsigned value.
std::string Milliseconds(int ms) { return fmt::format(FMT_COMPILE("{:03}"), static_cast<unsigned>(ms)); }

std::string UtcTimeText(const CGpsTime& time, int epochOffsetMs, bool leapSecond, bool followsLeapSecond) {
  if (epochOffsetMs >= 0)
    return time.Format(leapSecond ? "%H:%M:60." : "%H:%M:%S.") + Milliseconds(epochOffsetMs);
  const std::string before = leapSecond          ? time.Format("%H:%M:%S.")
                             : followsLeapSecond ? time.MinusSeconds(1).Format("%H:%M:60.")
                                                 : time.MinusSeconds(1).Format("%H:%M:%S.");
  return before + Milliseconds(epochOffsetMs + 1000);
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
  if (!HasDisplayTime(input.fixTime)) return std::nullopt;

  CGpsTime time = input.gpsTime;
  time.SetTime(input.fixTime);
  const int e = time.EpochOffsetMs();
  const std::string pcMs = fmt::format(FMT_COMPILE("{:03}"), MillisecondOf(input.ppsEdgeTimeNs));
  const UtcSeconds pcLocal = input.pcTime + std::chrono::seconds{input.pcZone.gmtOffsetSeconds};
  const std::string utcTime = UtcTimeText(time, e, input.leapSecond, input.followsLeapSecond);

  TimeDisplayTexts texts;
  switch (input.clockDisplayMode) {
    case 1: texts.bigClockText = FormatTime(pcLocal, "%H:%M:%S.") + pcMs; break;
    case 2: texts.bigClockText = time.SiderealTimeText(true); break;
    case 3: texts.bigClockText = time.SiderealTimeText(false); break;
    case 4: texts.bigClockText = fmt::format(FMT_COMPILE("{:08.5f}"), time.MjdWithFraction()); break;
    case 5:
      // In seconds, with the unit: the figure stands alone on the clock.
      texts.bigClockText = fmt::format(FMT_COMPILE("{:05.3f} s"), static_cast<double>(input.pcUtcErrorMs) * 0.001);
      break;
    default: texts.bigClockText = utcTime; break;
  }

  // The day, the date and the year are whole positive numbers here (the
  // time lies after 1970), where "%.3i" and "{:03}" write the same.
  fmt::basic_memory_buffer<char, 160> utc;
  const auto at = fmt::appender(utc);
  const auto append = [&utc](std::string_view text) { utc.append(text.data(), text.data() + text.size()); };
  fmt::format_to(at, FMT_COMPILE("UTC Day #{:03}  "), time.DayOfYear());
  append(utcTime);
  append("\r\n");
  append(WeekdayName(time.DayOfWeek()));
  fmt::format_to(at, FMT_COMPILE(", {:02} "), time.Day());
  append(MonthAbbreviation(time.Month()));
  fmt::format_to(at, FMT_COMPILE(" {:04}\r\nGPS Week = {}"), time.Year(), static_cast<unsigned>(time.GpsWeek()));
  if (input.gpsUtcOffset > 0) fmt::format_to(at, FMT_COMPILE("\r\nUTC = GPS - {} seconds"), input.gpsUtcOffset);
  if (input.leapPending == 1) append("\r\n+1 leap second is pending");
  if (input.leapPending == 2) append("\r\n-1 leap second is pending");
  texts.utcPanelText.assign(utc.data(), utc.size());

  texts.pcPanelText = FormatTime(pcLocal, "%H:%M:%S.") + pcMs + "\r\n" + ZoneName(input.pcZone);
  std::string& sidereal = texts.siderealPanelText;
  sidereal = time.SiderealTimeText(true);
  sidereal += "\r\n";
  sidereal += time.SiderealTimeText(false);
  fmt::format_to(std::back_inserter(sidereal), FMT_COMPILE("\r\n{:08.5f}"), time.MjdWithFraction());
  return texts;
}

ClockTextColour BigClockColourFor(bool outOfLock, bool tickConsumed, int ppsLine, bool messageDriven) {
  if (outOfLock) return ClockTextColour::Red;
  if (!tickConsumed) return ppsLine > 0 ? ClockTextColour::Red : ClockTextColour::DarkBlue;
  return messageDriven ? ClockTextColour::DarkBlue : ClockTextColour::Default;
}

}  // namespace qor32
