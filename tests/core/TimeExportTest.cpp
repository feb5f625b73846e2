// The second handed to an NTP daemon: the two wire forms byte by byte, the
// precision from the edge jitter, the settings, and the samples the engine
// produces against the 12-channel virtual receiver on a PC clock that is off.
#include <gtest/gtest.h>

#include <sys/time.h>

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "engine/ReceiverEngine.h"
#include "nav/GpsNav.h"
#include "sim/OncoreReceiver.h"
#include "sim/VirtualReceivers.h"
#include "support/MemoryProfile.h"
#include "timing/TimeExport.h"

#include "SimulatedReceiverTest.h"

namespace qor32 {
namespace {

using namespace std::chrono_literals;

template <typename T, std::size_t N>
T At(const std::array<std::uint8_t, N>& bytes, std::size_t offset) {
  T value;
  std::memcpy(&value, bytes.data() + offset, sizeof value);
  return value;
}

// 2026-11-30 12:00:07 UTC and a PC that reads 1.234567891 s behind it.
TimeSample Sample() {
  TimeSample s;
  s.utcTimeNs = 1'796'040'007'000'000'000LL;
  s.pcTimeNs = s.utcTimeNs - 1'234'567'891;
  s.leap = 1;
  s.precision = -19;
  return s;
}

TEST(TimeExportRecord, TheSharedMemoryRecordHasTheStandardLayoutInMode1) {
  const ShmRecord r = EncodeShmRecord(Sample(), 42);
  // mode, count, clock (true time), receive (PC), leap, precision, nsamples,
  // valid, the two nanosecond fields, and eight spare ints of zero.
  EXPECT_EQ(At<std::int32_t>(r, 0), 1);
  EXPECT_EQ(At<std::int32_t>(r, 4), 42);
  EXPECT_EQ(At<std::int64_t>(r, 8), 1'796'040'007);
  EXPECT_EQ(At<std::int32_t>(r, 16), 0);
  EXPECT_EQ(At<std::int64_t>(r, 24), 1'796'040'005);
  EXPECT_EQ(At<std::int32_t>(r, 32), 765'432);  // .765432109 cut to microseconds
  EXPECT_EQ(At<std::int32_t>(r, 36), 1);
  EXPECT_EQ(At<std::int32_t>(r, 40), -19);
  EXPECT_EQ(At<std::int32_t>(r, 44), 0);
  EXPECT_EQ(At<std::int32_t>(r, 48), 1);
  EXPECT_EQ(At<std::uint32_t>(r, 52), 0u);
  EXPECT_EQ(At<std::uint32_t>(r, 56), 765'432'109u);
  for (std::size_t i = 60; i < 96; ++i) EXPECT_EQ(r[i], 0) << i;
  EXPECT_EQ(r.size(), 96u);
}

TEST(TimeExportRecord, TheSocketDatagramCarriesTheReadingTheOffsetAndTheMagic) {
  const SockDatagram d = EncodeSockSample(Sample());
  EXPECT_EQ(d.size(), 40u);
  EXPECT_EQ(At<std::int64_t>(d, 0), 1'796'040'005);  // tv_sec of the PC's reading
  EXPECT_EQ(At<std::int64_t>(d, 8), 765'432);         // tv_usec
  // Reading plus offset is the true time: the 109 ns cut from tv_usec are
  // in the offset.
  EXPECT_NEAR(At<double>(d, 16), 1.234567891 + 109e-9, 1e-12);
  EXPECT_EQ(At<std::int32_t>(d, 24), 0);  // the whole second is known: not a bare pulse
  EXPECT_EQ(At<std::int32_t>(d, 28), 1);
  EXPECT_EQ(At<std::int32_t>(d, 32), 0);
  EXPECT_EQ(At<std::uint32_t>(d, 36), 0x534f434bu);
}

// The datagram read back as chronyd reads it: its struct sock_sample, a
// struct timeval of this system, the offset, pulse, leap, padding, magic.
struct ChronySockSample {
  struct timeval tv;
  double offset;
  int pulse;
  int leap;
  int _pad;
  int magic;
};

TEST(TimeExportRecord, TheDatagramIsChronysSockSample) {
  static_assert(sizeof(ChronySockSample) == sock::kSize);
  static_assert(offsetof(ChronySockSample, tv.tv_sec) == sock::kTvSec);
  static_assert(offsetof(ChronySockSample, tv.tv_usec) == sock::kTvUsec);
  static_assert(offsetof(ChronySockSample, offset) == sock::kOffset);
  static_assert(offsetof(ChronySockSample, pulse) == sock::kPulse);
  static_assert(offsetof(ChronySockSample, leap) == sock::kLeap);
  static_assert(offsetof(ChronySockSample, magic) == sock::kMagicAt);
  for (const int leap : {0, 1, 2}) {
    TimeSample s = Sample();
    s.leap = leap;
    const SockDatagram d = EncodeSockSample(s);
    ChronySockSample c;
    std::memcpy(&c, d.data(), sizeof c);
    EXPECT_EQ(c.tv.tv_sec, 1'796'040'005);
    EXPECT_EQ(c.tv.tv_usec, 765'432);
    EXPECT_NEAR(c.offset, 1.234567891 + 109e-9, 1e-12);
    EXPECT_EQ(c.pulse, 0);
    EXPECT_EQ(c.leap, leap);
    EXPECT_EQ(c._pad, 0);
    EXPECT_EQ(static_cast<unsigned>(c.magic), 0x534f434bu);
  }
}

TEST(TimeExportRecord, APcAheadGivesANegativeOffsetAndTheRecordKeepsTheFractions) {
  TimeSample s = Sample();
  s.pcTimeNs = s.utcTimeNs + 999'999'999;  // PC one nanosecond short of a second ahead
  s.utcTimeNs += 500;
  const ShmRecord r = EncodeShmRecord(s, 0);
  EXPECT_EQ(At<std::int64_t>(r, 8), 1'796'040'007);
  EXPECT_EQ(At<std::uint32_t>(r, 52), 500u);
  EXPECT_EQ(At<std::int64_t>(r, 24), 1'796'040'007);
  EXPECT_EQ(At<std::uint32_t>(r, 56), 999'999'999u);
  const SockDatagram d = EncodeSockSample(s);
  EXPECT_NEAR(At<double>(d, 16) - 0.0, -0.999999499 + 999e-9, 1e-12);
}

TEST(TimeExportPrecision, Log2OfTheJitterRoundedUpAndClamped) {
  struct Case {
    double ns;
    int precision;
  };
  const Case cases[] = {
      {1'000, -19},          // 1 us: 2^-19 = 1.9 us covers it, 2^-20 does not
      {20'000, -15},         // a user-space wait on the line
      {953.67431640625, -20},  // exactly 2^-20 s
      {0.01, kMinPrecision}, {0, kMinPrecision}, {5e9, kMaxPrecision},
  };
  for (const Case& c : cases) EXPECT_EQ(PrecisionOfNs(c.ns), c.precision) << c.ns;
}

TEST(TimeExportPrecision, TheJitterFollowsTheEdgesAndAStepStartsItAnew) {
  CEdgeJitter jitter;
  EXPECT_EQ(jitter.Precision(), kUnmeasuredEdgePrecision);
  jitter.Add(5'000'000);
  EXPECT_FALSE(jitter.Measured());
  for (int i = 1; i <= 200; ++i) jitter.Add(5'000'000 + (i % 2 ? 1'000 : -1'000));  // +-1 us
  EXPECT_NEAR(jitter.JitterNs(), 2'000, 1);
  EXPECT_EQ(jitter.Precision(), -18);
  jitter.Add(-300'000'000);  // the clock was stepped
  EXPECT_FALSE(jitter.Measured());
  EXPECT_EQ(jitter.Precision(), kUnmeasuredEdgePrecision);
}

TEST(TimeExportSettingsTest, DefaultsOffABadUnitMendedAndABadSocketPathKeptAsStored) {
  test::MemoryProfile profile;
  TimeExportSettings settings;
  settings.Load(profile);
  EXPECT_EQ(settings, TimeExportSettings{});
  EXPECT_FALSE(settings.AnyEnabled());

  profile.WriteInt(kTimeExportSection, "Shm Enabled", 1);
  profile.WriteInt(kTimeExportSection, "Shm Unit", 300);
  profile.WriteString(kTimeExportSection, "Socket Path", "relative/qor32.sock");
  settings.Load(profile);
  EXPECT_TRUE(settings.shmEnabled);
  EXPECT_EQ(settings.shmUnit, 0);
  EXPECT_EQ(profile.GetInt(kTimeExportSection, "Shm Unit", -1), 0);
  // Never silently another socket than the one the user chose: the path
  // stays, and opening it says why it cannot be used.
  EXPECT_EQ(settings.socketPath, "relative/qor32.sock");
  EXPECT_EQ(profile.GetString(kTimeExportSection, "Socket Path", ""), "relative/qor32.sock");
  EXPECT_NE(SocketPathProblem(settings.socketPath), "");

  settings = {true, 7, true, "/run/chrony/gps.sock"};
  settings.Save(profile);
  TimeExportSettings again;
  again.Load(profile);
  EXPECT_EQ(again, settings);
}

TEST(TimeExportSettingsTest, ASocketPathMustBeAbsoluteAndFitTheAddress) {
  EXPECT_EQ(SocketPathProblem("/run/qor32.sock"), "");
  EXPECT_EQ(SocketPathProblem("/" + std::string(106, 'a')), "");
  EXPECT_NE(SocketPathProblem("/" + std::string(107, 'a')), "");
  EXPECT_NE(SocketPathProblem(""), "");
  EXPECT_NE(SocketPathProblem("qor32.sock"), "");
  EXPECT_NE(SocketPathProblem(std::string("/run/a\0b", 8)), "");
}


// --- The engine's samples ------------------------------------------------------------

class CRecordingExport : public ITimeExport {
 public:
  std::vector<std::string> Configure(const TimeExportSettings& settings) override {
    configured.push_back(settings);
    return problems;
  }
  // The report's changes are told once, as the real exporter tells them.
  TimeExportReport Export(const TimeSample& sample) override {
    samples.push_back(sample);
    TimeExportReport once = report;
    report.changes.clear();
    return once;
  }
  std::vector<TimeExportSettings> configured;
  std::vector<TimeSample> samples;
  std::vector<std::string> problems;
  TimeExportReport report;
};

class TimeExportThroughReceiver : public sim::test::SimulatedReceiverTest {
 protected:
  void Start(std::chrono::nanoseconds pcAhead, ModemLine ppsLine = ModemLine::Dcd, SyncSettings sync = {}) {
    sim::SimulatorOptions options;
    options.utcMinusPc = -pcAhead;
    options.ppsLine = ppsLine;
    TimeExportSettings exporting;
    exporting.shmEnabled = true;
    exporting.Save(profile_);
    profile_.WriteInt(kGpsInterfaceSection, "1PPS Interface", static_cast<int>(ppsLine));
    Attach(std::make_unique<sim::COncoreReceiver>(), Link{"Motorola Binary"}, options, &navigation_);
    engine_->SetTimeExport(&export_);
    engine_->ApplyTimeExportSettings(exporting);
    engine_->ApplySyncSettings(sync);
    engine_->BeginInitialization();
  }
  ~TimeExportThroughReceiver() override {
    if (engine_) engine_->Shutdown();
  }

  CGpsNav navigation_{profile_};
  CRecordingExport export_;
};

TEST_F(TimeExportThroughReceiver, EachEdgeOfALockedReceiverGivesOneSampleWithThePcClocksError) {
  Start(3'700'123'456ns);
  int ticks = 0;
  std::size_t before = 0;
  RunSeconds(300, 2ms, [&] {
    ++ticks;
    // At most one sample a tick, and the clock is never stepped.
    EXPECT_LE(export_.samples.size(), before + 1);
    before = export_.samples.size();
  });
  ASSERT_GT(export_.samples.size(), 250u);
  EXPECT_EQ(clock_.Sets(), 0);
  for (std::size_t i = 0; i < export_.samples.size(); ++i) {
    const TimeSample& s = export_.samples[i];
    EXPECT_TRUE(s.pulse);
    // The PC reads the edge 3.700123456 s ahead plus the line thread's wake-up.
    EXPECT_NEAR(static_cast<double>(-s.OffsetNs()), 3'700'123'456.0 + sim::test::CSimLinkBridge::kLineWakeUpNs, 1'000)
        << i;
    // The edge to the nanosecond: 37 ns before the second, the receiver's
    // own delay it was sent.
    EXPECT_EQ((s.utcTimeNs + 37) % 1'000'000'000, 0) << i;
    if (i > 0) EXPECT_EQ(s.utcTimeNs - export_.samples[i - 1].utcTimeNs, 1'000'000'000) << i;
    EXPECT_EQ(s.leap, 0);
  }
  // The simulated edges wander by tens of nanoseconds.
  EXPECT_LE(export_.samples.back().precision, -22);
  EXPECT_GE(export_.samples.back().precision, kMinPrecision);
  std::printf("%d ticks, %zu samples, precision %d (jitter %.0f ns)\n", ticks, export_.samples.size(),
              export_.samples.back().precision, engine_->EdgeJitter().JitterNs());
}

TEST_F(TimeExportThroughReceiver, SecondsWithoutAnEdgeAreExportedOnlyWithBothOverrides) {
  Start(250ms, ModemLine::None);
  RunSeconds(120, 0ns);
  EXPECT_TRUE(export_.samples.empty());

  SyncSettings overrides;
  overrides.overrideTraim = overrides.overrideIntegrity = true;
  engine_->ApplySyncSettings(overrides);
  RunSeconds(30, 0ns);
  ASSERT_GE(export_.samples.size(), 25u);
  for (const TimeSample& s : export_.samples) {
    EXPECT_FALSE(s.pulse);
    EXPECT_EQ(s.precision, kMessageDrivenPrecision);
  }
  EXPECT_EQ(clock_.Sets(), 0);
}

TEST_F(TimeExportThroughReceiver, ProblemsOfTheChannelsAreShownAndAFailureStaysInTheStatusBar) {
  export_.problems = {"SHM unit 0, permission denied"};
  Start(0ns);
  const auto shown = std::find(ui_.messages.begin(), ui_.messages.end(),
                               std::make_pair(MessageIcon::Warning, std::string("Time export: SHM unit 0, permission denied")));
  EXPECT_NE(shown, ui_.messages.end());

  export_.report = {{"cannot send to /run/x.sock: Connection refused"}, true};
  RunSeconds(120, 0ns);
  ASSERT_FALSE(export_.samples.empty());
  EXPECT_NE(engine_->GetStatusMessage().find("Time Export Failed"), std::string::npos);
  EXPECT_EQ(std::count(ui_.raw.begin(), ui_.raw.end(), "Time export - cannot send to /run/x.sock: Connection refused"),
            1);
  export_.report = {{"sending to /run/x.sock works again"}, false};
  RunSeconds(3, 0ns);
  EXPECT_EQ(engine_->GetStatusMessage().find("Time Export Failed"), std::string::npos);
}

// A time message that finds no tick since the last one runs the clock
// routine itself; an edge stamped meanwhile keeps its stamp for its tick.
TEST_F(TimeExportThroughReceiver, ASecondWithoutAnEdgeLeavesTheStampOfAWaitingTick) {
  Start(0ns);
  RunSeconds(20, 0ns);
  const std::int64_t edge = clock_.RealtimeNs() - 123'456;
  engine_->Link().ppsEdgeTimeNs.store(edge);
  engine_->State().tickConsumed = false;
  engine_->SyncPcClock();  // message-driven
  EXPECT_EQ(engine_->Link().ppsEdgeTimeNs.load(), edge);
}

// A receiver announces a leap second months ahead; the daemon is told only
// on the UTC day that ends with it: the day "@@Gj" names (M12+), or else 31
// December (the CMC timing message names none).
TEST_F(TimeExportThroughReceiver, ALeapReachesTheDaemonOnlyOnTheDayThatEndsWithIt) {
  constexpr std::int64_t kNov30 = 1'796'040'000'000'000'000LL;  // 2026-11-30 12:00:00
  constexpr std::int64_t kDec31 = kNov30 + 31LL * 86'400'000'000'000;
  const struct {
    const char* name;
    const char* receiver;
    const char* type;
    std::int64_t startNs;
    int leap;
  } cases[] = {
      {"M12+, 30 November", "M12+", "Motorola Binary", kNov30, 0},
      {"M12+, 31 December", "M12+", "Motorola Binary", kDec31, 1},
      {"Superstar, 30 November", "Superstar", "CMC Allstar/Superstar", kNov30, 0},
      {"Superstar, 31 December", "Superstar", "CMC Allstar/Superstar", kDec31, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    clock_.SetRealtimeNs(c.startNs);
    TimeExportSettings exporting;
    exporting.shmEnabled = true;
    exporting.Save(profile_);
    Attach(sim::MakeVirtualReceiver(*sim::FindVirtualReceiver(c.receiver)), Link{c.type}, {}, &navigation_);
    sim::SimFaults faults;
    faults.leapSecondPending = true;
    port_->SetFaults(faults);
    engine_->SetTimeExport(&export_);
    engine_->ApplyTimeExportSettings(exporting);
    engine_->BeginInitialization();
    export_.samples.clear();
    RunSeconds(120, 0ns);
    EXPECT_EQ(engine_->State().leapPending, 1);
    ASSERT_GT(export_.samples.size(), 30u);
    EXPECT_EQ(export_.samples.back().leap, c.leap);
  }
}

TEST_F(TimeExportThroughReceiver, NothingIsExportedWhileExportIsOff) {
  Start(0ns);
  engine_->ApplyTimeExportSettings(TimeExportSettings{});
  RunSeconds(60, 0ns);
  EXPECT_TRUE(export_.samples.empty());
}

}  // namespace
}  // namespace qor32
