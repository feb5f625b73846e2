/*
 * Tests CReceiverEngine with every collaborator faked: a FakeClock the test moves forward, an
 * in-memory profile, a UI sink that records each update, and a port factory that hands out memory
 * ports and counts opens. The fixture builds the engine lazily and runs InitialUpdate once, so
 * profile entries written before the first Engine() call change what it reads at start. Received
 * messages are queued on Link().receiveList, and DispatchReceived echoes each into the raw window
 * by a rule of the interface type. Queue timers fire only when the test advances the clock and
 * calls ProcessPending.
 */
#include "engine/ReceiverEngine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sim/MemoryPort.h"
#include "support/FakeClock.h"
#include "support/MemoryProfile.h"
#include "support/RecordingUiSink.h"
#include "support/WaitUntil.h"

namespace qor32 {
namespace {

using test::FakeClock;
using test::MemoryProfile;
using test::RecordingUiSink;
using test::WaitUntil;
using namespace std::chrono_literals;

// The engine run on the test's own thread: the test plays the engine thread
// by calling ProcessPending().
class EngineTest : public testing::Test {
 protected:
  // The port and receiver type are written before any engine exists, because Engine() reads the
  // profile when it builds one.
  void SetUp() override {
    profile_.WriteString(kGpsInterfaceSection, "Port", "ttyS9");
    profile_.WriteString(kGpsInterfaceSection, "QOR Mode", "Generic NMEA");
  }
  // The first call constructs the engine and runs InitialUpdate. Later calls return the same
  // engine until engine_.reset() clears it.
  CReceiverEngine& Engine() {
    if (!engine_) {
      engine_ = std::make_unique<CReceiverEngine>(clock_, profile_, ui_, ports_);
      engine_->InitialUpdate();
    }
    return *engine_;
  }
  // Written() and PushReceived need ports_.Last(), so initialization must have created a memory
  // port.
  void Start() {
    Engine().BeginInitialization();
    ASSERT_NE(ports_.Last(), nullptr);
  }
  // Sets the type and clears the search flag, since a running search leaves the list alone. It
  // then queues the messages and returns only the raw lines this dispatch added.
  std::vector<std::string> Dispatch(int type, const std::vector<std::string>& messages) {
    Engine().SetInterfaceType(type);
    Engine().SetSearchInProgress(false);
    for (const auto& m : messages) Engine().Link().receiveList.AddTail(m);
    const std::size_t before = ui_.Raw().size();
    Engine().DispatchReceived();
    auto raw = ui_.Raw();
    return {raw.begin() + static_cast<std::ptrdiff_t>(before), raw.end()};
  }
  std::string Written() { return ports_.Last()->TakeWritten(); }

  FakeClock clock_;
  MemoryProfile profile_;
  RecordingUiSink ui_;
  CMemoryPortFactory ports_;
  std::unique_ptr<CReceiverEngine> engine_;
};

struct EchoCase {
  int type;
  std::string message;
  std::string echo;
};

TEST_F(EngineTest, DispatchEchoesEachMessageByTheRuleOfItsInterfaceType) {
  // Motorola Loran marks a trimmed alphanumeric message with "-> " and anything else with "?  ".
  // Generic NMEA marks what it does not decode as a sentence with "?  ".
  const EchoCase cases[] = {
      {kMotorolaLoran, "ABC123", "-> ABC123"},
      {kMotorolaLoran, "  AB12 \t", "-> AB12"},      // trimmed first
      {kMotorolaLoran, "AB 12", "?  AB 12"},         // an inner blank
      {kMotorolaLoran, "AB-12", "?  AB-12"},         // punctuation
      {kMotorolaLoran, "", "-> "},                   // empty counts as alphanumeric
      {kGenericNmea, "GPGGA,1,2", "?  GPGGA,1,2"},  // not a sentence: not decoded
      {kGenericNmea, "", "?  "},                     // a failed "$" check arrives empty
      {kSearch, "junk", "?  junk"},
  };
  for (const auto& c : cases) {
    auto echoed = Dispatch(c.type, {c.message});
    ASSERT_EQ(echoed.size(), 1u) << c.message;
    EXPECT_EQ(echoed[0], c.echo) << "type " << c.type;
  }
}

TEST_F(EngineTest, DispatchDrainsTheListAndLeavesReceiveReady) {
  Engine();
  // Taking the semaphore's count first shows that draining the list gives it back: AvailableCount
  // returns to 1.
  Engine().Link().receiveReady->Enter(0);  // the receive thread's post took it
  auto echoed = Dispatch(kMotorolaLoran, {"A", "B", "C"});
  EXPECT_EQ(echoed, (std::vector<std::string>{"-> A", "-> B", "-> C"}));
  EXPECT_TRUE(Engine().Link().receiveList.IsEmpty());
  EXPECT_EQ(Engine().Link().receiveReady->AvailableCount(), 1);
}

TEST_F(EngineTest, TheUnnamedTypeAndTheSearchLeaveTheListAlone) {
  Engine();
  Engine().Link().receiveReady->Enter(0);
  // kUnnamedType keeps both messages queued and does not release receiveReady.
  Dispatch(kUnnamedType, {"A", "B"});
  EXPECT_EQ(Engine().Link().receiveList.GetCount(), 2u);
  EXPECT_EQ(Engine().Link().receiveReady->AvailableCount(), 0);

  // Even a dispatchable type dispatches nothing while a search runs.
  Engine().SetSearchInProgress(true);
  Engine().SetInterfaceType(kGenericNmea);
  Engine().DispatchReceived();
  EXPECT_EQ(Engine().Link().receiveList.GetCount(), 2u);
  EXPECT_EQ(Engine().Link().receiveReady->AvailableCount(), 0);
}

TEST_F(EngineTest, EchoRawDataDropsTrailingLineEnds) {
  // Every trailing CR and LF goes, both pairs here.
  Engine().EchoRawData("<- @@Cj\r\n\r\n");
  EXPECT_EQ(ui_.Raw().back(), "<- @@Cj");
}

TEST_F(EngineTest, BeginInitializationOpensThePortAndShowsItsProgress) {
  Start();
  // bigClock keeps each text in order, so two updates were shown at start.
  EXPECT_EQ(ui_.bigClock, (std::vector<std::string>{"Initializing...", "waiting..."}));
  // The set-up of the configured receiver follows at once.
  EXPECT_EQ(ui_.statusMessage, "Generic NMEA GPS Receiver");
  EXPECT_EQ(ports_.Last()->Name(), "ttyS9");
  // The PPS edge time starts at the fake clock's present time.
  EXPECT_EQ(Engine().Link().ppsEdgeTimeNs.load(), clock_.RealtimeNs());
}

TEST_F(EngineTest, ReceivedBytesTravelFromThePortToTheRawDataWindow) {
  // Written before Start, because the profile is read during initialization.
  profile_.WriteInt(kGpsInterfaceSection, "NoGpsInit", 1);
  Start();
  Engine().SetInterfaceType(kMotorolaLoran);  // as detection would have stored it
  // The two CR-ended lines arrive as two messages through the engine's queue. The loop drains the
  // queue until both echoes are in the raw window.
  ports_.Last()->PushReceived("FIX123\rBAD LINE\r");
  ASSERT_TRUE(WaitUntil([&] {
    Engine().Queue().ProcessPending();
    return ui_.Raw().size() >= 2;
  }));
  auto raw = ui_.Raw();
  EXPECT_EQ(raw[raw.size() - 2], "-> FIX123");
  EXPECT_EQ(raw.back(), "?  BAD LINE");
}

TEST_F(EngineTest, APortThatCannotBeOpenedIsReportedInABoxAndTheRawWindow) {
  // Every open now fails with this text, which ends the engine's error message.
  ports_.FailOpens("No such file or directory");
  Engine().BeginInitialization();
  const std::string text = "ERROR: while opening GPS port /dev/ttyS9 - No such file or directory";
  // Without a port the search fails at once: the not-found box follows, and
  // received messages stay undispatched.
  ASSERT_EQ(ui_.messages.size(), 2u);
  EXPECT_EQ(ui_.messages[0], std::make_pair(MessageIcon::Warning, text));
  // Only the first 23 characters are compared, the fixed start of the not-found text.
  EXPECT_EQ(ui_.messages[1].second.substr(0, 23), "GPS Receiver not found.");
  EXPECT_EQ(ui_.Raw().front(), text);
  EXPECT_FALSE(Engine().PortOpen());
  EXPECT_TRUE(Engine().SearchInProgress());
}

TEST_F(EngineTest, PortSettingsBecomeDriverCodes) {
  PortSettings settings;
  settings.portName = "ttyUSB0";
  settings.rateIndex = 5;
  settings.dataBitsIndex = 0;
  settings.parityIndex = 3;  // Space
  settings.stopBitsIndex = 1;
  settings.handshakeIndex = 2;
  settings.ppsLineIndex = 3;
  // The indexes pick from the dialog's lists: rate 5 becomes 14400 baud, data bits 0 becomes 7
  // bits, and parity 3 (Space) becomes driver code 4, while 4 (Mark) gives 3 below.
  Engine().ApplyPortSettings(settings);
  const SerialSettings& serial = Engine().State().serial;
  EXPECT_EQ(serial.baudRate, 14400u);
  EXPECT_EQ(serial.dataBits, 7);
  EXPECT_TRUE(serial.parityEnabled);
  EXPECT_EQ(serial.parity, 4);
  EXPECT_EQ(serial.stopBits, 2);
  EXPECT_EQ(serial.handshake, 2);
  EXPECT_EQ(Engine().Link().ppsLine.load(), 3);
  EXPECT_EQ(Engine().State().devicePath, "/dev/ttyS9");  // kept once set

  settings.parityIndex = 4;  // Mark
  Engine().ApplyPortSettings(settings);
  EXPECT_EQ(Engine().State().serial.parity, 3);
}

TEST_F(EngineTest, ANewRateOnTheSamePortReconfiguresWithoutReopening) {
  Start();
  PortSettings settings = Engine().Settings();
  settings.rateIndex = 9;
  settings.receiverTypeName = "Motorola Binary";
  // Same port with a new rate: the link is reconfigured in place with Opens still 1, rate index 9
  // gives 115200 baud, and Motorola Binary arms the defaults timer.
  Engine().ReconfigureLink(settings);
  EXPECT_EQ(ports_.Opens(), 1);
  EXPECT_EQ(ports_.Last()->LastSettings().baudRate, 115200u);
  EXPECT_EQ(Engine().InterfaceType(), kMotorolaBinary);
  EXPECT_TRUE(Engine().Queue().TimerActive(kDefaultsTimer));

  settings.portName = "ttyUSB1";
  settings.receiverTypeName = "Garmin NMEA";
  // A new port name reopens the port (Opens 2), and Garmin NMEA leaves the defaults timer stopped.
  Engine().ReconfigureLink(settings);
  EXPECT_EQ(ports_.Opens(), 2);
  EXPECT_EQ(Engine().State().devicePath, "/dev/ttyUSB1");
  EXPECT_FALSE(Engine().Queue().TimerActive(kDefaultsTimer));
}

TEST_F(EngineTest, TheTickLightsTheIndicatorForThreeHundredMilliseconds) {
  // Taking the count first shows that OnPpsTick gives it back for the next edge.
  Engine().Link().ppsReady->Enter(0);  // the line thread's post took it
  Engine().OnPpsTick();
  EXPECT_EQ(ui_.ticks, std::vector<bool>{true});
  EXPECT_EQ(Engine().Link().ppsReady->AvailableCount(), 1);
  // At 299 ms the indicator is still lit. The off event comes at exactly 300 ms, and the timer
  // does not repeat.
  clock_.Advance(299ms);
  Engine().Queue().ProcessPending();
  EXPECT_EQ(ui_.ticks.size(), 1u);
  clock_.Advance(1ms);
  Engine().Queue().ProcessPending();
  EXPECT_EQ(ui_.ticks, (std::vector<bool>{true, false}));
  EXPECT_FALSE(Engine().Queue().TimerActive(kTickIndicatorTimer));
}

TEST_F(EngineTest, TheDefaultsTimerDoesNothingWithoutAutoRestartAndKeepsFiring) {
  Start();
  Engine().Queue().SetTimer(kDefaultsTimer, kDefaultsTimerMs);
  for (int i = 0; i < 2; ++i) {
    // Each 70-minute advance yields exactly one timer event. Without gps_auto_restart the timer
    // stays armed and nothing is written to the port.
    clock_.Advance(70min);
    EXPECT_EQ(Engine().Queue().ProcessPending(), 1);
  }
  EXPECT_TRUE(Engine().Queue().TimerActive(kDefaultsTimer));
  EXPECT_TRUE(Written().empty());
}

TEST_F(EngineTest, TheDefaultsTimerSendsDefaultsOnceWithAutoRestart) {
  profile_.WriteInt(kGpsInterfaceSection, "gps_auto_restart", 1);
  Start();
  Engine().Queue().SetTimer(kDefaultsTimer, kDefaultsTimerMs);
  // With auto restart, a single firing sends the defaults command and stops the timer.
  clock_.Advance(70min);
  Engine().Queue().ProcessPending();
  EXPECT_FALSE(Engine().Queue().TimerActive(kDefaultsTimer));
  EXPECT_EQ(ui_.Raw().back(), "<- @@Cf<25>");  // with its checksum byte
}

TEST_F(EngineTest, ThePcClockModeStartsOnThePcsTimeAndWaitsForTheFirstTimeMessage) {
  struct Case {
    int mode;
    const char* bigClock;
    bool fixTimeKept;
  };
  // The fake clock stands at 2026-11-30 12:00:00.250 UTC.
  for (const Case c : {Case{1, "12:00:00.250", false}, Case{0, "", true}, Case{3, "", true}}) {
    SCOPED_TRACE(c.mode);
    // Each mode needs a new engine, because the display mode is read at construction.
    engine_.reset();
    ui_.form = {};
    clock_.SetRealtimeNs(1'796'040'000'250'000'000LL);
    profile_.WriteInt(kViewSection, "Clock Display Mode Enum", c.mode);
    Engine();
    EXPECT_EQ(Engine().State().form.bigClockText, c.bigClock);
    EXPECT_EQ(ui_.form.bigClockText, c.bigClock);  // shown at once
    // Mode 1 shows the PC time at once and clears the fix time. Modes 0 and 3 leave the clock
    // blank and keep a fix time.
    EXPECT_EQ(Engine().State().fixTime != UtcSeconds{}, c.fixTimeKept);
    if (!c.fixTimeKept) {
      EXPECT_EQ(Engine().State().fixSeconds, 0.0f);
    }
  }
}

TEST_F(EngineTest, TheSilenceWatchdogReloadsTheReceiverModesBeforeItSearches) {
  profile_.WriteInt(kGpsInterfaceSection, "gps_auto_restart", 1);
  profile_.WriteInt(kRxSettingsSection, "Elevation Mask", 12);
  Start();
  RxModeSettings changed = Engine().RxModes();
  changed.elevationMask = 30;  // held by the engine, never stored
  Engine().SetRxModes(changed);
  // Fires after the full minute advanced next. The modes come back from the profile, so the mask
  // is 12 again, and the watchdog rearms itself.
  Engine().Queue().SetTimer(kSilenceWatchdogTimer, 60000);
  clock_.Advance(60s);
  Engine().Queue().ProcessPending();
  EXPECT_EQ(Engine().RxModes().elevationMask, 12);
  EXPECT_TRUE(Engine().Queue().TimerActive(kSilenceWatchdogTimer));
}

TEST_F(EngineTest, TheZoneOffsetIsUtcMinusLocalInMinutes) {
  // A zone 3600 s east of UTC gives -60 minutes. One 5.5 h west gives +330.
  clock_.SetZone(ZoneInfo{3600, 0, "CET"});
  Engine().RefreshTimeZone();
  EXPECT_EQ(Engine().State().localOffsetMinutes, -60);
  clock_.SetZone(ZoneInfo{-5 * 3600 - 1800, 1, "X"});
  Engine().RefreshTimeZone();
  EXPECT_EQ(Engine().State().localOffsetMinutes, 330);
}

// Returns whatever square holds and counts ClearAccuracy calls.
class FakeNavigation : public INavigation {
 public:
  std::string UpdatePosition(double, double, double, double, int) override { return square; }
  void ClearAccuracy() override { ++clears; }
  std::string square = "JO62qm";
  int clears = 0;
};

TEST_F(EngineTest, TheGridSquareIsSentOnlyWhenItChanges) {
  FakeNavigation navigation;
  Engine().SetNavigation(&navigation);
  // Two identical calls produce one square; only the change to JO62qn adds the second.
  Engine().UpdatePositionDisplay(52.5, 13.4, 80, 40);
  Engine().UpdatePositionDisplay(52.5, 13.4, 80, 40);
  navigation.square = "JO62qn";
  Engine().UpdatePositionDisplay(52.5, 13.41, 80, 40);
  EXPECT_EQ(ui_.gridSquares, (std::vector<std::string>{"JO62qm", "JO62qn"}));
  Engine().ClearDisplay();
  EXPECT_EQ(navigation.clears, 1);
}

TEST_F(EngineTest, StatusMessagesReachThePane) {
  Engine().SetStatusMessage("Init");
  // AddStatusMessage returns false for a piece already present. RemoveStatusMessage returns true
  // when it finds the text.
  EXPECT_TRUE(Engine().AddStatusMessage(" TRAIM"));
  EXPECT_FALSE(Engine().AddStatusMessage(" TRAIM"));
  EXPECT_EQ(ui_.statusMessage, "Init TRAIM");
  EXPECT_TRUE(Engine().RemoveStatusMessage("Init"));
  EXPECT_EQ(ui_.statusMessage, " TRAIM");
}

TEST_F(EngineTest, OptionsAreReadAtStartAndWrittenAtShutdown) {
  // Values written before the engine exists are read at construction: Data 2 sets navFormat and
  // Sound 0 turns off the tick sound.
  profile_.WriteInt(kViewSection, "Data", 2);
  profile_.WriteInt(kViewSection, "Sound", 0);
  profile_.WriteInt(kViewSection, "Clock Display Mode Enum", 3);
  Engine();
  EXPECT_EQ(Engine().State().navFormat, 2);
  EXPECT_FALSE(Engine().State().tickSound);
  Engine().State().satelliteSortMode = 1;
  SyncSettings sync;
  sync.mode = 7;  // out of range: no sync
  Engine().ApplySyncSettings(sync);
  // The engine keeps the receiver modes; the two a search may switch off
  // are written with the options.
  RxModeSettings modes = Engine().RxModes();
  modes.emulatePvt6 = true;
  Engine().SetRxModes(modes);
  // Shutdown writes the options. The out-of-range sync mode is stored as 0, Sound OOL as 1 and Gps
  // Rx On Local Time as 0, none of which the test set.
  Engine().Shutdown();
  EXPECT_EQ(profile_.GetInt(kRxSettingsSection, "Emulate Pvt6", -1), 1);
  EXPECT_EQ(profile_.GetInt(kRxSettingsSection, "Gps Rx On Local Time", -1), 0);
  EXPECT_EQ(profile_.GetInt(kViewSection, "Satellite Sort Mode", -1), 1);
  EXPECT_EQ(profile_.GetInt(kViewSection, "Clock Display Mode Enum", -1), 3);
  EXPECT_EQ(profile_.GetInt(kViewSection, "Sound", -1), 0);
  EXPECT_EQ(profile_.GetInt(kViewSection, "Sound OOL", -1), 1);
  EXPECT_EQ(profile_.GetInt(kViewSection, "Time Sync Mode", -1), 0);
}

TEST_F(EngineTest, ShutdownWithTheEngineThreadRunningStopsEverythingPromptly) {
  // With the engine's own thread running, BeginInitialization is posted to it rather than called.
  // The test waits until a port exists and reports LineIdle.
  Engine().StartThread();
  Engine().Post([](CReceiverEngine& e) { e.BeginInitialization(); });
  ASSERT_TRUE(WaitUntil([&] { return ports_.Last() != nullptr && ports_.Last()->LineIdle(); }));
  const auto started = std::chrono::steady_clock::now();
  Engine().Shutdown();
  // Shutdown must return within one second of steady_clock time, not fake-clock time, and leave
  // Closing() true.
  EXPECT_LT(std::chrono::steady_clock::now() - started, 1s);
  EXPECT_TRUE(Engine().Closing());
}

}  // namespace
}  // namespace qor32
