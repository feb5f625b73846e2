// The CMC Superstar and Allstar virtual receivers: frames through the
// program's CMC framing (which checks every sum), read back here against
// the receiver's solution, and the answers to the requests and settings the
// program sends.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <numbers>

#include "sim/CmcReceiver.h"
#include "sim/SimTime.h"

#include "SimTestSupport.h"

namespace qor32::sim {
namespace {

using namespace std::chrono_literals;
using test::FakeClock;
using test::FrameCmc;
using test::MakePort;
using test::RunFor;
using test::RunToFraction;
using test::Send;
using test::WithReceiverAs;

constexpr double kDeg = std::numbers::pi / 180;

unsigned U8(const std::string& f, std::size_t at) { return static_cast<std::uint8_t>(f.at(at)); }
unsigned U16(const std::string& f, std::size_t at) { return U8(f, at) | U8(f, at + 1) << 8; }
std::uint32_t U32(const std::string& f, std::size_t at) { return U16(f, at) | std::uint32_t{U16(f, at + 2)} << 16; }
double F64(const std::string& f, std::size_t at) {
  return std::bit_cast<double>(std::uint64_t{U32(f, at)} | std::uint64_t{U32(f, at + 4)} << 32);
}
float F32(const std::string& f, std::size_t at) { return std::bit_cast<float>(U32(f, at)); }

std::string Bytes(std::initializer_list<int> bytes) {
  std::string s;
  for (int b : bytes) s += static_cast<char>(b);
  return s;
}

// A frame as the program sends it: the sum appended, no line end.
std::string Command(std::string frame) {
  std::uint16_t sum = 0;
  for (char c : frame) sum = static_cast<std::uint16_t>(sum + static_cast<std::uint8_t>(c));
  frame += static_cast<char>(sum & 0xFF);
  frame += static_cast<char>(sum >> 8);
  return frame;
}

std::string Message(std::uint8_t id, const std::string& data) {
  return Bytes({1, id, static_cast<std::uint8_t>(~id), static_cast<int>(data.size())}) + data;
}

std::string Doubles(double a, double b, double c) {
  std::string s;
  for (double v : {a, b, c}) {
    const auto bits = std::bit_cast<std::uint64_t>(v);
    for (int i = 0; i < 8; ++i) s += static_cast<char>(bits >> (8 * i));
  }
  return s;
}

std::vector<std::string> WithId(const std::vector<std::string>& frames, unsigned id) {
  std::vector<std::string> found;
  for (const auto& f : frames)
    if (U8(f, 1) == id) found.push_back(f);
  return found;
}

TEST(SimCmc, EveryFrameHoldsAndReadsBackToTheSolution) {
  FakeClock clock;
  SimulatorOptions options;
  options.site = SimPosition{53.5631, -113.4396, 631.8, -16.0};
  auto port = MakePort<CCmcReceiver>(clock, options, true);
  int channelChecks = 0;
  for (int second = 0; second < 30; ++second) {
    RunToFraction(clock, *port, 500ms);
    const std::string bytes = port->TakeReceived();
    const auto frames = FrameCmc(bytes);
    std::size_t framed = 0;
    for (const auto& f : frames) framed += f.size();
    EXPECT_EQ(framed, bytes.size()) << "every byte sent belongs to a good frame";
    const SimSolution s = WithReceiverAs<CCmcReceiver>(*port, [](auto& r) { return r.LastSolution(); });
    const CivilTime civil = CivilOf(s.utcSecond);
    ASSERT_EQ(frames.size(), 3u);

    const std::string nav = WithId(frames, 20).at(0);
    ASSERT_EQ(nav.size(), 77u);
    EXPECT_EQ(U8(nav, 4), static_cast<unsigned>(civil.hour));
    EXPECT_EQ(U8(nav, 5), static_cast<unsigned>(civil.minute));
    EXPECT_EQ(F64(nav, 6), civil.second);
    EXPECT_EQ(U8(nav, 14), static_cast<unsigned>(civil.day));
    EXPECT_EQ(U16(nav, 16), static_cast<unsigned>(civil.year));
    EXPECT_NEAR(F64(nav, 18) / kDeg, s.position.latitudeDeg, 1e-9);
    EXPECT_NEAR(F64(nav, 26) / kDeg, s.position.longitudeDeg, 1e-9);
    EXPECT_NEAR(F32(nav, 34), s.position.heightM, 0.001);
    EXPECT_EQ(U8(nav, 70) & 0x1F, 2u) << "3-D navigation";
    EXPECT_EQ(U8(nav, 71), static_cast<unsigned>(s.usedCount));
    EXPECT_NEAR(U16(nav, 66) * 0.1, s.dops.hdop, 0.051);

    const std::string channels = WithId(frames, 33).at(0);
    ASSERT_EQ(channels.size(), 67u);
    for (std::size_t i = 0; i < 12; ++i) {
      const SimChannel& c = s.channels[i];
      const std::size_t at = 5 + 5 * i;
      if (c.prn == 0) continue;
      // The satellite number less one, and the state: 3 in the fix.
      EXPECT_EQ((U8(channels, at) & 0x1F) + 1, static_cast<unsigned>(c.prn));
      EXPECT_EQ((U8(channels, at) >> 5) & 3, c.used ? 3u : c.mode == 8 ? 2u : 0u);
      EXPECT_EQ(U8(channels, at + 1), static_cast<unsigned>(std::lround(c.elevationDeg)));
      EXPECT_EQ(U16(channels, at + 2), static_cast<unsigned>(std::lround(c.azimuthDeg) % 360));
      EXPECT_EQ(U8(channels, at + 4), c.mode == 8 ? static_cast<unsigned>(c.cno) : 0u);
      ++channelChecks;
    }

    const std::string timing = WithId(frames, 113).at(0);
    ASSERT_EQ(timing.size(), 65u);
    EXPECT_EQ(U8(timing, 16), static_cast<unsigned>(s.usedCount));
    EXPECT_EQ(U8(timing, 19), 0u) << "no leap second";
    EXPECT_EQ(U8(timing, 20), 18u);
    EXPECT_EQ(U8(timing, 37), static_cast<unsigned>(civil.day));
    EXPECT_EQ(U8(timing, 38), static_cast<unsigned>(civil.month));
    EXPECT_EQ(U8(timing, 41), static_cast<unsigned>(civil.hour));
    EXPECT_EQ(F64(timing, 43), civil.second);
    EXPECT_EQ(U8(timing, 55) & 0xA0, 0x80u) << "time valid";
  }
  EXPECT_GT(channelChecks, 30 * 8);

  // Faults: a leap second, a date 1024 weeks early, an open antenna.
  SimFaults faults;
  faults.leapSecondPending = true;
  faults.weekRollover = true;
  faults.antenna = AntennaFault::Open;
  port->SetFaults(faults);
  RunFor(clock, *port, 2s);
  const auto frames = FrameCmc(port->TakeReceived());
  const std::string timing = WithId(frames, 113).back();
  EXPECT_EQ(U8(timing, 19), 1u);
  EXPECT_EQ(U16(timing, 39), 2007u);
  EXPECT_EQ(U8(timing, 55) & 0xA0, 0x20u) << "no time without satellites";
  EXPECT_EQ(U8(WithId(frames, 20).back(), 70) & 0x1F, 0u);
}

struct RequestCase {
  const char* name;
  std::string frame;  // as the program builds it, without its sum
  int reply;          // the message id that answers, -1 none
};

TEST(SimCmc, TheRequestSequenceGetsTheReceiversAnswers) {
  const RequestCase cases[] = {
      {"identification", Bytes({0x01, 0x2D, 0xD2, 0x00}), 45},
      {"message 6", Bytes({0x01, 0x06, 0xF9, 0x00}), -1},
      {"ECEF navigation", Bytes({0x01, 0x15, 0xEA, 0x00}), -1},
      {"DGPS status", Bytes({0x01, 0x2B, 0xD4, 0x00}), 43},
      {"message 48", Bytes({0x01, 0x30, 0xCF, 0x00}), -1},
      {"message 49", Bytes({0x01, 0x31, 0xCE, 0x00}), -1},
      // A byte past the length puts the sum one byte off: not heard.
      {"message 50 with a stray byte", Bytes({0x01, 0x32, 0xCD, 0x00, 0x00}), -1},
      {"message 51 with a stray byte", Bytes({0x01, 0x33, 0xCC, 0x00, 0x00}), -1},
      {"message 113 with a stray byte", Bytes({0x01, 0x71, 0x8E, 0x00, 0x00}), -1},
      {"navigation every second", Bytes({0x01, 0x94, 0x6B, 0x00}), -1},
      {"timing status once", Bytes({0x01, 0x71, 0x8E, 0x00}), 113},
      {"mask angle", Message(81, std::string("\x00\x00\x00\x00", 4) + std::string(8, '\0')), 126},
      {"tropospheric model off", Message(0xD4, "WQLB-362"), 126},
      {"wrong password", Message(0x54, "WQLB-363"), -1},
      {"time", Message(103, "WQLB-362" + Bytes({12, 0, 0, 30, 11, 0xEA, 0x07})), 126},
      {"timing set-up", Message(69, Bytes({0x50, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 2, 3, 10}) + std::string(12, '\xFF')), 126},
  };
  for (bool superstar : {true, false}) {
    SCOPED_TRACE(superstar ? "Superstar" : "Allstar");
    FakeClock clock;
    auto port = MakePort<CCmcReceiver>(clock, {}, superstar);
    for (const auto& c : cases) {
      SCOPED_TRACE(c.name);
      RunToFraction(clock, *port, 500ms);
      port->TakeReceived();
      Send(*port, Command(c.frame));
      RunFor(clock, *port, 100ms);
      const auto replies = FrameCmc(port->TakeReceived());
      if (c.reply < 0) {
        EXPECT_TRUE(replies.empty());
        continue;
      }
      ASSERT_EQ(replies.size(), 1u);
      EXPECT_EQ(U8(replies[0], 1), static_cast<unsigned>(c.reply));
      if (c.reply == 126) EXPECT_EQ(U8(replies[0], 4), U8(c.frame + "xx", 1)) << "acknowledges the message";
      if (c.reply == 45) {
        ASSERT_EQ(replies[0].size(), 101u);
        EXPECT_EQ(U8(replies[0], 98), superstar ? 3u : 0u);
      }
    }
    const CmcSettings settings = WithReceiverAs<CCmcReceiver>(*port, [](auto& r) { return r.Settings(); });
    EXPECT_EQ(settings.elevationMaskDeg, 0);
    EXPECT_FALSE(settings.tropospheric);
    EXPECT_EQ(settings.cableDelayNs, 0x50u);
    EXPECT_EQ(settings.traimMode, 3);
    EXPECT_EQ(settings.traimLimit10ns, 10);
  }
}

TEST(SimCmc, PositionHoldIsSetAndReleasedByItsCodes) {
  FakeClock clock;
  auto port = MakePort<CCmcReceiver>(clock, {}, true);
  auto send = [&](const std::string& frame) {
    RunToFraction(clock, *port, 500ms);
    port->TakeReceived();
    Send(*port, Command(frame));
    RunFor(clock, *port, 100ms);
    return WithId(FrameCmc(port->TakeReceived()), CCmcReceiver::kAck).size();
  };
  auto solution = [&] {
    RunFor(clock, *port, 1s);
    port->TakeReceived();
    return WithReceiverAs<CCmcReceiver>(*port, [](auto& r) { return r.LastSolution(); });
  };
  const std::string hold = std::string(kCmcHoldCode) + Bytes({1, 0}) + Doubles(100.0, 0.5, -1.5);
  EXPECT_EQ(send(Message(80, hold)), 1u);
  SimSolution s = solution();
  EXPECT_EQ(s.fix, SimFix::Hold);
  EXPECT_DOUBLE_EQ(s.position.latitudeDeg, 0.5 / kDeg);
  EXPECT_DOUBLE_EQ(s.position.heightM, 100.0);
  EXPECT_EQ(send(Message(80, std::string(kCmcLinkPassword) + std::string(24, '\xFF'))), 1u);
  EXPECT_EQ(solution().fix, SimFix::ThreeD);
  EXPECT_EQ(send(Message(80, std::string("XXXXXX") + Bytes({1, 0}) + Doubles(100.0, 0.5, -1.5))), 0u);
  EXPECT_EQ(solution().fix, SimFix::ThreeD);
}

}  // namespace
}  // namespace qor32::sim
