// Faults on demand: the schedule's text, and each kind of fault played by
// the virtual receivers as the program's framers and decoders meet it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <map>

#include <fmt/format.h>

#include "model/InterfaceType.h"
#include "engine/ReceiverEngine.h"
#include "link/FaultSchedule.h"
#include "link/PortChoices.h"
#include "link/PortSettings.h"
#include "protocols/Decoders.h"
#include "sim/CmcReceiver.h"
#include "sim/FaultPlan.h"
#include "sim/MemoryPort.h"
#include "sim/NmeaReceivers.h"
#include "sim/SimulatorPortFactory.h"
#include "support/MemoryProfile.h"
#include "support/RecordingUiSink.h"

#include "SimTestSupport.h"
#include "SimulatedReceiverTest.h"

namespace qor32::sim {
namespace {

using namespace std::chrono_literals;
using std::chrono::milliseconds;
using test::FakeClock;
using test::FrameCmc;
using test::FrameLines;
using test::FrameOncore;
using test::OncoreCommand;
using test::RunFor;
using test::U8At;
using test::WithId;

// 2027-01-01 00:00:00 UTC.
constexpr std::int64_t kNewYear2027 = 1'798'761'600;
constexpr std::int64_t kSecondNs = 1'000'000'000;

FaultSchedule Faults(std::string_view text) {
  std::string error;
  auto schedule = ParseFaultSchedule(text, &error);
  EXPECT_TRUE(schedule.has_value()) << text << ": " << error;
  return schedule.value_or(FaultSchedule{});
}

SimulatorOptions WithFaults(std::string_view text) {
  SimulatorOptions options;
  options.inputPhase = std::chrono::milliseconds(510);  // an Oncore's replies within the second
  options.faults = Faults(text);
  return options;
}

std::string B(std::initializer_list<int> bytes) {
  std::string s;
  for (int b : bytes) s += static_cast<char>(b);
  return s;
}

std::string ReadAll(IPort& port) {
  std::uint8_t buffer[65536];
  const IoResult r = port.Read(buffer);
  return r.status == IoStatus::Ok ? std::string(reinterpret_cast<char*>(buffer), r.count) : std::string();
}

void SendTo(IPort& port, std::string_view bytes) {
  port.Write(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

// The times of the 1PPS rises, on the monotonic clock.
struct Rises {
  explicit Rises(CSimulatorPort& port) {
    port.SetObserver([this](const SimEvent& e) {
      if (e.kind == SimEvent::Kind::LineRise) at.push_back(e.monotonicNs);
    });
  }
  std::vector<std::int64_t> at;
};

// --- The schedule's text -------------------------------------------------------------

TEST(FaultSchedule, ReadsEveryFormAndRefusesWhatItCannotPlayWithTheReason) {
  struct Good {
    std::string_view text;
    std::function<void(const FaultSchedule&)> check;
  };
  const Good good[] = {
      {"", [](const FaultSchedule& s) { EXPECT_TRUE(s.Empty()); }},
      {"drop=at 30s for 5s",
       [](const FaultSchedule& s) {
         ASSERT_EQ(s.entries.size(), 1u);
         EXPECT_EQ(s.entries[0].kind, FaultKind::Drop);
         EXPECT_EQ(s.entries[0].when.first, 30s);
         EXPECT_EQ(s.entries[0].when.every, 0s);
         EXPECT_EQ(s.entries[0].lasting, 5s);
       }},
      {" DROP = every 12 h for 5 s ; power=at 1.5h",
       [](const FaultSchedule& s) {
         ASSERT_EQ(s.entries.size(), 2u);
         EXPECT_EQ(s.entries[0].when.first, 12h);
         EXPECT_EQ(s.entries[0].when.every, 12h);
         EXPECT_EQ(s.entries[0].lasting, 5s);
         EXPECT_EQ(s.entries[1].kind, FaultKind::Power);
         EXPECT_EQ(s.entries[1].when.first, 90min);
         EXPECT_EQ(s.entries[1].lasting, FaultEntry::kForever);
       }},
      {"mute=3/d for 30s\nbadsum=every 10m from 1m",
       [](const FaultSchedule& s) {
         ASSERT_EQ(s.entries.size(), 2u);
         EXPECT_TRUE(s.entries[0].when.random);
         EXPECT_EQ(s.entries[0].when.every, 8h);
         EXPECT_EQ(s.entries[1].kind, FaultKind::BadChecksum);
         EXPECT_EQ(s.entries[1].when.first, 1min);
         EXPECT_EQ(s.entries[1].when.every, 10min);
         EXPECT_EQ(s.entries[1].lasting, 0s);
       }},
      {"noise=0.5%, nopps=every 1h for 3s, jitter=50us",
       [](const FaultSchedule& s) {
         ASSERT_EQ(s.entries.size(), 2u);
         EXPECT_DOUBLE_EQ(s.entries[0].when.chance, 0.005);
         EXPECT_EQ(s.entries[1].kind, FaultKind::MissingPps);
         EXPECT_EQ(s.entries[1].lasting, 3s);
         EXPECT_EQ(s.ppsJitter, 50us);
       }},
      {"step=at 2h by -3s for 10s, step=every 12h by +1",
       [](const FaultSchedule& s) {
         ASSERT_EQ(s.entries.size(), 2u);
         EXPECT_EQ(s.entries[0].stepSeconds, -3);
         EXPECT_EQ(s.entries[0].lasting, 10s);
         EXPECT_EQ(s.entries[1].stepSeconds, 1);
         EXPECT_EQ(s.entries[1].lasting, FaultEntry::kForever);
       }},
      {"leap=2027-06-30 -1 notice 2d, leap=2026-12-31, seed=42, jitter=0.5 ms",
       [](const FaultSchedule& s) {
         ASSERT_EQ(s.leaps.size(), 2u);
         EXPECT_EQ(s.leaps[0].year, 2026);  // in date order
         EXPECT_EQ(s.leaps[0].direction, 1);
         EXPECT_EQ(s.leaps[0].notice, std::chrono::hours(24 * 180));
         EXPECT_EQ(s.leaps[1].month, 6);
         EXPECT_EQ(s.leaps[1].direction, -1);
         EXPECT_EQ(s.leaps[1].notice, 48h);
         EXPECT_EQ(s.seed, 42u);
         EXPECT_EQ(s.ppsJitter, 500us);
       }},
  };
  for (const auto& c : good) {
    SCOPED_TRACE(c.text);
    std::string error;
    const auto schedule = ParseFaultSchedule(c.text, &error);
    ASSERT_TRUE(schedule.has_value()) << error;
    c.check(*schedule);
  }

  const std::pair<std::string_view, std::string_view> bad[] = {
      {"dropp=at 1s", "no fault \"dropp\" (the faults are drop, mute"},
      {"drop", "\"drop\": a fault is written name=value"},
      {"drop=", "drop: no value"},
      {"drop=soon", "drop: \"soon\": say when: at T, every T, N/h or N/d"},
      {"drop=at", "drop: \"at\" needs a time"},
      {"drop=at 5x", "drop: \"5x\" is not a time"},
      {"drop=at 30s for 5s extra", "drop: \"extra\" is not understood here"},
      {"drop=every 12h", "drop: a fault that comes again needs \"for\""},
      {"mute=every 5s for 5s", "mute: each must end before the next"},
      {"drop=2%", "drop: a percentage is for noise, badsum and nopps"},
      {"noise=150%", "noise: \"150%\" is not a percentage"},
      {"noise=1% for 2s", "noise: \"for\" does not go with a percentage"},
      {"mute=0/h for 1s", "mute: 0/h is not a rate"},
      {"badsum=3/w", "badsum: \"3/w\" is not a rate"},
      {"step=at 1h", "step: say by how many seconds"},
      {"step=at 1h by 1.5s", "step: \"1.5s\" is not a whole number of seconds"},
      {"jitter=200ms", "jitter: at most 100 ms"},
      {"jitter=5s", "jitter: \"5s\" is not a time (a number and ns, us or ms)"},
      {"leap=2026-12-30", "leap: 2026-12-30 is not the last day of a month"},
      {"leap=2026-13-31", "leap: \"2026-13-31\" is not a date"},
      {"leap=2026-12-31, leap=2026-12-31", "leap: 2026-12-31 is given twice"},
      {"seed=x", "seed: \"x\" is not a whole number"},
      // Rates, periods and sizes beyond what can be played.
      {"noise=0.0000000000001/h", "noise: 0.0000000000001/h is too rare: at least one in a hundred years"},
      {"badsum=90/m", "badsum: 90/m is too often: at most one a second"},
      {"nopps=every 500ms", "nopps: \"every\" needs at least a second"},
      {"drop=at 101000d", "drop: 101000d is too long"},
      {"mute=every 1s for 1000000000000000000000s", "mute: 1000000000000000000000s is too long"},
      {"step=at 1h by 40000000s", "step: a step of 40000000 s cannot be played"},
      {"noise=0.00000000000000000000000000000000000001%, jitter=100.000001ms", "jitter: at most 100 ms"},
  };
  for (const auto& [text, reason] : bad) {
    SCOPED_TRACE(text);
    std::string error;
    EXPECT_FALSE(ParseFaultSchedule(text, &error).has_value());
    EXPECT_EQ(error.rfind(reason, 0), 0u) << error;
  }
}

TEST(FaultSchedule, AScheduleOfMoreThan64EntriesIsRefused) {
  std::string text;
  for (int i = 0; i < 64; ++i) text += fmt::format("noise=at {}s,", i + 1);
  std::string error;
  EXPECT_TRUE(ParseFaultSchedule(text, &error).has_value()) << error;
  EXPECT_FALSE(ParseFaultSchedule(text + "leap=2026-12-31", &error).has_value());
  EXPECT_EQ(error, "more than 64 entries; a schedule plays at most 64");
}

// Every unit, glued to its number and as a word of its own, last in the
// entry or followed by more: the reader never looks past the last word.
TEST(FaultSchedule, EveryUnitReadsInOneWordOrTwo) {
  const std::pair<std::string_view, std::chrono::milliseconds> times[] = {
      {"ms", 90ms}, {"s", 90s}, {"m", 90min}, {"min", 90min}, {"h", 90h}, {"d", std::chrono::hours(90 * 24)}};
  for (const auto& [unit, value] : times) {
    for (const std::string& text : {fmt::format("drop=at 90{}", unit), fmt::format("drop=at 90 {}", unit),
                                    fmt::format("drop=at 90{} for 5s", unit), fmt::format("drop=at 90 {} for 5 s", unit),
                                    fmt::format("mute=every 2h from 90 {}", unit).append(" for 1 s")}) {
      SCOPED_TRACE(text);
      std::string error;
      const auto schedule = ParseFaultSchedule(text, &error);
      ASSERT_TRUE(schedule.has_value()) << error;
      ASSERT_EQ(schedule->entries.size(), 1u);
      EXPECT_EQ(schedule->entries[0].when.first, value);
    }
  }
  const std::pair<std::string_view, std::chrono::nanoseconds> jitters[] = {
      {"ns", 50ns}, {"us", 50us}, {"\xC2\xB5s", 50us}, {"ms", 50ms}};
  for (const auto& [unit, value] : jitters) {
    for (const std::string& text : {fmt::format("jitter=50{}", unit), fmt::format("jitter=50 {}", unit)}) {
      SCOPED_TRACE(text);
      std::string error;
      const auto schedule = ParseFaultSchedule(text, &error);
      ASSERT_TRUE(schedule.has_value()) << error;
      EXPECT_EQ(schedule->ppsJitter, value);
    }
  }
  // A number with no unit after it, at the end or before another word.
  std::string error;
  EXPECT_FALSE(ParseFaultSchedule("jitter=50", &error).has_value());
  EXPECT_FALSE(ParseFaultSchedule("drop=at 90", &error).has_value());
  EXPECT_FALSE(ParseFaultSchedule("drop=at 90 for 5s", &error).has_value());
  EXPECT_EQ(error, "drop: \"90\" is not a time (a number and ms, s, m, h or d)");
}

// Whatever a plan is given, even what the text would refuse, the work of a
// simulated second is bounded: a period is passed in one step however far
// behind it is, and a period or mean gap is at least a second.
TEST(FaultPlan, ItsWorkPerSimulatedSecondIsBoundedWhateverTheSchedule) {
  struct Case {
    const char* what;
    FaultTimes when;
    std::chrono::milliseconds lasting;
    std::int64_t mostPerSecond;
  };
  const Case cases[] = {
      {"noise once a second", {0ms, 1000ms, false, 0}, 0ms, 3},
      {"noise every millisecond", {0ms, 1ms, false, 0}, 0ms, 3},
      {"noise for 1 ms every 2 ms", {0ms, 2ms, false, 0}, 1ms, 3},
      {"noise at random, mean 0", {0ms, 0ms, true, 0}, 0ms, 2},
      {"noise at random, mean 1 ms", {0ms, 1ms, true, 0}, 0ms, 2},
      {"noise at random for 1 ms, mean 1 ms", {0ms, 1ms, true, 0}, 1ms, 2},
      {"noise at random, a hundred years apart", {0ms, std::chrono::milliseconds(3'162'240'000'000), true, 0}, 0ms, 1},
      {"noise periodic, ten thousand years on", {std::chrono::milliseconds(316'224'000'000'000), std::chrono::milliseconds(316'224'000'000'000), false, 0}, 0ms, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FaultSchedule schedule;
    schedule.entries.push_back({FaultKind::Noise, c.when, c.lasting, 0});
    CFaultPlan plan(schedule, 5 * kSecondNs);
    // A frame a second for a minute, then none for a day (a muted receiver),
    // then a frame again.
    std::int64_t seconds = 0;
    for (; seconds < 60; ++seconds) plan.Strikes(FaultKind::Noise, 5 * kSecondNs + seconds * kSecondNs + 150'000'000);
    seconds += 86'400;
    plan.Strikes(FaultKind::Noise, 5 * kSecondNs + seconds * kSecondNs);
    EXPECT_LE(plan.Occurrences(), c.mostPerSecond * (seconds + 1)) << plan.Occurrences();
    // A period is passed in a step or two however far behind it is.
    if (!c.when.random) EXPECT_LE(plan.Occurrences(), 3 * 61 + 3);
  }
}

// The link helper's week needs every kind ten times in seven simulated days:
// the periodic forms give it by construction, the random rates on average.
TEST(FaultSchedule, AWeekOfItsPeriodicOrRandomFormsHasEveryKindTenTimes) {
  const std::string_view schedules[] = {
      "drop=every 12h for 5s, mute=every 12h from 3h for 30s, power=every 12h from 6h for 5s, "
      "step=every 12h from 9h by 1s for 60s, noise=every 1h, badsum=every 1h from 20m, nopps=every 1h from 40m",
      "seed=5, drop=3/d for 5s, mute=3/d for 30s, power=3/d for 5s, step=3/d by 1s for 60s, "
      "noise=1/h, badsum=1/h, nopps=1/h",
  };
  constexpr std::int64_t kWeekS = 7 * 86'400;
  for (const auto text : schedules) {
    SCOPED_TRACE(text);
    const bool random = text.starts_with("seed");
    CFaultPlan plan(Faults(text), 0);
    std::map<FaultKind, int> count;
    for (const auto& t : plan.TakeTransitions(kWeekS * kSecondNs))
      if (t.begins) ++count[t.kind];
    // One frame a second stands for the messages, one edge for the 1PPS.
    for (std::int64_t s = 0; s < kWeekS; ++s)
      for (FaultKind kind : {FaultKind::Noise, FaultKind::BadChecksum, FaultKind::MissingPps})
        if (plan.Strikes(kind, s * kSecondNs + 150'000'000)) ++count[kind];
    for (int k = 0; k < kFaultKindCount; ++k) {
      const auto kind = static_cast<FaultKind>(k);
      const int expected = k >= 4 ? 168 : random ? 21 : 14;  // 1 an hour; 3 or 2 a day
      EXPECT_GE(count[kind], 10) << FaultKindName(kind);
      EXPECT_NEAR(count[kind], expected, expected / 2) << FaultKindName(kind);
    }
  }
}

// --- Each fault through the virtual receiver -------------------------------------------

// The program's side: the factory opens the port as the engine does, and a
// drop fails the connection as a vanished USB adapter fails its device.
TEST(SimFaults, ADropFailsTheLinkForGoodAndTheReceiverIsFoundAgainAfterIt) {
  FakeClock clock;
  CMemoryPortFactory machine;
  CSimulatorPortFactory factory(clock, machine);
  factory.SetRunThreads(false);
  PortSettings settings;
  settings.portName = kSimulatorPortName;
  settings.simulatorFaults = "drop=at 10s for 5s";
  std::string error;
  auto first = factory.Open(settings, &error);
  ASSERT_NE(first, nullptr) << error;
  CSimulatorPort& receiver = *factory.Last();

  RunFor(clock, receiver, 2s);
  EXPECT_EQ(WithId(FrameOncore(ReadAll(*first)), "Ha").size(), 2u);
  SendTo(*first, OncoreCommand("Ag" + B({25})));  // an elevation mask, which a drop must not undo
  RunFor(clock, receiver, 9s);                     // the drop begins at 10 s

  EXPECT_TRUE(receiver.LinkDown());
  std::uint8_t buffer[16];
  const IoResult read = first->Read(buffer);
  EXPECT_EQ(read.status, IoStatus::Failed);
  EXPECT_EQ(read.error, EIO);
  EXPECT_EQ(first->Write(std::span(buffer, 1)).status, IoStatus::Failed);
  EXPECT_EQ(first->WaitForLineChange(ModemLine::Dcd).status, IoStatus::Failed);
  EXPECT_EQ(factory.Open(settings, &error), nullptr);
  EXPECT_EQ(error.rfind("No such device (the virtual receiver's link is down for 4.0 s more)", 0), 0u) << error;

  RunFor(clock, receiver, 4s);  // back at 15 s
  EXPECT_FALSE(receiver.LinkDown());
  auto second = factory.Open(settings, &error);
  ASSERT_NE(second, nullptr) << error;
  EXPECT_EQ(factory.Last(), &receiver);  // the same receiver, running on
  EXPECT_EQ(first->Read(buffer).status, IoStatus::Failed);  // the old opening stays dead
  SendTo(*second, OncoreCommand("Ag" + B({0xFF})));
  RunFor(clock, receiver, 2s);  // the receiver reads its input once a second
  const auto messages = FrameOncore(ReadAll(*second));
  EXPECT_EQ(WithId(messages, "Ha").size(), 2u);  // nothing of the drop's seconds
  ASSERT_EQ(WithId(messages, "Ag").size(), 1u);
  EXPECT_EQ(WithId(messages, "Ag")[0], "@@Ag" + B({25}));
  EXPECT_EQ(receiver.Tally().Of(FaultKind::Drop), 1);
}

TEST(SimFaults, AMutedReceiverSendsNothingButItsPulseGoesOn) {
  FakeClock clock;
  auto port = test::MakeOncorePort(clock, WithFaults("mute=at 5s for 10s"));
  Rises rises(*port);
  RunFor(clock, *port, 19500ms);
  // Messages at 0.15 s to 19.15 s; those from 5.15 s to 14.15 s unsent.
  EXPECT_EQ(WithId(FrameOncore(port->TakeReceived()), "Ha").size(), 10u);
  EXPECT_GE(rises.at.size(), 19u);  // 1 s to 19 s, and 0 s unless its jitter put it before the start
  EXPECT_EQ(port->Tally().Of(FaultKind::Mute), 1);
}

TEST(SimFaults, NoiseComesBetweenFramesAndEveryFrameStillComesThrough) {
  auto run = [](std::string_view faults) {
    FakeClock clock;
    auto port = test::MakeOncorePort(clock, WithFaults(faults));
    RunFor(clock, *port, 20s);
    return std::pair(port->TakeReceived(), port->Tally().Of(FaultKind::Noise));
  };
  const auto [clean, none] = run("");
  const auto [noisy, bursts] = run("noise=every 5s");
  EXPECT_EQ(none, 0);
  EXPECT_EQ(bursts, 3);  // before the frames at 5.15, 10.15 and 15.15 s
  EXPECT_GE(noisy.size(), clean.size() + 3);
  EXPECT_LE(noisy.size(), clean.size() + 3 * 32);
  EXPECT_EQ(FrameOncore(noisy), FrameOncore(clean));
}

TEST(SimFaults, FramesWithABadChecksumAreRejectedByTheFramers) {
  struct Case {
    const char* name;
    std::function<std::unique_ptr<IVirtualReceiver>()> make;
    std::function<std::vector<std::string>(std::string_view)> frame;
  };
  const Case cases[] = {
      {"Oncore", [] { return std::make_unique<COncoreReceiver>(); }, FrameOncore},
      {"NMEA", [] { return std::make_unique<CGenericNmeaReceiver>(); }, FrameLines},
      {"CMC", [] { return std::make_unique<CCmcReceiver>(); }, FrameCmc},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto run = [&](std::string_view faults) {
      FakeClock clock;
      CSimulatorPort port(clock, WithFaults(faults), c.make());
      RunFor(clock, port, 10s);
      std::vector<std::string> good;
      for (auto& frame : c.frame(port.TakeReceived()))
        if (!frame.empty()) good.push_back(std::move(frame));  // a "$" line that fails comes out empty
      return std::pair(good, port.Tally().Of(FaultKind::BadChecksum));
    };
    const auto [clean, none] = run("");
    const auto [damaged, struck] = run("badsum=every 3s");
    EXPECT_EQ(struck, 3);  // the first frames after 3, 6 and 9 s
    EXPECT_EQ(damaged.size(), clean.size() - 3);
    for (const auto& frame : damaged) EXPECT_NE(std::find(clean.begin(), clean.end(), frame), clean.end());
  }
}

TEST(SimFaults, MissingEdgesAreLeftOutAndJitterStaysWithinItsBound) {
  FakeClock clock;
  const std::int64_t start = clock.MonotonicNs();  // on a whole second of UTC
  auto port = test::MakeOncorePort(clock, WithFaults("nopps=every 5s, jitter=50us"));
  Rises rises(*port);
  RunFor(clock, *port, 22500ms);
  EXPECT_EQ(port->Tally().Of(FaultKind::MissingPps), 4);
  std::int64_t widest = 0;
  std::vector<std::int64_t> seconds;
  for (const std::int64_t at : rises.at) {
    const std::int64_t second = (at - start + kSecondNs / 2) / kSecondNs;
    const std::int64_t off = at - start - second * kSecondNs;
    EXPECT_LE(std::abs(off), 50'000) << second;
    widest = std::max(widest, std::abs(off));
    seconds.push_back(second);
  }
  EXPECT_GT(widest, 25'000);  // it does jitter, far beyond the receiver's own 25 ns
  // The struck edges are the first at or after 5, 10, 15 and 20 s (the
  // next one when jitter puts an edge just before its time).
  std::vector<std::int64_t> missing;
  for (std::int64_t s = 1; s <= 22; ++s) {
    const auto n = std::count(seconds.begin(), seconds.end(), s);
    EXPECT_LE(n, 1) << s;
    if (n == 0) missing.push_back(s);
  }
  ASSERT_EQ(missing.size(), 4u);
  for (std::size_t i = 0; i < missing.size(); ++i)
    EXPECT_TRUE(missing[i] == 5 * static_cast<std::int64_t>(i + 1) || missing[i] == 5 * static_cast<std::int64_t>(i + 1) + 1)
        << missing[i];
}

TEST(SimFaults, APowerCutLosesTheReceiversSettingsAndItComesBackSilent) {
  FakeClock clock;
  auto port = test::MakeOncorePort(clock, WithFaults("power=at 5s for 2500ms"));
  Rises rises(*port);
  test::Send(*port, OncoreCommand("Ag" + B({25})));
  RunFor(clock, *port, 4500ms);
  const auto before = WithId(FrameOncore(port->TakeReceived()), "Ag");
  ASSERT_EQ(before.size(), 1u);
  EXPECT_EQ(before[0], "@@Ag" + B({25}));
  rises.at.clear();
  RunFor(clock, *port, 10s);
  // Off from 5 to 7.5 s, no edge; then the hardware's silence after
  // power-on, edges again.
  EXPECT_TRUE(port->TakeReceived().empty());
  EXPECT_EQ(rises.at.size(), 7u);  // 8 s to 14 s
  test::Send(*port, OncoreCommand("Ag" + B({0xFF})));
  test::Send(*port, OncoreCommand("Ha" + B({1})));
  RunFor(clock, *port, 2s);
  const auto messages = FrameOncore(port->TakeReceived());
  ASSERT_EQ(WithId(messages, "Ag").size(), 1u);
  EXPECT_EQ(WithId(messages, "Ag")[0], "@@Ag" + B({10}));  // the default mask
  EXPECT_EQ(WithId(messages, "Ha").size(), 2u);
  EXPECT_EQ(port->Tally().Of(FaultKind::Power), 1);
}

// A fixture of the Oncore decoder alone, fed what the receiver sends.
struct OncoreDecoder {
  OncoreDecoder() : engine(clock, profile, ui, ports) {
    engine.SetInterfaceType(kMotorolaBinary);
    engine.SetSearchInProgress(false);
    engine.State().receiverModel = 4;
    engine.State().channelCount = 12;
  }
  void Decode(const std::vector<std::string>& messages) {
    for (const auto& m : messages) DecodeOncoreMessage(engine, m);
  }
  FakeClock clock;
  qor32::test::MemoryProfile profile;
  qor32::test::RecordingUiSink ui;
  CMemoryPortFactory ports;
  CReceiverEngine engine;
};

TEST(SimFaults, AStepOfTheReceiversTimeIsSeenByTheDecoder) {
  FakeClock clock;
  auto port = test::MakeOncorePort(clock, WithFaults("step=at 5s by +3s for 10s"));
  OncoreDecoder decoder;
  const std::int64_t first = port->TrueUtcNs() / kSecondNs;
  for (int second = 0; second < 20; ++second) {
    test::RunToFraction(clock, *port, 500ms);
    decoder.Decode(WithId(FrameOncore(port->TakeReceived()), "Ha"));
    // fixTime names the next edge.
    const std::int64_t label = decoder.engine.State().fixTime.time_since_epoch().count() - 1;
    EXPECT_EQ(label - (first + second), second >= 5 && second < 15 ? 3 : 0) << second;
  }
  EXPECT_EQ(port->Tally().Of(FaultKind::Step), 1);
}

// --- The leap second -------------------------------------------------------------------

TEST(SimLeapSecond, AnOncoreAnnouncesItNamesTheSecond60AndChangesItsOffset) {
  // A second earlier than the labels below start: the receiver reads its
  // input once a second, and the two questions take that second.
  FakeClock clock((kNewYear2027 - 6) * kSecondNs);
  auto port = test::MakeOncorePort(clock, WithFaults("leap=2026-12-31"));
  OncoreDecoder decoder;
  // The decoder compares the announced date with the day it knows.
  decoder.engine.State().gpsTime.SetTime(UtcSeconds{std::chrono::seconds{kNewYear2027 - 5}});

  // The receiver reads its input once a second: the reply comes within one.
  auto ask = [&](std::string_view id) {
    test::Send(*port, OncoreCommand(id));
    std::vector<std::string> replies;
    for (int step = 0; step < 20 && replies.empty(); ++step) {
      RunFor(clock, *port, 100ms);
      const auto messages = FrameOncore(port->TakeReceived());
      decoder.Decode(messages);
      replies = WithId(messages, id.substr(0, 2));
    }
    return replies;
  };
  const auto gj = ask("Gj");
  ASSERT_EQ(gj.size(), 1u);
  EXPECT_EQ(gj[0], "@@Gj" + B({18, 19, 0x07, 0xEA, 12, 31, 0, 0, 0, 0, 0, 23, 59, 60}));
  EXPECT_EQ(decoder.engine.State().leapPending, 1);
  ask("Bo" + B({0}));
  EXPECT_EQ(decoder.engine.State().gpsUtcOffset, 18);

  struct Label {
    unsigned hour, minute, second, utcOffset;
    float decodedSeconds;
    std::int64_t trueUtc;
  };
  std::vector<Label> labels;
  for (int i = 0; i < 7; ++i) {
    RunFor(clock, *port, 1s);  // to the next second's .2
    const auto ha = WithId(FrameOncore(port->TakeReceived()), "Ha");
    ASSERT_EQ(ha.size(), 1u);
    decoder.Decode(ha);
    labels.push_back({U8At(ha[0], 8), U8At(ha[0], 9), U8At(ha[0], 10), U8At(ha[0], 141) & 0x7F,
                      decoder.engine.State().fixSeconds, port->TrueUtcNs() / kSecondNs});
  }
  const std::int64_t last = kNewYear2027 - 1;  // 23:59:59
  const Label expected[] = {
      {23, 59, 56, 18, 56, last - 3}, {23, 59, 57, 18, 57, last - 2}, {23, 59, 58, 18, 58, last - 1},
      {23, 59, 59, 18, 59, last},     {23, 59, 60, 18, 60, last},     {0, 0, 0, 19, 0, kNewYear2027},
      {0, 0, 1, 19, 1, kNewYear2027 + 1},
  };
  ASSERT_EQ(labels.size(), std::size(expected));
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(labels[i].hour, expected[i].hour);
    EXPECT_EQ(labels[i].minute, expected[i].minute);
    EXPECT_EQ(labels[i].second, expected[i].second);
    EXPECT_EQ(labels[i].utcOffset, expected[i].utcOffset);
    EXPECT_FLOAT_EQ(labels[i].decodedSeconds, expected[i].decodedSeconds);
    // A PC clock that is right repeats 23:59:59.
    EXPECT_EQ(labels[i].trueUtc, expected[i].trueUtc);
  }
  ask("Bo" + B({0}));
  EXPECT_EQ(decoder.engine.State().gpsUtcOffset, 19);
  ask("Gj");
  EXPECT_EQ(decoder.engine.State().leapPending, 0);  // the date is past
  EXPECT_EQ(port->Tally().leapSeconds, 1);
}

TEST(SimLeapSecond, TheAnnouncementComesItsNoticeAhead) {
  const std::pair<std::string_view, int> cases[] = {{"leap=2026-12-31", 1}, {"leap=2026-12-31 notice 30d", 0}};
  for (const auto& [faults, pending] : cases) {
    SCOPED_TRACE(faults);
    FakeClock clock;  // 2026-11-30 12:00, 31.5 days ahead
    auto port = test::MakeOncorePort(clock, WithFaults(faults), kOncoreUtPlus);
    test::Send(*port, OncoreCommand("Bj"));
    RunFor(clock, *port, 1s);  // read within the second
    const auto bj = WithId(FrameOncore(port->TakeReceived()), "Bj");
    ASSERT_EQ(bj.size(), 1u);
    EXPECT_EQ(U8At(bj[0], 4), static_cast<unsigned>(pending));
  }
}

TEST(SimLeapSecond, NmeaAndCmcReceiversNameTheLeapSecondAsTheyDo) {
  auto labels = [](std::string_view faults, std::unique_ptr<IVirtualReceiver> receiver, auto read) {
    FakeClock clock((kNewYear2027 - 2) * kSecondNs);
    CSimulatorPort port(clock, WithFaults(faults), std::move(receiver));
    std::vector<std::string> out;
    for (int i = 0; i < 5; ++i) {
      test::RunToFraction(clock, port, 800ms);
      out.push_back(read(port.TakeReceived()));
    }
    return out;
  };
  auto zda = [](const std::string& bytes) {
    for (const auto& line : FrameLines(bytes))
      if (line.starts_with("$GPZDA,")) return line.substr(7, 9);
    return std::string("none");
  };
  auto rmc = [](const std::string& bytes) {
    for (const auto& line : FrameLines(bytes))
      if (line.starts_with("$GPRMC,")) return line.substr(7, 6);
    return std::string("none");
  };
  // Message 20: hours, minutes and the seconds as a double; 113: the leap
  // flag and the UTC offset.
  auto cmc = [](const std::string& bytes) {
    std::string text;
    for (const auto& frame : FrameCmc(bytes)) {
      const int id = static_cast<std::uint8_t>(frame[1]);
      if (id == 20) {
        double seconds;
        std::memcpy(&seconds, frame.data() + 6, 8);
        text += fmt::format("{:02}{:02}{:02.0f}", U8At(frame, 4), U8At(frame, 5), seconds);
      } else if (id == 113) {
        text += fmt::format(" {} {}", U8At(frame, 19), U8At(frame, 20));
      }
    }
    return text;
  };
  using Lines = std::vector<std::string>;
  EXPECT_EQ(labels("leap=2026-12-31", std::make_unique<CGenericNmeaReceiver>(), zda),
            (Lines{"235958.00", "235959.00", "235960.00", "000000.00", "000001.00"}));
  EXPECT_EQ(labels("leap=2026-12-31 -1", std::make_unique<CGenericNmeaReceiver>(), zda),
            (Lines{"235958.00", "000000.00", "000001.00", "000002.00", "000003.00"}));
  EXPECT_EQ(labels("leap=2026-12-31", std::make_unique<CGarminReceiver>(), rmc),
            (Lines{"235958", "235959", "235960", "000000", "000001"}));
  EXPECT_EQ(labels("leap=2026-12-31", std::make_unique<CCmcReceiver>(), cmc),
            (Lines{"235958 1 18", "235959 1 18", "235960 1 18", "000000 0 19", "000001 0 19"}));
}

// --- The same seed, the same faults ------------------------------------------------------

TEST(SimFaults, TheSameSeedPlaysTheSameFaults) {
  auto run = [](std::string_view seed) {
    FakeClock clock;
    auto port = test::MakeOncorePort(
        clock, WithFaults(std::string(seed) +
                          ", drop=6/h for 3s, mute=6/h for 5s, power=4/h for 2s, step=4/h by 1s for 10s, "
                          "noise=2%, badsum=1%, nopps=3%, jitter=10us"));
    std::vector<std::string> events;
    port->SetObserver([&](const SimEvent& e) {
      events.push_back(fmt::format("{} {} {}", static_cast<int>(e.kind), e.monotonicNs, e.bytes));
    });
    // The program answers the silence after power-on as its watchdog would.
    for (int minute = 0; minute < 60; ++minute) {
      if (auto link = port->Connect(nullptr)) SendTo(*link, OncoreCommand("Ha" + B({1})));
      RunFor(clock, *port, 60s);
    }
    return std::pair(events, port->Tally());
  };
  const auto [events, tally] = run("seed=7");
  const auto [again, tallyAgain] = run("seed=7");
  const auto [other, otherTally] = run("seed=8");
  EXPECT_EQ(events, again);
  EXPECT_EQ(tally.count, tallyAgain.count);
  EXPECT_NE(events, other);
  for (int k = 0; k < kFaultKindCount; ++k) EXPECT_GT(tally.count[static_cast<std::size_t>(k)], 0) << k;
}

// --- Through the engine ------------------------------------------------------------------

// A power cut makes the receiver forget its set-up and fall silent; with
// "Auto-restart GPS Receiver After Power Interruption" the engine's
// watchdog finds it again and sets it up anew.
class PowerCut : public test::SimulatedReceiverTest {};

TEST_F(PowerCut, TheEngineSetsTheReceiverUpAgainAfterItsSilence) {
  profile_.WriteInt(kGpsInterfaceSection, "gps_auto_restart", 1);
  Attach(std::make_unique<COncoreReceiver>(kOncoreM12Plus), Link{"Motorola Binary"},
         WithFaults("power=at 60s for 5s"));
  Initialise();
  auto identifications = [&] {
    return std::count_if(bridge_->Written().begin(), bridge_->Written().end(),
                         [](const std::string& c) { return c.starts_with("@@Cj"); });
  };
  const auto setUps = identifications();
  // The seconds (from the receiver's start) whose position message the
  // engine decoded; the search after the watchdog runs inside the queue's
  // timer, its time passing there.
  std::vector<std::int64_t> heardAt;
  const std::int64_t start = clock_.MonotonicNs();
  std::int64_t lastFix = 0;
  while (clock_.MonotonicNs() - start < 240 * kSecondNs) {
    RunSeconds(1, 1ms);
    engine_->Queue().ProcessPending();
    const std::int64_t fix = engine_->State().fixTime.time_since_epoch().count();
    if (fix != lastFix) heardAt.push_back((clock_.MonotonicNs() - start) / kSecondNs);
    lastFix = fix;
  }
  EXPECT_EQ(port_->Tally().Of(FaultKind::Power), 1);
  EXPECT_GT(identifications(), setUps);  // the search ran again
  // Silent from the cut for at least the watchdog's minute, then heard again.
  std::int64_t longestGap = 0;
  for (std::size_t i = 1; i < heardAt.size(); ++i) longestGap = std::max(longestGap, heardAt[i] - heardAt[i - 1]);
  EXPECT_GE(longestGap, 60);
  EXPECT_LT(longestGap, 120);
  ASSERT_FALSE(heardAt.empty());
  EXPECT_GE(heardAt.back(), 235);
  EXPECT_LE(heardAt.front(), 5);
}

}  // namespace
}  // namespace qor32::sim
