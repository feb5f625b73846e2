// The time sentences: ZDA, the preferred source of the second's label, and
// RMC, used for it only in a second in which no ZDA came.
#include <chrono>
#include <optional>

#include "protocols/TimeLabel.h"
#include "protocols/nmea/NmeaDecoding.h"
#include "model/NmeaMemory.h"

namespace qor32 {
namespace {

constexpr unsigned kFirstZdaYear = 1900;

// A receiver set to local time reports local time; the label is UTC.
UtcSeconds FromReceiverZone(const ReceiverState& s, UtcSeconds reported) {
  if (s.gpsRxInLocalTime) reported += std::chrono::minutes(s.localOffsetMinutes);
  return reported;
}

std::optional<TimeOfDay> CheckedTime(NmeaDecoding& d) {
  const std::optional<TimeOfDay> time = ScanTimeOfDay(d.Next("000000.00"));
  if (!time || !time->Valid()) d.valid = false;
  return time;
}

std::optional<std::uint32_t> CheckedUnsigned(NmeaDecoding& d, std::string_view fallback,
                                             std::uint32_t low, std::uint32_t high) {
  const std::optional<std::uint32_t> value = ScanUnsigned(d.Next(fallback));
  if (!value || *value < low || *value > high) d.valid = false;
  return value;
}

// ddmmyy as "%2u%2u%2u"; two-digit years from 80 on are 1980 to 1999.
struct RmcDate {
  std::uint32_t day, month, year;
};

std::optional<RmcDate> ScanRmcDate(std::string_view field) {
  CFieldScanner in(field);
  const auto day = in.Unsigned(2);
  if (!day) return std::nullopt;
  const auto month = in.Unsigned(2);
  if (!month) return std::nullopt;
  const auto yy = in.Unsigned(2);
  if (!yy) return std::nullopt;
  return RmcDate{*day, *month, *yy < 80 ? 2000 + *yy : 1900 + *yy};
}

// A second's label from a second talker ("$GNRMC" after "$GPRMC" of the
// same time) labels no second of its own.
bool SameSecondAgain(std::int64_t& last, const TimeOfDay& time) {
  const std::int64_t ms = time.MillisecondsOfDay();
  if (ms == last) return true;
  last = ms;
  return false;
}

}  // namespace

void DecodeZda(NmeaDecoding& d) {
  const std::optional<TimeOfDay> time = CheckedTime(d);
  const auto day = CheckedUnsigned(d, "0", 1, 31);
  const auto month = CheckedUnsigned(d, "0", 1, 12);
  const auto year = d.Check(ScanUnsigned(d.Next("0")));
  d.Check(ScanUnsigned(d.Next("0")));  // local zone hours
  d.Check(ScanUnsigned(d.Next("0")));  // and minutes: only numbers
  if (!d.valid) return;

  ReceiverState& s = d.state;
  if (SameSecondAgain(s.nmea.zdaTimeMs, *time)) return;
  // A date before 1900 (a receiver that has no date yet) keeps the label,
  // which the step below still moves on by a second.
  if (const auto reported = ReportedUtc(*year, *month, *day, time->RoundedSecondsOfDay(), kFirstZdaYear)) {
    s.fixTime = FromReceiverZone(s, ReceiverDate(s, *reported));
    s.fixIsLeapSecond = time->LeapSecond();
  }
  s.fixSeconds = static_cast<float>(time->seconds);
  StepSecond(d.host, &ReceiverState::tickSinceZda, true);
}

void DecodeRmc(NmeaDecoding& d) {
  const std::optional<TimeOfDay> time = CheckedTime(d);
  if (d.Next("V") != "A") {
    // Not a valid fix: accepted, and nothing taken from it.
    d.valid = true;
    return;
  }
  const auto latitude = ScanAngle(d.Next("0000.0000"), 2);
  if (!latitude || !latitude->ValidUpTo(90)) d.valid = false;
  if (HemisphereSign(d.Next(""), 'N', 'S') == 0) d.valid = false;
  const auto longitude = ScanAngle(d.Next("00000.0000"), 3);
  if (!longitude || !longitude->ValidUpTo(180)) d.valid = false;
  if (HemisphereSign(d.Next(""), 'E', 'W') == 0) d.valid = false;
  if (const auto knots = d.Check(ScanFloat(d.Next("0.0")))) d.host.NavSetSpeed(*knots);
  if (const auto course = d.Check(ScanFloat(d.Next("0.0")))) d.host.NavSetHeading(*course);
  const auto date = d.Check(ScanRmcDate(d.Next("010100")));
  if (date && (date->day < 1 || date->day > 31 || date->month < 1 || date->month > 12))
    d.valid = false;
  // The magnetic variation and its direction are not used.

  ReceiverState& s = d.state;
  if (!d.valid || s.timeMsgSinceTick || d.host.InterfaceType() == kUnnamedType) return;
  if (SameSecondAgain(s.nmea.rmcTimeMs, *time)) return;
  if (const auto reported =
          ReportedUtc(date->year, date->month, date->day, time->RoundedSecondsOfDay(), kFirstZdaYear)) {
    s.fixTime = FromReceiverZone(s, ReceiverDate(s, *reported));
    s.fixIsLeapSecond = time->LeapSecond();
  }
  StepSecond(d.host, &ReceiverState::tickSinceRmc, false);
}

}  // namespace qor32
