/*
 * Formats simulated receiver fixes as NMEA 0183 text sentences and reads back the fields and
 * checksum of incoming ones. Each sentence function builds a comma-separated body from a
 * SimSolution, a CivilTime and an NmeaStyle. The local helpers fill its number fields, and
 * NmeaSentence wraps the body with '$', '*', the two-digit hex checksum and CR LF. NmeaFields and
 * NmeaChecksumHolds work the other way, on lines the receivers are sent. The only state is what
 * the callers pass in.
 */
#include "sim/NmeaWriter.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include <fmt/format.h>

#include "link/Checksums.h"
#include "sim/SimTime.h"

namespace qor32::sim {
namespace {

// Knots per centimetre per second, so 100 cm/s gives about 1.94 kn.
constexpr double kKnotsPerCms = 0.0194384449;
// Kilometres per hour per centimetre per second, so 100 cm/s gives 3.6 km/h.
constexpr double kKmhPerCms = 0.036;

std::string Time(const CivilTime& c, const NmeaStyle& style) {
  std::string t = fmt::format("{:02}{:02}{:02}", c.hour, c.minute, c.second);
  // The time carries no sub-second part of its own; any fraction digits the style asks for are
  // always zeros, as in "123456.00" for two decimals.
  if (style.timeDecimals > 0) t += "." + std::string(static_cast<std::size_t>(style.timeDecimals), '0');
  return t;
}

// "ddmm.mmmm,N" (degreeDigits 2) or "dddmm.mmmm,E" (3).
std::string Angle(double degrees, int degreeDigits, char positive, char negative, int decimals) {
  // The sign only picks the hemisphere letter; the digits come from the absolute value.
  const char hemisphere = degrees < 0 ? negative : positive;
  const double scale = std::pow(10.0, decimals);
  // Round in minutes first, so that 59.99995' carries into the degrees.
  const auto total = static_cast<long long>(std::llround(std::abs(degrees) * 60.0 * scale));
  // The degrees are the whole multiples of 60 minutes. For 47.5° with 4 decimals, total is
  // 28,500,000, so there are 47 degrees and 300,000 units (30.0000') remain, which prints
  // "4730.0000,N".
  const long long wholeDegrees = total / (60 * static_cast<long long>(scale));
  const double minutes = static_cast<double>(total - wholeDegrees * 60 * static_cast<long long>(scale)) / scale;
  // The minutes width is decimals + 3 (two digits, a point and the fraction), so 5.1234' is padded
  // to "05.1234".
  return fmt::format("{:0{}}{:0{}.{}f},{}", wholeDegrees, degreeDigits, minutes, decimals + 3, decimals,
                     hemisphere);
}

std::string Number(double value, int decimals, int width) {
  // A positive width zero-pads the whole field, point included, so 5.3 with width 5 and one
  // decimal gives "005.3"; width 0 prints only as many digits as needed.
  return width > 0 ? fmt::format("{:0{}.{}f}", value, width, decimals) : fmt::format("{:.{}f}", value, decimals);
}

std::string Date(const CivilTime& c) {
  // Only the last two digits of the year are kept, so 2024 gives "24".
  return fmt::format("{:02}{:02}{:02}", c.day, c.month, c.year % 100);
}

// Speed and course are reported only for a 2D or 3D fix. Any other fix, such as a held position,
// reports them as zero.
bool Moving(const SimSolution& s) { return s.fix == SimFix::TwoD || s.fix == SimFix::ThreeD; }

}  // namespace

// The checksum covers only the body, the bytes between '$' and '*', and is written as two
// upper-case hex digits.
std::string NmeaSentence(std::string_view body) {
  std::string sentence = "$";
  sentence += body;
  sentence += fmt::format("*{:02X}\r\n", XorOf(body));
  return sentence;
}

std::string GgaSentence(const SimSolution& s, const CivilTime& time, const NmeaStyle& style) {
  // Without a fix, the fix quality is 0 and the position, DOP and height fields stay empty, but
  // the tracked count is still given.
  if (!s.HasFix())
    return NmeaSentence(fmt::format("GPGGA,{},,,,,0,{:02},,,,,,,", Time(time, style), s.tracked));
  // HDOP is capped at 99.9 and reported as 99.9 when the DOPs are not valid. The height is above
  // mean sea level, followed by the geoid separation; the last two fields stay empty.
  return NmeaSentence(fmt::format("GPGGA,{},{},{},1,{:02},{:.1f},{:.1f},M,{:.1f},M,,", Time(time, style),
                                  Angle(s.position.latitudeDeg, 2, 'N', 'S', style.minuteDecimals),
                                  Angle(s.position.longitudeDeg, 3, 'E', 'W', style.minuteDecimals), s.usedCount,
                                  std::min(99.9, s.dops.valid ? s.dops.hdop : 99.9), s.position.MslHeightM(),
                                  s.position.geoidSeparationM));
}

std::string RmcSentence(const SimSolution& s, const CivilTime& time, const NmeaStyle& style) {
  // The mode field exists only in the style's NMEA 2.3 form; when present it is "A" with a fix and
  // "N" without.
  const std::string mode = style.modeIndicator ? (s.HasFix() ? ",A" : ",N") : "";
  if (!s.HasFix())
    return NmeaSentence(fmt::format("GPRMC,{},V,,,,,,,{},,{}", Time(time, style), Date(time), mode));
  const bool moving = Moving(s);
  // Both speed and course use the style's speed width, but the course always has one decimal; the
  // magnetic variation fields stay empty.
  return NmeaSentence(fmt::format("GPRMC,{},A,{},{},{},{},{},,{}", Time(time, style),
                                  Angle(s.position.latitudeDeg, 2, 'N', 'S', style.minuteDecimals),
                                  Angle(s.position.longitudeDeg, 3, 'E', 'W', style.minuteDecimals),
                                  Number(moving ? s.speed2dCms * kKnotsPerCms : 0.0, style.speedDecimals,
                                         style.speedWidth),
                                  Number(moving ? s.headingDeci * 0.1 : 0.0, 1, style.speedWidth), Date(time),
                                  mode));
}

std::string GsaSentence(const SimSolution& s) {
  // 3 is given only for a 3D fix, 2 for any other fix and 1 for none.
  const int fixType = s.fix == SimFix::ThreeD ? 3 : s.HasFix() ? 2 : 1;
  std::string body = fmt::format("GPGSA,A,{}", fixType);
  int listed = 0;
  // Only the channels used in the fix are listed, in channel order.
  for (const auto& c : s.channels) {
    if (!c.used) continue;
    body += fmt::format(",{:02}", c.prn);
    ++listed;
  }
  // The list is padded with empty fields up to twelve satellite slots, so the three DOP fields
  // always fall in the same place.
  for (; listed < 12; ++listed) body += ",";
  // Each DOP is capped at 99.9. Without a fix or valid DOPs, all three fields stay empty.
  if (s.HasFix() && s.dops.valid)
    body += fmt::format(",{:.1f},{:.1f},{:.1f}", std::min(99.9, s.dops.pdop), std::min(99.9, s.dops.hdop),
                        std::min(99.9, s.dops.vdop));
  else
    body += ",,,";
  return NmeaSentence(body);
}

std::vector<std::string> GsvSentences(const SimSolution& s) {
  // A channel with PRN 0 holds no satellite and is left out of the sentences.
  std::vector<const SimChannel*> inView;
  for (const auto& c : s.channels)
    if (c.prn != 0) inView.push_back(&c);
  const std::size_t count = inView.size();
  // Four satellites fit in each sentence, so 9 in view give (9+3)/4 = 3 sentences, the last
  // holding one. With none in view a single sentence still goes out with a count of "00".
  const std::size_t sentences = std::max<std::size_t>(1, (count + 3) / 4);
  std::vector<std::string> out;
  for (std::size_t n = 0; n < sentences; ++n) {
    std::string body = fmt::format("GPGSV,{},{},{:02}", sentences, n + 1, count);
    for (std::size_t i = n * 4; i < std::min(count, n * 4 + 4); ++i) {
      const SimChannel& c = *inView[i];
      long azimuth = std::lround(c.azimuthDeg);
      // An azimuth of 359.6° rounds to 360 and is written as 000.
      if (azimuth >= 360) azimuth -= 360;
      body += fmt::format(",{:02},{:02},{:03},", c.prn, std::lround(c.elevationDeg), azimuth);
      // The signal strength is written only for a channel in mode 8; for others the field stays
      // empty.
      if (c.mode == 8) body += fmt::format("{:02}", c.cno);
    }
    out.push_back(NmeaSentence(body));
  }
  return out;
}

std::string ZdaSentence(const CivilTime& time, const NmeaStyle& style) {
  // The local zone hours and minutes are always "00,00", and the year has four digits.
  return NmeaSentence(
      fmt::format("GPZDA,{},{:02},{:02},{:04},00,00", Time(time, style), time.day, time.month, time.year));
}

std::string GllSentence(const SimSolution& s, const CivilTime& time, const NmeaStyle& style) {
  const std::string mode = style.modeIndicator ? (s.HasFix() ? ",A" : ",N") : "";
  // Without a fix, the position fields stay empty but the time is still sent, with status V.
  if (!s.HasFix()) return NmeaSentence(fmt::format("GPGLL,,,,,{},V{}", Time(time, style), mode));
  return NmeaSentence(fmt::format("GPGLL,{},{},{},A{}", Angle(s.position.latitudeDeg, 2, 'N', 'S', style.minuteDecimals),
                                  Angle(s.position.longitudeDeg, 3, 'E', 'W', style.minuteDecimals),
                                  Time(time, style), mode));
}

std::string VtgSentence(const SimSolution& s, const NmeaStyle& style) {
  // The mode letter follows the fix, while speed and course follow Moving, so a held position
  // reports zero speed with mode "A".
  const std::string mode = style.modeIndicator ? (s.HasFix() ? ",A" : ",N") : "";
  const bool moving = Moving(s);
  const double speed = moving ? s.speed2dCms : 0.0;
  // Course true, an empty magnetic course, speed in knots, then speed in km/h; all three use the
  // style's width.
  return NmeaSentence(fmt::format("GPVTG,{},T,,M,{},N,{},K{}", Number(moving ? s.headingDeci * 0.1 : 0.0, 1, style.speedWidth),
                                  Number(speed * kKnotsPerCms, style.speedDecimals, style.speedWidth),
                                  Number(speed * kKmhPerCms, style.speedDecimals, style.speedWidth), mode));
}

std::vector<std::string> NmeaFields(std::string_view sentence) {
  std::vector<std::string> fields;
  // Everything from the last '*' on is dropped, so a checksum and anything after it never reaches
  // the fields.
  if (const std::size_t star = sentence.rfind('*'); star != std::string_view::npos) sentence = sentence.substr(0, star);
  const std::size_t comma = sentence.find(',');
  // A line with no comma has only an address and yields no fields.
  if (comma == std::string_view::npos) return fields;
  sentence.remove_prefix(comma + 1);
  while (true) {
    const std::size_t next = sentence.find(',');
    // A trailing comma yields a final empty field, as "1," gives "1" and "".
    fields.emplace_back(sentence.substr(0, next));
    if (next == std::string_view::npos) break;
    sentence.remove_prefix(next + 1);
  }
  return fields;
}

bool NmeaChecksumHolds(std::string_view line) {
  // Only lines that start with '$' qualify.
  if (line.empty() || line[0] != '$') return false;
  const std::size_t star = line.rfind('*');
  if (star == std::string_view::npos) return true;  // receivers take sentences without one
  // Exactly two characters must follow the '*', so a line still carrying its CR LF fails here.
  if (line.size() != star + 3) return false;
  std::string given(line.substr(star + 1));
  // The given digits are upper-cased, so lower-case hex is accepted as well.
  for (char& c : given) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // The checksum is recomputed over the bytes between '$' and '*' and compared as upper-case hex
  // text.
  return fmt::format("{:02X}", XorOf(line.substr(1, star - 1))) == given;
}

}  // namespace qor32::sim
