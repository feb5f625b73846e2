// Message 113, the timing status: the preferred source of the second's
// label, as message 20 is the fallback. Also the time fields both share.
#include <cmath>
#include <iterator>

#include <fmt/compile.h>
#include <fmt/format.h>

#include "protocols/TimeLabel.h"
#include "protocols/cmc/CmcDecoding.h"

namespace qor32 {
namespace {

constexpr unsigned kFirstLabelYear = 1900;
constexpr double kTimingRounding = 0.4;

// Mode flags of message 113: the time is taken when bit 7 is set and bit 5
// clear, and the receiver has observations.
constexpr std::uint8_t kTimeValidBit = 0x80;
constexpr std::uint8_t kTimeUnusableBit = 0x20;

}  // namespace

CmcTime PlausibleTime(const CmcClock& sent, double roundingOffset) {
  CmcClock shown = sent;
  bool corrected = false;
  auto replace = [&](bool implausible, auto& field, auto value) {
    if (!implausible) return;
    field = value;
    corrected = true;
  };
  replace(sent.year < 1970, shown.year, 2000u);
  replace(sent.month == 0 || sent.month > 12, shown.month, 1u);
  replace(sent.day == 0 || sent.day > 32, shown.day, 1u);
  replace(sent.hours > 24, shown.hours, 0u);
  replace(sent.minutes > 59, shown.minutes, 0u);
  // Written so that a NaN is replaced too. Past 60 only in the inserted
  // leap second, the last of a UTC day.
  const bool lastMinute = sent.hours == 23 && sent.minutes == 59;
  replace(!(sent.seconds >= 0 && (sent.seconds <= 60 || (lastMinute && sent.seconds < 61))), shown.seconds, 0.0);

  CmcTime time{shown, std::nullopt};
  // A corrected field is a guess: it may show, but the PC clock is never set
  // from it.
  if (!corrected) {
    time.leapSecond = lastMinute && sent.seconds >= 60;
    const auto whole =
        time.leapSecond ? std::int64_t{59} : static_cast<std::int64_t>(std::trunc(sent.seconds + roundingOffset));
    time.utc = ReportedUtc(sent.year, sent.month, sent.day,
                           std::int64_t{sent.hours} * 3600 + std::int64_t{sent.minutes} * 60 + whole,
                           kFirstLabelYear);
  }
  return time;
}

std::string CmcTimeText(const CmcTime& time, double roundingOffset) {
  const CmcClock& t = time.shown;
  // " %u:%u:%11.9f %u/%u/%u"
  return fmt::format(FMT_COMPILE(" {}:{}:{:>11.9f} {}/{}/{}"), t.hours, t.minutes, t.seconds + roundingOffset,
                     t.month, t.day, t.year);
}

void DecodeCmc113(CmcDecoding& d) {
  const CCmcReader& in = d.in;
  ReceiverState& s = d.state;
  const int observations = in.U8(16);
  const bool leapPending = in.U8(19) != 0;
  const int utcOffset = in.U8(20);
  const double biasNs = in.F64(21);
  const double driftPpm = in.F64(29);
  const CmcClock sent{in.U16(39), in.U8(38), in.U8(37), in.U8(41), in.U8(42), in.F64(43)};
  // Little-endian like every other field: read the other way round, the
  // steady few microseconds of a real receiver's residual show as jumps of
  // hundreds of milliseconds.
  const std::int32_t residualNs = in.S32(51);
  const std::uint8_t mode = in.U8(55);

  s.leapPending = leapPending ? 1 : 0;
  s.gpsUtcOffset = utcOffset;
  const CmcTime time = PlausibleTime(sent, kTimingRounding);
  std::string& text = d.workingText;
  // "Obs=%i, ", the leap second, "UTC offset = %i sec, Clock Bias = %f nsec,
  // Clock Drift = %f ppm, ", the time, "1PPS Residual = %i nsec, Mode=%X".
  text = fmt::format(FMT_COMPILE("Obs={}, "), observations);
  text += leapPending ? "Leap Sec Pending = +1, " : "Leap Sec Pending = None, ";
  fmt::format_to(std::back_inserter(text),
                 FMT_COMPILE("UTC offset = {} sec, Clock Bias = {:f} nsec, Clock Drift = {:f} ppm, "), utcOffset,
                 biasNs, driftPpm);
  text += CmcTimeText(time, kTimingRounding);
  fmt::format_to(std::back_inserter(text), FMT_COMPILE("1PPS Residual = {} nsec, Mode={:X}"), residualNs, mode);
  s.receiverTimingErrorNs = residualNs;
  if (d.LinesWanted()) d.displayText = "CMC113" + text;

  if (observations > 0 && (mode & kTimeValidBit) != 0 && (mode & kTimeUnusableBit) == 0) {
    if (time.utc) {
      s.fixTime = ReceiverDate(s, *time.utc);
      s.fixIsLeapSecond = time.leapSecond;
    }
    StepSecond(d.host, &ReceiverState::tickSinceZda, true);
  }
}

}  // namespace qor32
