// The messages of the Oncore receivers, field by field as each generation
// writes them.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "sim/OncoreReceiver.h"
#include "sim/OncoreWriter.h"
#include "sim/SimRandom.h"
#include "sim/SimTime.h"

namespace qor32::sim {
namespace {

std::int32_t Mas(double degrees) { return static_cast<std::int32_t>(std::lround(degrees * 3'600'000.0)); }
std::int32_t Cm(double metres) { return static_cast<std::int32_t>(std::lround(metres * 100.0)); }

void AppendDateTime(COncorePayload& p, const CivilTime& c) {
  p.U8(static_cast<std::uint32_t>(c.month)).U8(static_cast<std::uint32_t>(c.day));
  p.U16(static_cast<std::uint32_t>(c.year));
  p.U8(static_cast<std::uint32_t>(c.hour)).U8(static_cast<std::uint32_t>(c.minute));
  p.U8(static_cast<std::uint32_t>(c.second));
}

void AppendPosition(COncorePayload& p, const SimPosition& pos) {
  p.S32(Mas(pos.latitudeDeg)).S32(Mas(pos.longitudeDeg)).S32(Cm(pos.heightM)).S32(Cm(pos.MslHeightM()));
}

std::uint32_t Tenths(double value) { return static_cast<std::uint32_t>(std::min(999.9, value) * 10 + 0.5); }

// The 12-channel fix type: 7 3-D, 6 2-D, 4 position hold, 3 acquiring.
int FixType(const SimSolution& s) {
  switch (s.fix) {
    case SimFix::ThreeD: return 7;
    case SimFix::TwoD: return 6;
    case SimFix::Hold: return 4;
    case SimFix::None: break;
  }
  return 3;
}

// The DOP the position messages carry: PDOP with a 3-D fix, HDOP otherwise.
double PositionDop(const SimSolution& s) {
  if (!s.dops.valid || !s.HasFix()) return 0;
  return s.fix == SimFix::ThreeD ? s.dops.pdop : s.dops.hdop;
}

}  // namespace

// Raw signal level of a channel: C/No in dB-Hz, except the 6-channel class,
// whose level is a linear amplitude (up to 127) that reads back as C/No
// through 20 log10.
int COncoreReceiver::SignalOf(const SimChannel& c) const {
  if (c.mode != 8) return 0;
  if (model_.generation != OncoreGeneration::Six) return c.cno;
  return std::clamp(static_cast<int>(std::lround(std::pow(10.0, (c.cno - 4.6) / 20.0))), 1, 127);
}

std::string COncoreReceiver::PositionStatus(const SimMoment& moment) const {
  const SimSolution& s = solution_;
  const std::int64_t t = s.utcSecond;
  COncorePayload p;
  AppendDateTime(p, ReportedPositionTime(moment));
  p.U32(0);  // the fix is of the second itself
  AppendPosition(p, s.position);
  AppendPosition(p, s.position);  // unfiltered
  p.U16(static_cast<std::uint32_t>(s.speed3dCms)).U16(static_cast<std::uint32_t>(s.speed2dCms));
  p.U16(static_cast<std::uint32_t>(s.headingDeci));
  p.U16(Tenths(PositionDop(s)));
  p.U8(static_cast<std::uint32_t>(s.visible)).U8(static_cast<std::uint32_t>(s.tracked));
  for (const auto& c : s.channels) {
    const std::uint32_t accuracy = c.prn != 0 ? 1 : 0;
    p.U8(static_cast<std::uint32_t>(c.prn)).U8(static_cast<std::uint32_t>(c.mode));
    p.U8(static_cast<std::uint32_t>(SignalOf(c))).U8(static_cast<std::uint32_t>(c.iode));
    p.U8(0).U8((c.used ? 0x80U : 0U) | accuracy);
  }
  std::uint32_t statusLow = 0;
  if (s.tracked < 3) statusLow |= 0x08;
  if (moment.faults->antenna == AntennaFault::Short) statusLow |= 0x02;  // overcurrent
  if (moment.faults->antenna == AntennaFault::Open) statusLow |= 0x04;   // undercurrent
  if (settings_.positionControl == 3) statusLow |= 0x10;
  p.U8(static_cast<std::uint32_t>(FixType(s)) << 5).U8(statusLow);
  p.Zeros(2);
  constexpr double kTwoPi = 2 * std::numbers::pi;
  const double day = std::fmod(static_cast<double>(t), 86400.0) / 86400.0;
  p.S16(static_cast<std::int32_t>(40 + 15 * std::sin(kTwoPi * day * 7)));        // clock bias
  p.U32(static_cast<std::uint32_t>(28000 + 400 * std::sin(kTwoPi * day * 3)));  // oscillator
  p.S16(static_cast<std::int32_t>(2 * (31 + 4 * std::sin(kTwoPi * day))));      // half degrees
  p.U8(0x80U | static_cast<std::uint32_t>(s.clock.gpsUtcOffset));
  p.U8(static_cast<std::uint32_t>(settings_.gmtSign)).U8(static_cast<std::uint32_t>(settings_.gmtHours));
  p.U8(static_cast<std::uint32_t>(settings_.gmtMinutes));
  p.Text(settings_.idTag, 6);
  return OncoreFrame("Ha", p.Bytes());
}

std::string COncoreReceiver::ShortPosition(const SimMoment& moment) const {
  const SimSolution& s = solution_;
  COncorePayload p;
  AppendDateTime(p, ReportedPositionTime(moment));
  p.U32(0);
  AppendPosition(p, s.position);
  p.U16(static_cast<std::uint32_t>(s.speed3dCms)).U16(static_cast<std::uint32_t>(s.speed2dCms));
  p.U16(static_cast<std::uint32_t>(s.headingDeci));
  p.U16(Tenths(PositionDop(s)));
  p.U8(static_cast<std::uint32_t>(s.visible)).U8(static_cast<std::uint32_t>(s.tracked));
  std::uint32_t statusLow = s.tracked < 3 ? 0x08 : 0;
  if (moment.faults->antenna == AntennaFault::Short) statusLow |= 0x02;
  if (moment.faults->antenna == AntennaFault::Open) statusLow |= 0x04;
  p.U8(static_cast<std::uint32_t>(FixType(s)) << 5).U8(statusLow);
  p.Zeros(2);
  p.Text(settings_.idTag, 6);
  return OncoreFrame("Hb", p.Bytes());
}

std::string COncoreReceiver::TraimStatus12(const SimMoment& moment) const {
  const SimSolution& s = solution_;
  const std::int64_t t = s.utcSecond;
  COncorePayload p;
  p.U8(PpsOutput(moment) ? 1 : 0);
  p.U8(settings_.timeMode == 0 ? 1 : 0);
  p.U8(s.HasFix() ? 0 : 1);
  p.U8(s.usedCount >= 5 ? 0 : s.usedCount == 4 ? 1 : 2);
  p.U32(0);  // nothing removed
  p.U16(static_cast<std::uint32_t>(Between(6, 30, 21, {t})));
  p.S8(static_cast<std::int32_t>(std::lround(Between(-26, 26, 22, {t}))));
  for (const auto& c : s.channels) {
    p.U8(c.used ? static_cast<std::uint32_t>(c.prn) : 0U);
    p.U32(c.used ? static_cast<std::uint32_t>(Between(0, 40, 23, {t, c.prn})) : 0U);
  }
  return OncoreFrame("Hn", p.Bytes());
}

// "@@Ea" (8 channels) and "@@Ba" (6): the date, time and position as in
// "@@Ha", then speed, heading, DOP and its type, the counts, four bytes a
// channel and the receiver status.
std::string COncoreReceiver::PositionStatus86(const SimMoment& moment) const {
  const SimSolution& s = solution_;
  const bool eight = model_.generation == OncoreGeneration::Eight;
  COncorePayload p;
  AppendDateTime(p, ReportedPositionTime(moment));
  p.U32(0);
  AppendPosition(p, s.position);
  p.U16(static_cast<std::uint32_t>(s.speed2dCms)).U16(static_cast<std::uint32_t>(s.headingDeci));
  p.U16(Tenths(PositionDop(s)));
  std::uint32_t dopType = s.fix == SimFix::ThreeD || !s.HasFix() ? 0 : 1;
  if (settings_.positionControl == 3) dopType |= 0x20;
  if (moment.faults->antenna == AntennaFault::Short) dopType |= 0x40;  // overcurrent
  if (moment.faults->antenna == AntennaFault::Open) dopType |= 0x80;   // undercurrent
  p.U8(dopType);
  p.U8(static_cast<std::uint32_t>(s.visible)).U8(static_cast<std::uint32_t>(s.tracked));
  for (int ch = 0; ch < ChannelCount(); ++ch) {
    const SimChannel& c = s.channels[static_cast<std::size_t>(ch)];
    p.U8(static_cast<std::uint32_t>(c.prn)).U8(static_cast<std::uint32_t>(c.mode));
    p.U8(static_cast<std::uint32_t>(SignalOf(c))).U8(c.used ? 0x80U : 0U);
  }
  std::uint32_t status = 0;
  switch (s.fix) {
    case SimFix::ThreeD: status = 0x20; break;
    case SimFix::TwoD: status = 0x10; break;
    case SimFix::Hold:
    case SimFix::None: status = 0x08; break;
  }
  if (s.tracked < 3) status |= 0x02;
  p.U8(status);
  return OncoreFrame(eight ? "Ea" : "Ba", p.Bytes());
}

// "@@Ek" / "@@Bk": GDOP, PDOP, HDOP, VDOP and TDOP in tenths; no DGPS, so
// the correction block and its age stay 0.
std::string COncoreReceiver::Dops86() const {
  const Dops& d = solution_.dops;
  const bool eight = model_.generation == OncoreGeneration::Eight;
  COncorePayload p;
  if (d.valid && solution_.HasFix())
    p.U16(Tenths(d.gdop)).U16(Tenths(d.pdop)).U16(Tenths(d.hdop)).U16(Tenths(d.vdop)).U16(Tenths(d.tdop));
  else
    p.Zeros(10);
  p.Zeros(eight ? 54 : 52);
  return OncoreFrame(eight ? "Ek" : "Bk", p.Bytes());
}

// "@@Eg" / "@@Bg": the GPS time of week, then per channel the satellite,
// its state, the signal's travel time, the carrier phase in cycles, the
// accumulated Doppler count and the Doppler in Hz. The 12-channel class
// sends its first eight channels.
std::string COncoreReceiver::Measurements(const SimMoment& moment) const {
  constexpr double kEarthRadiusM = 6'371'000.0, kOrbitHeightM = 20'200'000.0, kLightMps = 299'792'458.0;
  const bool six = model_.generation == OncoreGeneration::Six;
  const int channels = six ? 6 : 8;
  const std::int64_t gpsSecond = moment.clock.gpsSecond;
  COncorePayload p;
  p.U24(static_cast<std::uint32_t>(gpsSecond % (7 * 86'400))).U32(0);
  for (int k = 0; k < channels; ++k) {
    const SimChannel& c = solution_.channels[static_cast<std::size_t>(k)];
    if (c.prn == 0 || c.mode != 8) {
      p.Zeros(18);
      continue;
    }
    const double sinElevation = std::sin(c.elevationDeg * std::numbers::pi / 180.0);
    const double rangeM = std::sqrt(std::pow(kEarthRadiusM * sinElevation, 2) +
                                    2 * kEarthRadiusM * kOrbitHeightM + kOrbitHeightM * kOrbitHeightM) -
                          kEarthRadiusM * sinElevation;
    const double travelNs = rangeM / kLightMps * 1e9;
    const double cycles = std::fmod(std::abs(c.dopplerHz) * static_cast<double>(moment.utcSecond % 86'400), 65'536.0);
    const auto whole = static_cast<std::uint32_t>(cycles);
    p.U8(static_cast<std::uint32_t>(c.prn)).U8(c.used ? 0xA0 : 0x80);
    p.U24(0).U32(static_cast<std::uint32_t>(std::lround(travelNs)));
    p.U16(whole).U16(static_cast<std::uint32_t>((cycles - whole) * 65'536.0));
    p.U24(static_cast<std::uint32_t>(static_cast<std::int64_t>(cycles * 16) & 0xFFFFFF));
    p.S16(static_cast<std::int32_t>(std::clamp(std::lround(c.dopplerHz), -32'768L, 32'767L)));
  }
  return OncoreFrame(six ? "Bg" : "Eg", p.Bytes());
}

// "@@En" / "@@Bn": the T-RAIM settings, the solution's state, the one-sigma
// accuracy and sawtooth, then five bytes a channel.
std::string COncoreReceiver::TraimStatus86(const SimMoment& moment) const {
  const SimSolution& s = solution_;
  const std::int64_t t = s.utcSecond;
  const bool eight = model_.generation == OncoreGeneration::Eight;
  (void)moment;
  COncorePayload p;
  p.U8(static_cast<std::uint32_t>(settings_.traimRate));
  p.U8(static_cast<std::uint32_t>(settings_.traimEnabled));
  p.U16(static_cast<std::uint32_t>(settings_.traimLimit));
  p.U8(static_cast<std::uint32_t>(settings_.ppsControl));
  p.U8(static_cast<std::uint32_t>(settings_.ppsSync));
  p.U8(s.HasFix() ? 0 : 2);                                          // solution: OK or unknown
  p.U8(s.usedCount >= 5 ? 0 : s.usedCount == 4 ? 1 : 2);            // detect and isolate
  p.U32(0);                                                         // nothing removed
  p.Zeros(7);
  p.U16(static_cast<std::uint32_t>(Between(8, 40, 21, {t})));       // one sigma, ns
  p.S8(static_cast<std::int32_t>(std::lround(Between(-40, 40, 22, {t}))));  // sawtooth, ns
  for (int ch = 0; ch < ChannelCount(); ++ch) {
    const SimChannel& c = s.channels[static_cast<std::size_t>(ch)];
    p.U8(c.used ? static_cast<std::uint32_t>(c.prn) : 0U);
    p.U32(c.used ? static_cast<std::uint32_t>(Between(0, 60, 23, {t, c.prn})) : 0U);
  }
  return OncoreFrame(eight ? "En" : "Bn", p.Bytes());
}

std::string COncoreReceiver::VisibleSatellites(const SimMoment& moment) const {
  const auto& satellites = moment.sky->satellites;
  const std::size_t count = std::min<std::size_t>(satellites.size(), 12);
  COncorePayload p;
  p.U8(static_cast<std::uint32_t>(count));
  for (std::size_t i = 0; i < 12; ++i) {
    if (i >= count) {
      p.Zeros(7);
      continue;
    }
    const SimSatellite& sat = satellites[i];
    long azimuth = std::lround(sat.azimuthDeg);
    if (azimuth >= 360) azimuth -= 360;
    p.U8(static_cast<std::uint32_t>(sat.prn));
    p.S16(static_cast<std::int32_t>(std::lround(sat.dopplerHz)));
    p.U8(static_cast<std::uint32_t>(std::lround(sat.elevationDeg)));
    p.U16(static_cast<std::uint32_t>(azimuth));
    p.U8(0);  // healthy
  }
  return OncoreFrame("Bb", p.Bytes());
}

// The identification text in its fixed columns: lines of 26 characters and
// CR LF after the copyright line, the last line closed by the frame's own
// CR LF.
std::string COncoreReceiver::Identification() const {
  auto line = [](std::string text) {
    text.resize(26, ' ');
    return text;
  };
  const OncoreModel& id = model_;
  std::string text = std::string("\r\nCOPYRIGHT ") + id.copyright + " MOTOROLA INC.\r\n";
  text += line(std::string("SFTW P/N # ") + id.softwarePart) + "\r\n";
  text += line(std::string("SOFTWARE VER # ") + id.version) + "\r\n";
  text += line(std::string("SOFTWARE REV # ") + id.revision) + "\r\n";
  text += line(std::string("SOFTWARE DATE  ") + id.date) + "\r\n";
  text += line(std::string("MODEL # ") + id.modelNumber) + "\r\n";
  text += line("HWDR P/N # 2") + "\r\n";
  text += line("SERIAL # R0K3HD") + "\r\n";
  text += line("MANUFACTUR DATE 3B23") + "\r\n";
  text += line("OPTIONS LIST    6");
  return OncoreFrame("Cj", text);
}

// Everything passes but the antenna, which these tests sense.
std::string COncoreReceiver::SelfTestResult(const SimMoment& moment) const {
  const AntennaFault antenna = moment.faults->antenna;
  COncorePayload p;
  switch (model_.generation) {
    case OncoreGeneration::Twelve: {
      std::uint32_t word = 0;
      if (antenna == AntennaFault::Short) word |= 0x400000;  // "OC"
      if (antenna == AntennaFault::Open) word |= 0x800000;   // "UC"
      p.U24(word);
      return OncoreFrame("Ia", p.Bytes());
    }
    case OncoreGeneration::Eight: {
      std::uint32_t a = 0;
      if (antenna == AntennaFault::Open) a |= 0x80;   // undercurrent
      if (antenna == AntennaFault::Short) a |= 0x40;  // overcurrent
      p.U8(a).U8(0);
      return OncoreFrame("Fa", p.Bytes());
    }
    case OncoreGeneration::Six:
      p.U8(0).U8(0);
      return OncoreFrame("Ca", p.Bytes());
  }
  return {};
}

}  // namespace qor32::sim
