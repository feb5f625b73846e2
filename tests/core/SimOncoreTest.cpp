// The 12-channel Oncore virtual receiver behind its port, run with the fake
// clock: what it sends, when, and what it answers.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <map>
#include <set>

#include "SimTestSupport.h"

namespace qor32::sim {
namespace {

using namespace std::chrono_literals;
using test::FakeClock;
using test::FrameOncore;
using test::MakeOncorePort;
using test::OncoreCommand;
using test::RunFor;
using test::RunToFraction;
using test::S32At;
using test::Send;
using test::U16At;
using test::U8At;
using test::WithId;

constexpr std::int64_t kSecondNs = 1'000'000'000;

struct Recorded {
  std::vector<SimEvent> events;
  std::vector<SimEvent> Of(SimEvent::Kind kind) const {
    std::vector<SimEvent> found;
    for (const auto& e : events)
      if (e.kind == kind) found.push_back(e);
    return found;
  }
};

void Record(CSimulatorPort& port, Recorded& into) {
  port.SetObserver([&into](const SimEvent& e) { into.events.push_back(e); });
}

// Monotonic and true UTC run together in these tests (no PC clock error):
// the fake clock's real time is the true UTC.
std::int64_t UtcOfEvent(const FakeClock& clock, std::int64_t monotonicNs) {
  return clock.RealtimeNs() - (clock.MonotonicNs() - monotonicNs);
}

TEST(SimOncore, TwoMinutesOfOutputFrameCleanlyOneHaEverySecondAfterTheDelay) {
  FakeClock clock;
  SimulatorOptions options;
  options.messageDelay = 230ms;
  auto port = MakeOncorePort(clock, options);
  Recorded recorded;
  Record(*port, recorded);
  RunFor(clock, *port, 120s);

  const std::string bytes = port->TakeReceived();
  const auto messages = FrameOncore(bytes);
  std::size_t framedBytes = 0;
  for (const auto& m : messages) {
    const int length = OncoreMessageLength(m[2], m[3]);
    ASSERT_GT(length, 0) << m.substr(0, 4);
    EXPECT_EQ(m.size() + 3, static_cast<std::size_t>(length)) << m.substr(0, 4);
    framedBytes += m.size() + 3;
  }
  EXPECT_EQ(framedBytes, bytes.size()) << "every byte sent belongs to a good message";

  const auto ha = WithId(messages, "Ha");
  EXPECT_EQ(ha.size(), 120u);
  EXPECT_FALSE(WithId(messages, "Bb").empty());
  EXPECT_EQ(ha.size() + WithId(messages, "Bb").size(), messages.size());

  // Each window opens 230 ms after its second, and "@@Ha" names that second.
  const auto windows = recorded.Of(SimEvent::Kind::Bytes);
  std::size_t haIndex = 0;
  for (const auto& window : windows) {
    const std::int64_t utc = UtcOfEvent(clock, window.monotonicNs);
    EXPECT_EQ(utc % kSecondNs, 230'000'000);
    const auto inWindow = FrameOncore(window.bytes);
    for (const auto& m : WithId(inWindow, "Ha")) {
      ASSERT_LT(haIndex, ha.size());
      EXPECT_EQ(m, ha[haIndex++]);
      const std::int64_t second = utc / kSecondNs;
      EXPECT_EQ(U8At(m, 10), static_cast<unsigned>(second % 60));
      EXPECT_EQ(U8At(m, 9), static_cast<unsigned>(second / 60 % 60));
      EXPECT_EQ(U8At(m, 8), static_cast<unsigned>(second / 3600 % 24));
      EXPECT_EQ(U16At(m, 6), 2026u);
    }
  }
}

class SimOncorePps : public testing::TestWithParam<ModemLine> {};

TEST_P(SimOncorePps, OneRiseASecondOnTheChosenLineAtTheOffsetFallingAPulseWidthLater) {
  FakeClock clock;
  SimulatorOptions options;
  options.ppsLine = GetParam();
  options.ppsOffset = 3ms;
  options.ppsJitter = 40ns;
  options.pulseWidth = 150ms;
  auto port = MakeOncorePort(clock, options);
  Recorded recorded;
  Record(*port, recorded);
  RunFor(clock, *port, 30s);

  std::vector<SimEvent> edges;
  for (const auto& e : recorded.events)
    if (e.kind != SimEvent::Kind::Bytes) edges.push_back(e);
  ASSERT_EQ(edges.size(), 60u);
  std::set<std::int64_t> jitters;
  for (std::size_t i = 0; i < edges.size(); i += 2) {
    ASSERT_EQ(edges[i].kind, SimEvent::Kind::LineRise) << i;
    ASSERT_EQ(edges[i + 1].kind, SimEvent::Kind::LineFall) << i;
    const std::int64_t rise = UtcOfEvent(clock, edges[i].monotonicNs);
    const std::int64_t offset = rise % kSecondNs - 3'000'000;
    EXPECT_LE(std::abs(offset), 40) << "jitter beyond its bound";
    jitters.insert(offset);
    EXPECT_EQ(rise / kSecondNs, 1'796'040'000 + static_cast<std::int64_t>(i / 2));
    EXPECT_EQ(edges[i + 1].monotonicNs - edges[i].monotonicNs, 150'000'000);
  }
  EXPECT_GT(jitters.size(), 5u) << "the edge wanders";
  // Between rise and fall only the chosen line is up.
  RunToFraction(clock, *port, 50ms);
  const ModemStatus lines = port->GetModemStatus();
  EXPECT_TRUE(lines.Get(GetParam()));
  EXPECT_EQ(int(lines.dcd) + int(lines.cts) + int(lines.dsr), 1);
}

INSTANTIATE_TEST_SUITE_P(Lines, SimOncorePps, testing::Values(ModemLine::Dcd, ModemLine::Cts, ModemLine::Dsr));

struct LinkCase {
  unsigned rate;
  int dataBits;
  bool parity;
  bool answers;
};

TEST(SimOncore, AnswersOnlyAtItsOwnRateAndWordFormat) {
  const LinkCase cases[] = {
      {9600, 8, false, true},
      {4800, 8, false, false},
      {19200, 8, false, false},
      {9600, 7, false, false},
      {9600, 8, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.rate << " " << c.dataBits << (c.parity ? " parity" : ""));
    FakeClock clock;
    auto port = MakeOncorePort(clock);
    SerialSettings settings;
    settings.baudRate = c.rate;
    settings.dataBits = c.dataBits;
    settings.parityEnabled = c.parity;
    settings.parity = c.parity ? 2 : 0;
    port->Configure(settings, nullptr);
    RunToFraction(clock, *port, 500ms);
    port->TakeReceived();
    Send(*port, OncoreCommand("Cj"));
    RunFor(clock, *port, 100ms);
    const auto replies = FrameOncore(port->TakeReceived());
    if (c.answers) {
      ASSERT_EQ(replies.size(), 1u);
      const std::string& cj = replies[0];
      EXPECT_EQ(cj.size(), 291u);
      EXPECT_EQ(cj.substr(26, 8), "MOTOROLA");
      EXPECT_EQ(cj.substr(161, 10), "P283T12T11");
      EXPECT_EQ(cj.substr(84, 1), "2");
      EXPECT_EQ(cj.substr(112, 1), "1");
      continue;
    }
    EXPECT_TRUE(replies.empty());
    // What arrives at the wrong setting is noise that no framer takes for a
    // message or a line, and the second's output is just as unreadable.
    RunFor(clock, *port, 2s);
    const std::string noise = port->TakeReceived();
    EXPECT_FALSE(noise.empty());
    EXPECT_TRUE(FrameOncore(noise).empty());
    FramerState text;
    std::vector<std::string> lines;
    FrameTextLines(text, std::span(reinterpret_cast<const std::uint8_t*>(noise.data()), noise.size()), lines);
    EXPECT_TRUE(lines.empty());
    port->Configure(SerialSettings{}, nullptr);  // 9600 8N1
    RunFor(clock, *port, 1s);
    EXPECT_EQ(WithId(FrameOncore(port->TakeReceived()), "Ha").size(), 1u);
  }
}

// One command, sent half-way between two output windows; what comes back
// before the next window.
std::vector<std::string> Exchange(FakeClock& clock, CSimulatorPort& port, const std::string& command) {
  RunToFraction(clock, port, 500ms);
  port.TakeReceived();
  Send(port, OncoreCommand(command));
  RunFor(clock, port, 100ms);
  return FrameOncore(port.TakeReceived());
}

struct CommandCase {
  std::string command;
  std::string reply;  // the whole reply as framed; "" for no reply
};

std::string B(std::initializer_list<int> bytes) {
  std::string s;
  for (int b : bytes) s += static_cast<char>(b);
  return s;
}

TEST(SimOncore, AnswersTheTwelveChannelCommandSetAndKeepsWhatItIsSet) {
  const std::string position = B({0x08, 0x95, 0xC1, 0x80, 0xE9, 0x6A, 0x9C, 0x40, 0x00, 0x02, 0x7F, 0x20, 0x00});
  const CommandCase cases[] = {
      {"Gd" + B({1}), "@@Gd" + B({1})},
      {"Gd" + B({7}), "@@Gd" + B({1})},  // out of range: a question, the setting stays
      {"Ag" + B({15}), "@@Ag" + B({15})},
      {"Ag" + B({90}), "@@Ag" + B({15})},
      {"Gc" + B({3}), "@@Gc" + B({3})},
      {"Ge" + B({1}), "@@Ge" + B({1})},
      {"Gf" + B({0, 100}), "@@Gf" + B({0, 100})},
      {"Gf" + B({0, 2}), "@@Gf" + B({0, 100})},
      {"Aw" + B({0}), "@@Aw" + B({0})},
      {"AP" + B({0}), "@@AP" + B({0})},
      {"Aq" + B({1}), "@@Aq" + B({1})},
      {"AQ" + B({0}), "@@AQ" + B({0})},
      {"Ay" + B({0x00, 0x12, 0xD6, 0x88}), "@@Ay" + B({0x00, 0x12, 0xD6, 0x88})},
      {"Az" + B({0, 0, 0, 50}), "@@Az" + B({0, 0, 0, 50})},
      {"Am" + B({0, 0, 0, 0, 0x05}), "@@Am" + B({0, 0, 0, 0, 0x05})},
      {"As" + position, "@@As" + position},
      {"Ga" + position, "@@Ga" + position},
      {"Au" + B({0, 2, 0x7F, 0x20, 0}), "@@Au" + B({0, 2, 0x7F, 0x20, 0})},
      {"Gk******", "@@Gk******"},
      {"Bo" + B({0}), "@@Bo" + B({18})},
      {"Gj", "@@Gj" + B({18, 18, 0x07, 0xE0, 12, 31, 0, 0, 0, 0, 0, 23, 59, 60})},
      {"Cg" + B({1}), "@@Cg" + B({1})},
      // Other generations' messages and modules' commands: not this receiver.
      {"Ea" + B({0}), ""},
      {"Ba" + B({0}), ""},
      {"Bk" + B({0}), ""},
      {"Wb" + B({0, 0}), ""},
  };
  FakeClock clock;
  auto port = MakeOncorePort(clock);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command.substr(0, 2));
    const auto replies = Exchange(clock, *port, c.command);
    if (c.reply.empty()) {
      EXPECT_TRUE(replies.empty());
    } else {
      ASSERT_EQ(replies.size(), 1u);
      EXPECT_EQ(replies[0], c.reply);
    }
  }
  const OncoreSettings settings = port->WithReceiver([](IVirtualReceiver& r) {
    return static_cast<COncoreReceiver&>(r).Settings();
  });
  EXPECT_EQ(settings.elevationMask, 15);
  EXPECT_EQ(settings.positionControl, 1);
  EXPECT_EQ(settings.ppsOffsetNs, 1'234'568);
  EXPECT_EQ(settings.cableDelayNs, 50u);

  // Defaults: the echo, and the settings back.
  const auto cf = Exchange(clock, *port, "Cf");
  ASSERT_EQ(cf.size(), 1u);
  EXPECT_EQ(cf[0], "@@Cf");
  EXPECT_EQ(Exchange(clock, *port, "Ag" + B({0xFF}))[0], "@@Ag" + B({10}));
}

TEST(SimOncore, CommandsAreHeardInAnyCutOfTheStreamAndBadOnesAreDropped) {
  FakeClock clock;
  auto port = MakeOncorePort(clock);
  RunToFraction(clock, *port, 500ms);
  port->TakeReceived();
  std::string bad = OncoreCommand("Ag" + B({30}));
  bad[bad.size() - 3] ^= 0x01;  // checksum
  // Noise ending in '@', a command cut in three, a damaged command, and a
  // command whose payload holds CR LF.
  const std::string stream = "\x11\xF0@" + OncoreCommand("Ag" + B({20})) + bad +
                             OncoreCommand("Az" + B({0, 0, 0x0D, 0x0A}));
  Send(*port, stream.substr(0, 4));
  Send(*port, stream.substr(4, 5));
  Send(*port, stream.substr(9));
  RunFor(clock, *port, 100ms);
  const auto replies = FrameOncore(port->TakeReceived());
  ASSERT_EQ(replies.size(), 2u);
  EXPECT_EQ(replies[0], "@@Ag" + B({20}));
  EXPECT_EQ(replies[1], "@@Az" + B({0, 0, 0x0D, 0x0A}));
}

TEST(SimOncore, TheGpsTimeModeReportsGpsTimeAndTheOffsetsMoveThePulse) {
  FakeClock clock;
  auto port = MakeOncorePort(clock);
  Exchange(clock, *port, "Aw" + B({0}));
  Exchange(clock, *port, "Ay" + B({0x00, 0x0F, 0x42, 0x40}));  // 1 ms later
  Exchange(clock, *port, "Az" + B({0x00, 0x00, 0x01, 0xF4}));  // 500 ns of cable
  Recorded recorded;
  Record(*port, recorded);
  RunFor(clock, *port, 3s);
  const auto ha = WithId(FrameOncore(port->TakeReceived()), "Ha");
  ASSERT_FALSE(ha.empty());
  const std::int64_t utcSecond = UtcOfEvent(clock, recorded.Of(SimEvent::Kind::Bytes).back().monotonicNs) / kSecondNs;
  EXPECT_EQ(U8At(ha.back(), 10), static_cast<unsigned>((utcSecond + 18) % 60));
  // A second's edge is planned a second ahead: the new offsets move the
  // edges from the second after next.
  const auto rises = recorded.Of(SimEvent::Kind::LineRise);
  ASSERT_EQ(rises.size(), 3u);
  for (std::size_t i = 1; i < rises.size(); ++i)
    EXPECT_NEAR(static_cast<double>(UtcOfEvent(clock, rises[i].monotonicNs) % kSecondNs), 1'000'000 - 500, 25);
}

TEST(SimOncore, PollsAndOutputSwitches) {
  FakeClock clock;
  auto port = MakeOncorePort(clock);
  // "@@Ha" 0: one message now, then none a second.
  auto replies = Exchange(clock, *port, "Ha" + B({0}));
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_EQ(replies[0].substr(0, 4), "@@Ha");
  RunFor(clock, *port, 3s);
  EXPECT_TRUE(WithId(FrameOncore(port->TakeReceived()), "Ha").empty());
  // "@@Hn" 1 and "@@Hb" 2: T-RAIM every second, the short position every other.
  Exchange(clock, *port, "Hn" + B({1}));
  Exchange(clock, *port, "Hb" + B({2}));
  port->TakeReceived();
  RunFor(clock, *port, 4s);
  const auto messages = FrameOncore(port->TakeReceived());
  EXPECT_EQ(WithId(messages, "Hn").size(), 4u);
  EXPECT_EQ(WithId(messages, "Hb").size(), 2u);
  // Idle: nothing a second until position fixing resumes.
  Exchange(clock, *port, "Cg" + B({0}));
  RunFor(clock, *port, 3s);
  EXPECT_TRUE(FrameOncore(port->TakeReceived()).empty());
  Exchange(clock, *port, "Cg" + B({1}));
  RunFor(clock, *port, 2s);
  EXPECT_EQ(WithId(FrameOncore(port->TakeReceived()), "Hn").size(), 2u);
}

TEST(SimOncore, OnlyTheTimingVariantsHaveTraim) {
  for (const auto& [model, traim] : {std::pair{&kOncoreM12, false}, std::pair{&kOncoreM12Plus, true},
                                     std::pair{&kOncoreM12M, true}}) {
    FakeClock clock;
    auto port = MakeOncorePort(clock, {}, *model);
    const auto replies = Exchange(clock, *port, "Hn" + B({0}));
    EXPECT_EQ(replies.size(), traim ? 1u : 0u);
    if (traim) {
      ASSERT_EQ(replies.size(), 1u);
      EXPECT_EQ(replies[0].size(), 75u);
    }
  }
}

TEST(SimOncore, SelfTestReportsTheAntennaAndLeavesTheReceiverIdle) {
  const std::pair<AntennaFault, unsigned> cases[] = {
      {AntennaFault::None, 0x00}, {AntennaFault::Short, 0x40}, {AntennaFault::Open, 0x80}};
  for (const auto& [fault, bits] : cases) {
    FakeClock clock;
    auto port = MakeOncorePort(clock);
    SimFaults faults;
    faults.antenna = fault;
    port->SetFaults(faults);
    EXPECT_TRUE(Exchange(clock, *port, "Ia").empty());
    RunFor(clock, *port, 1s);
    const auto after = FrameOncore(port->TakeReceived());
    const auto ia = WithId(after, "Ia");
    ASSERT_EQ(ia.size(), 1u);
    EXPECT_EQ(U8At(ia[0], 4), bits);
    EXPECT_TRUE(WithId(after, "Ha").empty());
    Exchange(clock, *port, "Cg" + B({1}));
    RunFor(clock, *port, 1s);
    EXPECT_EQ(WithId(FrameOncore(port->TakeReceived()), "Ha").size(), 1u);
  }
}

// The last "@@Ha" of the next seconds.
std::string LastHa(FakeClock& clock, CSimulatorPort& port, std::chrono::seconds run = 2s) {
  RunFor(clock, port, run);
  const auto ha = WithId(FrameOncore(port.TakeReceived()), "Ha");
  return ha.empty() ? std::string() : ha.back();
}

unsigned FixType(const std::string& ha) { return U8At(ha, 129) >> 5; }
unsigned Antenna(const std::string& ha) { return (U8At(ha, 130) >> 1) & 3; }
unsigned Tracked(const std::string& ha) { return U8At(ha, 56); }

TEST(SimOncore, FaultsShowInTheMessagesAndClearAgain) {
  struct FaultCase {
    const char* name;
    SimFaults faults;
    unsigned fixType, antenna, maxTracked;
  };
  SimFaults shorted, open, obstructed;
  shorted.antenna = AntennaFault::Short;
  open.antenna = AntennaFault::Open;
  obstructed.tooFewSatellites = true;
  const FaultCase cases[] = {
      {"antenna short", shorted, 3, 1, 0},
      {"antenna open", open, 3, 2, 0},
      {"too few satellites", obstructed, 3, 0, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeClock clock;
    auto port = MakeOncorePort(clock);
    std::string ha = LastHa(clock, *port);
    ASSERT_EQ(FixType(ha), 7u);
    EXPECT_GE(Tracked(ha), 4u);
    port->SetFaults(c.faults);
    ha = LastHa(clock, *port);
    EXPECT_EQ(FixType(ha), c.fixType);
    EXPECT_EQ(Antenna(ha), c.antenna);
    EXPECT_LE(Tracked(ha), c.maxTracked);
    for (std::size_t ch = 0; ch < 12; ++ch) EXPECT_EQ(U8At(ha, 57 + ch * 6 + 5) & 0x80, 0u) << "used " << ch;
    port->SetFaults({});
    ha = LastHa(clock, *port);
    EXPECT_EQ(FixType(ha), 7u);
    EXPECT_EQ(Antenna(ha), 0u);
  }
}

TEST(SimOncore, PowerLossSilencesEverythingAndPowerComesBackWithDefaults) {
  FakeClock clock;
  auto port = MakeOncorePort(clock);
  Exchange(clock, *port, "Ag" + B({25}));
  Recorded recorded;
  Record(*port, recorded);
  port->PowerOff();
  Send(*port, OncoreCommand("Cj"));
  RunFor(clock, *port, 10s);
  EXPECT_TRUE(port->TakeReceived().empty());
  EXPECT_TRUE(recorded.Of(SimEvent::Kind::LineRise).empty());
  EXPECT_FALSE(port->GetModemStatus().dcd);

  port->PowerOn();
  EXPECT_FALSE(LastHa(clock, *port).empty());
  EXPECT_EQ(Exchange(clock, *port, "Ag" + B({0xFF}))[0], "@@Ag" + B({10}));
  EXPECT_FALSE(recorded.Of(SimEvent::Kind::LineRise).empty());
}

TEST(SimOncore, AMissingPulseLeavesTheMessages) {
  FakeClock clock;
  auto port = MakeOncorePort(clock);
  SimFaults faults;
  faults.missingPps = true;
  port->SetFaults(faults);
  Recorded recorded;
  Record(*port, recorded);
  RunFor(clock, *port, 5s);
  EXPECT_TRUE(recorded.Of(SimEvent::Kind::LineRise).empty());
  EXPECT_EQ(WithId(FrameOncore(port->TakeReceived()), "Ha").size(), 5u);
}

TEST(SimOncore, DamagedBytesLoseMessagesButNoneComesThroughWrong) {
  // The same seed and the same seconds give the same messages, so the clean
  // run is the oracle of the damaged one.
  auto run = [](SimFaults faults) {
    FakeClock clock;
    auto port = MakeOncorePort(clock);
    port->SetFaults(faults);
    RunFor(clock, *port, 90s);
    return FrameOncore(port->TakeReceived());
  };
  const auto clean = run({});
  const std::set<std::string> sent(clean.begin(), clean.end());
  SimFaults corrupt, drop;
  corrupt.corruptOneByteIn = 300;
  drop.dropOneByteIn = 300;
  for (const auto& faults : {corrupt, drop}) {
    const auto damaged = run(faults);
    EXPECT_LT(damaged.size(), clean.size());
    EXPECT_GT(damaged.size(), clean.size() / 3);
    for (const auto& m : damaged) EXPECT_TRUE(sent.count(m)) << "a damaged message passed: " << m.substr(0, 4);
  }
}

TEST(SimOncore, LeapSecondAndRolloverFaults) {
  FakeClock clock;  // 2026-11-30
  auto port = MakeOncorePort(clock);
  SimFaults faults;
  faults.leapSecondPending = true;
  faults.weekRollover = true;
  port->SetFaults(faults);
  const auto gj = Exchange(clock, *port, "Gj");
  ASSERT_EQ(gj.size(), 1u);
  EXPECT_EQ(gj[0], "@@Gj" + B({18, 19, 0x07, 0xEA, 12, 31, 0, 0, 0, 0, 0, 23, 59, 60}));
  // 1024 weeks before 2026-11-30 is 2007-04-16.
  const std::string ha = LastHa(clock, *port);
  EXPECT_EQ(U16At(ha, 6), 2007u);
  EXPECT_EQ(U8At(ha, 4), 4u);
  EXPECT_EQ(U8At(ha, 5), 16u);
}

TEST(SimOncore, SixHoursOfMessagesStayPlausible) {
  FakeClock clock;
  auto port = MakeOncorePort(clock);
  std::set<unsigned> visibleCounts;
  std::map<unsigned, int> fixTypes;
  int bbSeen = 0;
  for (int minute = 0; minute < 360; ++minute) {
    RunFor(clock, *port, 60s);
    for (const auto& m : FrameOncore(port->TakeReceived())) {
      if (m.substr(2, 2) == "Ha") {
        const unsigned visible = U8At(m, 55);
        ASSERT_GE(visible, 8u);
        ASSERT_LE(visible, 12u);
        ASSERT_LE(Tracked(m), visible);
        visibleCounts.insert(visible);
        ++fixTypes[FixType(m)];
        const double pdop = U16At(m, 53) * 0.1;
        if (FixType(m) == 7) {
          ASSERT_GE(pdop, 1.0);
          ASSERT_LT(pdop, 20.0);
        }
      } else if (m.substr(2, 2) == "Bb") {
        ++bbSeen;
        const unsigned count = U8At(m, 4);
        ASSERT_GE(count, 8u);
        ASSERT_LE(count, 12u);
        std::set<unsigned> prns;
        for (unsigned i = 0; i < count; ++i) {
          const std::size_t at = 5 + i * 7;
          EXPECT_TRUE(prns.insert(U8At(m, at)).second);
          EXPECT_LE(U8At(m, at + 3), 90u);
          EXPECT_LE(U16At(m, at + 4), 359u);
        }
      }
    }
  }
  EXPECT_GE(visibleCounts.size(), 2u);
  EXPECT_EQ(fixTypes.size(), 1u) << "the open sky keeps a 3-D fix";
  EXPECT_GT(bbSeen, 360) << "the visible list follows the sky";
}

TEST(SimOncore, TheReportedPositionIsTheNoisySiteInMilliarcseconds) {
  FakeClock clock;
  SimulatorOptions options;
  options.site = SimPosition{52.91031361, 6.866706667, 55.0, 43.0};
  auto port = MakeOncorePort(clock, options);
  const std::string ha = LastHa(clock, *port);
  const SimSolution solution = port->WithReceiver([](IVirtualReceiver& r) {
    return static_cast<COncoreReceiver&>(r).LastSolution();
  });
  EXPECT_EQ(S32At(ha, 15), std::lround(solution.position.latitudeDeg * 3.6e6));
  EXPECT_EQ(S32At(ha, 19), std::lround(solution.position.longitudeDeg * 3.6e6));
  EXPECT_EQ(S32At(ha, 23), std::lround(solution.position.heightM * 100));
  EXPECT_EQ(S32At(ha, 27), std::lround((solution.position.heightM - 43.0) * 100));
  EXPECT_NEAR(solution.position.latitudeDeg, 52.91031361, 1e-4);
  EXPECT_NE(solution.position.latitudeDeg, 52.91031361);
}

}  // namespace
}  // namespace qor32::sim
