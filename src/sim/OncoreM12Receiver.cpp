/*
 * Simulates a timing receiver that speaks the binary "@@" protocol. Each second, Solve turns the
 * sky view and the faults into an M12Solution: channel assignment, tracking, fix type, position
 * and status bits. OnSecond then sends the periodic messages the settings ask for. Receive
 * collects bytes into input_, finds framed commands through the kCommands table and dispatches
 * them to member handlers. Each handler checks its values, stores them in settings_ and answers
 * with the setting in force. settings_, solution_, assigned_ and the survey counter are the state
 * that solving, messages and handlers share.
 */
#include "sim/OncoreM12Receiver.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "sim/OncoreWriter.h"
#include "sim/SimRandom.h"

namespace qor32::sim {
namespace {

// 1024 weeks in seconds (619,315,200), the span a week-number rollover fault moves the reported
// time back by.
constexpr std::int64_t kRolloverSeconds = 1024LL * 7 * 86400;
// Below this a satellite's signal is lost in the ground clutter.
constexpr double kTrackingFloorDeg = 1.0;
// With this fault only the highest satellites get through.
constexpr std::size_t kObstructedSatellites = 3;

struct CivilTime {
  int year, month, day, hour, minute, second;
};

// Splits a UTC second count into calendar date and time of day through std::chrono. Flooring to
// days keeps times before 1970 on the right day.
CivilTime CivilOf(std::int64_t utcSecond) {
  using namespace std::chrono;
  const sys_seconds t{seconds{utcSecond}};
  const sys_days day = floor<days>(t);
  const year_month_day ymd{day};
  const hh_mm_ss hms{t - day};
  return {static_cast<int>(ymd.year()), static_cast<int>(static_cast<unsigned>(ymd.month())),
          static_cast<int>(static_cast<unsigned>(ymd.day())), static_cast<int>(hms.hours().count()),
          static_cast<int>(hms.minutes().count()), static_cast<int>(hms.seconds().count())};
}

// Degrees to milliarcseconds, rounded: 47.5° gives 171,000,000.
std::int32_t Mas(double degrees) { return static_cast<std::int32_t>(std::lround(degrees * 3'600'000.0)); }
std::int32_t Cm(double metres) { return static_cast<std::int32_t>(std::lround(metres * 100.0)); }

// Reads width bytes big-endian from at on; the caller must make sure that many bytes exist.
std::uint32_t ReadU(std::string_view p, std::size_t at, std::size_t width) {
  std::uint32_t v = 0;
  for (std::size_t i = 0; i < width; ++i) v = (v << 8) | static_cast<std::uint8_t>(p[at + i]);
  return v;
}
// The four bytes are read unsigned and then reinterpreted as two's complement.
std::int32_t ReadS32(std::string_view p, std::size_t at) { return static_cast<std::int32_t>(ReadU(p, at, 4)); }
std::uint8_t Byte(std::string_view p, std::size_t at) { return static_cast<std::uint8_t>(p[at]); }

// The time the receiver reports for a second: GPS time when set so, and a
// week-number rollover early under that fault.
std::int64_t ReportedSecond(std::int64_t utcSecond, int timeMode, const SimFaults& faults) {
  // timeMode 0 reports GPS time, which runs ahead of UTC by the leap-second offset; any other mode
  // reports UTC.
  std::int64_t t = utcSecond;
  if (timeMode == 0) t += COncoreM12Receiver::kGpsUtcOffset;
  if (faults.weekRollover) t -= kRolloverSeconds;
  return t;
}

// The layout is month, day, two-byte year, hour, minute, second, the order the time-bearing
// messages and the Gb reply share.
void AppendDateTime(COncorePayload& p, std::int64_t second) {
  const CivilTime c = CivilOf(second);
  p.U8(static_cast<std::uint32_t>(c.month)).U8(static_cast<std::uint32_t>(c.day));
  p.U16(static_cast<std::uint32_t>(c.year));
  p.U8(static_cast<std::uint32_t>(c.hour)).U8(static_cast<std::uint32_t>(c.minute));
  p.U8(static_cast<std::uint32_t>(c.second));
}

void AppendPosition(COncorePayload& p, const SimPosition& pos) {
  // Latitude and longitude in milliarcseconds, then the ellipsoid height and the MSL height in
  // centimetres.
  p.S32(Mas(pos.latitudeDeg)).S32(Mas(pos.longitudeDeg)).S32(Cm(pos.heightM)).S32(Cm(pos.MslHeightM()));
}

SimPosition PositionOf(std::int32_t latMas, std::int32_t lonMas, std::int32_t heightCm, bool msl,
                       const SimPosition& site) {
  // Starting from the site keeps every field other than the three given.
  SimPosition pos = site;
  pos.latitudeDeg = latMas / 3'600'000.0;
  pos.longitudeDeg = lonMas / 3'600'000.0;
  // A height given above mean sea level has the site's geoid separation added to it, to match the
  // height above the ellipsoid that heightM holds.
  pos.heightM = heightCm / 100.0 + (msl ? site.geoidSeparationM : 0.0);
  return pos;
}

// ±90°, ±180° and -1,000 m to 18,000 m, in milliarcseconds and centimetres.
bool ValidLatitude(std::int32_t mas) { return mas >= -324'000'000 && mas <= 324'000'000; }
bool ValidLongitude(std::int32_t mas) { return mas >= -648'000'000 && mas <= 648'000'000; }
bool ValidHeight(std::int32_t cm) { return cm >= -100'000 && cm <= 1'800'000; }

// Builds a key from each satellite's PRN, rounded elevation and rounded azimuth, in sky order, so
// a Bb message goes out again only when one of these changes.
std::string BbKey(const SkyView& sky) {
  std::string key;
  for (const auto& sat : sky.satellites) {
    key += std::to_string(sat.prn) + ':' + std::to_string(std::lround(sat.elevationDeg)) + ':' +
           std::to_string(std::lround(sat.azimuthDeg)) + ',';
  }
  return key;
}

}  // namespace

// Payload lengths of every command the program can send to an Oncore
// receiver, so that the receiver stays in step with the stream even for the
// commands it does not know what to do with.
const COncoreM12Receiver::Command COncoreM12Receiver::kCommands[] = {
    {"Aa", 3, nullptr},
    {"Ab", 3, nullptr},
    {"Ac", 4, nullptr},
    {"Ad", 4, nullptr},
    {"Ae", 4, nullptr},
    {"Af", 5, nullptr},
    {"Ag", 1, &COncoreM12Receiver::OnAg},
    {"Ah", 1, nullptr},
    {"Ai", 2, nullptr},
    {"Aj", 1, nullptr},
    {"Ak", 2, nullptr},
    {"Al", 2, nullptr},
    {"Am", 5, &COncoreM12Receiver::OnAm},
    {"An", 1, nullptr},
    {"Aq", 1, &COncoreM12Receiver::OnAq},
    {"Ar", 1, nullptr},
    {"As", 13, &COncoreM12Receiver::OnAs},
    {"At", 1, nullptr},
    {"Au", 5, &COncoreM12Receiver::OnAu},
    {"Av", 1, nullptr},
    {"Aw", 1, &COncoreM12Receiver::OnAw},
    {"Ax", 2, nullptr},
    {"Ay", 4, &COncoreM12Receiver::OnAy},
    {"Az", 4, &COncoreM12Receiver::OnAz},
    {"AB", 1, nullptr},
    {"AE", 1, nullptr},
    {"AP", 1, &COncoreM12Receiver::OnAP},
    {"AQ", 1, &COncoreM12Receiver::OnAQ},
    {"AS", 1, nullptr},
    {"Ba", 1, nullptr},
    {"Bb", 1, &COncoreM12Receiver::OnBb},
    {"Bd", 1, nullptr},
    {"Bg", 1, nullptr},
    {"Bh", 1, nullptr},
    {"Bi", 1, nullptr},
    {"Bj", 0, nullptr},
    {"Bk", 1, nullptr},
    {"Bl", 1, nullptr},
    {"Bn", 15, nullptr},
    {"Bo", 1, &COncoreM12Receiver::OnBo},
    {"Ca", 0, nullptr},
    {"Cf", 0, &COncoreM12Receiver::OnCf},
    {"Cg", 1, &COncoreM12Receiver::OnCg},
    {"Ci", 1, nullptr},
    {"Cj", 0, &COncoreM12Receiver::OnCj},
    {"Ea", 1, nullptr},
    {"Eg", 1, nullptr},
    {"Ek", 1, nullptr},
    {"En", 15, nullptr},
    {"Fa", 0, nullptr},
    {"Ga", 13, &COncoreM12Receiver::OnGa},
    {"Gb", 10, &COncoreM12Receiver::OnGb},
    {"Gc", 1, &COncoreM12Receiver::OnGc},
    {"Gd", 1, &COncoreM12Receiver::OnGd},
    {"Ge", 1, &COncoreM12Receiver::OnGe},
    {"Gf", 2, &COncoreM12Receiver::OnGf},
    {"Gj", 0, &COncoreM12Receiver::OnGj},
    {"Gk", 6, &COncoreM12Receiver::OnGk},
    {"Ha", 1, &COncoreM12Receiver::OnHa},
    {"Hb", 1, &COncoreM12Receiver::OnHb},
    {"Hn", 1, &COncoreM12Receiver::OnHn},
    {"Ia", 0, &COncoreM12Receiver::OnIa},
    {"Sc", 1, nullptr},
    {"Wb", 2, nullptr},
};

COncoreM12Receiver::COncoreM12Receiver(M12Variant variant) : variant_(variant) {}

// A linear search of kCommands. The match is case-sensitive, so "Aq" and "AQ" are separate
// commands.
const COncoreM12Receiver::Command* COncoreM12Receiver::FindCommand(std::string_view id) {
  for (const auto& command : kCommands)
    if (id == std::string_view(command.id, 2)) return &command;
  return nullptr;
}

// 9600 baud, 8 data bits, no parity; other fields keep their SerialSettings defaults.
SerialSettings COncoreM12Receiver::Listening() const {
  SerialSettings settings;
  settings.baudRate = 9600;
  settings.dataBits = 8;
  settings.parityEnabled = false;
  return settings;
}

// A full power-on reset, which unlike the Cf command also drops the solution, the channel
// assignments and any partly received bytes.
void COncoreM12Receiver::Restart() {
  settings_ = M12Settings{};
  solution_ = M12Solution{};
  solved_ = false;
  assigned_.fill(0);
  havePosition_ = false;
  surveyedFixes_ = 0;
  selfTestPending_ = false;
  lastBbKey_.clear();
  input_.clear();
}

std::int64_t COncoreM12Receiver::PpsShiftNs() const {
  // The configured offset minus the cable delay: an offset of 100 ns with a 250 ns cable gives
  // -150 ns.
  return static_cast<std::int64_t>(settings_.ppsOffsetNs) - static_cast<std::int64_t>(settings_.cableDelayNs);
}

bool COncoreM12Receiver::PpsOutput(const SimMoment&) const {
  // 0 turns the pulse off, 2 needs any tracked satellite and 3 needs a fix. 1, the default, pulses
  // always; OnGc accepts nothing above 3.
  switch (settings_.ppsControl) {
    case 0: return false;
    case 2: return solution_.tracked > 0;
    case 3: return solution_.HasFix();
    default: return true;
  }
}

// --- The solution of a second ------------------------------------------------

void COncoreM12Receiver::EnsureSolution(const SimMoment& moment) {
  // Handlers call this, so commands that arrive before the first OnSecond still find a solution to
  // report.
  if (!solved_) Solve(moment);
}

void COncoreM12Receiver::Solve(const SimMoment& moment) {
  const SkyView& sky = *moment.sky;
  const SimFaults& faults = *moment.faults;
  M12Solution s;
  s.utcSecond = moment.utcSecond;
  // The visible count is capped at the twelve channels.
  s.visible = static_cast<int>(std::min<std::size_t>(sky.satellites.size(), 12));

  auto find = [&](int prn) -> const SimSatellite* {
    for (const auto& sat : sky.satellites)
      if (sat.prn == prn) return &sat;
    return nullptr;
  };
  // A satellite keeps its channel while it is up; a rising one takes a free
  // channel, the highest first.
  for (int& prn : assigned_)
    if (prn != 0 && find(prn) == nullptr) prn = 0;
  std::vector<const SimSatellite*> byElevation;
  for (const auto& sat : sky.satellites) byElevation.push_back(&sat);
  // Sorting by elevation, highest first, gives rising satellites their free channels in that
  // order, and gives the tracking list below its highest-first order. The stable sort keeps sky
  // order among equal elevations.
  std::stable_sort(byElevation.begin(), byElevation.end(),
                   [](const SimSatellite* a, const SimSatellite* b) { return a->elevationDeg > b->elevationDeg; });
  for (const SimSatellite* sat : byElevation) {
    if (std::find(assigned_.begin(), assigned_.end(), sat->prn) != assigned_.end()) continue;
    auto free = std::find(assigned_.begin(), assigned_.end(), 0);
    // Once all twelve channels are taken, lower satellites get none.
    if (free == assigned_.end()) break;
    *free = sat->prn;
  }

  std::vector<int> heard;
  // Under any antenna fault nothing is heard, so no channel tracks.
  if (faults.antenna == AntennaFault::None) {
    for (const SimSatellite* sat : byElevation) {
      if (sat->elevationDeg < kTrackingFloorDeg) continue;
      // With the obstruction fault only the first three satellites above the floor, the highest,
      // are heard.
      if (faults.tooFewSatellites && heard.size() >= kObstructedSatellites) break;
      heard.push_back(sat->prn);
    }
  }

  std::vector<SimSatellite> usable;
  std::array<bool, 12> usableChannel{};
  for (std::size_t ch = 0; ch < 12; ++ch) {
    const int prn = assigned_[ch];
    if (prn == 0) continue;
    const SimSatellite* sat = find(prn);
    M12Channel& c = s.channels[ch];
    c.prn = prn;
    // The ephemeris changes every two hours.
    c.iode = static_cast<int>(Hash(7, {prn, moment.utcSecond / 7200}) & 0xFF);
    // An assigned satellite that is not heard keeps its channel and IODE but stays out of
    // tracking, in mode 0.
    if (std::find(heard.begin(), heard.end(), prn) == heard.end()) continue;  // code search
    c.mode = 8;
    c.cno = static_cast<int>(std::lround(sat->cnoDbHz));
    ++s.tracked;
    // Bit prn-1 of the ignore mask drops PRNs 1 to 32 from the fix while still tracking them;
    // other PRNs are never masked.
    const bool ignored = prn >= 1 && prn <= 32 && (settings_.ignoredSatellites >> (prn - 1)) & 1U;
    // Tracked satellites below the elevation mask are also tracked but not used.
    if (sat->elevationDeg >= settings_.elevationMask && !ignored) {
      usable.push_back(*sat);
      usableChannel[ch] = true;
    }
  }

  const int u = static_cast<int>(usable.size());
  // positionControl 1 (position hold) needs one usable satellite for type 4, and 2 (altitude hold)
  // needs three for type 6. Any other value, 0 or survey 3, needs four for type 7. Too few gives
  // type 3.
  switch (settings_.positionControl) {
    case 1: s.fixType = u >= 1 ? 4 : 3; break;
    case 2: s.fixType = u >= 3 ? 6 : 3; break;
    default: s.fixType = u >= 4 ? 7 : 3; break;
  }
  s.dops = DilutionOfPrecision(usable);
  // Used flags and the used count are written only when there is a fix.
  if (s.HasFix()) {
    for (std::size_t ch = 0; ch < 12; ++ch) s.channels[ch].used = usableChannel[ch];
    s.usedCount = u;
  }

  switch (s.fixType) {
    case 4:
      s.position = settings_.holdSet ? PositionOf(settings_.holdLatitudeMas, settings_.holdLongitudeMas,
                                                  settings_.holdHeightCm, settings_.holdHeightType != 0, sky.site)
                                     : sky.site;
      break;
    case 6:
      s.position = sky.measured;
      // A held altitude of 0 means none set, so the site height is used. An MSL hold has the geoid
      // separation added, so 10,000 cm MSL with 47 m separation gives 147 m.
      s.position.heightM = settings_.altitudeHoldCm != 0
                               ? settings_.altitudeHoldCm / 100.0 +
                                     (settings_.altitudeHoldType != 0 ? sky.site.geoidSeparationM : 0.0)
                               : sky.site.heightM;
      break;
    case 7:
      s.position = sky.measured;
      break;
    default:
      // Without a fix, the last fixed position is repeated, or the site before any fix.
      s.position = havePosition_ ? lastPosition_ : sky.site;
      break;
  }
  if (s.fixType == 6 || s.fixType == 7) {
    // Only 2D and 3D fixes move. The 2D speed is four fifths of the 3D one, so 10 cm/s gives 8.
    s.speed3dCms = static_cast<int>(Between(0, 12, 11, {moment.utcSecond}));
    s.speed2dCms = s.speed3dCms * 4 / 5;
    s.headingDeci = static_cast<int>(Between(0, 3600, 12, {moment.utcSecond}));
  }
  if (s.HasFix()) {
    lastPosition_ = s.position;
    havePosition_ = true;
  }

  // Status bits: 0x08 when fewer than three satellites are tracked, 0x02 for an antenna short,
  // 0x04 for an open antenna, 0x10 while surveying.
  if (s.tracked < 3) s.statusLow |= 0x08;
  if (faults.antenna == AntennaFault::Short) s.statusLow |= 0x02;  // overcurrent
  if (faults.antenna == AntennaFault::Open) s.statusLow |= 0x04;   // undercurrent
  if (settings_.positionControl == 3) {
    s.statusLow |= 0x10;
    // Only 3D fixes count toward the survey; when kSurveyFixes are reached, position hold at the
    // site takes over.
    if (s.fixType == 7 && ++surveyedFixes_ >= kSurveyFixes) {
      // The survey is done: hold the averaged position, which the noise
      // averages out to the site.
      settings_.positionControl = 1;
      settings_.holdSet = true;
      settings_.holdLatitudeMas = Mas(sky.site.latitudeDeg);
      settings_.holdLongitudeMas = Mas(sky.site.longitudeDeg);
      settings_.holdHeightCm = Cm(sky.site.heightM);
      settings_.holdHeightType = 0;
    }
  }
  solution_ = s;
  solved_ = true;
}

// --- Messages ------------------------------------------------------------------

std::string COncoreM12Receiver::PositionStatus(const SimMoment& moment) const {
  // Builds the Ha message from the solution of the current second.
  const M12Solution& s = solution_;
  const std::int64_t t = s.utcSecond;
  COncorePayload p;
  AppendDateTime(p, ReportedSecond(t, settings_.timeMode, *moment.faults));
  // Four zero bytes: the fix carries no fraction of a second.
  p.U32(0);  // the fix is of the second itself
  AppendPosition(p, s.position);
  AppendPosition(p, s.position);  // unfiltered
  p.U16(static_cast<std::uint32_t>(s.speed3dCms)).U16(static_cast<std::uint32_t>(s.speed2dCms));
  p.U16(static_cast<std::uint32_t>(s.headingDeci));
  double dop = 0;
  // PDOP is given for a 3D fix and HDOP for a 2D or held fix; otherwise 0.
  if (s.dops.valid && s.fixType == 7) dop = s.dops.pdop;
  if (s.dops.valid && (s.fixType == 6 || s.fixType == 4)) dop = s.dops.hdop;
  // Tenths, capped at 999.9 and rounded: PDOP 1.87 gives 19.
  p.U16(static_cast<std::uint32_t>(std::min(999.9, dop) * 10 + 0.5));
  p.U8(static_cast<std::uint32_t>(s.visible)).U8(static_cast<std::uint32_t>(s.tracked));
  // Six bytes per channel: PRN, mode, signal strength, IODE, a zero, and a flag byte with 0x80 for
  // a channel used in the fix and bit 0 for an occupied channel.
  for (const auto& c : s.channels) {
    const std::uint32_t accuracy = c.prn != 0 ? 1 : 0;
    p.U8(static_cast<std::uint32_t>(c.prn)).U8(static_cast<std::uint32_t>(c.mode));
    p.U8(static_cast<std::uint32_t>(c.cno)).U8(static_cast<std::uint32_t>(c.iode));
    p.U8(0).U8((c.used ? 0x80U : 0U) | accuracy);
  }
  // The fix type sits in the top three bits of its byte, so type 7 becomes 0xE0.
  p.U8(static_cast<std::uint32_t>(s.fixType) << 5).U8(s.statusLow);
  p.Zeros(2);
  // The synthetic clock and oscillator values are sinusoids of the fraction of the current UTC
  // day.
  const double day = std::fmod(static_cast<double>(t), 86400.0) / 86400.0;
  p.S16(static_cast<std::int32_t>(40 + 15 * std::sin(2 * 3.14159265 * day * 7)));          // clock bias
  p.U32(static_cast<std::uint32_t>(28000 + 400 * std::sin(2 * 3.14159265 * day * 3)));    // oscillator
  p.S16(static_cast<std::int32_t>(2 * (31 + 4 * std::sin(2 * 3.14159265 * day))));       // half degrees
  // The top bit is set alongside the leap-second offset.
  p.U8(0x80U | kGpsUtcOffset);
  p.U8(static_cast<std::uint32_t>(settings_.gmtSign)).U8(static_cast<std::uint32_t>(settings_.gmtHours));
  p.U8(static_cast<std::uint32_t>(settings_.gmtMinutes));
  p.Text(settings_.idTag, 6);
  return OncoreFrame("Ha", p.Bytes());
}

std::string COncoreM12Receiver::ShortPosition(const SimMoment& moment) const {
  const M12Solution& s = solution_;
  COncorePayload p;
  AppendDateTime(p, ReportedSecond(s.utcSecond, settings_.timeMode, *moment.faults));
  // Four zero bytes, as in Ha: the fix carries no fraction of a second.
  p.U32(0);
  AppendPosition(p, s.position);
  p.U16(static_cast<std::uint32_t>(s.speed3dCms)).U16(static_cast<std::uint32_t>(s.speed2dCms));
  p.U16(static_cast<std::uint32_t>(s.headingDeci));
  // The same DOP choice as Ha: PDOP for 3D, HDOP for other fixes, 0 without one.
  const double dop = s.dops.valid && s.HasFix() ? (s.fixType == 7 ? s.dops.pdop : s.dops.hdop) : 0;
  p.U16(static_cast<std::uint32_t>(std::min(999.9, dop) * 10 + 0.5));
  p.U8(static_cast<std::uint32_t>(s.visible)).U8(static_cast<std::uint32_t>(s.tracked));
  // Hb is Ha without the unfiltered position, the channel blocks and the clock values.
  p.U8(static_cast<std::uint32_t>(s.fixType) << 5).U8(s.statusLow);
  p.Zeros(2);
  p.Text(settings_.idTag, 6);
  return OncoreFrame("Hb", p.Bytes());
}

std::string COncoreM12Receiver::TraimStatus(const SimMoment& moment) const {
  const M12Solution& s = solution_;
  const std::int64_t t = s.utcSecond;
  COncorePayload p;
  p.U8(PpsOutput(moment) ? 1 : 0);
  p.U8(settings_.timeMode == 0 ? 1 : 0);
  // The flag is 0 with a fix and 1 without.
  p.U8(s.HasFix() ? 0 : 1);
  // Five or more used satellites give level 0, four give 1, fewer give 2.
  p.U8(s.usedCount >= 5 ? 0 : s.usedCount == 4 ? 1 : 2);
  p.U32(0);  // nothing removed
  p.U16(static_cast<std::uint32_t>(Between(6, 30, 21, {t})));
  p.S8(static_cast<std::int32_t>(std::lround(Between(-26, 26, 22, {t}))));
  // Five bytes per channel; unused channels send PRN 0 and a zero value.
  for (const auto& c : s.channels) {
    p.U8(c.used ? static_cast<std::uint32_t>(c.prn) : 0U);
    p.U32(c.used ? static_cast<std::uint32_t>(Between(0, 40, 23, {t, c.prn})) : 0U);
  }
  return OncoreFrame("Hn", p.Bytes());
}

std::string COncoreM12Receiver::VisibleSatellites(const SimMoment& moment) const {
  const auto& satellites = moment.sky->satellites;
  // Twelve blocks of seven bytes always follow the count: PRN, two-byte Doppler, elevation,
  // two-byte azimuth and a health byte. Slots beyond the count are zeros.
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
    // An azimuth that rounds to 360 is sent as 0.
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
std::string COncoreM12Receiver::Identification() const {
  struct Identity {
    const char* softwarePart;
    const char* version;
    const char* revision;
    const char* date;
    const char* model;
  };
  static constexpr Identity kM12{"61-G10202A", "1", "3", "MAY 15 2000", "P121T12T11"};
  static constexpr Identity kM12Plus{"61-G10268A", "2", "1", "JAN 08 2003", "P283T12T11"};
  static constexpr Identity kM12M{"61-G10314A", "3", "0", "JUN 11 2005", "P325T12T11"};
  // M12 and M12M each get their own identity; any other variant gets the Plus identity.
  const Identity& id = variant_ == M12Variant::M12 ? kM12 : variant_ == M12Variant::M12M ? kM12M : kM12Plus;
  auto line = [](std::string text) {
    // Pads, or cuts, each line to exactly 26 characters.
    text.resize(26, ' ');
    return text;
  };
  std::string text = "\r\nCOPYRIGHT 1991-2005 MOTOROLA INC.\r\n";
  text += line(std::string("SFTW P/N # ") + id.softwarePart) + "\r\n";
  text += line(std::string("SOFTWARE VER # ") + id.version) + "\r\n";
  text += line(std::string("SOFTWARE REV # ") + id.revision) + "\r\n";
  text += line(std::string("SOFTWARE DATE  ") + id.date) + "\r\n";
  text += line(std::string("MODEL # ") + id.model) + "\r\n";
  text += line("HWDR P/N # 2") + "\r\n";
  text += line("SERIAL # R0K3HD") + "\r\n";
  text += line("MANUFACTUR DATE 3B23") + "\r\n";
  text += line("OPTIONS LIST    6");
  return OncoreFrame("Cj", text);
}

std::string COncoreM12Receiver::SelfTestResult(const SimMoment& moment) const {
  std::uint32_t word = 0;
  // The self-test word has 0x400000 set for an antenna short and 0x800000 for an open antenna;
  // otherwise it is zero.
  if (moment.faults->antenna == AntennaFault::Short) word |= 0x400000;  // "OC"
  if (moment.faults->antenna == AntennaFault::Open) word |= 0x800000;   // "UC"
  COncorePayload p;
  p.U24(word);
  return OncoreFrame("Ia", p.Bytes());
}

// --- Output and input ------------------------------------------------------------

std::vector<std::string> COncoreM12Receiver::OnSecond(const SimMoment& moment) {
  std::vector<std::string> out;
  // Solve runs every second before anything goes out, so all messages of the second share one
  // solution.
  Solve(moment);
  // A pending self-test result is sent once, and it leaves the receiver idle.
  if (selfTestPending_) {
    selfTestPending_ = false;
    settings_.idle = true;  // the program puts it back to work with "@@Cg" 1
    out.push_back(SelfTestResult(moment));
  }
  // While idle, the receiver solves but sends nothing periodic.
  if (settings_.idle) return out;
  // A rate of n sends on every second divisible by n: rate 5 sends at second 1000 but not at 1001.
  // Rate 0 never sends here.
  auto due = [&](int rate) { return rate > 0 && moment.utcSecond % rate == 0; };
  if (due(settings_.haRate)) out.push_back(PositionStatus(moment));
  if (due(settings_.hbRate)) out.push_back(ShortPosition(moment));
  if (HasTraim() && due(settings_.hnRate)) out.push_back(TraimStatus(moment));
  // Bb in change mode goes out only when the rounded sky differs from the one last sent.
  if (settings_.bbOnChange) {
    std::string key = BbKey(*moment.sky);
    if (key != lastBbKey_) {
      out.push_back(VisibleSatellites(moment));
      lastBbKey_ = std::move(key);
    }
  }
  return out;
}

std::vector<std::string> COncoreM12Receiver::Receive(std::string_view bytes, const SimMoment& moment) {
  std::vector<std::string> replies;
  input_ += bytes;
  for (;;) {
    // Bytes before the next "@@" can never start a frame and are discarded.
    const std::size_t at = input_.find("@@");
    if (at == std::string::npos) {
      // Keep a lone '@' that may start the next command.
      input_ = !input_.empty() && input_.back() == '@' ? "@" : "";
      break;
    }
    input_.erase(0, at);
    // Four bytes are needed before the two-character command id can be looked up.
    if (input_.size() < 4) break;
    const Command* command = FindCommand(std::string_view(input_).substr(2, 2));
    if (command == nullptr) {
      // Not a command of this family: look for the next "@@" from the
      // second '@' on, which may itself begin one ("@@@Cj").
      input_.erase(0, 1);
      continue;
    }
    // "@@" and the id take four bytes, then the payload, then the checksum byte and CR LF take
    // three: Ha with one payload byte needs 8 bytes.
    const std::size_t length = 4 + static_cast<std::size_t>(command->payloadLength) + 3;
    // A partial frame waits in input_ for the next call.
    if (input_.size() < length) break;
    const std::string_view frame = std::string_view(input_).substr(0, length);
    const bool valid = frame[length - 2] == '\r' && frame[length - 1] == '\n' &&
                       OncoreChecksum(frame.substr(0, length - 3)) == static_cast<std::uint8_t>(frame[length - 3]);
    // A frame with a bad checksum or ending is dropped one byte at a time, so a real frame that
    // starts inside it can still be found.
    if (!valid) {
      input_.erase(0, 1);
      continue;
    }
    if (command->handler != nullptr) {
      EnsureSolution(moment);
      // The handler sees only the payload. frame points into input_, so the frame may be erased
      // only after the handler has run.
      std::string reply = (this->*command->handler)(frame.substr(4, length - 7), moment);
      // Handlers that reply with nothing add no entry.
      if (!reply.empty()) replies.push_back(std::move(reply));
    }
    input_.erase(0, length);
  }
  return replies;
}

// --- Commands ------------------------------------------------------------------------
// A value out of its range changes nothing and is answered with the setting
// in force: that is how the program asks without changing.

std::string COncoreM12Receiver::OnHa(std::string_view p, const SimMoment& m) {
  // Rate 0 asks for a single Ha now and stops the periodic one; any other rate only sets the
  // period, with no immediate reply.
  settings_.haRate = Byte(p, 0);
  return settings_.haRate == 0 ? PositionStatus(m) : std::string();
}

std::string COncoreM12Receiver::OnHb(std::string_view p, const SimMoment& m) {
  settings_.hbRate = Byte(p, 0);
  return settings_.hbRate == 0 ? ShortPosition(m) : std::string();
}

std::string COncoreM12Receiver::OnHn(std::string_view p, const SimMoment& m) {
  // A variant without TRAIM ignores the command entirely: no reply, and the rate is not changed.
  if (!HasTraim()) return {};
  settings_.hnRate = Byte(p, 0);
  return settings_.hnRate == 0 ? TraimStatus(m) : std::string();
}

std::string COncoreM12Receiver::OnBb(std::string_view p, const SimMoment& m) {
  // Any nonzero byte turns on change mode.
  settings_.bbOnChange = Byte(p, 0) != 0;
  // Storing the current key means the list sent now is not sent again on the next second unless
  // the sky changes.
  lastBbKey_ = BbKey(*m.sky);
  return VisibleSatellites(m);
}

std::string COncoreM12Receiver::OnBo(std::string_view, const SimMoment&) {
  COncorePayload p;
  p.S8(kGpsUtcOffset);
  return OncoreFrame("Bo", p.Bytes());
}

std::string COncoreM12Receiver::OnCj(std::string_view, const SimMoment&) { return Identification(); }

std::string COncoreM12Receiver::OnCf(std::string_view, const SimMoment&) {
  // Restores the default settings but keeps the solution, the channel assignments and the input
  // buffer, which only Restart clears.
  settings_ = M12Settings{};
  surveyedFixes_ = 0;
  lastBbKey_.clear();
  // The reply has an empty payload.
  return OncoreFrame("Cf", "");
}

std::string COncoreM12Receiver::OnCg(std::string_view p, const SimMoment&) {
  const std::uint8_t mode = Byte(p, 0);
  // 0 makes the receiver idle and 1 puts it back to work; any other value only asks for the state.
  if (mode <= 1) settings_.idle = mode == 0;
  COncorePayload reply;
  reply.U8(settings_.idle ? 0 : 1);
  return OncoreFrame("Cg", reply.Bytes());
}

std::string COncoreM12Receiver::OnIa(std::string_view, const SimMoment&) {
  // The test takes a moment: the result comes with the next second.
  selfTestPending_ = true;
  return {};
}

std::string COncoreM12Receiver::OnGa(std::string_view p, const SimMoment&) {
  const std::int32_t lat = ReadS32(p, 0), lon = ReadS32(p, 4), height = ReadS32(p, 8);
  const std::uint8_t type = Byte(p, 12);
  // The estimate is taken only when all four values are in range, with a height type of 0 or 1.
  if (ValidLatitude(lat) && ValidLongitude(lon) && ValidHeight(height) && type <= 1) {
    settings_.estimateLatitudeMas = lat;
    settings_.estimateLongitudeMas = lon;
    settings_.estimateHeightCm = height;
    settings_.estimateHeightType = type;
  }
  COncorePayload reply;
  reply.S32(settings_.estimateLatitudeMas).S32(settings_.estimateLongitudeMas).S32(settings_.estimateHeightCm);
  reply.U8(static_cast<std::uint32_t>(settings_.estimateHeightType));
  return OncoreFrame("Ga", reply.Bytes());
}

std::string COncoreM12Receiver::OnGb(std::string_view p, const SimMoment& m) {
  const std::uint8_t month = Byte(p, 0), day = Byte(p, 1);
  const std::uint32_t year = ReadU(p, 2, 2);
  const std::uint8_t hour = Byte(p, 4), minute = Byte(p, 5), second = Byte(p, 6);
  const std::uint8_t sign = Byte(p, 7), gmtHours = Byte(p, 8), gmtMinutes = Byte(p, 9);
  // Only the time zone is used, but every field must be in range (years 1998 to 2079, sign 0 or
  // 0xFF) for it to be accepted.
  const bool valid = month >= 1 && month <= 12 && day >= 1 && day <= 31 && year >= 1998 && year <= 2079 &&
                     hour < 24 && minute < 60 && second < 60 && (sign == 0 || sign == 0xFF) &&
                     gmtHours <= 23 && gmtMinutes <= 59;
  if (valid) {
    // The receiver keeps its own time from the sky; only the zone is taken.
    settings_.gmtSign = sign;
    settings_.gmtHours = gmtHours;
    settings_.gmtMinutes = gmtMinutes;
  }
  COncorePayload reply;
  // The reply gives the receiver's own time for the current second, not the time that was sent.
  AppendDateTime(reply, ReportedSecond(m.utcSecond, settings_.timeMode, *m.faults));
  reply.U8(static_cast<std::uint32_t>(settings_.gmtSign)).U8(static_cast<std::uint32_t>(settings_.gmtHours));
  reply.U8(static_cast<std::uint32_t>(settings_.gmtMinutes));
  return OncoreFrame("Gb", reply.Bytes());
}

std::string COncoreM12Receiver::OnGc(std::string_view p, const SimMoment&) {
  if (Byte(p, 0) <= 3) settings_.ppsControl = Byte(p, 0);
  COncorePayload reply;
  reply.U8(static_cast<std::uint32_t>(settings_.ppsControl));
  return OncoreFrame("Gc", reply.Bytes());
}

std::string COncoreM12Receiver::OnGd(std::string_view p, const SimMoment&) {
  if (Byte(p, 0) <= 3) {
    // Switching into survey from another mode restarts the fix count; sending survey again while
    // surveying keeps it.
    if (Byte(p, 0) == 3 && settings_.positionControl != 3) surveyedFixes_ = 0;
    settings_.positionControl = Byte(p, 0);
  }
  COncorePayload reply;
  reply.U8(static_cast<std::uint32_t>(settings_.positionControl));
  return OncoreFrame("Gd", reply.Bytes());
}

std::string COncoreM12Receiver::OnGe(std::string_view p, const SimMoment&) {
  if (Byte(p, 0) <= 1) settings_.traimEnabled = Byte(p, 0);
  COncorePayload reply;
  reply.U8(static_cast<std::uint32_t>(settings_.traimEnabled));
  return OncoreFrame("Ge", reply.Bytes());
}

std::string COncoreM12Receiver::OnGf(std::string_view p, const SimMoment&) {
  const std::uint32_t limit = ReadU(p, 0, 2);
  // Limits from 3 to 10,000 are accepted.
  if (limit >= 3 && limit <= 10000) settings_.traimLimit = static_cast<int>(limit);
  COncorePayload reply;
  reply.U16(static_cast<std::uint32_t>(settings_.traimLimit));
  return OncoreFrame("Gf", reply.Bytes());
}

std::string COncoreM12Receiver::OnGj(std::string_view, const SimMoment& m) {
  // With no leap second pending, the reply carries fixed date values and an unchanged offset.
  int year = 2016, month = 12, day = 31;
  int future = kGpsUtcOffset;
  if (m.faults->leapSecondPending) {
    // Announced for the end of the coming June or December.
    const CivilTime now = CivilOf(m.utcSecond);
    year = now.year;
    // A pending second falls at the end of June for January to June and at the end of December
    // otherwise: in March it is June 30, in August it is December 31.
    month = now.month <= 6 ? 6 : 12;
    day = month == 6 ? 30 : 31;
    future = kGpsUtcOffset + 1;
  }
  COncorePayload p;
  p.S8(kGpsUtcOffset).S8(future).U16(static_cast<std::uint32_t>(year));
  p.U8(static_cast<std::uint32_t>(month)).U8(static_cast<std::uint32_t>(day));
  p.U8(0).U32(0);
  p.U8(23).U8(59).U8(60);  // the inserted second
  return OncoreFrame("Gj", p.Bytes());
}

std::string COncoreM12Receiver::OnGk(std::string_view p, const SimMoment&) {
  // The tag is the six payload bytes as they are.
  settings_.idTag = std::string(p.substr(0, 6));
  COncorePayload reply;
  reply.Text(settings_.idTag, 6);
  return OncoreFrame("Gk", reply.Bytes());
}

std::string COncoreM12Receiver::OnAg(std::string_view p, const SimMoment&) {
  // Masks from 0° to 89° are accepted.
  if (Byte(p, 0) <= 89) settings_.elevationMask = Byte(p, 0);
  COncorePayload reply;
  reply.U8(static_cast<std::uint32_t>(settings_.elevationMask));
  return OncoreFrame("Ag", reply.Bytes());
}

std::string COncoreM12Receiver::OnAm(std::string_view p, const SimMoment&) {
  // Only a first byte of 0 sets the ignore mask; any other value only asks for it.
  if (Byte(p, 0) == 0) settings_.ignoredSatellites = ReadU(p, 1, 4);
  COncorePayload reply;
  reply.U8(0).U32(settings_.ignoredSatellites);
  return OncoreFrame("Am", reply.Bytes());
}

std::string COncoreM12Receiver::OnAP(std::string_view p, const SimMoment&) {
  if (Byte(p, 0) <= 1) settings_.pulseMode = Byte(p, 0);
  COncorePayload reply;
  reply.U8(static_cast<std::uint32_t>(settings_.pulseMode));
  return OncoreFrame("AP", reply.Bytes());
}

std::string COncoreM12Receiver::OnAq(std::string_view p, const SimMoment&) {
  if (Byte(p, 0) <= 3) settings_.corrections = Byte(p, 0);
  COncorePayload reply;
  reply.U8(static_cast<std::uint32_t>(settings_.corrections));
  return OncoreFrame("Aq", reply.Bytes());
}

std::string COncoreM12Receiver::OnAQ(std::string_view p, const SimMoment&) {
  if (Byte(p, 0) <= 1) settings_.positionFilter = Byte(p, 0);
  COncorePayload reply;
  reply.U8(static_cast<std::uint32_t>(settings_.positionFilter));
  return OncoreFrame("AQ", reply.Bytes());
}

std::string COncoreM12Receiver::OnAs(std::string_view p, const SimMoment& m) {
  const std::int32_t lat = ReadS32(p, 0), lon = ReadS32(p, 4), height = ReadS32(p, 8);
  const std::uint8_t type = Byte(p, 12);
  if (ValidLatitude(lat) && ValidLongitude(lon) && ValidHeight(height) && type <= 1) {
    // A valid hold position also marks the hold as set, which Solve uses for type 4 fixes.
    settings_.holdSet = true;
    settings_.holdLatitudeMas = lat;
    settings_.holdLongitudeMas = lon;
    settings_.holdHeightCm = height;
    settings_.holdHeightType = type;
  }
  COncorePayload reply;
  if (settings_.holdSet) {
    reply.S32(settings_.holdLatitudeMas).S32(settings_.holdLongitudeMas).S32(settings_.holdHeightCm);
    reply.U8(static_cast<std::uint32_t>(settings_.holdHeightType));
  } else {
    // Until a hold is set, the reply gives the site with an ellipsoid height type.
    reply.S32(Mas(m.sky->site.latitudeDeg)).S32(Mas(m.sky->site.longitudeDeg)).S32(Cm(m.sky->site.heightM));
    reply.U8(0);
  }
  return OncoreFrame("As", reply.Bytes());
}

std::string COncoreM12Receiver::OnAu(std::string_view p, const SimMoment&) {
  const std::int32_t height = ReadS32(p, 0);
  const std::uint8_t type = Byte(p, 4);
  // A height of 0 passes this check but is the value Solve treats as no altitude hold.
  if (ValidHeight(height) && type <= 1) {
    settings_.altitudeHoldCm = height;
    settings_.altitudeHoldType = type;
  }
  COncorePayload reply;
  reply.S32(settings_.altitudeHoldCm).U8(static_cast<std::uint32_t>(settings_.altitudeHoldType));
  return OncoreFrame("Au", reply.Bytes());
}

std::string COncoreM12Receiver::OnAw(std::string_view p, const SimMoment&) {
  // 0 selects GPS time and 1 UTC, as ReportedSecond applies them.
  if (Byte(p, 0) <= 1) settings_.timeMode = Byte(p, 0);
  COncorePayload reply;
  reply.U8(static_cast<std::uint32_t>(settings_.timeMode));
  return OncoreFrame("Aw", reply.Bytes());
}

std::string COncoreM12Receiver::OnAy(std::string_view p, const SimMoment&) {
  const std::int32_t offset = ReadS32(p, 0);
  // Offsets within ±999,999,999 ns are accepted.
  if (offset >= -999'999'999 && offset <= 999'999'999) settings_.ppsOffsetNs = offset;
  COncorePayload reply;
  reply.S32(settings_.ppsOffsetNs);
  return OncoreFrame("Ay", reply.Bytes());
}

std::string COncoreM12Receiver::OnAz(std::string_view p, const SimMoment&) {
  const std::uint32_t delay = ReadU(p, 0, 4);
  // Delays up to 999,999 ns are accepted.
  if (delay <= 999'999) settings_.cableDelayNs = delay;
  COncorePayload reply;
  reply.U32(settings_.cableDelayNs);
  return OncoreFrame("Az", reply.Bytes());
}

}  // namespace qor32::sim
