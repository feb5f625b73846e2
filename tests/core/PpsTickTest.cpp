#include <gtest/gtest.h>

#include <cerrno>

#include "engine/ReceiverEngine.h"
#include "sim/MemoryPort.h"
#include "support/FakeClock.h"
#include "support/MemoryProfile.h"
#include "support/RecordingUiSink.h"

namespace qor32 {
namespace {

using namespace std::chrono;
using namespace std::chrono_literals;

struct SoundRecorder : ISound {
  void Play(Sound sound) override { played.push_back(sound); }
  std::vector<Sound> played;
};

struct LogRecorder : CNoLogs {
  LogSchedule Schedule() const override { return schedule; }
  void Flush() override { ++flushes; }
  void WriteNmeaLine(const std::string& line) override { nmea.push_back(line); }
  LogSchedule schedule;
  int flushes = 0;
  std::vector<std::string> nmea;
};

std::int64_t Ns(UtcSeconds t) { return std::int64_t{t.time_since_epoch().count()} * 1'000'000'000; }

// The engine on the test's thread; each Tick() plays one second: the decoder
// has prepared the label, the line thread stamps the edge, and the tick runs
// delayNs later.
class PpsTickTest : public testing::Test {
 protected:
  void SetUp() override {
    engine_.InitialUpdate();
    engine_.SetSound(&sounds_);
    engine_.SetLogs(&logs_);
    engine_.State().outOfLock = false;
    label_ = floor<seconds>(sys_time<nanoseconds>(nanoseconds(clock_.RealtimeNs())));
  }
  void Sync(int mode, bool limitOn = false) {
    SyncSettings settings;
    settings.mode = mode;
    settings.limitOn = limitOn;
    engine_.ApplySyncSettings(settings);
  }
  // One second: label prepared, edge at the PC reading now, routine after delay.
  void Tick(std::int64_t delayNs = 0, bool freshLabel = true) {
    if (freshLabel) {
      engine_.State().fixTime = label_;
      engine_.State().tickConsumed = false;
    }
    engine_.Link().ppsEdgeTimeNs.store(clock_.RealtimeNs());
    engine_.Link().ppsReady->Enter(0);
    clock_.Advance(nanoseconds(delayNs));
    engine_.OnPpsTick();
  }
  std::vector<std::string> Sent() {
    std::vector<std::string> sent;
    while (!engine_.Link().transmitList.IsEmpty()) sent.push_back(engine_.Link().transmitList.RemoveHead());
    return sent;
  }

  test::FakeClock clock_;
  test::MemoryProfile profile_;
  test::RecordingUiSink ui_;
  CMemoryPortFactory ports_;
  // Made before the engine, which closes the logs as it ends.
  SoundRecorder sounds_;
  LogRecorder logs_;
  CReceiverEngine engine_{clock_, profile_, ui_, ports_};
  UtcSeconds label_;
};

TEST_F(PpsTickTest, EverySecondSetsAClockThatIsOffAtTheFirstTickAndKeepsItForAnHour) {
  Sync(kSyncEverySecond);
  clock_.SetRealtimeNs(clock_.RealtimeNs() + 3'700'000'000);  // the PC runs 3.7 s ahead
  std::int64_t trueNs = Ns(label_);
  std::int64_t worstMs = 0;
  for (int second = 0; second < 3600; ++second) {
    label_ = UtcSeconds(seconds(trueNs / 1'000'000'000));
    Tick();
    const std::int64_t offsetNs = clock_.RealtimeNs() - trueNs;
    if (second == 0) {
      EXPECT_EQ(offsetNs, 0);
    }
    worstMs = std::max(worstMs, std::abs(offsetNs) / 1'000'000);
    clock_.Advance(1s);
    trueNs += 1'000'000'000;
  }
  EXPECT_LT(worstMs, 1);
  EXPECT_EQ(engine_.State().latencyCorrectionMs, 0);
}

TEST_F(PpsTickTest, ASteadyDelayIsLearntByTheLatencyCorrection) {
  Sync(kSyncEverySecond);
  constexpr std::int64_t kDelayNs = 10'000'000;
  std::int64_t trueNs = Ns(label_);
  int settledAfter = -1;
  for (int second = 0; second < 120; ++second) {
    label_ = UtcSeconds(seconds(trueNs / 1'000'000'000));
    Tick(kDelayNs);
    const std::int64_t offsetNs = clock_.RealtimeNs() - (trueNs + kDelayNs);
    if (settledAfter < 0 && std::abs(offsetNs) < 1'000'000) settledAfter = second;
    clock_.Advance(nanoseconds(1'000'000'000 - kDelayNs));
    trueNs += 1'000'000'000;
  }
  EXPECT_EQ(engine_.State().latencyCorrectionMs, 10);
  EXPECT_GE(settledAfter, 9);
  EXPECT_LE(settledAfter, 11);
  EXPECT_EQ(ui_.form.latencyText, "10");
}

// The message pane and the second's report say what became of the second:
// setting off, or the gate that kept it from setting the clock; a used
// second clears the word.
TEST_F(PpsTickTest, TheStatusBarSaysWhySecondsDoNotSetTheClock) {
  auto tickAfter = [&](std::int64_t delayNs) {
    clock_.Advance(1s);
    label_ += 1s;
    Tick(delayNs);
    return ui_.seconds.back();
  };
  // While the receiver is set up, its own message says enough.
  Sync(kSyncDisable);
  EXPECT_EQ(tickAfter(0).handOff, ClockHandOff::Off);
  EXPECT_EQ(ui_.statusMessage, "");
  engine_.SetSearchInProgress(false);
  SecondStatus second = tickAfter(0);
  EXPECT_EQ(second.handOff, ClockHandOff::Off);
  EXPECT_EQ(second.gate, SecondGate::None);
  EXPECT_EQ(ui_.statusMessage, ", PC Clock Setting Disabled");

  Sync(kSyncEveryMinute);
  const struct {
    bool outOfLock;
    std::int64_t delayNs;
    SecondGate gate;
    const char* message;
  } cases[] = {
      {false, 150'000'000, SecondGate::LateEdge, ", Second Not Used: 1PPS edge handled late"},
      {true, 0, SecondGate::OutOfLock, ", Second Not Used: receiver out of lock"},
      // Passed over by the schedule only: nothing to say.
      {false, 0, SecondGate::None, ""},
  };
  for (const auto& c : cases) {
    engine_.State().outOfLock = c.outOfLock;
    second = tickAfter(c.delayNs);
    EXPECT_EQ(second.handOff, ClockHandOff::Set);
    EXPECT_EQ(second.gate, c.gate) << c.message;
    EXPECT_EQ(ui_.statusMessage, c.message);
  }
}

TEST_F(PpsTickTest, ATickHandledLongAfterItsEdgeSetsNothing) {
  Sync(kSyncEverySecond);
  clock_.SetRealtimeNs(clock_.RealtimeNs() + 2'000'000'000);
  const int setsBefore = clock_.Sets();
  Tick(150'000'000);
  EXPECT_EQ(clock_.Sets(), setsBefore);
  EXPECT_FALSE(ui_.form.utcPanelText.empty());  // the display still refreshes
}

TEST_F(PpsTickTest, AFailedSetWarnsOnceAndSwitchesSynchronisationOff) {
  Sync(kSyncEverySecond, /*limitOn=*/true);
  clock_.FailSetsWith(EPERM);
  clock_.SetRealtimeNs(clock_.RealtimeNs());  // fails, as every set now
  Tick();
  ASSERT_EQ(ui_.messages.size(), 1u);
  EXPECT_EQ(ui_.messages[0].first, MessageIcon::Warning);
  EXPECT_NE(ui_.messages[0].second.find("Error while trying to set System Time\nValue = \""),
            std::string::npos);
  EXPECT_NE(ui_.messages[0].second.find("SysErr: Operation not permitted"), std::string::npos);
  EXPECT_EQ(engine_.State().syncMode, kSyncDisable);
  for (int i = 0; i < 5; ++i) {
    clock_.Advance(1s);
    label_ += 1s;
    Tick();
  }
  EXPECT_EQ(ui_.messages.size(), 1u);
}

TEST_F(PpsTickTest, OneTimeFallsBackToDisableAfterItsSet) {
  Sync(kSyncOneTime);
  clock_.SetRealtimeNs(clock_.RealtimeNs() + 500'000'000);
  const int before = clock_.Sets();
  Tick();
  EXPECT_EQ(clock_.Sets(), before + 1);
  EXPECT_EQ(engine_.State().syncMode, kSyncDisable);
}

TEST_F(PpsTickTest, ASecondEdgeWithoutANewLabelOnlyBlinksAndBlanksTheUtcPanel) {
  Tick();
  EXPECT_FALSE(ui_.form.utcPanelText.empty());
  sounds_.played.clear();
  clock_.Advance(500ms);
  Tick(0, /*freshLabel=*/false);
  EXPECT_TRUE(ui_.form.utcPanelText.empty());
  EXPECT_FALSE(ui_.form.pcPanelText.empty());
  EXPECT_EQ(sounds_.played, std::vector<Sound>{Sound::SecondTick});
  EXPECT_EQ(ui_.ticks.back(), true);
  EXPECT_EQ(engine_.Link().ppsReady->AvailableCount(), 1);
}

TEST_F(PpsTickTest, LeapSecondAndUtcOffsetQueriesGoOutAtSeconds20And21) {
  struct Case {
    int type, model, second;
    std::vector<std::string> sent;
  };
  const Case cases[] = {
      {kMotorolaBinary, 3, 20, {std::string("@@Gj") + char('G' ^ 'j')}},
      {kMotorolaBinary, 8, 20, {std::string("@@Bj\x00", 5) + char('B' ^ 'j')}},
      {kMotorolaBinary, 8, 21, {std::string("@@Bo\x00", 5) + char('B' ^ 'o')}},
      {kMotorolaBinary, 8, 22, {}},
      {kGarminNmea, 3, 20, {}},
  };
  for (const auto& c : cases) {
    engine_.SetInterfaceType(c.type);
    engine_.State().receiverModel = c.model;
    label_ = floor<minutes>(label_) + seconds(c.second);
    Tick();
    EXPECT_EQ(Sent(), c.sent) << "model " << c.model << " second " << c.second;
  }
}

TEST_F(PpsTickTest, SoundsFollowTheSoundChoice) {
  struct Case {
    bool tickSound, oolSound, outOfLock;
    int second;
    std::vector<Sound> played;
  };
  const Case cases[] = {
      {true, true, false, 5, {Sound::SecondTick}},
      {true, true, true, 5, {Sound::WarningTick}},    // "All", out of lock
      {true, false, true, 5, {Sound::SecondTick}},    // "Clock Ticks Only"
      {false, true, true, 5, {Sound::WarningTick}},   // "Out of Lock Only"
      {false, true, false, 5, {}},
      {false, false, true, 5, {}},                    // "None"
      {true, true, false, 0, {Sound::MinuteTick}},
  };
  engine_.SetNavigation(nullptr);
  for (const auto& c : cases) {
    engine_.State().tickSound = c.tickSound;
    engine_.State().oolSound = c.oolSound;
    engine_.State().outOfLock = c.outOfLock;
    sounds_.played.clear();
    label_ = floor<minutes>(label_) + seconds(c.second);
    Tick();
    EXPECT_EQ(sounds_.played, c.played) << c.tickSound << c.oolSound << c.outOfLock << " " << c.second;
  }
}

// A second that a time message stands in for warns under "Out of Lock Only"
// as a tick does.
TEST_F(PpsTickTest, OutOfLockOnlyWarnsInSecondsWithoutAnEdgeToo) {
  const struct {
    bool tickSound, oolSound, outOfLock;
    std::vector<Sound> played;
  } cases[] = {
      {false, true, true, {Sound::WarningTick}},  // "Out of Lock Only", out of lock
      {false, true, false, {}},                   // in lock
      {false, false, true, {}},                   // "None"
  };
  engine_.SetNavigation(nullptr);
  for (const auto& c : cases) {
    engine_.State().tickSound = c.tickSound;
    engine_.State().oolSound = c.oolSound;
    engine_.State().outOfLock = c.outOfLock;
    sounds_.played.clear();
    label_ += 1s;
    // What a time message does when no tick came since the last one.
    engine_.State().fixTime = label_;
    engine_.State().tickConsumed = false;
    engine_.SyncPcClock();
    engine_.State().messageDriven = true;
    engine_.UpdateTimeDisplay();
    engine_.UpdateTimeDisplay();  // a second message of the same second warns no more
    EXPECT_EQ(sounds_.played, c.played) << c.tickSound << c.oolSound << c.outOfLock;
  }
}

TEST_F(PpsTickTest, SecondZeroFlushesTheLogsEvenWithoutSound) {
  engine_.State().tickSound = false;
  engine_.State().oolSound = false;
  label_ = floor<minutes>(label_) + 1min;
  Tick();
  EXPECT_EQ(logs_.flushes, 1);
  EXPECT_TRUE(sounds_.played.empty());
}

TEST_F(PpsTickTest, AHundredPulsesASecondSwitchEdgeReportingOffAtTheFourth) {
  engine_.State().pulseMode100 = true;
  Tick();
  for (int pulse = 2; pulse <= 4; ++pulse) Tick(0, /*freshLabel=*/false);
  EXPECT_FALSE(engine_.Link().ppsEventsEnabled.load());
  EXPECT_EQ(engine_.State().pulseCounter, 3);
}

TEST_F(PpsTickTest, TheNmeaLogGetsThePvtqtLineOfEachSetInALoggingSecond) {
  Sync(kSyncEverySecond);
  logs_.schedule = LogSchedule{true, 1, false, 0, true};
  clock_.SetRealtimeNs(clock_.RealtimeNs() + 12'000'000);
  Tick();  // decides the logging second; the set reports in the next
  clock_.Advance(1s);
  label_ += 1s;
  clock_.SetRealtimeNs(clock_.RealtimeNs() - 3'000'000);
  Tick();
  ASSERT_FALSE(logs_.nmea.empty());
  EXPECT_EQ(logs_.nmea.back().substr(0, 7), "$PVTQT,");
  EXPECT_EQ(logs_.nmea.back().substr(logs_.nmea.back().size() - 3), ",-3");
}

}  // namespace
}  // namespace qor32
