// The timing messages: time correction, epoch and 1PPS offsets, cable delay
// and pulse mode ("@@Aw" to "@@Az", "@@AP"), the UTC offset and leap second
// ("@@Bo", "@@Bj", "@@Gj", "@@Sp", "@@St"), and T-RAIM settings and status
// ("@@Gc", "@@Ge", "@@Gf", "@@Bn", "@@En", "@@Hn").
#include <chrono>
#include <iterator>

#include <fmt/compile.h>
#include <fmt/format.h>
#include <fmt/printf.h>

#include "protocols/oncore/OncoreDecoding.h"

namespace qor32 {
namespace {

// The word for a selector byte, or the fallback for a value outside the table.
template <std::size_t N>
const char* Word(unsigned value, const char* const (&words)[N], const char* fallback) {
  return value < N ? words[value] : fallback;
}

// The status texts appear in the receiver ID window once per request, not
// every second, or the window would fill with them.
void ShowTraimReportOnce(OncoreDecoding& d) {
  if (!d.state.traimReportPending) return;
  d.host.AppendReceiverId(d.responseText);
  d.state.traimReportPending = false;
}

}  // namespace

void AppendToReceiverId(OncoreDecoding& d) { d.host.AppendReceiverId(d.responseText); }

// --- Class A ----------------------------------------------------------------

void DecodeAw(OncoreDecoding& d) {
  d.responseText += "Time Correction Mode ";
  d.responseText += Word(d.in.U8(4), {"GPS", "UTC"}, "ERROR");
  AppendToReceiverId(d);
}

void DecodeAx(OncoreDecoding& d) {
  CGpsTime& time = d.state.gpsTime;
  time.SetCoarseOffsetMs(d.in.U16(4));
  fmt::format_to(std::back_inserter(d.responseText), FMT_COMPILE("Epoch offset set to {} msec"),
                 time.CoarseOffsetMs());
  AppendToReceiverId(d);
}

void DecodeAy(OncoreDecoding& d) {
  CGpsTime& time = d.state.gpsTime;
  time.SetFineOffsetNs(d.in.U32(4));
  fmt::format_to(std::back_inserter(d.responseText), FMT_COMPILE("1pps offset set to {:05.3f} microseconds"),
                 time.FineOffsetNs() * 0.001);
  AppendToReceiverId(d);
}

void DecodeAz(OncoreDecoding& d) {
  CGpsTime& time = d.state.gpsTime;
  time.SetCableDelayNs(d.in.U32(4));
  fmt::format_to(std::back_inserter(d.responseText), FMT_COMPILE("1pps cable delay set to {} nanoseconds"),
                 time.CableDelayNs());
  AppendToReceiverId(d);
}

void DecodeAP(OncoreDecoding& d) {
  d.responseText += "Pulse Mode set to ";
  switch (d.in.U8(4)) {
    case 0:
      // The edge watcher follows the modem line throughout; arming it is
      // all that adding the line events to the port's mask amounts to here.
      d.responseText += "1PPS";
      d.host.SetPpsEventsEnabled(true);
      break;
    case 1:
      // A hundred edges a second are not seconds.
      d.responseText += "100PPS";
      d.host.SetPpsEventsEnabled(false);
      break;
    default:
      d.responseText += "ERROR";
      break;
  }
  d.responseText += " output";
  AppendToReceiverId(d);
}

// --- UTC offset and leap seconds ---------------------------------------------

void DecodeBo(OncoreDecoding& d) {
  d.state.gpsUtcOffset = d.in.S8(4);
  d.responseText = fmt::format(FMT_COMPILE("@@Bo - UTC offset = {} seconds"), d.state.gpsUtcOffset);
}

void DecodeBj(OncoreDecoding& d) {
  const unsigned code = d.in.U8(4);
  d.state.leapPending = static_cast<int>(code);
  static const char* const kTexts[] = {"@@Bj No leap second pending",
                                       "@@Bj Addition of one leap second is pending",
                                       "@@Bj Subtraction of one leap second is pending"};
  if (code < std::size(kTexts)) d.responseText = kTexts[code];
}

void DecodeGj(OncoreDecoding& d) {
  const int present = d.in.U8(4);
  const int future = d.in.U8(5);
  const unsigned year = d.in.U16(6);
  const unsigned month = d.in.U8(8);
  const unsigned day = d.in.U8(9);

  const CGpsTime& now = d.state.gpsTime;
  const unsigned nowYear = static_cast<unsigned>(now.Year());
  const unsigned nowMonth = static_cast<unsigned>(now.Month());
  const unsigned nowDay = static_cast<unsigned>(now.Day());
  const bool notYetPast = year > nowYear || (year == nowYear && month > nowMonth) ||
                          (year == nowYear && month == nowMonth && day >= nowDay);

  d.state.leapPending = 0;
  d.state.leapDay.reset();
  if (notYetPast) {
    if (future > present) d.state.leapPending = 1;
    else if (future < present) d.state.leapPending = 2;
  }
  // The day whose end the second falls on: the leap indicator for NTP
  // daemons waits for it.
  const std::chrono::year_month_day leapDate{std::chrono::year{static_cast<int>(year)},
                                             std::chrono::month{month}, std::chrono::day{day}};
  if (d.state.leapPending != 0 && leapDate.ok()) d.state.leapDay = std::chrono::sys_days{leapDate};
  d.responseText = fmt::sprintf("@@Gj,%i,%i,%u,%u,%u,%u.%09u,%u,%u,%u", present, future, year,
                                month, day, unsigned{d.in.U8(10)}, d.in.U32(11),
                                unsigned{d.in.U8(15)}, unsigned{d.in.U8(16)},
                                unsigned{d.in.U8(17)});
}

void DecodeSp(OncoreDecoding& d) {
  d.responseText += fmt::sprintf("GNSS Receiver current number of leap seconds = %i", int{d.in.S8(4)});
}

void DecodeSt(OncoreDecoding& d) {
  static const char* const kAlignments[] = {
      nullptr, "GPS = UTC (USNO) with no leap seconds", "UTC = UTC (USNO) with leap seconds",
      "GLONASS = UTC (SU) with leap seconds", "BEIDOU = UTC (China) with leap seconds"};
  const unsigned value = d.in.U8(4);
  const char* word = Word(value, kAlignments, nullptr);
  d.responseText += "GNSS Receiver Date/Time/PPS Alignment is ";
  d.responseText += word ? word : "UNKNOWN (illegal value)";
}

// --- T-RAIM -----------------------------------------------------------------

void DecodeGc(OncoreDecoding& d) {
  d.responseText += "1PPS signal output set to ";
  d.responseText += Word(d.in.U8(4),
                         {"OFF", "ALWAYS ON", "ON IF AT LEAST ONE SATELLITE TRACKED", "ON IF TRAIM PASSES"},
                         "ERROR");
  AppendToReceiverId(d);
}

void DecodeGe(OncoreDecoding& d) {
  d.responseText += "TRAIM set to ";
  d.responseText += Word(d.in.U8(4), {"DISABLED", "ENABLED"}, "ERROR");
  AppendToReceiverId(d);
}

void DecodeGf(OncoreDecoding& d) {
  d.responseText = fmt::sprintf("@@Gf - TRAIM Alarm Limit set to %u", unsigned{d.in.U16(4)});
  AppendToReceiverId(d);
}

namespace {

// "@@Bn" and "@@En" share one layout after their titles.
void DecodeTraimStatus(OncoreDecoding& d) {
  d.responseText += Word(d.in.U8(5), {"DISBLED", "ENABLED"}, "ERROR");
  d.responseText += fmt::sprintf(", limit = %03u nsec, ", d.in.U16(6) * 100u);
  d.responseText += Word(d.in.U8(8),
                         {"1PPS is OFF always.", "1PPS is ON always.",
                          "1PPS is ON if tracking 1+ satellites.", "1PPS is ON if T-RAIM is OK."},
                         "1PPS state ERROR");
  d.responseText += fmt::sprintf(" Sawtooth = %05.2f, One-Sigma Accuracy = %i",
                                 static_cast<double>(d.in.S8(25)), int{d.in.U16(23)});
  d.state.receiverTimingErrorNs = d.in.S8(25);
  d.state.receiverTimingAccuracyNs = d.in.U16(23);
  ShowTraimReportOnce(d);
}

}  // namespace

void DecodeBn(OncoreDecoding& d) {
  d.responseText += "RAIM (6-ch) ";
  DecodeTraimStatus(d);
}

void DecodeEn(OncoreDecoding& d) {
  d.responseText = "@@En - RAIM (8-ch) ";
  DecodeTraimStatus(d);
}

void DecodeHn(OncoreDecoding& d) {
  std::string& text = d.responseText;
  text += "Pulse ";
  text += d.in.U8(4) == 0 ? "off" : "on";
  text += ", 1PPS Ref to ";
  text += d.in.U8(5) == 0 ? "UTC" : "GPS";
  text += ", T-RAIM Solution Status ";
  text += Word(d.in.U8(6), {"OK", "ALARM"}, "UNKNOWN");
  text += ", T-RAIM Status ";
  text += Word(d.in.U8(7), {"Can Detect and Isolate", "Can Detect But Not Isolate"},
               "Can't Detect or Isolate");
  text += fmt::sprintf(", SVIDs Removed= 0x%08X", d.in.U32(8));
  text += fmt::sprintf(", Sawtooth %05.2f, One-Sigma Accuracy %i", static_cast<double>(d.in.S8(14)),
                       int{d.in.U16(12)});
  d.state.receiverTimingErrorNs = d.in.S8(14);
  d.state.receiverTimingAccuracyNs = d.in.U16(12);
  for (std::size_t block = 15; block < 75; block += 5)
    text += fmt::sprintf(", %u, %11.9f", unsigned{d.in.U8(block)}, d.in.U32(block + 1) * 1e-9);
  ShowTraimReportOnce(d);
}

}  // namespace qor32
