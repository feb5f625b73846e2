#include "timing/ClockSync.h"

#include <gtest/gtest.h>

namespace qor32 {
namespace {

using namespace std::chrono;
using namespace std::chrono_literals;

UtcSeconds At(int h, int m, int s) {
  return sys_days(2026y / December / 13) + hours(h) + minutes(m) + seconds(s);
}

std::int64_t Ns(UtcSeconds t, int ms = 0) {
  return std::int64_t{t.time_since_epoch().count()} * 1'000'000'000 + std::int64_t{ms} * 1'000'000;
}

TEST(ClockSync, TheTimeSetIsTheLabelPlusEpochOffsetAndCorrection) {
  const UtcSeconds noon = At(12, 0, 0);
  EXPECT_EQ(TimeToSetNs(noon, 0 + 0), Ns(noon));                  // 12:00:00.000
  EXPECT_EQ(TimeToSetNs(noon, 0 - 1), Ns(noon - 1s, 999));        // 11:59:59.999
  EXPECT_EQ(TimeToSetNs(noon, 400 + 700), Ns(noon + 1s, 100));    // 12:00:01.100
}

TEST(ClockSync, TheErrorIsThePcReadingAtTheMarkMinusLabelAndOffset) {
  const UtcSeconds noon = At(12, 0, 0);
  EXPECT_EQ(PcUtcErrorMs(Ns(noon, 12), noon, 0), 12);
  EXPECT_EQ(PcUtcErrorMs(Ns(noon, 12), noon, 10), 2);
  EXPECT_EQ(PcUtcErrorMs(Ns(noon) - 1, noon, 0), -1);  // a hair behind reads -1 ms
  // A PC off by 30 days measures without overflow.
  EXPECT_EQ(PcUtcErrorMs(Ns(noon + days(30)), noon, 0), 2'592'000'000LL);
}

TEST(ClockSync, TheLatencyCorrectionMovesAMillisecondAgainstTheError) {
  struct Case {
    int correction;
    std::int64_t error;
    int next;
  };
  const Case cases[] = {{0, -2, 1},      {5, 3, 4},        {7, 0, 7},     {0, 1500, 0},
                        {40, -1001, 0},  {999, -5, 999},   {-999, 5, -999}, {12, 1000, 11}};
  for (const auto& c : cases)
    EXPECT_EQ(NextLatencyCorrection(c.correction, c.error), c.next) << c.correction << " " << c.error;
}

TEST(ClockSync, TheDecisionFollowsTheModeAndTheLimitTriggersOnItsOwn) {
  SyncSettings settings;
  settings.limitMs = 100;
  struct Case {
    int mode;
    bool limitOn;
    bool fromTick;
    UtcSeconds label;
    std::int64_t error;
    bool sync;
  };
  const Case cases[] = {
      {kSyncEverySecond, false, true, At(12, 0, 5), 3, true},
      {kSyncOneTime, false, true, At(12, 0, 5), 3, true},
      {kSyncEveryMinute, false, true, At(12, 0, 5), 3, false},
      {kSyncEveryMinute, false, true, At(12, 1, 0), 3, true},
      {kSyncEveryMinute, true, true, At(12, 0, 5), 100, true},   // the limit adds a set
      {kSyncEveryMinute, true, true, At(12, 0, 5), -99, false},
      {kSyncDisable, true, true, At(12, 0, 5), -150, true},      // "works with Disable too"
      {kSyncEveryHour, false, true, At(12, 0, 0), 3, true},
      {kSyncEveryHour, false, true, At(12, 1, 0), 3, false},
      {kSyncEveryDay, false, true, At(0, 0, 0), 3, true},
      {kSyncEveryDay, false, true, At(12, 0, 0), 3, false},
      {kSyncEverySecond, false, false, At(12, 0, 5), 3, false},  // no tick, no override
  };
  for (const auto& c : cases)
    EXPECT_EQ(DecideSync(settings, c.mode, c.limitOn, c.fromTick, c.label, c.error), c.sync)
        << "mode " << c.mode << " error " << c.error;
  settings.overrideTraim = true;
  EXPECT_TRUE(DecideSync(settings, kSyncEverySecond, false, false, At(12, 0, 5), 3));
}

// Each gate of the clock routine, for setting and for export: the first
// that holds is the reason.
TEST(ClockSync, EachSecondNotUsedHasItsGate) {
  const SecondFacts edge{.fromTick = true};
  struct Case {
    const char* what;
    SecondFacts facts;
    SecondGate set, exported;
  };
  const Case cases[] = {
      {"a locked edge", edge, SecondGate::None, SecondGate::None},
      {"a capture", {.live = false, .fromTick = true}, SecondGate::Replay, SecondGate::Replay},
      {"no edge", {}, SecondGate::NoEdge, SecondGate::NoEdge},
      {"no edge, TRAIM overridden", {.overrideTraim = true}, SecondGate::NoEdge, SecondGate::NoEdge},
      {"no edge, both overridden", {.overrideTraim = true, .overrideIntegrity = true}, SecondGate::None,
       SecondGate::None},
      {"out of lock", {.fromTick = true, .outOfLock = true}, SecondGate::OutOfLock, SecondGate::OutOfLock},
      {"out of lock, integrity overridden", {.fromTick = true, .outOfLock = true, .overrideIntegrity = true},
       SecondGate::None, SecondGate::None},
      {"late edge", {.fromTick = true, .lateEdge = true}, SecondGate::LateEdge, SecondGate::None},
      {"the leap second", {.fromTick = true, .leapSecond = true}, SecondGate::None, SecondGate::LeapSecond},
      {"an unannounced leap", {.fromTick = true, .unannouncedLeap = true}, SecondGate::LeapSecond,
       SecondGate::LeapSecond},
      {"beyond the maximum", {.fromTick = true, .beyondMaximum = true}, SecondGate::BeyondMaximum,
       SecondGate::None},
      {"a capture out of lock", {.live = false, .fromTick = true, .outOfLock = true}, SecondGate::Replay,
       SecondGate::Replay},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SetGate(c.facts), c.set) << c.what;
    EXPECT_EQ(ExportGate(c.facts), c.exported) << c.what;
  }
  // Every gate has words, but None.
  for (const auto& row : kSecondGateTexts) EXPECT_EQ(row.text.empty(), row.gate == SecondGate::None);
}

TEST(ClockSync, TheMaximumCorrectionCountsWholeSeconds) {
  SyncSettings settings;
  settings.maxOn = true;
  settings.maxQty = 1;
  settings.maxUnits = 1;  // Minute(s)
  EXPECT_EQ(settings.MaxCorrection(), 60);
  EXPECT_FALSE(BeyondMaximumCorrection(60, 60'900));
  EXPECT_TRUE(BeyondMaximumCorrection(60, 61'000));
  EXPECT_TRUE(BeyondMaximumCorrection(60, -61'000));
  EXPECT_FALSE(BeyondMaximumCorrection(0, 1'000'000'000));
}

TEST(ClockSync, SettingsKeepTheirRangesAndTheResetCountSaturates) {
  struct Profile : IProfile {
    int GetInt(const std::string&, const std::string& name, int d) override {
      if (name == "Time Sync Delta Msec") return 5;  // below 10
      if (name == "Time Sync Max Qty") return 1000;  // above 999
      if (name == "Time Sync Mode") return 3;
      return d;
    }
    void WriteInt(const std::string&, const std::string&, int) override {}
    std::string GetString(const std::string&, const std::string&, const std::string& d) override { return d; }
    void WriteString(const std::string&, const std::string&, const std::string&) override {}
    std::vector<std::string> ValueNames(const std::string&) override { return {}; }
    void DeleteValue(const std::string&, const std::string&) override {}
  } profile;
  SyncSettings settings;
  settings.Load(profile);
  EXPECT_EQ(settings.mode, 3);
  EXPECT_EQ(settings.limitMs, 100);
  EXPECT_EQ(settings.maxQty, 1);

  CSyncReport report;
  report.ClockWasSet("x");
  EXPECT_EQ(report.ResetCountText(), "1");
  for (std::uint32_t i = 0; i < 3; ++i) report.ClockWasSet("y");
  EXPECT_EQ(report.ResetCount(), 4u);

  CSyncReport almostFull(4294967294u);
  almostFull.ClockWasSet("z");
  EXPECT_EQ(almostFull.ResetCountText(), "> 4294967295");
  almostFull.ClockWasSet("z");
  EXPECT_EQ(almostFull.ResetCount(), 4294967295u);
  EXPECT_EQ(almostFull.LastSyncText(), "z");
}

}  // namespace
}  // namespace qor32
