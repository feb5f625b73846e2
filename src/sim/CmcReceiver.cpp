#include "sim/CmcReceiver.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <numbers>

#include "sim/CmcWriter.h"
#include "sim/SimRandom.h"
#include "sim/SimTime.h"

namespace qor32::sim {
namespace {

constexpr double kRadPerDeg = std::numbers::pi / 180;
constexpr int kOutputs[] = {20, 33, 43, 45, 113};

bool IsOutput(int id) { return std::find(std::begin(kOutputs), std::end(kOutputs), id) != std::end(kOutputs); }

double F64At(std::string_view p, std::size_t at) {
  std::uint64_t bits = 0;
  for (std::size_t i = 0; i < 8; ++i) bits |= std::uint64_t{static_cast<std::uint8_t>(p[at + i])} << (8 * i);
  return std::bit_cast<double>(bits);
}

float F32At(std::string_view p, std::size_t at) {
  std::uint32_t bits = 0;
  for (std::size_t i = 0; i < 4; ++i) bits |= std::uint32_t{static_cast<std::uint8_t>(p[at + i])} << (8 * i);
  return std::bit_cast<float>(bits);
}

std::uint32_t U32At(std::string_view p, std::size_t at) {
  std::uint32_t v = 0;
  for (std::size_t i = 0; i < 4; ++i) v |= std::uint32_t{static_cast<std::uint8_t>(p[at + i])} << (8 * i);
  return v;
}

}  // namespace

CCmcReceiver::CCmcReceiver(bool superstar, unsigned rate, std::string_view password)
    : superstar_(superstar), rate_(rate), password_(password) {
  Restart();
}

SerialSettings CCmcReceiver::Listening() const {
  SerialSettings s;
  s.baudRate = rate_;
  s.dataBits = 8;
  s.parityEnabled = false;
  return s;
}

void CCmcReceiver::Restart() {
  settings_ = CmcSettings{};
  settings_.everySecond[20] = settings_.everySecond[33] = settings_.everySecond[113] = true;
  solver_.Reset();
  solution_ = SimSolution{};
  solved_ = false;
  input_.clear();
}

void CCmcReceiver::Solve(const SimMoment& moment) {
  SolverSettings s;
  s.elevationMaskDeg = static_cast<int>(std::lround(settings_.elevationMaskDeg));
  if (settings_.hold) {
    s.control = PositionControl::Hold;
    s.holdPosition = settings_.holdPosition;
  }
  solution_ = solver_.Solve(moment, s);
  solved_ = true;
}

std::vector<std::string> CCmcReceiver::OnSecond(const SimMoment& moment) {
  Solve(moment);
  std::vector<std::string> out;
  for (int id : kOutputs)
    if (settings_.everySecond[static_cast<std::size_t>(id)]) out.push_back(Message(id, moment));
  return out;
}

std::string CCmcReceiver::Message(int id, const SimMoment& moment) const {
  switch (id) {
    case 20: return Navigation(moment);
    case 33: return ChannelStatus();
    case 43: return DgpsStatus();
    case 45: return Identification();
    case 113: return TimingStatus(moment);
    default: return {};
  }
}

// Frames of the stream: a start byte, the id and its complement, the length,
// the data and a sum that holds; anything else is skipped a byte at a time.
std::vector<SimReply> CCmcReceiver::Receive(std::string_view bytes, const SimMoment& moment) {
  input_ += bytes;
  std::vector<SimReply> replies;
  for (;;) {
    const std::size_t start = input_.find('\x01');
    if (start == std::string::npos) {
      input_.clear();
      break;
    }
    input_.erase(0, start);
    if (input_.size() < 4) break;
    const auto id = static_cast<std::uint8_t>(input_[1]);
    if (static_cast<std::uint8_t>(input_[2]) != static_cast<std::uint8_t>(~id)) {
      input_.erase(0, 1);
      continue;
    }
    const std::size_t length = 4 + static_cast<std::uint8_t>(input_[3]) + 2;
    if (input_.size() < length) break;
    const std::string_view frame = std::string_view(input_).substr(0, length);
    const std::uint16_t sum = SumOf(frame.substr(0, length - 2));
    const bool valid = static_cast<std::uint8_t>(frame[length - 2]) == (sum & 0xFF) &&
                       static_cast<std::uint8_t>(frame[length - 1]) == (sum >> 8);
    if (!valid) {
      input_.erase(0, 1);
      continue;
    }
    if (!solved_) Solve(moment);
    if (std::string reply = Handle(id, frame.substr(4, length - 6), moment); !reply.empty())
      replies.push_back({std::move(reply), Listening()});
    input_.erase(0, length);
  }
  return replies;
}

std::string CCmcReceiver::Handle(std::uint8_t id, std::string_view data, const SimMoment& moment) {
  const int base = id & 0x7F;
  auto ack = [id] {
    CCmcPayload p;
    p.U8(id).Zeros(4);
    return CmcFrame(kAck, p.Bytes());
  };
  if (IsOutput(base) && data.empty()) {
    if ((id & 0x80) == 0) return Message(base, moment);
    settings_.everySecond[static_cast<std::size_t>(base)] = true;
    return {};
  }
  switch (id) {
    case 69:
      if (data.size() != 27) return {};
      settings_.cableDelayNs = std::min<std::uint32_t>(U32At(data, 0), 999'999);
      settings_.ppsOffsetSteps = std::min(static_cast<std::uint8_t>(data[4]), std::uint8_t{9});
      settings_.traimMode = static_cast<std::uint8_t>(data[13]);
      settings_.traimLimit10ns = static_cast<std::uint8_t>(data[14]);
      return ack();
    case 80: {
      if (data.size() != 32) return {};
      const std::string_view code = data.substr(0, 8);
      const bool holdCode = code.substr(0, 6) == std::string_view(password_).substr(0, 6) && code[6] == 1 && code[7] == 0;
      if (!holdCode && code != password_) return {};
      const bool release = std::all_of(data.begin() + 8, data.end(), [](char c) { return c == '\xFF'; });
      if (release) {
        settings_.hold = false;
        return ack();
      }
      SimPosition position = moment.sky->site;
      position.heightM = F64At(data, 8);
      position.latitudeDeg = F64At(data, 16) / kRadPerDeg;
      position.longitudeDeg = F64At(data, 24) / kRadPerDeg;
      if (std::abs(position.latitudeDeg) > 90 || std::abs(position.longitudeDeg) > 180 ||
          !std::isfinite(position.heightM) || std::abs(position.heightM) > 18000)
        return {};
      settings_.holdPosition = position;
      if (holdCode) settings_.hold = true;
      return ack();
    }
    case 81: {
      if (data.size() != 12) return {};
      const double mask = F32At(data, 0) / kRadPerDeg;
      if (!(mask >= 0 && mask <= 90)) return {};
      settings_.elevationMaskDeg = mask;
      return ack();
    }
    case 103:
      return data.size() == 15 && data.substr(0, 8) == password_ ? ack() : std::string();
    case 0x54:
    case 0xD4:
      if (data.size() != 8 || data != password_) return {};
      settings_.tropospheric = id == 0x54;
      return ack();
    default:
      return {};
  }
}

// --- Messages ------------------------------------------------------------------------

std::string CCmcReceiver::Navigation(const SimMoment& moment) const {
  const SimSolution& s = solution_;
  const CivilTime c = ReportedTime(s.clock, false, moment.faults->weekRollover);
  const bool moving = s.fix == SimFix::TwoD || s.fix == SimFix::ThreeD;
  const double speed = moving ? s.speed2dCms * 0.01 : 0.0;
  const double course = moving ? s.headingDeci * 0.1 * kRadPerDeg : 0.0;
  int navMode = s.tracked > 0 ? 1 : 0;  // initialised, or initialisation required
  if (s.fix == SimFix::ThreeD || s.fix == SimFix::Hold) navMode = 2;
  if (s.fix == SimFix::TwoD) navMode = 3;
  const bool dops = s.HasFix() && s.dops.valid;
  CCmcPayload p;
  p.U8(static_cast<std::uint32_t>(c.hour)).U8(static_cast<std::uint32_t>(c.minute));
  p.F64(c.second);
  p.U8(static_cast<std::uint32_t>(c.day)).U8(static_cast<std::uint32_t>(c.month));
  p.U16(static_cast<std::uint32_t>(c.year));
  p.F64(s.position.latitudeDeg * kRadPerDeg).F64(s.position.longitudeDeg * kRadPerDeg);
  p.F32(static_cast<float>(s.position.heightM));
  p.F32(static_cast<float>(speed)).F32(static_cast<float>(course));
  p.F32(static_cast<float>(speed * std::cos(course))).F32(static_cast<float>(speed * std::sin(course)));
  p.F32(0.0F);  // vertical velocity
  p.F32(static_cast<float>(dops ? 4.5 * s.dops.hdop : 999.0)).F32(static_cast<float>(dops ? 7.0 * s.dops.vdop : 999.0));
  p.U16(dops ? static_cast<std::uint32_t>(std::lround(std::min(99.9, s.dops.hdop) * 10)) : 0);
  p.U16(dops ? static_cast<std::uint32_t>(std::lround(std::min(99.9, s.dops.vdop) * 10)) : 0);
  p.U8(0xA0U | static_cast<std::uint32_t>(navMode));
  p.U8(static_cast<std::uint32_t>(s.usedCount));
  p.U8(s.HasFix() ? 3 : 1);
  p.Zeros(2);
  return CmcFrame(20, p.Bytes());
}

// Twelve channels of five bytes: the satellite less one and the channel's
// state (0 searching, 2 measuring, 3 in the fix) in bits 5-6, elevation,
// azimuth in nine bits, C/No.
std::string CCmcReceiver::ChannelStatus() const {
  const SimSolution& s = solution_;
  int inView = 0;
  for (const auto& c : s.channels)
    if (c.prn != 0) ++inView;
  CCmcPayload p;
  p.U8(static_cast<std::uint32_t>(inView));
  for (const auto& c : s.channels) {
    if (c.prn == 0) {
      p.Zeros(5);
      continue;
    }
    const std::uint32_t state = c.used ? 3 : c.mode == 8 ? 2 : 0;
    long azimuth = std::lround(c.azimuthDeg);
    if (azimuth >= 360) azimuth -= 360;
    p.U8(static_cast<std::uint32_t>(c.prn - 1) | state << 5);
    p.U8(static_cast<std::uint32_t>(std::lround(c.elevationDeg)));
    p.U16(static_cast<std::uint32_t>(azimuth));
    p.U8(c.mode == 8 ? static_cast<std::uint32_t>(c.cno) : 0U);
  }
  return CmcFrame(33, p.Bytes());
}

// No corrections come in: the flags say DGPS is off; the rest (station,
// age, corrected satellites) stays 0.
std::string CCmcReceiver::DgpsStatus() const {
  CCmcPayload p;
  p.Zeros(12);
  return CmcFrame(43, p.Bytes());
}

std::string CCmcReceiver::Identification() const {
  CCmcPayload p;
  p.Text(superstar_ ? "169-614201-002" : "169-613912-007", 14);  // software part
  p.Text(superstar_ ? "169-613950-001" : "169-613630-003", 14);  // model part
  p.U8(0x5A).U8(0x3C).U8(0x11).U8(0x7E);                         // model checksum
  p.Text(superstar_ ? "169-613920-001" : "169-613606-001", 14);  // boot software part
  p.Zeros(23);
  p.Text("NVH05420071  ", 13);  // serial number
  p.Zeros(4);
  p.U8(0x12).U8(0x34).U8(0x56).U8(0x78);  // boot checksum
  p.U8(0x9A).U8(0xBC).U8(0xDE).U8(0xF0);  // operational checksum
  p.U8(superstar_ ? 3 : 0);                // device type
  return CmcFrame(45, p.Bytes());
}

std::string CCmcReceiver::TimingStatus(const SimMoment& moment) const {
  const SimSolution& s = solution_;
  const std::int64_t t = s.utcSecond;
  const CivilTime c = ReportedTime(s.clock, false, moment.faults->weekRollover);
  const bool valid = s.HasFix() && s.usedCount > 0;
  CCmcPayload p;
  p.Zeros(8);
  p.U32(10000);
  p.U8(static_cast<std::uint32_t>(s.usedCount));
  p.Zeros(2);
  p.U8(moment.faults->leapSecondPending || s.clock.leapPending != 0 ? 1 : 0);
  p.U8(static_cast<std::uint32_t>(s.clock.gpsUtcOffset));
  p.F64(Between(-40, 40, 31, {t}));      // clock bias, ns
  p.F64(Between(-1.2, -0.9, 32, {t}));   // clock drift, ppm
  p.U8(static_cast<std::uint32_t>(c.day)).U8(static_cast<std::uint32_t>(c.month));
  p.U16(static_cast<std::uint32_t>(c.year));
  p.U8(static_cast<std::uint32_t>(c.hour)).U8(static_cast<std::uint32_t>(c.minute));
  p.F64(c.second);
  // The 1PPS residual, in ns, least significant byte first as the receiver
  // sends it.
  p.S32(valid ? static_cast<std::int32_t>(std::lround(Between(-30, 30, 33, {t}))) : 0);
  p.U8(valid ? 0x8C : 0x2C);  // bit 7 time valid, bit 5 not yet
  p.Zeros(7);
  return CmcFrame(113, p.Bytes());
}

}  // namespace qor32::sim
