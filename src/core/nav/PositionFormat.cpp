#include "nav/PositionFormat.h"

#include <fmt/printf.h>

#include <cmath>
#include <string_view>

namespace qor32 {
namespace {

// An angle cut into whole degrees, whole minutes and the rest, with the last
// field already rounded as it will be printed: a value that would print as
// 60 minutes or 60 seconds carries into the field above, so 10.9999999
// degrees shows as 11 degrees 0 minutes, not 10 degrees 60 minutes.
struct AngleParts {
  bool negative = false;
  long degrees = 0;      // the magnitude
  int minutes = 0;       // whole minutes, when seconds are shown
  double last = 0;       // minutes, or seconds, as printed
  std::string lastText;  // the last field printed with its format

  // Degrees with their sign: a negative angle prints its own minus sign,
  // except below one degree, where the sign text carries it.
  long SignedDegrees() const { return negative ? -degrees : degrees; }
  const char* SignText() const { return negative && degrees == 0 ? "-" : ""; }
};

// Minutes or seconds as the format prints them, and whether they reached 60.
std::string PrintField(const char* format, double value, bool& reached60) {
  std::string text = fmt::sprintf(format, value);
  // The value lies in [0, 60), so only 60 itself prints with a leading "6"
  // and a second digit "0" (formats pad with blanks or zeros on the left).
  const std::size_t first = text.find_first_not_of(" 0");
  reached60 = first != std::string::npos && text.compare(first, 2, "60") == 0;
  if (reached60) text = fmt::sprintf(format, 0.0);
  return text;
}

// nudge is added to each fractional part before it is multiplied by 60.
AngleParts Split(double angle, bool withSeconds, const char* lastFormat, double nudge = 0) {
  if (!std::isfinite(angle)) angle = 0;
  AngleParts parts;
  parts.negative = angle < 0;
  const double magnitude = std::fabs(angle);
  const double whole = std::trunc(magnitude);
  parts.degrees = static_cast<long>(whole);
  const double minutes = (magnitude - whole + nudge) * 60;
  bool carry = false;
  if (!withSeconds) {
    parts.lastText = PrintField(lastFormat, minutes, carry);
    parts.last = carry ? 0 : minutes;
  } else {
    const double wholeMinutes = std::trunc(minutes);
    parts.minutes = static_cast<int>(wholeMinutes);
    const double seconds = (minutes - wholeMinutes + nudge) * 60;
    parts.lastText = PrintField(lastFormat, seconds, carry);
    parts.last = carry ? 0 : seconds;
    if (carry) {
      carry = ++parts.minutes == 60;
      if (carry) parts.minutes = 0;
    }
  }
  if (carry) ++parts.degrees;
  return parts;
}

std::string Joined(std::initializer_list<std::string_view> parts) {
  std::string text;
  for (std::string_view part : parts) text += part;
  return text;
}

std::string Altitudes(const Position& p) {
  return fmt::sprintf("\t%8.2fm\t%8.2fm", p.gpsAltitude, p.mslAltitude);
}

}  // namespace

std::string FormatPosition(const Position& p, int format) {
  const std::string deg = kDegreeSign;
  if (format == 0)
    return fmt::sprintf("%10.7f" + deg + "\t%11.7f" + deg, p.latitude, p.longitude) + Altitudes(p);
  if (format == 1) {
    const AngleParts lat = Split(p.latitude, false, "%8.5f");
    const AngleParts lon = Split(p.longitude, false, "%8.5f");
    return fmt::sprintf("%s%2.2d" + deg + " ", lat.SignText(), lat.SignedDegrees()) + lat.lastText +
           "'\t" + fmt::sprintf("%s%4d" + deg + " ", lon.SignText(), lon.SignedDegrees()) +
           lon.lastText + "'" + Altitudes(p);
  }
  // Latitude minutes are "%3d", longitude minutes "%2.2d": two blanks and 5
  // against 05.
  const AngleParts lat = Split(p.latitude, true, "%7.4f");
  const AngleParts lon = Split(p.longitude, true, "%7.4f");
  return fmt::sprintf("%s%2.2d" + deg + " %3d' ", lat.SignText(), lat.SignedDegrees(), lat.minutes) +
         lat.lastText + "\"\t" +
         fmt::sprintf("%s%4d" + deg + " %2.2d' ", lon.SignText(), lon.SignedDegrees(), lon.minutes) +
         lon.lastText + "\"" + Altitudes(p);
}

std::string FormatCommaPosition(const Position& p) {
  const AngleParts lat = Split(p.latitude, false, "%07.4f");
  const AngleParts lon = Split(p.longitude, false, "%07.4f");
  return Joined({fmt::sprintf("%02.2d", lat.degrees), lat.lastText, lat.negative ? ",S," : ",N,",
                 fmt::sprintf("%03.3d", lon.degrees), lon.lastText, lon.negative ? ",W" : ",E"});
}

std::string DialogAngleText(double angle, int format) {
  // The nudge keeps 30' from showing as 29.99999'.
  constexpr double kNudge = 5e-14;
  const std::string deg = kDegreeSign;
  if (format == 0) return fmt::sprintf("%9.7f" + deg, angle);
  if (format == 1) {
    const AngleParts a = Split(angle, false, "%8.5f", kNudge);
    return fmt::sprintf("%s%2.2d" + deg + "  ", a.SignText(), a.SignedDegrees()) + a.lastText + "'";
  }
  const AngleParts a = Split(angle, true, "%7.4f", kNudge);
  return fmt::sprintf("%s%2.2d" + deg + "  %3d'  ", a.SignText(), a.SignedDegrees(), a.minutes) +
         a.lastText + "\"";
}

PositionColumns ColumnsOf(const std::array<std::string, 3>& lines) {
  PositionColumns columns;
  std::string* const targets[] = {&columns.latitude, &columns.longitude, &columns.gpsAltitude,
                                  &columns.mslAltitude};
  for (std::size_t row = 0; row < lines.size(); ++row) {
    std::string_view rest = lines[row];
    for (std::size_t column = 0; column < std::size(targets); ++column) {
      const std::size_t tab = rest.find('\t');
      std::string_view cell = rest.substr(0, tab);
      rest = tab == std::string_view::npos ? std::string_view{} : rest.substr(tab + 1);
      if (row > 0) *targets[column] += "\r\n";
      *targets[column] += cell;
    }
  }
  return columns;
}

}  // namespace qor32
