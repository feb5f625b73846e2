// A leap second end to end: the virtual M12+ plays one at the end of
// 2026-12-31 (its fault schedule's "leap" entry), the engine finds it on the
// line as it would a real receiver, sets the PC clock every second and logs
// and exports the seconds. The PC clock belongs to a kernel that inserts
// the second at midnight, as Linux does when an NTP daemon armed it, or to
// one that does not.
#include <gtest/gtest.h>

#include <algorithm>

#include "model/ILogWriter.h"
#include "engine/ReceiverEngine.h"
#include "link/FaultSchedule.h"
#include "sim/VirtualReceivers.h"
#include "timing/TimeExport.h"

#include "SimulatedReceiverTest.h"

namespace qor32::sim {
namespace {

using namespace std::chrono_literals;

constexpr std::int64_t kSecondNs = 1'000'000'000;
// 2027-01-01 00:00:00 UTC; the leap second 2026-12-31 23:59:60 lies just
// before it.
constexpr std::int64_t kNewYearNs = 1'798'761'600 * kSecondNs;

class CRecordingExport : public ITimeExport {
 public:
  std::vector<std::string> Configure(const TimeExportSettings&) override { return {}; }
  TimeExportReport Export(const TimeSample& sample) override {
    samples.push_back(sample);
    return {};
  }
  std::vector<TimeSample> samples;
};

struct LogRecorder : CNoLogs {
  LogSchedule Schedule() const override { return {true, 1, false, 0, true}; }
  void WritePvtLine(const std::string& line) override { pvt.push_back(line); }
  void WriteNmeaLine(const std::string& line) override { nmea.push_back(line); }
  std::vector<std::string> pvt, nmea;
};

// One tick, as the clock routine left it.
struct Tick {
  std::int64_t trueUtcNs;  // UTC as a right PC clock reads it (23:59:59 twice)
  std::string bigClock;
  int gpsUtcOffset;
  std::int64_t pcMinusTrueNs;
};

class LeapSecondThroughReceiver : public test::SimulatedReceiverTest,
                                  public testing::WithParamInterface<bool> {};

TEST_P(LeapSecondThroughReceiver, IsShownLoggedAndExportedWithoutAWholeSecondStep) {
  const bool kernelInserts = GetParam();
  // The PC clock starts right, two minutes before the leap second.
  clock_.SetRealtimeNs(kNewYearNs - 120 * kSecondNs);
  if (kernelInserts) clock_.InsertLeapSecondAt(kNewYearNs);
  std::string error;
  SimulatorOptions options;
  options.faults = *ParseFaultSchedule("leap=2026-12-31", &error);
  Attach(MakeVirtualReceiver(*FindVirtualReceiver("M12+")), Link{"Motorola Binary", 4}, options);
  LogRecorder logs;
  CRecordingExport exported;
  // The engine closes the logs as it ends: it ends before they do.
  struct ShutDownFirst {
    CReceiverEngine& engine;
    ~ShutDownFirst() { engine.Shutdown(); }
  } shutDownFirst{*engine_};
  engine_->SetLogs(&logs);
  engine_->SetTimeExport(&exported);
  TimeExportSettings exporting;
  exporting.shmEnabled = true;
  engine_->ApplyTimeExportSettings(exporting);
  SyncSettings sync;
  sync.mode = kSyncEverySecond;
  sync.overrideIntegrity = true;  // no navigation engine, so no lock to wait for
  engine_->ApplySyncSettings(sync);
  Initialise();
  clock_.steps.clear();  // the sets before the first second are not the leap's

  std::vector<Tick> ticks;
  // Each tick reaches the clock routine 300 us after its edge, clear of the
  // instant the kernel steps.
  RunSeconds(150, 300us, [&] {
    ticks.push_back({port_->TrueUtcNs(), ui_.bigClock.empty() ? "" : ui_.bigClock.back(),
                     engine_->State().gpsUtcOffset, clock_.RealtimeNs() - port_->TrueUtcNs()});
  });
  ASSERT_EQ(port_->Tally().leapSeconds, 1);
  // The clock shows 23:59:60 between 23:59:59 and 00:00:00; GPS-UTC goes
  // from 18 to 19 s at the event and not elsewhere.
  const auto leap = std::find_if(ticks.begin(), ticks.end(), [](const Tick& t) {
    return t.bigClock.rfind("23:59:60", 0) == 0;
  });
  ASSERT_NE(leap, ticks.end());
  ASSERT_TRUE(leap > ticks.begin() + 5 && leap + 5 < ticks.end());
  EXPECT_EQ((leap - 1)->bigClock.substr(0, 8), "23:59:59");
  EXPECT_EQ((leap + 1)->bigClock.substr(0, 8), "00:00:00");
  EXPECT_EQ((leap - 1)->gpsUtcOffset, 18);
  EXPECT_EQ((leap + 5)->gpsUtcOffset, 19);
  for (auto t = ticks.begin() + 1; t != ticks.end(); ++t)
    EXPECT_LE(std::abs(t->gpsUtcOffset - (t - 1)->gpsUtcOffset), t == leap + 1 || t == leap + 2 ? 1 : 0)
        << t->bigClock;
  EXPECT_NE(engine_->State().form.utcPanelText.find("UTC = GPS - 19 seconds"), std::string::npos)
      << engine_->State().form.utcPanelText;

  // After every tick the PC clock reads true UTC within 1 ms; a kernel that
  // inserts the second is never stepped by a whole second, one that does
  // not is stepped back once, in the leap second itself.
  for (const Tick& t : ticks) EXPECT_LT(std::abs(t.pcMinusTrueNs), 1'000'000) << t.bigClock;
  const auto whole = std::count_if(clock_.steps.begin(), clock_.steps.end(),
                                   [](std::int64_t step) { return std::abs(step) >= 500'000'000; });
  EXPECT_EQ(whole, kernelInserts ? 0 : 1);

  // The logs write the second as the receiver labelled it, in order.
  std::vector<std::string> pvtTimes, pvtqtTimes;
  for (const std::string& line : logs.pvt) pvtTimes.push_back(line.substr(12, 8));
  for (const std::string& line : logs.nmea)
    if (line.rfind("$PVTQT,", 0) == 0) pvtqtTimes.push_back(line.substr(16, 6));
  const std::vector<std::string> pvtAround = {"23:59:59", "23:59:60", "00:00:00"};
  const std::vector<std::string> pvtqtAround = {"235959", "235960", "000000"};
  EXPECT_NE(std::search(pvtTimes.begin(), pvtTimes.end(), pvtAround.begin(), pvtAround.end()), pvtTimes.end());
  EXPECT_NE(std::search(pvtqtTimes.begin(), pvtqtTimes.end(), pvtqtAround.begin(), pvtqtAround.end()),
            pvtqtTimes.end());
  EXPECT_TRUE(std::is_sorted(pvtqtTimes.begin(), std::find(pvtqtTimes.begin(), pvtqtTimes.end(), "000000")));

  // No sample for 23:59:60: the samples run a second apart; those of
  // 31 December carry the leap, those after none, and none is a second off.
  ASSERT_GT(exported.samples.size(), 100u);
  for (std::size_t i = 1; i < exported.samples.size(); ++i)
    EXPECT_EQ(exported.samples[i].utcTimeNs - exported.samples[i - 1].utcTimeNs, kSecondNs)
        << exported.samples[i].utcTimeNs;
  // A sample's true time is its second less the receiver's delay (ns).
  for (const TimeSample& s : exported.samples) {
    EXPECT_EQ(s.leap, s.utcTimeNs + kSecondNs / 2 < kNewYearNs ? 1 : 0) << s.utcTimeNs;
    EXPECT_LT(std::abs(s.OffsetNs()), 1'000'000) << s.utcTimeNs;
  }
}

INSTANTIATE_TEST_SUITE_P(Kernels, LeapSecondThroughReceiver, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) {
                           return info.param ? std::string("KernelInserts") : std::string("KernelDoesNot");
                         });

}  // namespace
}  // namespace qor32::sim
