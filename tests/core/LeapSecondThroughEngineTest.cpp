// A leap second inserted at the end of 2016-12-31, through the engine: the
// receiver announces it ("@@Gj" names the day), its position messages label
// the seconds 23:59:59, 23:59:60 and 00:00:00 (frames of the 12-channel
// virtual receiver with their time fields rewritten), the 1PPS edges come on
// the true seconds, and the PC clock belongs to a kernel that inserts the
// second at midnight, as Linux does when an NTP daemon armed it, or to one
// that does not.
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/ReceiverEngine.h"
#include "nav/GpsNav.h"
#include "sim/MemoryPort.h"
#include "sim/OncoreWriter.h"
#include "support/FakeClock.h"
#include "support/MemoryProfile.h"
#include "support/RecordingUiSink.h"
#include "timing/TimeExport.h"

#include "SimTestSupport.h"

namespace qor32 {
namespace {

using namespace std::chrono;
using namespace std::chrono_literals;

constexpr std::int64_t kSecondNs = 1'000'000'000;
// 2017-01-01 00:00:00 UTC: the leap second 2016-12-31 23:59:60 lies just
// before it.
constexpr std::int64_t kMidnightNs = 1'483'228'800 * kSecondNs;

// The PC clock: it runs with the true time, and a kernel that inserts the
// leap second steps it back by one second as it reaches midnight, so that
// it reads 23:59:59 twice. The engine's sets are recorded with the step
// each made.
class CLeapKernelClock : public IClock {
 public:
  CLeapKernelClock(std::int64_t realtimeNs, bool inserts) : fake_(realtimeNs), inserts_(inserts) {}
  std::int64_t MonotonicNs() const override { return fake_.MonotonicNs(); }
  std::int64_t RealtimeNs() const override { return fake_.RealtimeNs(); }
  int SetRealtimeNs(std::int64_t utcNs) override {
    steps.push_back(utcNs - fake_.RealtimeNs());
    return fake_.SetRealtimeNs(utcNs);
  }
  void SleepFor(std::chrono::nanoseconds duration) override { Advance(duration); }
  ZoneInfo LocalZone(std::int64_t) const override { return {}; }

  void Advance(std::chrono::nanoseconds d) {
    const std::int64_t before = fake_.RealtimeNs();
    fake_.Advance(d);
    if (inserts_ && !inserted_ && before < kMidnightNs && fake_.RealtimeNs() >= kMidnightNs) {
      inserted_ = true;
      fake_.SetRealtimeNs(fake_.RealtimeNs() - kSecondNs);
    }
  }

  std::vector<std::int64_t> steps;

 private:
  test::FakeClock fake_;
  bool inserts_;
  bool inserted_ = false;
};

// What a PC clock that is right reads at a true instant: the seconds after
// the leap count one fewer, and the leap second itself reads as 23:59:59.
std::int64_t PosixNs(std::int64_t trueNs) { return trueNs < kMidnightNs ? trueNs : trueNs - kSecondNs; }

struct Hms {
  int hours, minutes, seconds;
};
// The receiver's label of the true second that starts at trueNs.
std::pair<sys_days, Hms> LabelOf(std::int64_t trueNs) {
  if (trueNs == kMidnightNs) return {sys_days{2016y / December / 31}, {23, 59, 60}};
  const sys_seconds t{seconds{PosixNs(trueNs) / kSecondNs}};
  const sys_days day = floor<days>(t);
  const hh_mm_ss hms{t - day};
  return {day, {static_cast<int>(hms.hours().count()), static_cast<int>(hms.minutes().count()),
                static_cast<int>(hms.seconds().count())}};
}

// A "@@Ha" frame of the virtual M12+ with the date and time of the given
// label.
std::string PositionMessage(sys_days day, Hms t) {
  static const std::string base = [] {
    test::FakeClock clock;
    auto port = sim::test::MakeOncorePort(clock);
    for (int i = 0; i < 5; ++i) {
      sim::test::RunToFraction(clock, *port, 500ms);
      for (const std::string& m : sim::test::FrameOncore(port->TakeReceived()))
        if (m.rfind("@@Ha", 0) == 0) return m;
    }
    return std::string();
  }();
  std::string m = base;
  const year_month_day date{day};
  const int y = static_cast<int>(date.year());
  m[4] = static_cast<char>(static_cast<unsigned>(date.month()));
  m[5] = static_cast<char>(static_cast<unsigned>(date.day()));
  m[6] = static_cast<char>(y >> 8);
  m[7] = static_cast<char>(y & 0xFF);
  m[8] = static_cast<char>(t.hours);
  m[9] = static_cast<char>(t.minutes);
  m[10] = static_cast<char>(t.seconds);
  for (int i = 11; i < 15; ++i) m[i] = 0;  // on the second
  // Framed messages come without their checksum and line end: the frame
  // goes on the wire with them again.
  m += static_cast<char>(OncoreChecksum(m));
  return m + "\r\n";
}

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

// One second of the run, as the tick left it.
struct Shown {
  std::int64_t trueNs;
  std::string bigClock, utcPanel;
  std::int64_t pcMinusPosixNs;  // the PC clock after the tick minus what a right one reads
};

class LeapSecondThroughEngine : public testing::TestWithParam<bool> {
 protected:
  // From 23:59:40 true UTC to 00:00:30: the announcement, then a second at a
  // time, the edge and its tick 300 us later, then the position message
  // 150 ms on.
  std::vector<Shown> Run() {
    engine_.InitialUpdate();
    engine_.SetInterfaceType(kMotorolaBinary);
    engine_.SetSearchInProgress(false);
    engine_.State().receiverModel = 4;  // M12+
    engine_.State().channelCount = 12;
    engine_.SetLogs(&logs_);
    engine_.SetNavigation(&navigation_);
    engine_.SetTimeExport(&export_);
    TimeExportSettings exporting;
    exporting.shmEnabled = true;
    engine_.ApplyTimeExportSettings(exporting);
    SyncSettings sync;
    sync.mode = kSyncEverySecond;
    sync.overrideIntegrity = true;
    engine_.ApplySyncSettings(sync);

    // GPS-UTC 18 s, one second to be added at the end of 2016-12-31.
    Deliver(sim::OncoreFrame("Bo", std::string(1, '\x12')));
    sim::COncorePayload gj;
    gj.S8(18).S8(19).U16(2016).U8(12).U8(31).U8(0).U32(0).U8(23).U8(59).U8(60);
    Deliver(sim::OncoreFrame("Gj", gj.Bytes()));
    std::vector<Shown> shown;
    const std::int64_t first = kMidnightNs - 20 * kSecondNs;
    for (std::int64_t second = first; second <= kMidnightNs + 30 * kSecondNs; second += kSecondNs) {
      clock_.Advance(nanoseconds(second - trueNs_));
      trueNs_ = second;
      if (second > first) Tick(shown);
      const auto [day, hms] = LabelOf(second);
      clock_.Advance(150ms);
      trueNs_ += 150'000'000;
      Deliver(PositionMessage(day, hms));
      engine_.Link().transmitList.RemoveAll();  // the queries of seconds 20 and 21
    }
    return shown;
  }

  void Tick(std::vector<Shown>& shown) {
    engine_.Link().ppsEdgeTimeNs.store(clock_.RealtimeNs());
    engine_.Link().ppsReady->Enter(0);
    clock_.Advance(300us);
    trueNs_ += 300'000;
    engine_.OnPpsTick();
    shown.push_back({trueNs_ - 300'000, ui_.bigClock.empty() ? "" : ui_.bigClock.back(),
                     engine_.State().form.utcPanelText, clock_.RealtimeNs() - PosixNs(trueNs_)});
  }

  void Deliver(std::string frame) {
    for (std::string& m : sim::test::FrameOncore(frame)) engine_.Link().receiveList.AddTail(std::move(m));
    engine_.Link().receiveReady->Enter(0);
    engine_.DispatchReceived();
  }

  // The clock starts right, 40 s before the leap.
  std::int64_t trueNs_ = kMidnightNs - 40 * kSecondNs;
  CLeapKernelClock clock_{trueNs_, GetParam()};
  test::MemoryProfile profile_;
  test::RecordingUiSink ui_;
  CMemoryPortFactory ports_;
  CGpsNav navigation_{profile_};
  LogRecorder logs_;  // made before the engine, which closes the logs as it ends
  CReceiverEngine engine_{clock_, profile_, ui_, ports_};
  CRecordingExport export_;
};

TEST_P(LeapSecondThroughEngine, TheInsertedSecondIsShownLoggedAndNeverStepsTheClockByASecond) {
  const bool kernelInserts = GetParam();
  const std::vector<Shown> shown = Run();
  auto at = [&](std::int64_t trueNs) {
    return *std::find_if(shown.begin(), shown.end(), [&](const Shown& s) { return s.trueNs == trueNs; });
  };

  // The clock shows 23:59:60 between 23:59:59 and 00:00:00, and the
  // GPS-UTC offset becomes 19 s with the first second after it.
  EXPECT_EQ(at(kMidnightNs - kSecondNs).bigClock, "23:59:59.000");
  EXPECT_EQ(at(kMidnightNs).bigClock, "23:59:60.000");
  EXPECT_EQ(at(kMidnightNs + kSecondNs).bigClock, "00:00:00.000");
  EXPECT_EQ(at(kMidnightNs + 2 * kSecondNs).bigClock, "00:00:01.000");
  EXPECT_NE(at(kMidnightNs).utcPanel.find("UTC = GPS - 18 seconds\r\n+1 leap second is pending"),
            std::string::npos)
      << at(kMidnightNs).utcPanel;
  EXPECT_NE(at(kMidnightNs + kSecondNs).utcPanel.find("UTC = GPS - 19 seconds"), std::string::npos);
  EXPECT_EQ(at(kMidnightNs + kSecondNs).utcPanel.find("pending"), std::string::npos);

  // After every tick the PC clock reads what a right one reads; the only
  // whole-second step is the insertion a kernel that does not insert left
  // to the clock routine, in the leap second itself.
  for (const Shown& s : shown) EXPECT_LT(std::abs(s.pcMinusPosixNs), 1'000'000) << s.bigClock;
  const auto whole = std::count_if(clock_.steps.begin(), clock_.steps.end(),
                                   [](std::int64_t step) { return std::abs(step) >= 500'000'000; });
  EXPECT_EQ(whole, kernelInserts ? 0 : 1);
  if (!kernelInserts) {
    EXPECT_NE(std::find_if(logs_.nmea.begin(), logs_.nmea.end(),
                           [](const std::string& line) { return line.rfind("$PVTQT,20161231,235960.", 0) == 0; }),
              logs_.nmea.end());
  }

  // The logs write the second as the receiver labelled it, in order.
  std::vector<std::string> pvtTimes, pvtqaTimes;
  for (const std::string& line : logs_.pvt) pvtTimes.push_back(line.substr(12, 8));
  for (const std::string& line : logs_.nmea)
    if (line.rfind("$PVTQA,", 0) == 0) pvtqaTimes.push_back(line.substr(16, 6));
  for (const auto* times : {&pvtTimes, &pvtqaTimes}) {
    const auto leap = std::find(times->begin(), times->end(), times == &pvtTimes ? "23:59:60" : "235960");
    ASSERT_NE(leap, times->end());
    ASSERT_GT(leap - times->begin(), 0);
    EXPECT_EQ(*(leap - 1), times == &pvtTimes ? "23:59:59" : "235959");
    ASSERT_NE(leap + 1, times->end());
    EXPECT_EQ(*(leap + 1), times == &pvtTimes ? "00:00:00" : "000000");
  }

  // No sample for 23:59:60; those of 31 December carry the leap, those
  // after it none, and none is a second off.
  ASSERT_GT(export_.samples.size(), 40u);
  for (std::size_t i = 1; i < export_.samples.size(); ++i)
    EXPECT_EQ(export_.samples[i].utcTimeNs - export_.samples[i - 1].utcTimeNs, kSecondNs);
  for (const TimeSample& s : export_.samples) {
    EXPECT_EQ(s.leap, s.utcTimeNs < kMidnightNs ? 1 : 0) << s.utcTimeNs;
    EXPECT_LT(std::abs(s.OffsetNs()), 1'000'000) << s.utcTimeNs;
  }
}

INSTANTIATE_TEST_SUITE_P(Kernels, LeapSecondThroughEngine, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) {
                           return info.param ? std::string("KernelInserts") : std::string("KernelDoesNot");
                         });

}  // namespace
}  // namespace qor32
