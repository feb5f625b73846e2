#include "sim/NmeaReceivers.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <numbers>
#include <optional>

#include <fmt/format.h>

#include "sim/NmeaWriter.h"
#include "sim/SimTime.h"

namespace qor32::sim {
namespace {

constexpr std::string_view kGarminNames[kGarminSentenceCount] = {"GPRMC", "GPGGA", "GPGSA", "GPGSV", "GPGLL",
                                                                  "GPVTG", "PGRME", "PGRMT", "PGRMV"};
constexpr std::array<bool, kGarminSentenceCount> kGarminFactorySet{true, true, true, true, false,
                                                                   false, true, true, true};
constexpr unsigned kGarminRates[] = {0, 1200, 2400, 4800, 9600, 19200};

int BaudCodeOf(unsigned rate) {
  for (int code = 1; code <= 5; ++code)
    if (kGarminRates[code] == rate) return code;
  return 3;
}

std::optional<double> Number(const std::string& text) {
  double value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::optional<int> Integer(const std::string& text) {
  int value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

bool InRange(const std::string& field, double low, double high) {
  const auto v = Number(field);
  return v && *v >= low && *v <= high;
}

SerialSettings EightNOne(unsigned rate) {
  SerialSettings s;
  s.baudRate = rate;
  s.dataBits = 8;
  s.parityEnabled = false;
  return s;
}

// Lines of the stream up to LF, without CR; what comes before a "$" in a
// line is dropped.
std::vector<std::string> TakeLines(std::string& input) {
  std::vector<std::string> lines;
  for (std::size_t end; (end = input.find('\n')) != std::string::npos;) {
    std::string line = input.substr(0, end);
    input.erase(0, end + 1);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::size_t start = line.find('$');
    if (start != std::string::npos) lines.push_back(line.substr(start));
  }
  if (input.size() > 200) input.clear();  // no sentence is this long
  return lines;
}

}  // namespace

// --- Garmin -----------------------------------------------------------------------

CGarminReceiver::CGarminReceiver(unsigned baudRate, GarminModel model) : rate_(baudRate), model_(model) {
  config_.baudCode = BaudCodeOf(baudRate);
  enabled_ = kGarminFactorySet;
}

SerialSettings CGarminReceiver::Listening() const { return EightNOne(rate_); }

void CGarminReceiver::Restart() {
  // The configuration lives in the sensor's memory; only a new rate waits
  // for the power-on.
  rate_ = kGarminRates[std::clamp(config_.baudCode, 1, 5)];
  solver_.Reset();
  solution_ = SimSolution{};
  input_.clear();
}

bool CGarminReceiver::PpsOutput(const SimMoment&) const { return config_.ppsMode == 2; }

std::vector<std::string> CGarminReceiver::OnSecond(const SimMoment& moment) {
  SolverSettings settings;
  if (config_.fixMode == '2') {
    settings.control = PositionControl::AltitudeHold;
    settings.altitudeHoldM = config_.altitudeM + moment.sky->site.geoidSeparationM;
  }
  solution_ = solver_.Solve(moment, settings);
  static constexpr NmeaStyle kStyle{0, 4, 1, 5, false};
  const SimSolution& s = solution_;
  const CivilTime second = ReportedTime(s.clock, false, moment.faults->weekRollover);
  std::vector<std::string> out;
  for (int i = 0; i < kGarminSentenceCount; ++i) {
    if (!enabled_[static_cast<std::size_t>(i)]) continue;
    switch (static_cast<GarminSentence>(i)) {
      case kGarminRmc: out.push_back(RmcSentence(s, second, kStyle)); break;
      case kGarminGga: out.push_back(GgaSentence(s, second, kStyle)); break;
      case kGarminGsa: out.push_back(GsaSentence(s)); break;
      case kGarminGsv:
        for (auto& sentence : GsvSentences(s)) out.push_back(std::move(sentence));
        break;
      case kGarminGll: out.push_back(GllSentence(s, second, kStyle)); break;
      case kGarminVtg: out.push_back(VtgSentence(s, kStyle)); break;
      case kGarminPgrme: {
        // Estimated errors: horizontal, vertical and overall, in metres.
        const double h = s.HasFix() && s.dops.valid ? 4.5 * s.dops.hdop : 999.9;
        const double v = s.HasFix() && s.dops.valid ? 7.0 * s.dops.vdop : 999.9;
        out.push_back(NmeaSentence(
            fmt::format("PGRME,{:.1f},M,{:.1f},M,{:.1f},M", std::min(h, 999.9), std::min(v, 999.9),
                        std::min(std::hypot(h, v), 999.9))));
        break;
      }
      case kGarminPgrmt:
        if (moment.utcSecond % 60 == 0)
          out.push_back(NmeaSentence(fmt::format("PGRMT,{},P,P,R,R,P,C,{},R",
                                                 model_ == GarminModel::Gps18x ? "GPS 18x VER 2.05"
                                                                               : "GPS 18 LVC software ver. 3.70",
                                                 31 + static_cast<int>(moment.utcSecond / 3600 % 5))));
        break;
      case kGarminPgrmv: {
        const bool moving = s.fix == SimFix::TwoD || s.fix == SimFix::ThreeD;
        const double speed = moving ? s.speed2dCms * 0.01 : 0.0;
        const double heading = s.headingDeci * 0.1 * std::numbers::pi / 180;
        out.push_back(NmeaSentence(fmt::format("PGRMV,{:.1f},{:.1f},0.0", speed * std::sin(heading),
                                               speed * std::cos(heading))));
        break;
      }
      case kGarminSentenceCount: break;
    }
  }
  return out;
}

std::vector<SimReply> CGarminReceiver::Receive(std::string_view bytes, const SimMoment&) {
  input_ += bytes;
  std::vector<SimReply> replies;
  for (const auto& line : TakeLines(input_)) {
    if (!NmeaChecksumHolds(line)) continue;
    if (std::string reply = Reply(line); !reply.empty()) replies.push_back({std::move(reply), Listening()});
  }
  return replies;
}

std::string CGarminReceiver::ConfigSentence() const {
  return NmeaSentence(fmt::format("PGRMC,{},{:.1f},{},6378137.000,298.257223563,0.0,0.0,0.0,{},{},{},{},{},{}",
                                  config_.fixMode, config_.altitudeM, config_.datum, config_.differentialMode,
                                  config_.baudCode, config_.velocityFilter, config_.ppsMode, config_.ppsLength,
                                  config_.deadReckoningS));
}

// Null fields change nothing; one bad field and nothing changes.
bool CGarminReceiver::ApplyConfig(const std::vector<std::string>& f) {
  auto field = [&](std::size_t i) -> const std::string& {
    static const std::string kNull;
    return i < f.size() ? f[i] : kNull;
  };
  auto okOrNull = [&](std::size_t i, auto check) { return field(i).empty() || check(field(i)); };
  const bool userDatum = field(2) == "96";
  const bool valid =
      okOrNull(0, [&](const std::string& v) { return v == "A" || v == "3" || (v == "2" && model_ == GarminModel::Gps18); }) &&
      okOrNull(1, [](const std::string& v) { return InRange(v, -1500, 18000); }) &&
      okOrNull(2, [](const std::string& v) { return InRange(v, 0, 109) && Integer(v); }) &&
      (userDatum || (field(3).empty() && field(4).empty() && field(5).empty() && field(6).empty() &&
                     field(7).empty())) &&
      okOrNull(8, [](const std::string& v) { return v == "A" || v == "D"; }) &&
      okOrNull(9, [](const std::string& v) { return InRange(v, 1, 5) && Integer(v); }) &&
      okOrNull(10, [](const std::string& v) { return InRange(v, 0, 255) && Integer(v); }) &&
      okOrNull(11, [](const std::string& v) { return v == "1" || v == "2"; }) &&
      okOrNull(12, [](const std::string& v) { return InRange(v, 0, 48) && Integer(v); }) &&
      okOrNull(13, [](const std::string& v) { return InRange(v, 1, 30) && Integer(v); });
  if (!valid) return false;
  if (!field(0).empty()) config_.fixMode = field(0)[0];
  if (!field(1).empty()) config_.altitudeM = *Number(field(1));
  if (!field(2).empty()) config_.datum = *Integer(field(2));
  if (!field(8).empty()) config_.differentialMode = field(8)[0];
  if (!field(9).empty()) config_.baudCode = *Integer(field(9));
  if (!field(10).empty()) config_.velocityFilter = *Integer(field(10));
  if (!field(11).empty()) config_.ppsMode = *Integer(field(11));
  if (!field(12).empty()) config_.ppsLength = *Integer(field(12));
  if (!field(13).empty()) config_.deadReckoningS = *Integer(field(13));
  return true;
}

std::string CGarminReceiver::Reply(const std::string& line) {
  const std::string body = line.substr(1, line.find('*') == std::string::npos ? std::string::npos : line.find('*') - 1);
  if (body == "PGRMCE") return ConfigSentence();
  if (body == "PGRMIE") return lastInit_.empty() ? NmeaSentence("PGRMI,,,,,,,") : lastInit_;
  const auto fields = NmeaFields(line);
  if (body.starts_with("PGRMC,")) {
    ApplyConfig(fields);
    return ConfigSentence();
  }
  if (body.starts_with("PGRMI,")) {
    // Position, date and time to start from: the sensor restarts its search
    // and echoes what it took.
    const bool valid = fields.size() >= 6 && InRange(fields[0], 0, 9000) && (fields[1] == "N" || fields[1] == "S") &&
                       InRange(fields[2], 0, 18000) && (fields[3] == "E" || fields[3] == "W") &&
                       fields[4].size() == 6 && fields[5].size() == 6;
    if (!valid) return lastInit_.empty() ? NmeaSentence("PGRMI,,,,,,,") : lastInit_;
    const bool coldStart = fields.size() >= 7 && (fields[6] == "R" || (fields[6] == "A" && model_ == GarminModel::Gps18x));
    if (coldStart) {
      solver_.Reset();
      ++coldStarts_;
    }
    lastInit_ = NmeaSentence(body);
    return lastInit_;
  }
  if (body.starts_with("PGRMO,") && fields.size() >= 2) {
    const std::string& name = fields[0];
    const std::string& mode = fields[1];
    if (mode == "2" || mode == "3") {
      enabled_.fill(mode == "3");
    } else if (mode == "4") {
      enabled_ = kGarminFactorySet;
    } else if (mode == "0" || mode == "1") {
      const auto* at = std::find(std::begin(kGarminNames), std::end(kGarminNames), name);
      if (at == std::end(kGarminNames)) return {};
      enabled_[static_cast<std::size_t>(at - std::begin(kGarminNames))] = mode == "1";
    }
    // Taken without an answer: the sensor's manuals promise an echo of
    // $PGRMC, $PGRMC1 and $PGRMI, none of $PGRMO (GPS 18x Technical
    // Specifications 190-00879-08 Rev. B, 4.1.5; GPS 16x 190-00228-08).
    return {};
  }
  return {};
}

// --- Generic ------------------------------------------------------------------------

SerialSettings CGenericNmeaReceiver::Listening() const { return EightNOne(rate_); }

void CGenericNmeaReceiver::Restart() {
  solver_.Reset();
  solution_ = SimSolution{};
}

std::vector<std::string> CGenericNmeaReceiver::OnSecond(const SimMoment& moment) {
  solution_ = solver_.Solve(moment, SolverSettings{});
  static constexpr NmeaStyle kStyle{2, 5, 3, 0, true};
  const CivilTime second = ReportedTime(solution_.clock, false, moment.faults->weekRollover);
  std::vector<std::string> out{RmcSentence(solution_, second, kStyle), GgaSentence(solution_, second, kStyle),
                               GsaSentence(solution_)};
  for (auto& sentence : GsvSentences(solution_)) out.push_back(std::move(sentence));
  out.push_back(ZdaSentence(second, kStyle));
  return out;
}

// --- Four systems ---------------------------------------------------------

namespace {

// The sentence with another talker: the two letters after "$" and the
// checksum that covers them.
std::string WithTalker(const std::string& sentence, std::string_view talker) {
  const std::size_t star = sentence.rfind('*');
  if (sentence.size() < 7 || star == std::string::npos) return sentence;
  std::string body = sentence.substr(1, star - 1);
  body.replace(0, 2, talker);
  return NmeaSentence(body);
}

struct SystemSky {
  std::string_view talker;  // of its GSV
  int systemId;             // NMEA 4.10's, in its GSA
  int numberOffset;         // GLONASS's 65-96
  std::vector<SimSatellite> satellites;
};

// The highest satellites of a sky, at most count, in number order.
std::vector<SimSatellite> Highest(std::vector<SimSatellite> satellites, std::size_t count) {
  std::sort(satellites.begin(), satellites.end(),
            [](const SimSatellite& a, const SimSatellite& b) { return a.elevationDeg > b.elevationDeg; });
  if (satellites.size() > count) satellites.resize(count);
  std::sort(satellites.begin(), satellites.end(), [](const SimSatellite& a, const SimSatellite& b) { return a.prn < b.prn; });
  return satellites;
}

constexpr double kUsedAboveDeg = 10;  // the modules' default elevation mask

std::string SystemGsa(const SystemSky& sky, const SimSolution& s) {
  const int fixType = s.fix == SimFix::ThreeD ? 3 : s.HasFix() ? 2 : 1;
  std::string body = fmt::format("GNGSA,A,{}", fixType);
  int listed = 0;
  for (const SimSatellite& sat : sky.satellites) {
    if (!s.HasFix() || sat.elevationDeg < kUsedAboveDeg || listed == 12) continue;
    body += fmt::format(",{:02}", sat.prn + sky.numberOffset);
    ++listed;
  }
  for (; listed < 12; ++listed) body += ",";
  if (s.HasFix() && s.dops.valid)
    body += fmt::format(",{:.2f},{:.2f},{:.2f}", std::min(99.9, s.dops.pdop), std::min(99.9, s.dops.hdop),
                        std::min(99.9, s.dops.vdop));
  else
    body += ",,,";
  body += fmt::format(",{}", sky.systemId);
  return NmeaSentence(body);
}

void AppendSystemGsv(const SystemSky& sky, std::vector<std::string>& out) {
  const std::size_t count = sky.satellites.size();
  const std::size_t sentences = std::max<std::size_t>(1, (count + 3) / 4);
  for (std::size_t n = 0; n < sentences; ++n) {
    std::string body = fmt::format("{}GSV,{},{},{:02}", sky.talker, sentences, n + 1, count);
    for (std::size_t i = n * 4; i < std::min(count, n * 4 + 4); ++i) {
      const SimSatellite& sat = sky.satellites[i];
      long azimuth = std::lround(sat.azimuthDeg);
      if (azimuth >= 360) azimuth -= 360;
      body += fmt::format(",{:02},{:02},{:03},{:02}", sat.prn + sky.numberOffset, std::lround(sat.elevationDeg), azimuth,
                          std::lround(sat.cnoDbHz));
    }
    body += ",1";  // the signal: L1 C/A, G1, E1, B1I
    out.push_back(NmeaSentence(body));
  }
}

}  // namespace

CMultiGnssReceiver::CMultiGnssReceiver(unsigned baudRate)
    : rate_(baudRate), glonass_({}, 11), galileo_({}, 12), beidou_({}, 13) {}

SerialSettings CMultiGnssReceiver::Listening() const { return EightNOne(rate_); }

void CMultiGnssReceiver::Restart() {
  solver_.Reset();
  solution_ = SimSolution{};
}

std::vector<std::string> CMultiGnssReceiver::OnSecond(const SimMoment& moment) {
  solution_ = solver_.Solve(moment, SolverSettings{});
  static constexpr NmeaStyle kStyle{2, 5, 3, 0, true};
  const CivilTime second = ReportedTime(solution_.clock, false, moment.faults->weekRollover);

  std::vector<SimSatellite> gps;
  for (const SimChannel& c : solution_.channels)
    if (c.prn != 0) gps.push_back({c.prn, c.elevationDeg, c.azimuthDeg, c.dopplerHz, static_cast<double>(c.cno)});
  for (SimSatellite& sat : gps)
    for (const SimSatellite& seen : moment.sky->satellites)
      if (seen.prn == sat.prn) sat.cnoDbHz = seen.cnoDbHz;
  const SystemSky skies[] = {
      {"GP", 1, 0, Highest(gps, 9)},
      {"GL", 2, 64, Highest(glonass_.At(moment.utcSecond).satellites, 7)},
      {"GA", 3, 0, Highest(galileo_.At(moment.utcSecond).satellites, 7)},
      {"GB", 4, 0, Highest(beidou_.At(moment.utcSecond).satellites, 7)},
  };

  // The solution's count is of every system's satellites used.
  SimSolution all = solution_;
  all.usedCount = 0;
  for (const SystemSky& sky : skies)
    for (const SimSatellite& sat : sky.satellites)
      if (solution_.HasFix() && sat.elevationDeg >= kUsedAboveDeg) ++all.usedCount;
  all.usedCount = std::min(all.usedCount, 99);
  std::vector<std::string> out{WithTalker(RmcSentence(solution_, second, kStyle), "GN"),
                               WithTalker(GgaSentence(all, second, kStyle), "GN")};
  for (const SystemSky& sky : skies) out.push_back(SystemGsa(sky, solution_));
  for (const SystemSky& sky : skies) AppendSystemGsv(sky, out);
  out.push_back(WithTalker(ZdaSentence(second, kStyle), "GN"));
  return out;
}

}  // namespace qor32::sim
