// A week of a 12-channel timing receiver, simulated on one fake clock in a
// few seconds: the engine runs the search, the set-up, the 1PPS seconds,
// the clock setting of every second, the time export and a PVT log, while
// the link drops again and again. Checked all the way: every loss said once
// and every recovery once, the seconds back within 30 s of each recovery,
// no clock set and no sample exported but from a live second of a good
// label (the PC stays within 1 ms of true time), a log line for every
// logging second the receiver spoke in and none for the others, and the
// heap of day 7 within 1 MB of day 1.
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
#include <sanitizer/allocator_interface.h>
#else
#include <malloc.h>
#endif

#include "app/ReceiverEngine.h"
#include "link/PortSettings.h"
#include "nav/GpsNav.h"
#include "sim/OncoreReceiver.h"
#include "support/MemoryProfile.h"

#include "SimLinkBridge.h"

namespace qor32::sim {
namespace {

using namespace std::chrono_literals;
using test::CBorrowedPort;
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
class CWeekSink : public IUiSink {
 public:
  explicit CWeekSink(CSecondMarks& shown) : shown_(shown) {}
  void SetFormTexts(const FormTexts&) override {}
  void SetBigClockText(const std::string&, BigClockColour) override {}
  void SetGridSquareText(const std::string&) override {}
  void AppendRawData(const std::string&) override {}
  void SetStatusPane(StatusPane, const PaneLook&) override {}
  void SetStatusMessage(const std::string&) override {}
  void ShowTick(bool) override {}
  void ShowMessage(MessageIcon, const std::string&) override { ++boxes; }
  void SetBusy(bool) override {}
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
// seconds' position messages reached the decoder outside a search.
class CWeekLogs : public ILogWriter {
 public:
  CWeekLogs(CSecondMarks& logged, CSecondMarks& heard) : logged_(logged), heard_(heard) {}
  void Attach(CReceiverEngine& engine) { engine_ = &engine; }

  LogSchedule Schedule() const override {
    LogSchedule schedule;
    schedule.open = true;
    schedule.everySeconds = kLogEvery;
    return schedule;
  }
  void WriteRawLine(const std::string&) override {}
  void WriteBinaryMessage(const std::string& message) override {
    // "@@Ha" carries its fix time at bytes 4 to 10: month, day, year, hours,
    // minutes, seconds.
    if (message.size() < 11 || message.compare(0, 4, "@@Ha") != 0 || engine_->SearchInProgress()) return;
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

  CReceiverEngine* engine_ = nullptr;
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
    worstOffNs = std::max(worstOffNs, off < 0 ? -off : off);
    return {};
  }
  bool linkDown = false;
  long samples = 0, samplesWhileDown = 0;
  std::int64_t worstOffNs = 0;
};

// The port the engine opens: the one virtual receiver, which runs on
// through every drop; refused while the link is down, as a vanished device.
class CDroppableLink : public IPortFactory {
 public:
  explicit CDroppableLink(IPort& port) : port_(port) {}
  std::unique_ptr<IPort> Open(const PortSettings&, std::string* error) override {
    ++attempts;
    if (down) {
      if (error) *error = "No such device";
      return nullptr;
    }
    ++opens;
    return std::make_unique<CBorrowedPort>(port_);
  }
  bool down = false;
  int attempts = 0, opens = 0;

 private:
  IPort& port_;
};

// Link drops spread over the week: a different length each time, from a
// few seconds (a hub reset) to minutes (a cable pulled and put back).
struct Drop {
  std::int64_t atSecond;  // from the start
  std::int64_t lastingSeconds;
};
std::vector<Drop> WeekOfDrops() {
  constexpr std::int64_t kLengths[] = {3, 12, 40, 95, 7, 150, 25, 61};
  std::vector<Drop> drops;
  for (std::int64_t at = 2 * 3600, i = 0; at < kDays * kDaySeconds - 3600; at += 3 * 3600 + 1237 * (i % 5), ++i)
    drops.push_back({at, kLengths[i % std::size(kLengths)]});
  return drops;
}

TEST(SimulatedWeek, LinkDropsAllWeekAreEachSaidOnceAndTheClockIsNeverSetFromABadSecond) {
  const auto wallStart = std::chrono::steady_clock::now();
  CBridgedClock clock;
  qor32::test::MemoryProfile profile;
  profile.WriteString(kGpsInterfaceSection, "Port", "ttyS0");
  profile.WriteString(kGpsInterfaceSection, "COM Ports", "ttyS0");
  profile.WriteString(kGpsInterfaceSection, "QOR Mode", "Search");
  profile.WriteInt(kGpsInterfaceSection, "Port Rate", 4);
  SimulatorOptions options;
  CSimulatorPort port(clock, options, std::make_unique<COncoreReceiver>());
  const std::int64_t firstSecond = port.TrueUtcNs() / kSecondNs;
  const std::int64_t weekSeconds = kDays * kDaySeconds;
  CSecondMarks shown(firstSecond, weekSeconds), logged(firstSecond, weekSeconds), heard(firstSecond, weekSeconds);
  CWeekSink ui(shown);
  CWeekLogs logs(logged, heard);
  CWeekExport exporter;
  CDroppableLink link(port);
  CGpsNav navigation(profile);
  {
    CReceiverEngine engine(clock, profile, ui, link);
    engine.SetManualLink(true);
    engine.SetNavigation(&navigation);
    engine.SetLogs(&logs);
    logs.Attach(engine);
    engine.SetTimeExport(&exporter);
    TimeExportSettings exportSettings;
    exportSettings.shmEnabled = true;
    bool receivedPosted = false, tickPosted = false;
    CSimLinkBridge bridge(clock, port, engine.Link(), [&] { return engine.State().serial.baudRate; },
                          LinkCallbacks{[&] { receivedPosted = true; }, [&] { tickPosted = true; }});
    engine.InitialUpdate();
    SyncSettings sync;
    sync.mode = kSyncEverySecond;
    engine.ApplySyncSettings(sync);
    engine.ApplyTimeExportSettings(exportSettings);
    engine.BeginInitialization();

    const std::vector<Drop> drops = WeekOfDrops();
    std::size_t nextDrop = 0;
    std::int64_t backAtNs = -1;       // the link is back (opens succeed) since
    std::int64_t restoredAtNs = -1;   // the engine said it is restored
    int restoredSeen = 0;
    std::int64_t worstResumeNs = 0;
    std::int64_t worstPcOffNs = 0;
    bool clockSetOnce = false;
    int setsWhileDown = 0;
    std::size_t heapDay1 = 0, heapDay7 = 0;
    const std::int64_t startNs = clock.MonotonicNs();

    auto secondsIn = [&] { return (clock.MonotonicNs() - startNs) / kSecondNs; };
    int lastSets = clock.Sets();
    while (secondsIn() < weekSeconds) {
      const std::int64_t now = secondsIn();
      // The faults of the week.
      if (nextDrop < drops.size() && !link.down && now >= drops[nextDrop].atSecond) {
        link.down = true;
        exporter.linkDown = true;
        bridge.SetConnected(false);
        engine.ReportLinkLost(EIO);  // as the receive thread would
      } else if (link.down && now >= drops[nextDrop].atSecond + drops[nextDrop].lastingSeconds) {
        link.down = false;
        bridge.SetConnected(true);
        backAtNs = clock.MonotonicNs();
        ++nextDrop;
      }

      bridge.RunToNextEvent();
      engine.Queue().ProcessPending();
      if (engine.LinkDown() != exporter.linkDown && !link.down) exporter.linkDown = engine.LinkDown();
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
        if (link.down || engine.LinkDown()) setsWhileDown += clock.Sets() - lastSets;
        if (clock.Sets() > lastSets) clockSetOnce = true;
        lastSets = clock.Sets();
        if (clockSetOnce) {
          const std::int64_t off = clock.RealtimeNs() - port.TrueUtcNs();
          worstPcOffNs = std::max(worstPcOffNs, off < 0 ? -off : off);
        }
        if (restoredAtNs >= 0 && ui.tickSeconds > before) {
          worstResumeNs = std::max(worstResumeNs, clock.MonotonicNs() - restoredAtNs);
          restoredAtNs = -1;
        }
      }
      if (heapDay1 == 0 && now >= kDaySeconds) heapDay1 = HeapInUse();
      if (now >= (kDays - 1) * kDaySeconds + kDaySeconds - 2) heapDay7 = HeapInUse();
      // The bridge's record of the commands sent is the test's, not the
      // program's: it goes every hour.
      if (now % 3600 == 0) bridge.ClearWritten();
    }
    (void)backAtNs;
    engine.Shutdown();
    engine.SetLogs(nullptr);

    const double runSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    std::printf("simulated week: %zu link drops, %d losses said, %d recoveries said, worst time from recovery to "
                "the seconds %.1f s; %ld seconds marked by the 1PPS, %d clock sets, %ld samples exported, worst "
                "PC offset %.3f ms; %ld log lines; heap day 1 %zu bytes, day 7 %zu bytes; %d open tries; run %.1f s\n",
                drops.size(), ui.losses, ui.recoveries, worstResumeNs / 1e9, ui.tickSeconds, clock.Sets(),
                exporter.samples, worstPcOffNs / 1e6, logs.lines, heapDay1, heapDay7, link.attempts, runSeconds);

    EXPECT_GE(drops.size(), 10u);
    EXPECT_EQ(ui.losses, static_cast<int>(drops.size()));
    EXPECT_EQ(ui.recoveries, static_cast<int>(drops.size()));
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
