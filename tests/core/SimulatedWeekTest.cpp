// A week of a 12-channel timing receiver, simulated on one fake clock in a
// few seconds: the engine runs the search, the set-up, the 1PPS seconds,
// the clock setting of every second, the time export and a PVT log, while
// the receiver plays a fault schedule with every kind of fault at least ten
// times: the link drops, the receiver goes mute, loses power, steps its
// time, sends noise and damaged frames, leaves out its 1PPS. Checked all
// the way: every loss said once
// and every recovery once, the seconds back within 30 s of each recovery,
// no clock set and no sample exported but from a live second of a good
// label (the PC stays within 1 ms of true time), a log line for every
// logging second the receiver spoke in and none for the others, and the
// heap of day 7 within 1 MB of day 1.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QOR32_UNDER_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define QOR32_UNDER_ASAN 1
#endif
#ifdef QOR32_UNDER_ASAN
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#else
#include <malloc.h>
#endif

#include "engine/ReceiverEngine.h"
#include "link/PortSettings.h"
#include "nav/GpsNav.h"
#include "sim/SimulatorPortFactory.h"
#include "sim/VirtualReceivers.h"
#include "support/MemoryProfile.h"

#include "SimLinkBridge.h"

namespace qor32::sim {
namespace {

using namespace std::chrono_literals;
using test::CBridgedClock;
using test::CSimLinkBridge;

constexpr std::int64_t kSecondNs = 1'000'000'000;
constexpr int kDays = 7;
constexpr std::int64_t kDaySeconds = 86'400;
constexpr int kLogEvery = 10;

// Bytes the allocator has handed out and not taken back.
std::size_t HeapInUse() {
#ifdef QOR32_UNDER_ASAN
  return __sanitizer_get_current_allocated_bytes();
#else
  return mallinfo2().uordblks;
#endif
}

// Per second of the week, from the first: a bit each, allocated once.
class CSecondMarks {
 public:
  CSecondMarks(std::int64_t firstSecond, std::int64_t seconds)
      : first_(firstSecond), marks_(static_cast<std::size_t>(seconds + 60), false) {}
  void Mark(std::int64_t second) {
    if (second >= first_ && second - first_ < static_cast<std::int64_t>(marks_.size()))
      marks_[static_cast<std::size_t>(second - first_)] = true;
  }
  bool Marked(std::int64_t second) const {
    return second >= first_ && second - first_ < static_cast<std::int64_t>(marks_.size()) &&
           marks_[static_cast<std::size_t>(second - first_)];
  }

 private:
  std::int64_t first_;
  std::vector<bool> marks_;
};

// What the engine tells the windows, counted rather than kept: a week of
// lines would be the heap's growth.
class CWeekSink : public CNullUiSink {
 public:
  explicit CWeekSink(CSecondMarks& shown) : shown_(shown) {}
  void ShowMessage(MessageIcon, const std::string&) override { ++boxes; }
  void ReportLink(const std::string& text) override {
    if (text.starts_with("Receiver link lost: ")) ++losses;
    if (text == "Receiver link restored") ++recoveries;
  }
  void SetSecondStatus(const SecondStatus& status) override {
    if (status.linkLost) return;
    lastLabel = status.label.time_since_epoch().count();
    if (status.fromTick) shown_.Mark(lastLabel), ++tickSeconds;
  }

  int boxes = 0, losses = 0, recoveries = 0;
  long tickSeconds = 0;
  std::int64_t lastLabel = 0;

 private:
  CSecondMarks& shown_;
};

// A PVT log every kLogEvery seconds: which seconds got a line, and which
// seconds the receiver spoke in (its position message reached the decoder).
class CWeekLogs : public ILogWriter {
 public:
  CWeekLogs(CSecondMarks& logged, CSecondMarks& heard) : logged_(logged), heard_(heard) {}

  LogSchedule Schedule() const override {
    LogSchedule schedule;
    schedule.open = true;
    schedule.everySeconds = kLogEvery;
    return schedule;
  }
  void WriteRawLine(const std::string&) override {}
  // While the receiver's time is stepped its seconds are not the true ones:
  // they are left out of the count.
  bool stepped = false;
  void WriteBinaryMessage(const std::string& message) override {
    // "@@Ha" carries its fix time at bytes 4 to 10: month, day, year, hours,
    // minutes, seconds.
    if (message.size() < 11 || message.compare(0, 4, "@@Ha") != 0 || stepped) return;
    heard_.Mark(SecondOf(static_cast<unsigned char>(message[4]), static_cast<unsigned char>(message[5]),
                         (static_cast<unsigned char>(message[6]) << 8) | static_cast<unsigned char>(message[7]),
                         static_cast<unsigned char>(message[8]), static_cast<unsigned char>(message[9]),
                         static_cast<unsigned char>(message[10])));
  }
  void WritePvtLine(const std::string& line) override {
    // "MM/DD/YYYY, HH:MM:SS.sss..."
    unsigned month = 0, day = 0, year = 0, hours = 0, minutes = 0;
    double seconds = 0;
    if (std::sscanf(line.c_str(), "%u/%u/%u, %u:%u:%lf", &month, &day, &year, &hours, &minutes, &seconds) != 6) {
      ++badLines;
      return;
    }
    if (stepped) return;
    const std::int64_t second = SecondOf(month, day, year, hours, minutes, static_cast<unsigned>(seconds));
    logged_.Mark(second);
    if (second % kLogEvery != 0) ++offSecondLines;
    ++lines;
  }
  void WriteNmeaLine(const std::string&) override {}
  void Flush() override {}

  long lines = 0, offSecondLines = 0, badLines = 0;

 private:
  static std::int64_t SecondOf(unsigned month, unsigned day, unsigned year, unsigned hours, unsigned minutes,
                               unsigned seconds) {
    using namespace std::chrono;
    const sys_days date = year_month_day{std::chrono::year(static_cast<int>(year)), std::chrono::month(month),
                                         std::chrono::day(day)};
    return date.time_since_epoch().count() * kDaySeconds + hours * 3600 + minutes * 60 + seconds;
  }

  CSecondMarks& logged_;
  CSecondMarks& heard_;
};

// The samples an NTP daemon would get: none while the link is down, each
// one's PC reading within 1 ms of its label.
class CWeekExport : public ITimeExport {
 public:
  std::vector<std::string> Configure(const TimeExportSettings&) override { return {}; }
  TimeExportReport Export(const TimeSample& sample) override {
    ++samples;
    if (linkDown) ++samplesWhileDown;
    const std::int64_t off = sample.pcTimeNs - sample.utcTimeNs;
    if (!stepped) worstOffNs = std::max(worstOffNs, off < 0 ? -off : off);
    return {};
  }
  bool linkDown = false, stepped = false;
  long samples = 0, samplesWhileDown = 0;
  std::int64_t worstOffNs = 0;
};

// The link as the program opens it: a new connection to the one virtual
// receiver each time, refused while a drop lasts, as a vanished device is.
class CReconnectingPorts : public IPortFactory {
 public:
  explicit CReconnectingPorts(CSimulatorPort& port) : port_(port) {}
  std::unique_ptr<IPort> Open(const PortSettings&, std::string* error) override {
    ++attempts;
    auto connection = port_.Connect(error);
    if (connection) ++opens;
    return connection;
  }
  int attempts = 0, opens = 0;

 private:
  CSimulatorPort& port_;
};

// Every kind twice a day at least, the spans apart from one another.
// The receiver's time is a second ahead for a minute from 9 h and 21 h.
constexpr std::int64_t kStepFirstS = 9 * 3600, kStepEveryS = 12 * 3600, kStepForS = 60;
constexpr const char* kWeekOfFaults =
    "drop=every 12h for 5s, mute=every 12h from 3h for 30s, power=every 12h from 6h for 5s, "
    "step=every 12h from 9h by 1s for 60s, noise=every 1h, badsum=every 1h from 20m, nopps=every 1h from 40m";

TEST(SimulatedWeek, AWeekOfFaultsIsSaidOnceEachAndTheClockIsNeverSetFromABadSecond) {
  const auto wallStart = std::chrono::steady_clock::now();
  CBridgedClock clock;
  qor32::test::MemoryProfile profile;
  const VirtualReceiverModel* model = FindVirtualReceiver("M12+");
  ASSERT_NE(model, nullptr);
  ChooseSimulator(profile, *model, [] { return std::vector<std::string>{}; });
  profile.WriteInt(kGpsInterfaceSection, "gps_auto_restart", 1);
  std::string error;
  auto faults = ParseFaultSchedule(kWeekOfFaults, &error);
  ASSERT_TRUE(faults.has_value()) << error;
  SimulatorOptions options;
  options.faults = std::move(*faults);
  const std::int64_t portStartNs = clock.MonotonicNs();
  CSimulatorPort port(clock, std::move(options), MakeVirtualReceiver(*model));
  const std::int64_t firstSecond = port.TrueUtcNs() / kSecondNs;
  const std::int64_t weekSeconds = kDays * kDaySeconds;
  CSecondMarks shown(firstSecond, weekSeconds), logged(firstSecond, weekSeconds), heard(firstSecond, weekSeconds);
  CWeekSink ui(shown);
  CWeekLogs logs(logged, heard);
  CWeekExport exporter;
  CReconnectingPorts ports(port);
  CGpsNav navigation(profile);
  {
    CReceiverEngine engine(clock, profile, ui, ports);
    engine.SetManualLink(true);
    engine.SetNavigation(&navigation);
    engine.SetLogs(&logs);
    engine.SetTimeExport(&exporter);
    TimeExportSettings exportSettings;
    exportSettings.shmEnabled = true;
    bool receivedPosted = false, tickPosted = false;
    CSimLinkBridge bridge(clock, port, engine.Link(), [&] { return engine.State().serial.baudRate; },
                          LinkCallbacks{[&] { receivedPosted = true; }, [&] { tickPosted = true; },
                                        [&](int e) { engine.ReportLinkLost(e); }});
    bridge.FollowEngineLink([&] { return engine.Port(); }, [&] { return engine.LinkGeneration(); });
    engine.InitialUpdate();
    SyncSettings sync;
    sync.mode = kSyncEverySecond;
    engine.ApplySyncSettings(sync);
    engine.ApplyTimeExportSettings(exportSettings);
    engine.BeginInitialization();

    std::int64_t restoredAtNs = -1;  // the engine said the link is restored, no second since
    int restoredSeen = 0, lostSeen = 0;
    std::int64_t worstResumeNs = 0;
    std::int64_t worstPcOffNs = 0;
    int setsWhileDown = 0, secondsResumed = 0;
    std::size_t heapDay1 = 0, heapDay7 = 0;
    const std::int64_t startNs = clock.MonotonicNs();

    auto secondsIn = [&] { return (clock.MonotonicNs() - startNs) / kSecondNs; };
    // The program follows its receiver through a step of its time (it has
    // no other source to know better): the seconds of a step, and a few
    // either side for the edges, are left out of the PC's offset and the
    // log's count.
    auto inStep = [&] {
      const std::int64_t s = (clock.MonotonicNs() - portStartNs) / kSecondNs - kStepFirstS;
      const std::int64_t into = ((s % kStepEveryS) + kStepEveryS) % kStepEveryS;
      return s >= -5 && (into < kStepForS + 5 || into > kStepEveryS - 5);
    };
    long setsInStep = 0;
    int lastSets = clock.Sets();
    // A minute over the week: the last drop comes at its very end.
    while (secondsIn() < weekSeconds + 60) {
      bridge.RunToNextEvent();
      logs.stepped = exporter.stepped = inStep();
      // Down from the drop until the engine has the link again.
      exporter.linkDown = port.LinkDown() || engine.LinkDown() || ui.losses > ui.recoveries;
      engine.Queue().ProcessPending();
      exporter.linkDown = exporter.linkDown || engine.LinkDown();
      if (ui.losses > lostSeen) lostSeen = ui.losses;
      if (ui.recoveries > restoredSeen) {
        restoredSeen = ui.recoveries;
        restoredAtNs = clock.MonotonicNs();
      }
      if (receivedPosted) {
        receivedPosted = false;
        engine.DispatchReceived();
      }
      if (tickPosted) {
        tickPosted = false;
        bridge.Run(0ns);
        const long before = ui.tickSeconds;
        engine.OnPpsTick();
        if (restoredAtNs >= 0 && ui.tickSeconds > before) {
          worstResumeNs = std::max(worstResumeNs, clock.MonotonicNs() - restoredAtNs);
          restoredAtNs = -1;
          ++secondsResumed;
        }
      }
      if (clock.Sets() > lastSets) {
        if (exporter.linkDown || engine.LinkDown()) setsWhileDown += clock.Sets() - lastSets;
        const std::int64_t off = clock.RealtimeNs() - port.TrueUtcNs();
        const std::int64_t absOff = off < 0 ? -off : off;
        if (inStep())
          ++setsInStep;
        else
          worstPcOffNs = std::max(worstPcOffNs, absOff);
        lastSets = clock.Sets();
      }
      const std::int64_t now = secondsIn();
      // At 23:00 of day 1 and of day 7, clear of the drops at 12:00 and 24:00.
      if (heapDay1 == 0 && now >= kDaySeconds - 3600) heapDay1 = HeapInUse();
      if (heapDay7 == 0 && now >= weekSeconds - 3600) heapDay7 = HeapInUse();
      // The bridge's record of the commands sent and the clock's record of
      // its steps are the test's, not the program's: they go every hour.
      if (now % 3600 == 0) {
        bridge.ClearWritten();
        clock.steps.clear();
      }
    }
    engine.Shutdown();
    engine.SetLogs(nullptr);

    const FaultTally tally = port.Tally();
    const double runSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    std::string kinds;
    for (int k = 0; k < kFaultKindCount; ++k)
      kinds += fmt::format("{}{} {}", k ? ", " : "", FaultKindName(static_cast<FaultKind>(k)), tally.count[k]);
    std::printf("simulated week: faults %s; %d losses said, %d recoveries said, %d open tries; worst time from "
                "recovery to a second %.1f s; %ld seconds marked by the 1PPS, %d clock sets, %ld samples exported, "
                "worst PC offset %.3f ms (%ld sets in the steps of the receiver's time left out); %ld log lines; heap day 1 %zu bytes, day 7 %zu bytes; run %.1f s\n",
                kinds.c_str(), ui.losses, ui.recoveries, ports.attempts, worstResumeNs / 1e9, ui.tickSeconds,
                clock.Sets(), exporter.samples, worstPcOffNs / 1e6, setsInStep, logs.lines, heapDay1, heapDay7, runSeconds);

    for (int k = 0; k < kFaultKindCount; ++k)
      EXPECT_GE(tally.count[k], 10) << FaultKindName(static_cast<FaultKind>(k));
    const int drops = tally.Of(FaultKind::Drop);
    EXPECT_EQ(ui.losses, drops);
    EXPECT_EQ(ui.recoveries, drops);
    EXPECT_EQ(secondsResumed, drops);
    EXPECT_EQ(ui.boxes, 0);
    EXPECT_LE(worstResumeNs, 30 * kSecondNs);
    EXPECT_EQ(setsWhileDown, 0);
    EXPECT_EQ(exporter.samplesWhileDown, 0);
    EXPECT_GT(clock.Sets(), weekSeconds / 2);
    EXPECT_LT(worstPcOffNs, 1'000'000);
    EXPECT_LT(exporter.worstOffNs, 1'000'000);
    EXPECT_EQ(logs.badLines, 0);
    EXPECT_EQ(logs.offSecondLines, 0);
    // A line for every logging second that the 1PPS marked and whose
    // position message was decoded; none for a second nobody heard.
    long missing = 0, unheard = 0;
    for (std::int64_t second = firstSecond; second < firstSecond + weekSeconds; ++second) {
      if (second % kLogEvery == 0 && shown.Marked(second) && heard.Marked(second) && !logged.Marked(second))
        ++missing;
      if (logged.Marked(second) && !heard.Marked(second)) ++unheard;
    }
    EXPECT_EQ(missing, 0);
    EXPECT_EQ(unheard, 0);
    EXPECT_GT(logs.lines, weekSeconds / kLogEvery * 9 / 10);
    const std::int64_t growth = static_cast<std::int64_t>(heapDay7) - static_cast<std::int64_t>(heapDay1);
    EXPECT_LT(growth < 0 ? -growth : growth, 1 << 20) << heapDay1 << " -> " << heapDay7;
  }
}

}  // namespace
}  // namespace qor32::sim
