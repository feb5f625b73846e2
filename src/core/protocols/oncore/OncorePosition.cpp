// The position, status and data messages: "@@Ha" (12 channels), "@@Ea" (8)
// and "@@Ba" (6), the short and reduced 12-channel positions "@@Hb" and
// "@@Hr", and the ASCII position "@@Eq".
#include <chrono>
#include <cmath>
#include <iterator>
#include <optional>

#include <fmt/compile.h>
#include <fmt/format.h>
#include <fmt/printf.h>

#include "protocols/TextBuffer.h"
#include "protocols/TimeLabel.h"
#include "protocols/oncore/OncoreDecoding.h"
#include "protocols/oncore/OncoreModels.h"
#include "model/SatelliteRows.h"

namespace qor32 {
namespace {

using namespace std::chrono_literals;

constexpr double kMasToDegrees = 2.7777777777777776e-7;
constexpr double kCmPerSecondToKnots = 0.019425;
constexpr int kFreshTicks = 5;
constexpr std::uint32_t kSilenceWatchdogMs = 60000;

// --- Layouts ----------------------------------------------------------------

enum class Family { Ha, Ea, Ba };

struct PositionLayout {
  Family family;
  int channels;
  std::size_t speed;      // "@@Ha": the 3-D speed
  std::size_t heading;
  std::size_t dop;
  std::size_t visible;
  std::size_t tracked;
  std::size_t firstChannel;
  std::size_t channelWidth;
  OncoreModelSet geoidModels;     // a missing MSL height comes from the geoid
  OncoreModelSet wideSvidModels;  // satellite numbers above 32 are kept
  int ReceiverState::*fresh;
  const char* linePrefix;
};

constexpr PositionLayout kHaLayout{Family::Ha, 12, 47, 51, 53, 55, 56, 57, 6,
                                   kHaGeoidModels, kGnssModels, &ReceiverState::haFresh, "@@Ha "};
constexpr PositionLayout kEaLayout{Family::Ea, 8, 31, 33, 35, 38, 39, 40, 4,
                                   kEaGeoidModels, kGnssModels, &ReceiverState::eaFresh, "@@Ea,"};
constexpr PositionLayout kBaLayout{Family::Ba, 6, 31, 33, 35, 38, 39, 40, 4,
                                   kBaGeoidModels, OncoreModelSet{kModelSsrM8F},
                                   &ReceiverState::baFresh, "@@Ba,"};

// "@@Ea"/"@@Ba": the receiver status byte follows the channel blocks.
constexpr std::size_t StatusByteOffset(const PositionLayout& layout) {
  return layout.firstChannel + layout.channelWidth * static_cast<std::size_t>(layout.channels);
}

// "@@Ea"/"@@Ba" byte 37: DOP type in the low bits (0 PDOP, 1 HDOP), bit 5
// site survey, bits 7-6 antenna state. The flag bits are masked off before
// the type is read, or a survey or an antenna fault would relabel the DOP.
constexpr std::uint8_t kDopTypeMask = 0x1F;
constexpr std::uint8_t kSiteSurveyBit = 0x20;

// --- Time -------------------------------------------------------------------

struct FixClock {
  unsigned month, day, year, hours, minutes, seconds;
  std::uint32_t nanoseconds;
};

FixClock ReadFixClock(const COncoreReader& in) {
  return {in.U8(4), in.U8(5), in.U16(6), in.U8(8), in.U8(9), in.U8(10), in.U32(11)};
}

// The engine and the clock routine hold times as nanoseconds since 1970 in
// 64 bits, which end in April 2262: a later year cannot be a label.
constexpr unsigned kFirstYear = 1900;
constexpr unsigned kLastYear = 2261;

// The reported date and time in whole seconds, or nothing for a date out of
// range.
std::optional<UtcSeconds> DateTimeOf(const FixClock& t) {
  if (t.day < 1 || t.day > 31 || t.month < 1 || t.month > 12 || t.year < kFirstYear ||
      t.year > kLastYear)
    return std::nullopt;
  using namespace std::chrono;
  const sys_days date = sys_days(year(static_cast<int>(t.year)) / month(t.month) / 1) + days(t.day - 1);
  return date + hours(t.hours) + minutes(t.minutes) + seconds(t.seconds);
}

// fixTime becomes the label of the second that the next 1PPS edge marks.
void TakeFixTime(OncoreDecoding& d) {
  ReceiverState& s = d.state;
  const FixClock t = ReadFixClock(d.in);
  const double fraction = t.nanoseconds * 1e-9;
  s.fixSeconds = static_cast<float>(t.seconds + fraction);
  s.fixFraction = static_cast<float>(fraction);
  // The inserted second 23:59:60 is held as 23:59:59, flagged.
  const bool leapSecond = t.seconds == 60;
  const std::optional<UtcSeconds> reported = DateTimeOf(t);
  if (reported) {
    s.fixTime = ReceiverDate(s, *reported - (leapSecond ? 1s : 0s));
    s.fixIsLeapSecond = leapSecond;
  }
  if (s.fixFraction >= 0.5f) s.fixTime += 1s;
  // Only a newly reported local time needs the offset; a time kept from the
  // previous message is UTC already.
  if (reported && s.gpsRxInLocalTime) s.fixTime += std::chrono::minutes(s.localOffsetMinutes);
  if (!s.tickConsumed) {
    d.host.SyncPcClock();
    s.messageDriven = true;
    d.host.UpdateTimeDisplay();
  }
  s.tickConsumed = false;
  AdvanceLabel(s);
}

// --- Channels ---------------------------------------------------------------

int OffsetSignal(std::uint8_t raw) { return raw >= 20 ? raw - 20 : 0; }

// The raw level as a signed byte on a logarithmic scale; the logarithm has no
// value for 0 and the negative levels, which show 0.
int LogSignal(std::uint8_t raw) {
  const int level = static_cast<std::int8_t>(raw);
  if (level <= 0) return 0;
  return static_cast<int>(20.0 * std::log10(level) + 4.6 - 17.0 + 0.5);
}

ChannelRecord ReadChannel(const COncoreReader& in, const PositionLayout& layout, int k, int model) {
  const std::size_t at = layout.firstChannel + layout.channelWidth * static_cast<std::size_t>(k);
  ChannelRecord channel;
  const std::uint8_t svid = in.U8(at);
  channel.svid = svid >= 33 && !layout.wideSvidModels.Contains(model) ? 0 : svid;
  channel.mode = in.U8(at + 1);
  const std::uint8_t raw = in.U8(at + 2);
  if (layout.family == Family::Ha) {
    const std::uint8_t high = in.U8(at + 4);
    const std::uint8_t low = in.U8(at + 5);
    channel.signal = OffsetSignal(raw);
    channel.status = static_cast<std::uint8_t>((low & 0xF0) | ((low & 0x0F) >= 7 ? 0x08 : 0) |
                                               (high & 0x01));
    channel.used = (high & 0x08) != 0 || (low & 0x80) != 0 ? 1 : 0;
  } else {
    channel.signal = kLogSignalModels.Contains(model) ? LogSignal(raw) : OffsetSignal(raw);
    channel.status = in.U8(at + 3);
    channel.used = 1;
  }
  return channel;
}

// Elevation, azimuth and direction come from "@@Bb" and stay with the entry.
// When a channel now tracks another satellite, the entry takes the values of
// that satellite from wherever the table held it, not those of the satellite
// the channel tracked before.
void TakeElevationOf(ChannelRecord& entry, const ChannelTable& before, int svid) {
  entry.elevation = entry.azimuth = entry.direction = 0;
  for (const auto& old : before)
    if (old.svid == svid) {
      entry.elevation = old.elevation;
      entry.azimuth = old.azimuth;
      entry.direction = old.direction;
      return;
    }
}

void TakeChannels(OncoreDecoding& d, const PositionLayout& layout) {
  ChannelTable& channels = d.state.channels;
  const ChannelTable before = channels;
  for (auto& entry : channels) {
    entry.mode = 9;
    entry.status = 0;
    entry.signal = 0;
    entry.used = 0;
  }
  for (int k = 0; k < kChannelTableSize; ++k) {
    ChannelRecord& entry = channels[static_cast<std::size_t>(k)];
    if (k >= layout.channels) {
      entry = emptyChannel;
      continue;
    }
    const ChannelRecord fresh = ReadChannel(d.in, layout, k, d.state.receiverModel);
    if (fresh.svid != entry.svid) TakeElevationOf(entry, before, fresh.svid);
    entry.svid = fresh.svid;
    entry.signal = fresh.signal;
    entry.used = fresh.used;
    entry.mode = fresh.mode;
    entry.status = fresh.status;
  }
}

// --- Status -----------------------------------------------------------------

constexpr int kKeepMode = -2;

struct StatusBit {
  std::uint8_t bit;
  const char* text;
  int dimension;     // 0: leaves the fix dimension
  int positionMode;  // kKeepMode: leaves the position mode
};

// "@@Ea"/"@@Ba" receiver status byte, tested in this order.
constexpr StatusBit kStatusBits[] = {
    {0x80, "Position Propagate Mode, ", 0, 0},
    {0x40, "Poor Geometry (DOP>20), ", 0, 1},
    {0x20, "3-D Fix, ", 3, 0},
    {0x10, "Altitude Hold (2-D Fix), ", 2, 0},
    {0x08, "Acquiring Satellites or Position Hold, ", 1, 1},
    {0x04, "DGPS, ", 0, kKeepMode},
    {0x01, "Bad Almanac, ", 0, kKeepMode},
    {0x02, "Insufficient Satellites (<3), ", 0, kKeepMode},
};

struct FixType {
  const char* text;
  int dimension;
  int positionMode;
};

// "@@Ha" fix type (byte 129 >> 5).
constexpr FixType kFixTypes[8] = {
    {"", 0, -1},
    {"", 0, -1},
    {"Poor Geometry, ", 0, 1},
    {"Acquiring Satellites, ", 1, 1},
    {"Position Hold, ", 1, 1},
    {"Position Propagate Mode, ", 0, 0},
    {"Altitude Hold (2-D Fix), ", 2, 0},
    {"3-D Fix, ", 3, 0},
};

struct Status {
  std::string text;
  int positionMode = -1;
  int dimension = 0;  // 0: none named
  int quality = 0;
};

Status StatusOfByte(std::uint8_t status, std::uint8_t dopFlags) {
  Status out;
  for (const auto& entry : kStatusBits) {
    if ((status & entry.bit) == 0) continue;
    // Bad almanac makes the satellite count meaningless.
    if (entry.bit == 0x02 && (status & 0x01) != 0) continue;
    out.text += entry.text;
    if (entry.dimension != 0) out.dimension = entry.dimension;
    if (entry.positionMode != kKeepMode) out.positionMode = entry.positionMode;
  }
  if ((dopFlags & kSiteSurveyBit) != 0) out.positionMode = 2;
  if ((status & 0x80) != 0) out.quality = 4;
  else if ((status & 0x24) == 0x24) out.quality = 3;
  else if ((status & 0x20) != 0) out.quality = 2;
  else if ((status & 0x08) != 0) out.quality = 1;
  return out;
}

Status StatusOfHa(std::uint8_t fixByte, std::uint8_t flags) {
  const int fixType = fixByte >> 5;
  const FixType& type = kFixTypes[fixType];
  Status out{type.text, type.positionMode, type.dimension, 0};
  if ((flags & 0x80) != 0) out.text += "Cold Start or Bad Almanac, ";
  else if ((flags & 0x08) != 0) out.text += "Insufficient Satellites (<3), ";
  if ((flags & 0x40) != 0) out.text += "DGPS, ";
  if ((flags & 0x20) != 0) out.positionMode = 1;
  if ((flags & 0x10) != 0) out.positionMode = 2;
  if (fixType == 5) out.quality = 4;
  else if (fixType == 7 && (flags & 0x20) != 0) out.quality = 3;
  else if (fixType == 7) out.quality = 2;
  else if (fixType == 4) out.quality = 1;
  return out;
}

void ShowStatus(OncoreDecoding& d, const PositionLayout& layout) {
  const COncoreReader& in = d.in;
  IDecoderHost& host = d.host;
  const int model = d.state.receiverModel;
  const std::uint8_t dopFlags = in.U8(37);
  const std::uint8_t statusByte = layout.family == Family::Ha ? 0 : in.U8(StatusByteOffset(layout));

  Status status = layout.family == Family::Ha ? StatusOfHa(in.U8(129), in.U8(130))
                                              : StatusOfByte(statusByte, dopFlags);
  if (!status.text.empty()) status.text.resize(status.text.size() - 2);
  host.SetPositionMode(status.positionMode);
  if (layout.family == Family::Ha) {
    d.state.antennaState = (in.U8(130) >> 1) & 3;
    host.SetAntennaStatus(d.state.antennaState);
  }
  if (status.dimension != 0) host.NavSetFixDimension(status.dimension);
  host.NavSetSolutionQuality(status.quality);

  const double dop = in.U16(layout.dop) * 0.1;
  std::string dopText;
  if (layout.family == Family::Ha) {
    if (dop > 0 && host.NavFixDimension() == 3) dopText = fmt::format(FMT_COMPILE("PDOP = {:>4.1f}"), dop);
    else if (dop > 0 && host.NavFixDimension() == 2) dopText = fmt::format(FMT_COMPILE("HDOP = {:>4.1f}"), dop);
  } else if (layout.family == Family::Ba || kLogSignalModels.Contains(model)) {
    // These send their DOPs separately ("@@Bk"/"@@Ek").
    if ((statusByte & 0x10) == 0) dopText = host.NavDopText();
  } else {
    std::string own;
    const int dopType = dopFlags & kDopTypeMask;
    if (dop > 0 && dopType == 0) own = fmt::format(FMT_COMPILE("PDOP = {:>4.1f}"), dop);
    else if (dop > 0 && dopType == 1) own = fmt::format(FMT_COMPILE("HDOP = {:>4.1f}"), dop);
    if (!status.text.empty() && !own.empty()) status.text += ": ";
    status.text += own;
  }
  host.SetSatelliteCell(kReceiverStatusRow, kSummaryColumn, status.text);
  host.SetSatelliteCell(kDopRow, kSummaryColumn, dopText);
}

// --- PVT lines ----------------------------------------------------------------

// The lines are printf formats, written field by field into a buffer on the
// stack and copied once into the line that is kept: "%0.2u" is "{:02}" for an
// unsigned value, "0x%04x" is "0x{:04x}", and the decimals of the receiver's
// whole units are written from the whole number (AppendScaled).
using LineBuffer = TextBuffer<640>;

struct PositionFields {
  std::size_t latitude, longitude, ellipsoid, msl, speed3d, speed2d, heading, dop, visible,
      tracked, status, idTag;
  bool pdop;  // the fix type names the DOP a PDOP
};

// n / 10^decimals with that many decimals: what "%.{decimals}f" writes for
// n * 0.1 or n * 0.01. The product lies far closer to n / 10^decimals than
// half the last decimal, so rounding it gives exactly that quotient.
void AppendScaled(LineBuffer& line, std::int64_t n, int decimals) {
  const std::uint64_t magnitude = n < 0 ? 0 - static_cast<std::uint64_t>(n) : static_cast<std::uint64_t>(n);
  const std::uint64_t scale = decimals == 1 ? 10 : 100;
  if (n < 0) line.push_back('-');
  fmt::format_to(fmt::appender(line), FMT_COMPILE("{}."), magnitude / scale);
  if (decimals == 1)
    fmt::format_to(fmt::appender(line), FMT_COMPILE("{}"), magnitude % scale);
  else
    fmt::format_to(fmt::appender(line), FMT_COMPILE("{:02}"), magnitude % scale);
}

// A whole number in "%#10.8e": below 10^9 its digits are the mantissa's,
// exactly, with nothing to round; a larger one is left to fmt ("{:>#10.8e}",
// aligned right as printf aligns).
void AppendExponent(LineBuffer& line, std::int32_t n) {
  const double value = static_cast<double>(n);
  const std::uint32_t magnitude = n < 0 ? 0u - static_cast<std::uint32_t>(n) : static_cast<std::uint32_t>(n);
  if (magnitude >= 1'000'000'000u) {
    fmt::format_to(fmt::appender(line), FMT_COMPILE("{:>#10.8e}"), value);
    return;
  }
  const fmt::format_int digits(magnitude);
  const std::string_view d(digits.data(), digits.size());
  if (n < 0) line.push_back('-');
  line.push_back(d[0]);
  line.push_back('.');
  line.append(d.data() + 1, d.data() + d.size());
  for (std::size_t k = d.size(); k < 9; ++k) line.push_back('0');
  fmt::format_to(fmt::appender(line), FMT_COMPILE("e+{:02}"), d.size() - 1);
}

// The date and time that open a position line:
// "%0.2u/%0.2u/%0.4u, %0.2u:%0.2u:%012.9f, ".
void AppendFixClock(LineBuffer& line, const FixClock& t) {
  AppendPadded(line, t.month, 2);
  line.push_back('/');
  AppendPadded(line, t.day, 2);
  line.push_back('/');
  AppendPadded(line, t.year, 4);
  AppendText(line, ", ");
  AppendPadded(line, t.hours, 2);
  line.push_back(':');
  AppendPadded(line, t.minutes, 2);
  line.push_back(':');
  // "%012.9f" of seconds + nanoseconds * 1e-9: that double lies within 1e-13
  // of the whole nanoseconds, so at nine places it rounds to their digits.
  const std::uint64_t nanoseconds = std::uint64_t{t.seconds} * 1'000'000'000 + t.nanoseconds;
  AppendPadded(line, nanoseconds / 1'000'000'000, 2);
  line.push_back('.');
  AppendPadded(line, nanoseconds % 1'000'000'000, 9);
  AppendText(line, ", ");
}

// "%#10.8e,%#10.8e," of two angles in milliarcseconds.
void AppendAngles(LineBuffer& line, std::int32_t latitude, std::int32_t longitude) {
  AppendExponent(line, latitude);
  line.push_back(',');
  AppendExponent(line, longitude);
  line.push_back(',');
}

// The "@@Ha" line up to and including the quoted ID tag; "@@Hb" has no more:
// "...%#10.8e,%#10.8e,%4.2f,%4.2f,%4.2f,%4.2f,%3.1f,%s,%3.1f,%u,%u,0x%04x,\"%s\"",
// the heights and speeds in centimetres, the heading and the DOP in tenths.
void AppendPositionLinePrefix(LineBuffer& line, const COncoreReader& in, const PositionFields& f) {
  AppendFixClock(line, ReadFixClock(in));
  AppendAngles(line, in.S32(f.latitude), in.S32(f.longitude));
  for (const std::int64_t centimetres : {std::int64_t{in.S32(f.ellipsoid)}, std::int64_t{in.S32(f.msl)},
                                         std::int64_t{in.U16(f.speed3d)}, std::int64_t{in.U16(f.speed2d)}}) {
    AppendScaled(line, centimetres, 2);
    line.push_back(',');
  }
  AppendScaled(line, in.U16(f.heading), 1);
  AppendText(line, f.pdop ? ",PDOP," : ",HDOP,");
  AppendScaled(line, in.U16(f.dop), 1);
  fmt::format_to(fmt::appender(line), FMT_COMPILE(",{},{},0x{:04x},\""), in.U8(f.visible), in.U8(f.tracked),
                 in.U16(f.status));
  AppendText(line, TextField(in, f.idTag, 6));
  line.push_back('"');
}

std::string PositionLinePrefix(const COncoreReader& in, const PositionFields& f) {
  LineBuffer line;
  AppendPositionLinePrefix(line, in, f);
  return fmt::to_string(line);
}

std::string HaLine(const COncoreReader& in) {
  LineBuffer line;
  AppendPositionLinePrefix(line, in, {15, 19, 23, 27, 47, 49, 51, 53, 55, 56, 129, 145, (in.U8(129) >> 5) == 7});
  line.push_back(',');
  // "%u,%u,%u,%u,0x%04x," per channel: seventy fields a second, written
  // digit by digit rather than through the format machinery.
  for (std::size_t k = 57; k < 129; k += 6) {
    for (std::size_t byte = k; byte < k + 4; ++byte) {
      AppendDecimal(line, in.U8(byte));
      line.push_back(',');
    }
    AppendText(line, "0x");
    AppendHex(line, in.U16(k + 4), 4);
    line.push_back(',');
  }
  // "%u,%u,%i,%u,%3.1f,0x%02x,0x%06x", the temperature in halves of a degree.
  fmt::format_to(fmt::appender(line), FMT_COMPILE("{},{},{},{},"), in.U8(131), in.U8(132), in.S16(133),
                 in.U32(135));
  AppendScaled(line, std::int64_t{in.S16(139)} * 5, 1);
  fmt::format_to(fmt::appender(line), FMT_COMPILE(",0x{:02x},0x{:06x}"), in.U8(141), in.U24(142));
  return fmt::to_string(line);
}

// "...%#10.8e,%#10.8e,%4.2f,%4.2f,%4.2f,%3.1f,%s,%3.1f,%u,%u,0x%02x", then
// ",%u,%u,%u,0x%02x" per channel.
std::string EaBaLine(const COncoreReader& in, const PositionLayout& layout) {
  LineBuffer line;
  AppendFixClock(line, ReadFixClock(in));
  AppendAngles(line, in.S32(15), in.S32(19));
  for (const std::int64_t centimetres :
       {std::int64_t{in.S32(23)}, std::int64_t{in.S32(27)}, std::int64_t{in.U16(31)}}) {
    AppendScaled(line, centimetres, 2);
    line.push_back(',');
  }
  AppendScaled(line, in.U16(33), 1);
  AppendText(line, (in.U8(37) & kDopTypeMask) == 0 ? ",PDOP," : ",HDOP,");
  AppendScaled(line, in.U16(35), 1);
  fmt::format_to(fmt::appender(line), FMT_COMPILE(",{},{},0x{:02x}"), in.U8(38), in.U8(39),
                 in.U8(StatusByteOffset(layout)));
  for (int k = 0; k < layout.channels; ++k) {
    const std::size_t first = layout.firstChannel + 4 * static_cast<std::size_t>(k);
    fmt::format_to(fmt::appender(line), FMT_COMPILE(",{},{},{},0x{:02x}"), in.U8(first), in.U8(first + 1),
                   in.U8(first + 2), in.U8(first + 3));
  }
  return fmt::to_string(line);
}

// --- The algorithm shared by "@@Ha", "@@Ea" and "@@Ba" ----------------------

void TakeFix(OncoreDecoding& d, const PositionLayout& layout) {
  const COncoreReader& in = d.in;
  ReceiverState& s = d.state;
  IDecoderHost& host = d.host;
  const int model = s.receiverModel;

  TakeFixTime(d);

  const double latitude = in.S32(15) * kMasToDegrees;
  const double longitude = in.S32(19) * kMasToDegrees;
  const double ellipsoidHeight = in.S32(23) * 0.01;
  double mslHeight = in.S32(27) * 0.01;
  host.NavSetSpeed(in.U16(layout.speed) * kCmPerSecondToKnots);
  host.NavSetHeading(in.U16(layout.heading) * 0.1);

  const bool stampsArrival = layout.family == Family::Ea && kEaGeoidModels.Contains(model);
  if (stampsArrival) s.positionArrivalNs = host.RealtimeNs();
  if (mslHeight == 0.0 && layout.geoidModels.Contains(model))
    if (const auto separation = host.GeoidSeparation(latitude, longitude))
      mslHeight = ellipsoidHeight - *separation;
  if (stampsArrival) {
    s.antennaState = in.U8(37) >> 6;
    host.SetAntennaStatus(s.antennaState);
  }
  host.UpdatePositionDisplay(latitude, longitude, ellipsoidHeight, mslHeight);

  const unsigned visible = in.U8(layout.visible);
  const unsigned tracked = in.U8(layout.tracked);
  host.NavSetTrackedSatellites(static_cast<int>(tracked));
  host.SetSatelliteCell(kCountRow, kVisibleColumn, fmt::format(FMT_COMPILE("{} Visible"), visible));
  host.SetSatelliteCell(kCountRow, kTrackedColumn, fmt::format(FMT_COMPILE("{} Tracked"), tracked));

  TakeChannels(d, layout);
  ShowStatus(d, layout);
}

void DecodePositionStatus(OncoreDecoding& d, const PositionLayout& layout) {
  ReceiverState& s = d.state;
  IDecoderHost& host = d.host;
  // A receiver that sends several of these is followed through its richest
  // one; a lesser one takes over five ticks after the richer one stopped.
  const bool skipped = (layout.family == Family::Ea && s.haFresh > 0) ||
                       (layout.family == Family::Ba && (s.haFresh > 0 || s.eaFresh > 0));
  if (!skipped) TakeFix(d, layout);

  if (d.LinesWanted()) {
    d.pvtLine = layout.family == Family::Ha ? HaLine(d.in) : EaBaLine(d.in, layout);
    d.responseText = layout.linePrefix + d.pvtLine;
  }

  host.UpdateSatelliteTable();
  s.*layout.fresh = kFreshTicks;

  host.SetTimer(kSilenceWatchdogTimer, kSilenceWatchdogMs);
  if (layout.family == Family::Ha) {
    if ((d.in.U8(130) & 0x58) == 0) {
      host.KillTimer(kDefaultsTimer);
    } else if (s.antennaState != 0 && !host.TimerActive(kDefaultsTimer)) {
      // Started once, not at every message: restarted each second it would
      // never run out.
      host.SetTimer(kDefaultsTimer, kDefaultsTimerMs);
    }
  } else {
    const std::uint8_t status = skipped ? 0 : d.in.U8(StatusByteOffset(layout));
    if ((status & 0x03) == 0) host.KillTimer(kDefaultsTimer);
  }
}

}  // namespace

void DecodeHa(OncoreDecoding& d) { DecodePositionStatus(d, kHaLayout); }
void DecodeEa(OncoreDecoding& d) { DecodePositionStatus(d, kEaLayout); }
void DecodeBa(OncoreDecoding& d) { DecodePositionStatus(d, kBaLayout); }

// The short position changes no time, position, count, status cell, freshness
// counter or timer: a receiver sends it next to "@@Ha", and the time label
// that the next 1PPS edge uses is that of "@@Ha".
void DecodeHb(OncoreDecoding& d) {
  const COncoreReader& in = d.in;
  d.state.antennaState = (in.U8(42) >> 1) & 3;
  if (d.LinesWanted()) {
    d.pvtLine = PositionLinePrefix(
        in, {15, 19, 23, 27, 31, 33, 35, 37, 39, 40, 41, 45, (in.U8(41) >> 5) == 7});
    d.responseText = "@@Hb " + d.pvtLine;
  }
  d.host.UpdateSatelliteTable();
}

void DecodeHr(OncoreDecoding& d) {
  if (!d.LinesWanted()) return;
  const COncoreReader& in = d.in;
  d.pvtLine = fmt::sprintf(
      "%0.2u/%0.2u/%0.4u, %0.2u:%0.2u:%0.2u, %u,%u,%#10.8e,%#10.8e,%4.2f,%4.2f,%3.1f,%s,%3.1f,%u,"
      "0x%04x,0x%04x,\"%s\" ",
      in.U8(4), in.U8(5), in.U16(6), in.U8(8), in.U8(9), in.U8(10), in.U16(11), in.U32(13),
      static_cast<double>(in.S32(17)), static_cast<double>(in.S32(21)), in.S32(25) * 0.01,
      in.U16(29) * 0.01, in.U16(31) * 0.1, (in.U8(37) & 0x01) != 0 ? "HDOP" : "PDOP",
      in.U16(35) * 0.1, in.U8(38), in.U16(39), in.U16(33), TextField(in, 161, 6));
  d.responseText = "@@Hr " + d.pvtLine;
}

void DecodeEq(OncoreDecoding& d) { d.responseText += PrintableText(d.in.Bytes(4, 89)); }

}  // namespace qor32
