#include "sim/OncoreReceiver.h"

#include <algorithm>
#include <cmath>

#include "sim/NmeaWriter.h"
#include "sim/OncoreWriter.h"
#include "sim/SimTime.h"

namespace qor32::sim {
namespace {

constexpr unsigned k12 = 1, k8 = 2, k6 = 4, k86 = k8 | k6, kAll = k12 | k8 | k6, kNone = 0;

std::int32_t Mas(double degrees) { return static_cast<std::int32_t>(std::lround(degrees * 3'600'000.0)); }
std::int32_t Cm(double metres) { return static_cast<std::int32_t>(std::lround(metres * 100.0)); }

std::uint32_t ReadU(std::string_view p, std::size_t at, std::size_t width) {
  std::uint32_t v = 0;
  for (std::size_t i = 0; i < width; ++i) v = (v << 8) | static_cast<std::uint8_t>(p[at + i]);
  return v;
}
std::int32_t ReadS32(std::string_view p, std::size_t at) { return static_cast<std::int32_t>(ReadU(p, at, 4)); }
std::uint8_t Byte(std::string_view p, std::size_t at) { return static_cast<std::uint8_t>(p[at]); }

SimPosition PositionOf(std::int32_t latMas, std::int32_t lonMas, std::int32_t heightCm, bool msl,
                       const SimPosition& site) {
  SimPosition pos = site;
  pos.latitudeDeg = latMas / 3'600'000.0;
  pos.longitudeDeg = lonMas / 3'600'000.0;
  pos.heightM = heightCm / 100.0 + (msl ? site.geoidSeparationM : 0.0);
  return pos;
}

bool ValidLatitude(std::int32_t mas) { return mas >= -324'000'000 && mas <= 324'000'000; }
bool ValidLongitude(std::int32_t mas) { return mas >= -648'000'000 && mas <= 648'000'000; }
bool ValidHeight(std::int32_t cm) { return cm >= -100'000 && cm <= 1'800'000; }

std::string BbKey(const SkyView& sky) {
  std::string key;
  for (const auto& sat : sky.satellites) {
    key += std::to_string(sat.prn) + ':' + std::to_string(std::lround(sat.elevationDeg)) + ':' +
           std::to_string(std::lround(sat.azimuthDeg)) + ',';
  }
  return key;
}

std::string Echo1(std::string_view id, int value) {
  COncorePayload reply;
  reply.U8(static_cast<std::uint32_t>(value));
  return OncoreFrame(id, reply.Bytes());
}

struct NmeaName {
  std::string_view name;
  OncoreNmeaSentence sentence;
};
constexpr NmeaName kNmeaNames[] = {{"GGA", kNmeaGga}, {"GLL", kNmeaGll}, {"GSA", kNmeaGsa}, {"GSV", kNmeaGsv},
                                   {"RMC", kNmeaRmc}, {"VTG", kNmeaVtg}, {"ZDA", kNmeaZda}};

}  // namespace

// Payload lengths of every command the program can send to an Oncore
// receiver, so that the receiver stays in step with the stream even for the
// commands that are not for its generation.
const COncoreReceiver::Command COncoreReceiver::kCommands[] = {
    {"Aa", 3, k86, &COncoreReceiver::OnAa},
    {"Ab", 3, k86, &COncoreReceiver::OnAb},
    {"Ac", 4, k86, &COncoreReceiver::OnAc},
    {"Ad", 4, k86, &COncoreReceiver::OnAd},
    {"Ae", 4, k86, &COncoreReceiver::OnAe},
    {"Af", 5, k86, &COncoreReceiver::OnAf},
    {"Ag", 1, kAll, &COncoreReceiver::OnAg},
    {"Ah", 1, k86, &COncoreReceiver::OnAh},
    {"Ai", 2, kNone, nullptr},
    {"Aj", 1, k86, &COncoreReceiver::OnAj},
    {"Ak", 2, kNone, nullptr},
    {"Al", 2, kNone, nullptr},
    {"Am", 5, kAll, &COncoreReceiver::OnAm},
    {"An", 1, kNone, nullptr},
    {"Aq", 1, kAll, &COncoreReceiver::OnAq},
    {"Ar", 1, k86, &COncoreReceiver::OnAr},
    {"As", 13, kAll, &COncoreReceiver::OnAs},
    {"At", 1, k86, &COncoreReceiver::OnAt},
    {"Au", 5, kAll, &COncoreReceiver::OnAu},
    {"Av", 1, k86, &COncoreReceiver::OnAv},
    {"Aw", 1, kAll, &COncoreReceiver::OnAw},
    {"Ax", 2, k86, &COncoreReceiver::OnAx},
    {"Ay", 4, kAll, &COncoreReceiver::OnAy},
    {"Az", 4, kAll, &COncoreReceiver::OnAz},
    {"AB", 1, k86, &COncoreReceiver::OnAB},
    {"AE", 1, k86, &COncoreReceiver::OnAE},
    {"AP", 1, kAll, &COncoreReceiver::OnAP},
    {"AQ", 1, k12, &COncoreReceiver::OnAQ},
    {"AS", 1, kNone, nullptr},
    {"Ba", 1, k6, &COncoreReceiver::OnPosition},
    {"Bb", 1, kAll, &COncoreReceiver::OnBb},
    {"Bd", 1, kNone, nullptr},
    {"Bg", 1, k6, &COncoreReceiver::OnMeasurements},
    {"Bh", 1, kNone, nullptr},
    {"Bi", 1, kNone, nullptr},
    {"Bj", 0, k86, &COncoreReceiver::OnBj},
    {"Bk", 1, k6, &COncoreReceiver::OnDops},
    {"Bl", 1, kNone, nullptr},
    {"Bn", 15, k6, &COncoreReceiver::OnTraim86},
    {"Bo", 1, kAll, &COncoreReceiver::OnBo},
    {"Ca", 0, k6, &COncoreReceiver::OnSelfTest},
    {"Cf", 0, kAll, &COncoreReceiver::OnCf},
    {"Cg", 1, kAll, &COncoreReceiver::OnCg},
    {"Ci", 1, kAll, &COncoreReceiver::OnCi},
    {"Cj", 0, kAll, &COncoreReceiver::OnCj},
    {"Ea", 1, k8, &COncoreReceiver::OnPosition},
    {"Eg", 1, k8 | k12, &COncoreReceiver::OnMeasurements},
    {"Ek", 1, k8, &COncoreReceiver::OnDops},
    {"En", 15, k8, &COncoreReceiver::OnTraim86},
    {"Fa", 0, k8, &COncoreReceiver::OnSelfTest},
    {"Ga", 13, k12, &COncoreReceiver::OnGa},
    {"Gb", 10, k12, &COncoreReceiver::OnGb},
    {"Gc", 1, k12, &COncoreReceiver::OnGc},
    {"Gd", 1, k12, &COncoreReceiver::OnGd},
    {"Ge", 1, k12, &COncoreReceiver::OnGe},
    {"Gf", 2, k12, &COncoreReceiver::OnGf},
    {"Gj", 0, k12, &COncoreReceiver::OnGj},
    {"Gk", 6, k12, &COncoreReceiver::OnGk},
    {"Ha", 1, k12, &COncoreReceiver::OnPosition},
    {"Hb", 1, k12, &COncoreReceiver::OnHb},
    {"Hn", 1, k12, &COncoreReceiver::OnTraim12},
    {"Ia", 0, k12, &COncoreReceiver::OnSelfTest},
    {"Sc", 1, kNone, nullptr},
    {"Wb", 2, kNone, nullptr},
};

COncoreReceiver::COncoreReceiver(const OncoreModel& model, bool startInNmea)
    : model_(model), startInNmea_(startInNmea) {
  Restart();
}

const COncoreReceiver::Command* COncoreReceiver::FindCommand(std::string_view id) {
  for (const auto& command : kCommands)
    if (id == std::string_view(command.id, 2)) return &command;
  return nullptr;
}

bool COncoreReceiver::Speaks(const Command& command) const {
  const unsigned mine = model_.generation == OncoreGeneration::Twelve  ? k12
                        : model_.generation == OncoreGeneration::Eight ? k8
                                                                       : k6;
  return command.handler != nullptr && (command.generations & mine) != 0;
}

SerialSettings COncoreReceiver::Listening() const {
  SerialSettings settings;
  settings.baudRate = settings_.nmea ? 4800 : 9600;
  settings.dataBits = 8;
  settings.parityEnabled = false;
  return settings;
}

void COncoreReceiver::Restart() {
  settings_ = OncoreSettings{};
  settings_.nmea = startInNmea_;
  solution_ = SimSolution{};
  solved_ = false;
  solver_.Reset();
  surveyedFixes_ = 0;
  selfTestPending_ = false;
  lastBbKey_.clear();
  input_.clear();
}

// The hardware comes back from a power loss silent: nothing is sent until
// the program says what it wants.
void COncoreReceiver::PowerRestored() {
  Restart();
  if (settings_.nmea) return;
  settings_.positionRate = 0;
  settings_.bbOnChange = false;
}

std::int64_t COncoreReceiver::PpsShiftNs() const {
  return static_cast<std::int64_t>(settings_.ppsOffsetNs) + settings_.epochOffsetMs * 1'000'000LL -
         static_cast<std::int64_t>(settings_.cableDelayNs);
}

bool COncoreReceiver::PpsOutput(const SimMoment&) const {
  switch (settings_.ppsControl) {
    case 0: return false;
    case 2: return solution_.tracked > 0;
    case 3: return solution_.HasFix();
    default: return true;
  }
}

// --- The solution of a second ------------------------------------------------

SolverSettings COncoreReceiver::SolverSettingsNow() const {
  SolverSettings s;
  s.channelCount = ChannelCount();
  s.elevationMaskDeg = settings_.elevationMask;
  s.ignoredSatellites = settings_.ignoredSatellites;
  s.control = settings_.positionControl == 3 ? PositionControl::Normal
                                              : static_cast<PositionControl>(settings_.positionControl);
  return s;
}

void COncoreReceiver::EnsureSolution(const SimMoment& moment) {
  if (!solved_) Solve(moment);
}

void COncoreReceiver::Solve(const SimMoment& moment) {
  SolverSettings s = SolverSettingsNow();
  const SimPosition& site = moment.sky->site;
  if (settings_.holdSet)
    s.holdPosition = PositionOf(settings_.holdLatitudeMas, settings_.holdLongitudeMas, settings_.holdHeightCm,
                                settings_.holdHeightType != 0, site);
  if (settings_.altitudeHoldCm != 0)
    s.altitudeHoldM = settings_.altitudeHoldCm / 100.0 + (settings_.altitudeHoldType != 0 ? site.geoidSeparationM : 0.0);
  solution_ = solver_.Solve(moment, s);
  solved_ = true;
  if (settings_.positionControl == 3 && solution_.fix == SimFix::ThreeD && ++surveyedFixes_ >= kSurveyFixes) {
    // The survey is done: hold the averaged position, which the noise
    // averages out to the site.
    settings_.positionControl = 1;
    settings_.holdSet = true;
    settings_.holdLatitudeMas = Mas(site.latitudeDeg);
    settings_.holdLongitudeMas = Mas(site.longitudeDeg);
    settings_.holdHeightCm = Cm(site.heightM);
    settings_.holdHeightType = 0;
  }
}

// The time the position messages name: UTC or GPS time, shifted by the GMT
// offset, a rollover early under that fault.
CivilTime COncoreReceiver::ReportedPositionTime(const SimMoment& moment) const {
  const int gmt = (settings_.gmtHours * 3600 + settings_.gmtMinutes * 60) * (settings_.gmtSign != 0 ? -1 : 1);
  return ReportedTime(solution_.clock, settings_.timeMode == 0, moment.faults->weekRollover, gmt);
}

// --- Output and input ------------------------------------------------------------

std::vector<std::string> COncoreReceiver::OnSecond(const SimMoment& moment) {
  std::vector<std::string> out;
  Solve(moment);
  if (settings_.nmea) return NmeaOutput(moment);
  if (selfTestPending_) {
    selfTestPending_ = false;
    settings_.idle = true;  // the program puts it back to work with "@@Cg" 1
    out.push_back(SelfTestResult(moment));
  }
  if (settings_.idle) return out;
  auto due = [&](int rate) { return rate > 0 && moment.utcSecond % rate == 0; };
  const bool twelve = model_.generation == OncoreGeneration::Twelve;
  if (due(settings_.positionRate)) out.push_back(twelve ? PositionStatus(moment) : PositionStatus86(moment));
  if (twelve && due(settings_.shortPositionRate)) out.push_back(ShortPosition(moment));
  if (!twelve && due(settings_.dopRate)) out.push_back(Dops86());
  if (due(settings_.measurementRate)) out.push_back(Measurements(moment));
  if (HasTraim() && due(settings_.traimRate))
    out.push_back(twelve ? TraimStatus12(moment) : TraimStatus86(moment));
  if (settings_.bbOnChange) {
    std::string key = BbKey(*moment.sky);
    if (key != lastBbKey_) {
      out.push_back(VisibleSatellites(moment));
      lastBbKey_ = std::move(key);
    }
  }
  return out;
}

std::vector<std::string> COncoreReceiver::NmeaOutput(const SimMoment& moment) const {
  static constexpr NmeaStyle kStyle{2, 4, 1, 0, false};
  std::vector<std::string> out;
  const CivilTime second = ReportedTime(solution_.clock, false, moment.faults->weekRollover);
  for (int i = 0; i < kNmeaCount; ++i) {
    const int rate = settings_.nmeaRates[static_cast<std::size_t>(i)];
    if (rate <= 0 || moment.utcSecond % rate != 0) continue;
    switch (static_cast<OncoreNmeaSentence>(i)) {
      case kNmeaGga: out.push_back(GgaSentence(solution_, second, kStyle)); break;
      case kNmeaGll: out.push_back(GllSentence(solution_, second, kStyle)); break;
      case kNmeaGsa: out.push_back(GsaSentence(solution_)); break;
      case kNmeaGsv:
        for (auto& s : GsvSentences(solution_)) out.push_back(std::move(s));
        break;
      case kNmeaRmc: out.push_back(RmcSentence(solution_, second, kStyle)); break;
      case kNmeaVtg: out.push_back(VtgSentence(solution_, kStyle)); break;
      case kNmeaZda: out.push_back(ZdaSentence(second, kStyle)); break;
      case kNmeaCount: break;
    }
  }
  return out;
}

std::vector<SimReply> COncoreReceiver::Receive(std::string_view bytes, const SimMoment& moment) {
  input_ += bytes;
  return settings_.nmea ? ReceiveNmea(moment) : ReceiveBinary(moment);
}

std::vector<SimReply> COncoreReceiver::ReceiveBinary(const SimMoment& moment) {
  std::vector<SimReply> replies;
  for (;;) {
    if (settings_.nmea) {  // "@@Ci" 1 came in this stream
      for (auto& reply : ReceiveNmea(moment)) replies.push_back(std::move(reply));
      return replies;
    }
    const std::size_t at = input_.find("@@");
    if (at == std::string::npos) {
      // Keep a lone '@' that may start the next command.
      input_ = !input_.empty() && input_.back() == '@' ? "@" : "";
      break;
    }
    input_.erase(0, at);
    if (input_.size() < 4) break;
    const Command* command = FindCommand(std::string_view(input_).substr(2, 2));
    if (command == nullptr) {
      // Not a command of this family: look for the next "@@" from the
      // second '@' on, which may itself begin one ("@@@Cj").
      input_.erase(0, 1);
      continue;
    }
    const std::size_t length = 4 + static_cast<std::size_t>(command->payloadLength) + 3;
    if (input_.size() < length) break;
    const std::string_view frame = std::string_view(input_).substr(0, length);
    const bool valid = frame[length - 2] == '\r' && frame[length - 1] == '\n' &&
                       OncoreChecksum(frame.substr(0, length - 3)) == static_cast<std::uint8_t>(frame[length - 3]);
    if (!valid) {
      input_.erase(0, 1);
      continue;
    }
    if (Speaks(*command)) {
      EnsureSolution(moment);
      std::string reply = (this->*command->handler)(frame.substr(4, length - 7), moment);
      if (!reply.empty()) replies.push_back({std::move(reply), Listening()});
    }
    input_.erase(0, length);
  }
  return replies;
}

// Lines up to CR LF; only "$PMOTG" sentences with a good (or no) checksum
// count.
std::vector<SimReply> COncoreReceiver::ReceiveNmea(const SimMoment& moment) {
  for (;;) {
    if (!settings_.nmea) return ReceiveBinary(moment);  // "$PMOTG,FOR,0" came in this stream
    const std::size_t end = input_.find('\n');
    if (end == std::string::npos) {
      if (input_.size() > 200) input_.clear();  // no line is this long
      break;
    }
    std::string line = input_.substr(0, end);
    input_.erase(0, end + 1);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (const std::size_t start = line.find('$'); start != std::string::npos) line.erase(0, start);
    if (!line.starts_with("$PMOTG,") || !NmeaChecksumHolds(line)) continue;
    const auto fields = NmeaFields(line);
    if (fields.size() < 2) continue;
    if (fields[0] == "FOR") {
      if (fields[1] == "0") settings_.nmea = false;
      continue;
    }
    for (const auto& [name, sentence] : kNmeaNames) {
      if (fields[0] != name) continue;
      const std::string& rate = fields[1];
      if (rate.empty() || rate.size() > 4 || !std::all_of(rate.begin(), rate.end(), [](char c) { return c >= '0' && c <= '9'; }))
        break;
      settings_.nmeaRates[sentence] = std::stoi(rate);
    }
  }
  return {};
}

// --- Commands ------------------------------------------------------------------------
// A value out of its range changes nothing and is answered with the setting
// in force: that is how the program asks without changing. A rate command
// with 0 asks for one message now.

std::string COncoreReceiver::OnPosition(std::string_view p, const SimMoment& m) {
  settings_.positionRate = Byte(p, 0);
  if (settings_.positionRate != 0) return {};
  return model_.generation == OncoreGeneration::Twelve ? PositionStatus(m) : PositionStatus86(m);
}

std::string COncoreReceiver::OnHb(std::string_view p, const SimMoment& m) {
  settings_.shortPositionRate = Byte(p, 0);
  return settings_.shortPositionRate == 0 ? ShortPosition(m) : std::string();
}

std::string COncoreReceiver::OnDops(std::string_view p, const SimMoment&) {
  settings_.dopRate = Byte(p, 0);
  return settings_.dopRate == 0 ? Dops86() : std::string();
}

std::string COncoreReceiver::OnMeasurements(std::string_view p, const SimMoment& m) {
  settings_.measurementRate = Byte(p, 0);
  return settings_.measurementRate == 0 ? Measurements(m) : std::string();
}

std::string COncoreReceiver::OnTraim12(std::string_view p, const SimMoment& m) {
  if (!HasTraim()) return {};
  settings_.traimRate = Byte(p, 0);
  return settings_.traimRate == 0 ? TraimStatus12(m) : std::string();
}

// Rate, T-RAIM on or off, alarm limit, 1PPS control, 1PPS reference; the
// rest of the payload is not read.
std::string COncoreReceiver::OnTraim86(std::string_view p, const SimMoment& m) {
  if (!HasTraim()) return {};
  settings_.traimRate = Byte(p, 0);
  if (Byte(p, 1) <= 1) settings_.traimEnabled = Byte(p, 1);
  if (const auto limit = ReadU(p, 2, 2); limit >= 3 && limit <= 10000) settings_.traimLimit = static_cast<int>(limit);
  if (Byte(p, 4) <= 3) settings_.ppsControl = Byte(p, 4);
  if (Byte(p, 5) <= 1) settings_.ppsSync = Byte(p, 5);
  return settings_.traimRate == 0 ? TraimStatus86(m) : std::string();
}

std::string COncoreReceiver::OnBb(std::string_view p, const SimMoment& m) {
  settings_.bbOnChange = Byte(p, 0) != 0;
  lastBbKey_ = BbKey(*m.sky);
  return VisibleSatellites(m);
}

// 0 none, 1 one second added, 2 one second taken away.
std::string COncoreReceiver::OnBj(std::string_view, const SimMoment& m) {
  const int pending = m.clock.leapPending != 0 ? m.clock.leapPending : m.faults->leapSecondPending ? 1 : 0;
  return Echo1("Bj", pending > 0 ? 1 : pending < 0 ? 2 : 0);
}

std::string COncoreReceiver::OnBo(std::string_view, const SimMoment& m) { return Echo1("Bo", m.clock.gpsUtcOffset); }

std::string COncoreReceiver::OnCi(std::string_view p, const SimMoment&) {
  // 1: NMEA from now on, with every sentence off until a "$PMOTG" asks
  // for it; 0 is binary already; LORAN (2) is not there.
  if (Byte(p, 0) == 1) {
    settings_.nmea = true;
    settings_.nmeaRates.fill(0);
  }
  return {};
}

std::string COncoreReceiver::OnCj(std::string_view, const SimMoment&) { return Identification(); }

std::string COncoreReceiver::OnCf(std::string_view, const SimMoment&) {
  settings_ = OncoreSettings{};
  surveyedFixes_ = 0;
  lastBbKey_.clear();
  return OncoreFrame("Cf", "");
}

std::string COncoreReceiver::OnCg(std::string_view p, const SimMoment&) {
  const std::uint8_t mode = Byte(p, 0);
  if (mode <= 1) settings_.idle = mode == 0;
  return Echo1("Cg", settings_.idle ? 0 : 1);
}

std::string COncoreReceiver::OnSelfTest(std::string_view, const SimMoment&) {
  // The test takes a moment: the result comes with the next second.
  selfTestPending_ = true;
  return {};
}

std::string COncoreReceiver::OnGa(std::string_view p, const SimMoment&) {
  const std::int32_t lat = ReadS32(p, 0), lon = ReadS32(p, 4), height = ReadS32(p, 8);
  const std::uint8_t type = Byte(p, 12);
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

std::string COncoreReceiver::OnGb(std::string_view p, const SimMoment& m) {
  const std::uint8_t month = Byte(p, 0), day = Byte(p, 1);
  const std::uint32_t year = ReadU(p, 2, 2);
  const std::uint8_t hour = Byte(p, 4), minute = Byte(p, 5), second = Byte(p, 6);
  const std::uint8_t sign = Byte(p, 7), gmtHours = Byte(p, 8), gmtMinutes = Byte(p, 9);
  const bool valid = month >= 1 && month <= 12 && day >= 1 && day <= 31 && year >= 1998 && year <= 2079 &&
                     hour < 24 && minute < 60 && second < 60 && (sign == 0 || sign == 0xFF) &&
                     gmtHours <= 23 && gmtMinutes <= 59;
  if (valid) {
    // The receiver keeps its own time from the sky; only the zone is taken.
    settings_.gmtSign = sign;
    settings_.gmtHours = gmtHours;
    settings_.gmtMinutes = gmtMinutes;
  }
  const CivilTime c = ReportedTime(m.clock, settings_.timeMode == 0, m.faults->weekRollover);
  COncorePayload reply;
  reply.U8(static_cast<std::uint32_t>(c.month)).U8(static_cast<std::uint32_t>(c.day));
  reply.U16(static_cast<std::uint32_t>(c.year));
  reply.U8(static_cast<std::uint32_t>(c.hour)).U8(static_cast<std::uint32_t>(c.minute));
  reply.U8(static_cast<std::uint32_t>(c.second));
  reply.U8(static_cast<std::uint32_t>(settings_.gmtSign)).U8(static_cast<std::uint32_t>(settings_.gmtHours));
  reply.U8(static_cast<std::uint32_t>(settings_.gmtMinutes));
  return OncoreFrame("Gb", reply.Bytes());
}

std::string COncoreReceiver::OnGc(std::string_view p, const SimMoment&) {
  if (Byte(p, 0) <= 3) settings_.ppsControl = Byte(p, 0);
  return Echo1("Gc", settings_.ppsControl);
}

std::string COncoreReceiver::OnGd(std::string_view p, const SimMoment&) {
  if (Byte(p, 0) <= 3) {
    if (Byte(p, 0) == 3 && settings_.positionControl != 3) surveyedFixes_ = 0;
    settings_.positionControl = Byte(p, 0);
  }
  return Echo1("Gd", settings_.positionControl);
}

std::string COncoreReceiver::OnGe(std::string_view p, const SimMoment&) {
  if (Byte(p, 0) <= 1) settings_.traimEnabled = Byte(p, 0);
  return Echo1("Ge", settings_.traimEnabled);
}

std::string COncoreReceiver::OnGf(std::string_view p, const SimMoment&) {
  const std::uint32_t limit = ReadU(p, 0, 2);
  if (limit >= 3 && limit <= 10000) settings_.traimLimit = static_cast<int>(limit);
  COncorePayload reply;
  reply.U16(static_cast<std::uint32_t>(settings_.traimLimit));
  return OncoreFrame("Gf", reply.Bytes());
}

// The UTC parameters the receiver has from the sky: the offset now and
// after the leap second it knows of, that leap second's date and moment.
std::string COncoreReceiver::OnGj(std::string_view, const SimMoment& m) {
  const SimClockReading& clock = m.clock;
  int year = clock.leapYear, month = clock.leapMonth, day = clock.leapDay;
  int future = clock.offsetAfterLeap;
  int direction = clock.leapPending;
  if (clock.leapPending == 0 && m.faults->leapSecondPending) {
    // Announced for the end of the coming June or December.
    const CivilTime now = ReportedTime(clock, false, false);
    year = now.year;
    month = now.month <= 6 ? 6 : 12;
    day = month == 6 ? 30 : 31;
    future = clock.gpsUtcOffset + 1;
    direction = 1;
  }
  COncorePayload p;
  p.S8(clock.gpsUtcOffset).S8(future).U16(static_cast<std::uint32_t>(year));
  p.U8(static_cast<std::uint32_t>(month)).U8(static_cast<std::uint32_t>(day));
  p.U8(0).U32(0);
  p.U8(23).U8(59).U8(direction < 0 ? 59 : 60);  // the second inserted, or the one left out
  return OncoreFrame("Gj", p.Bytes());
}

std::string COncoreReceiver::OnGk(std::string_view p, const SimMoment&) {
  settings_.idTag = std::string(p.substr(0, 6));
  COncorePayload reply;
  reply.Text(settings_.idTag, 6);
  return OncoreFrame("Gk", reply.Bytes());
}

// The 8- and 6-channel receivers keep their time from the sky: a time or a
// date set is answered with their own.
std::string COncoreReceiver::OnAa(std::string_view, const SimMoment& m) {
  const CivilTime c = ReportedTime(m.clock, settings_.timeMode == 0, m.faults->weekRollover);
  COncorePayload reply;
  reply.U8(static_cast<std::uint32_t>(c.hour)).U8(static_cast<std::uint32_t>(c.minute));
  reply.U8(static_cast<std::uint32_t>(c.second));
  return OncoreFrame("Aa", reply.Bytes());
}

std::string COncoreReceiver::OnAb(std::string_view p, const SimMoment&) {
  const std::uint8_t sign = Byte(p, 0), hours = Byte(p, 1), minutes = Byte(p, 2);
  if ((sign == 0 || sign == 0xFF) && hours <= 23 && minutes <= 59) {
    settings_.gmtSign = sign;
    settings_.gmtHours = hours;
    settings_.gmtMinutes = minutes;
  }
  COncorePayload reply;
  reply.U8(static_cast<std::uint32_t>(settings_.gmtSign)).U8(static_cast<std::uint32_t>(settings_.gmtHours));
  reply.U8(static_cast<std::uint32_t>(settings_.gmtMinutes));
  return OncoreFrame("Ab", reply.Bytes());
}

std::string COncoreReceiver::OnAc(std::string_view, const SimMoment& m) {
  const CivilTime c = ReportedTime(m.clock, settings_.timeMode == 0, m.faults->weekRollover);
  COncorePayload reply;
  reply.U8(static_cast<std::uint32_t>(c.month)).U8(static_cast<std::uint32_t>(c.day));
  reply.U16(static_cast<std::uint32_t>(c.year));
  return OncoreFrame("Ac", reply.Bytes());
}

std::string COncoreReceiver::OnAd(std::string_view p, const SimMoment&) {
  if (const std::int32_t lat = ReadS32(p, 0); ValidLatitude(lat)) settings_.estimateLatitudeMas = lat;
  COncorePayload reply;
  reply.S32(settings_.estimateLatitudeMas);
  return OncoreFrame("Ad", reply.Bytes());
}

std::string COncoreReceiver::OnAe(std::string_view p, const SimMoment&) {
  if (const std::int32_t lon = ReadS32(p, 0); ValidLongitude(lon)) settings_.estimateLongitudeMas = lon;
  COncorePayload reply;
  reply.S32(settings_.estimateLongitudeMas);
  return OncoreFrame("Ae", reply.Bytes());
}

// The reply is three bytes longer than the command: the height, its type
// and three bytes that these receivers leave at 0.
std::string COncoreReceiver::OnAf(std::string_view p, const SimMoment&) {
  const std::int32_t height = ReadS32(p, 0);
  const std::uint8_t type = Byte(p, 4);
  if (ValidHeight(height) && type <= 1) {
    settings_.estimateHeightCm = height;
    settings_.estimateHeightType = type;
  }
  COncorePayload reply;
  reply.S32(settings_.estimateHeightCm).U8(static_cast<std::uint32_t>(settings_.estimateHeightType)).Zeros(3);
  return OncoreFrame("Af", reply.Bytes());
}

std::string COncoreReceiver::OnAg(std::string_view p, const SimMoment&) {
  if (Byte(p, 0) <= 89) settings_.elevationMask = Byte(p, 0);
  return Echo1("Ag", settings_.elevationMask);
}

std::string COncoreReceiver::OnAm(std::string_view p, const SimMoment&) {
  if (Byte(p, 0) == 0) settings_.ignoredSatellites = ReadU(p, 1, 4);
  COncorePayload reply;
  reply.U8(0).U32(settings_.ignoredSatellites);
  return OncoreFrame("Am", reply.Bytes());
}

std::string COncoreReceiver::OnAP(std::string_view p, const SimMoment&) {
  return Select("AP", p, 1, settings_.pulseMode);
}

std::string COncoreReceiver::OnAq(std::string_view p, const SimMoment&) {
  return Select("Aq", p, 3, settings_.corrections);
}

std::string COncoreReceiver::OnAQ(std::string_view p, const SimMoment&) {
  return Select("AQ", p, 1, settings_.positionFilter);
}

std::string COncoreReceiver::OnAs(std::string_view p, const SimMoment& m) {
  const std::int32_t lat = ReadS32(p, 0), lon = ReadS32(p, 4), height = ReadS32(p, 8);
  const std::uint8_t type = Byte(p, 12);
  if (ValidLatitude(lat) && ValidLongitude(lon) && ValidHeight(height) && type <= 1) {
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
    reply.S32(Mas(m.sky->site.latitudeDeg)).S32(Mas(m.sky->site.longitudeDeg)).S32(Cm(m.sky->site.heightM));
    reply.U8(0);
  }
  return OncoreFrame("As", reply.Bytes());
}

// Position hold: 0 off, 1 on, 2 site survey (8 channels only); altitude
// hold ("@@Av") does not end it.
std::string COncoreReceiver::OnAt(std::string_view p, const SimMoment&) {
  const std::uint8_t mode = Byte(p, 0);
  const int highest = model_.generation == OncoreGeneration::Eight ? 2 : 1;
  if (mode <= highest) {
    if (mode == 1) {
      settings_.positionControl = 1;
    } else if (mode == 2) {
      if (settings_.positionControl != 3) surveyedFixes_ = 0;
      settings_.positionControl = 3;
    } else if (settings_.positionControl == 1 || settings_.positionControl == 3) {
      settings_.positionControl = 0;
    }
  }
  return Echo1("At", settings_.positionControl == 1 ? 1 : settings_.positionControl == 3 ? 2 : 0);
}

std::string COncoreReceiver::OnAu(std::string_view p, const SimMoment&) {
  const std::int32_t height = ReadS32(p, 0);
  const std::uint8_t type = Byte(p, 4);
  if (ValidHeight(height) && type <= 1) {
    settings_.altitudeHoldCm = height;
    settings_.altitudeHoldType = type;
  }
  COncorePayload reply;
  reply.S32(settings_.altitudeHoldCm).U8(static_cast<std::uint32_t>(settings_.altitudeHoldType));
  return OncoreFrame("Au", reply.Bytes());
}

std::string COncoreReceiver::OnAv(std::string_view p, const SimMoment&) {
  const std::uint8_t mode = Byte(p, 0);
  if (mode == 1 && settings_.positionControl == 0) settings_.positionControl = 2;
  if (mode == 0 && settings_.positionControl == 2) settings_.positionControl = 0;
  return Echo1("Av", settings_.positionControl == 2 ? 1 : 0);
}

std::string COncoreReceiver::OnAw(std::string_view p, const SimMoment&) {
  return Select("Aw", p, 1, settings_.timeMode);
}

std::string COncoreReceiver::OnAx(std::string_view p, const SimMoment&) {
  if (const auto offset = ReadU(p, 0, 2); offset <= 999) settings_.epochOffsetMs = static_cast<int>(offset);
  COncorePayload reply;
  reply.U16(static_cast<std::uint32_t>(settings_.epochOffsetMs));
  return OncoreFrame("Ax", reply.Bytes());
}

std::string COncoreReceiver::OnAy(std::string_view p, const SimMoment&) {
  const std::int32_t offset = ReadS32(p, 0);
  if (offset >= -999'999'999 && offset <= 999'999'999) settings_.ppsOffsetNs = offset;
  COncorePayload reply;
  reply.S32(settings_.ppsOffsetNs);
  return OncoreFrame("Ay", reply.Bytes());
}

std::string COncoreReceiver::OnAz(std::string_view p, const SimMoment&) {
  const std::uint32_t delay = ReadU(p, 0, 4);
  if (delay <= 999'999) settings_.cableDelayNs = delay;
  COncorePayload reply;
  reply.U32(settings_.cableDelayNs);
  return OncoreFrame("Az", reply.Bytes());
}

std::string COncoreReceiver::OnAr(std::string_view p, const SimMoment&) { return Select("Ar", p, 1, settings_.fixMode); }
std::string COncoreReceiver::OnAh(std::string_view p, const SimMoment&) {
  return Select("Ah", p, 2, settings_.satelliteSelection);
}
std::string COncoreReceiver::OnAj(std::string_view p, const SimMoment&) { return Select("Aj", p, 4, settings_.xdop); }
std::string COncoreReceiver::OnAB(std::string_view p, const SimMoment&) {
  return Select("AB", p, 4, settings_.applicationType);
}
std::string COncoreReceiver::OnAE(std::string_view p, const SimMoment&) {
  return Select("AE", p, 1, settings_.alignToMinute);
}

std::string COncoreReceiver::Select(std::string_view id, std::string_view p, int max, int& field) {
  if (Byte(p, 0) <= max) field = Byte(p, 0);
  return Echo1(id, field);
}

}  // namespace qor32::sim
