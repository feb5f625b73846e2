#include "model/GpsTime.h"

#include <array>
#include <cmath>
#include <limits>

#include <fmt/compile.h>
#include <fmt/format.h>

namespace qor32 {
namespace {

using namespace std::chrono;

// MJD of 1970-01-01, the origin of sys_days.
constexpr int kMjdOfUnixEpoch = 40587;

constexpr std::array<std::string_view, 7> kWeekdayNames{
    "Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
constexpr std::array<std::string_view, 12> kMonthNames{
    "January", "February", "March",     "April",   "May",      "June",
    "July",    "August",   "September", "October", "November", "December"};

struct Fields {
  year_month_day date;
  hh_mm_ss<seconds> clock;
  weekday dayOfWeek;
  int dayOfYear;
};

Fields Split(UtcSeconds t) {
  const sys_days day = floor<days>(t);
  const year_month_day date{day};
  const int dayOfYear = static_cast<int>((day - sys_days{date.year() / January / 1}).count()) + 1;
  return Fields{date, hh_mm_ss<seconds>{t - day}, weekday{day}, dayOfYear};
}

template <std::size_t N>
void Append(fmt::basic_memory_buffer<char, N>& out, std::string_view text) {
  out.append(text.data(), text.data() + text.size());
}

}  // namespace

std::string FormatTime(UtcSeconds t, std::string_view pattern) {
  const Fields f = Split(t);
  const int year = static_cast<int>(f.date.year());
  const unsigned month = static_cast<unsigned>(f.date.month());
  const unsigned weekday = f.dayOfWeek.c_encoding();
  // Gathered on the stack: a text of a few fields is then one string.
  fmt::basic_memory_buffer<char, 64> out;
  const auto at = fmt::appender(out);
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] != '%' || i + 1 == pattern.size()) {
      out.push_back(pattern[i]);
      continue;
    }
    const char conversion = pattern[++i];
    switch (conversion) {
      case 'H': fmt::format_to(at, FMT_COMPILE("{:02}"), f.clock.hours().count()); break;
      case 'M': fmt::format_to(at, FMT_COMPILE("{:02}"), f.clock.minutes().count()); break;
      case 'S': fmt::format_to(at, FMT_COMPILE("{:02}"), f.clock.seconds().count()); break;
      case 'a': Append(out, kWeekdayNames[weekday].substr(0, 3)); break;
      case 'A': Append(out, kWeekdayNames[weekday]); break;
      case 'b': Append(out, kMonthNames[month - 1].substr(0, 3)); break;
      case 'B': Append(out, kMonthNames[month - 1]); break;
      case 'd': fmt::format_to(at, FMT_COMPILE("{:02}"), static_cast<unsigned>(f.date.day())); break;
      case 'm': fmt::format_to(at, FMT_COMPILE("{:02}"), month); break;
      case 'j': fmt::format_to(at, FMT_COMPILE("{:03}"), f.dayOfYear); break;
      case 'Y': fmt::format_to(at, FMT_COMPILE("{}"), year); break;
      // strftime takes the remainder of the full year, never negative.
      case 'y': fmt::format_to(at, FMT_COMPILE("{:02}"), ((year % 100) + 100) % 100); break;
      case '%': out.push_back('%'); break;
      default:
        out.push_back('%');
        out.push_back(conversion);
        break;
    }
  }
  return fmt::to_string(out);
}

void CGpsTime::SetTime(UtcSeconds t) {
  time_ = t;
  std::int64_t ns = 0;
  if (__builtin_mul_overflow(t.time_since_epoch().count(), std::int64_t{1'000'000'000}, &ns)) {
    ns = t.time_since_epoch().count() < 0 ? std::numeric_limits<std::int64_t>::min()
                                          : std::numeric_limits<std::int64_t>::max();
  }
  utcNs_ = ns;
  // The day count of the Gregorian calendar, rather than the shortcut
  // DayOfYear + 15384 + trunc((Year - 1901) * 365.25): both agree from 1901
  // through 2100, and the shortcut loses a day at each skipped leap year
  // outside that span.
  mjd_ = static_cast<int>(floor<days>(t).time_since_epoch().count()) + kMjdOfUnixEpoch;
}

void CGpsTime::SetUtcNs(std::int64_t utcNs) {
  SetTime(floor<seconds>(sys_time<nanoseconds>{nanoseconds{utcNs}}));
  utcNs_ = utcNs;
}

CGpsTime CGpsTime::MinusSeconds(std::int64_t n) const {
  CGpsTime earlier = *this;
  earlier.SetTime(time_ - seconds{n});
  return earlier;
}

int CGpsTime::Year() const { return static_cast<int>(Split(time_).date.year()); }
int CGpsTime::Month() const { return static_cast<int>(static_cast<unsigned>(Split(time_).date.month())); }
int CGpsTime::Day() const { return static_cast<int>(static_cast<unsigned>(Split(time_).date.day())); }
int CGpsTime::Hour() const { return static_cast<int>(Split(time_).clock.hours().count()); }
int CGpsTime::Minute() const { return static_cast<int>(Split(time_).clock.minutes().count()); }
int CGpsTime::Second() const { return static_cast<int>(Split(time_).clock.seconds().count()); }
int CGpsTime::DayOfWeek() const { return static_cast<int>(Split(time_).dayOfWeek.c_encoding()) + 1; }
int CGpsTime::DayOfYear() const { return Split(time_).dayOfYear; }

double CGpsTime::DayFraction() const {
  // The doubles nearest 1/24, 1/86400 and 1/1440, summed in this order so the
  // last bits match the reference values.
  const auto clock = Split(time_).clock;
  const int hour = static_cast<int>(clock.hours().count());
  const int minute = static_cast<int>(clock.minutes().count());
  const int second = static_cast<int>(clock.seconds().count());
  return hour * 0.041666666666666664 + second * 1.1574074074074073e-05 + minute * 0.0006944444444444445;
}

std::string CGpsTime::SiderealTimeText(bool local) const {
  // Julian centuries from J2000.0 at 0h UT of the day.
  const double t = (mjd_ - 51544.5) * 2.7378507871321012e-05;
  // Rotations at 0h UT, with 100 whole rotations added to keep it positive.
  const double g0 = t * 100.0021389946972 + 100.2790572732639;
  const double f0 = g0 - std::trunc(g0);
  const double rotationsPerDay = t * 5.9006e-11 + 1.002737909350795;
  double h = DayFraction() * rotationsPerDay + f0 + 10.0;
  if (local) h += refLongitude_ * 0.002777777777777778;
  // A reference longitude beyond any real one must not turn into a
  // negative or undefined hour count.
  if (!std::isfinite(h)) h = 0.0;
  double frac = h - std::trunc(h);
  if (frac < 0.0) frac += 1.0;
  const double s = frac * 86400.0;
  const double whole = std::trunc(s);
  const auto seconds = static_cast<unsigned>(whole);
  const auto centiseconds = static_cast<unsigned>(std::trunc((s - whole) * 100.0));
  return fmt::format(FMT_COMPILE("{:02}:{:02}:{:02}.{:02}"), seconds / 3600, (seconds / 60) % 60, seconds % 60,
                     centiseconds);
}

unsigned CGpsTime::GpsWeek() const {
  // MJD 44244 (1980-01-06) is a Sunday: (44244 - 4) / 7 = 6320.
  return static_cast<unsigned>(mjd_ - 4) / 7u - 6320u;
}

void CGpsTime::SetReferencePosition(double latDeg, double lonDeg) {
  refLatitude_ = latDeg;
  refLongitude_ = lonDeg;
}

void CGpsTime::SetCoarseOffsetMs(int ms) {
  coarseOffsetMs_ = ms;
  RecomputeEpochOffset();
}

void CGpsTime::SetFineOffsetNs(std::uint32_t ns) {
  fineOffsetNs_ = ns;
  RecomputeEpochOffset();
}

void CGpsTime::SetCableDelayNs(std::uint32_t ns) {
  cableDelayNs_ = ns;
  RecomputeEpochOffset();
}

void CGpsTime::RecomputeEpochOffset() {
  const double sum = coarseOffsetMs_ + fineOffsetNs_ * 1e-6 - cableDelayNs_ * 1e-6 + 0.5;
  // C++ % keeps the sign of the dividend, which is what makes a large cable
  // delay give a negative offset.
  epochOffsetRaw_ = static_cast<int>(static_cast<std::int64_t>(std::trunc(sum)) % 1000);
}

std::int64_t CGpsTime::EpochOffsetNs() const {
  constexpr std::int64_t kSecondNs = 1'000'000'000;
  std::int64_t ns = (std::int64_t{coarseOffsetMs_} * 1'000'000 + fineOffsetNs_ - std::int64_t{cableDelayNs_}) % kSecondNs;
  if (ns < 0) ns += kSecondNs;
  return ns < kSecondNs / 2 ? ns : ns - kSecondNs;
}

int CGpsTime::EpochOffsetMs() const { return epochOffsetRaw_ < 500 ? epochOffsetRaw_ : epochOffsetRaw_ - 1000; }

}  // namespace qor32
