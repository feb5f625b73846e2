// A link that goes away and comes back: the I/O threads report the loss,
// the engine says it once, keeps a status second each second, and opens the
// same port again 1, 2, 4, ... (at most 30) seconds apart until it opens.
// The engine runs on the test's thread over real link threads on memory
// ports; time is the fake clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "engine/ReceiverEngine.h"
#include "link/PortChoices.h"
#include "sim/MemoryPort.h"
#include "support/FakeClock.h"
#include "support/MemoryProfile.h"
#include "support/RecordingUiSink.h"
#include "support/WaitUntil.h"

namespace qor32 {
namespace {

using test::WaitUntil;
using namespace std::chrono_literals;

class LinkRecoveryTest : public testing::Test {
 protected:
  void SetUp() override {
    profile_.WriteString(kGpsInterfaceSection, "Port", "ttyS9");
    profile_.WriteString(kGpsInterfaceSection, "COM Ports", "ttyS9");
    profile_.WriteString(kGpsInterfaceSection, "QOR Mode", "Generic NMEA");
    engine_.InitialUpdate();
  }
  void TearDown() override { engine_.Shutdown(); }

  // Runs what the threads posted until the engine has taken the loss.
  void WaitForLoss() {
    ASSERT_TRUE(WaitUntil([&] {
      engine_.Queue().ProcessPending();
      return engine_.LinkDown();
    }));
  }
  // Moves the clock on in steps, running the due timers at each.
  void Run(std::chrono::milliseconds duration, std::chrono::milliseconds step = 100ms) {
    for (auto done = 0ms; done < duration; done += step) {
      clock_.Advance(step);
      engine_.Queue().ProcessPending();
    }
  }
  int Count(const std::vector<std::string>& lines, const std::string& line) {
    return static_cast<int>(std::count(lines.begin(), lines.end(), line));
  }

  test::FakeClock clock_;
  test::MemoryProfile profile_;
  test::RecordingUiSink ui_;
  CMemoryPortFactory ports_;
  CReceiverEngine engine_{clock_, profile_, ui_, ports_};
};

TEST_F(LinkRecoveryTest, ALostLinkIsSaidOnceAndTriedAgainFurtherAndFurtherApart) {
  engine_.BeginInitialization();
  ASSERT_EQ(ports_.Opens(), 1);
  // A label that waits for its edge when the link goes.
  engine_.State().tickConsumed = false;
  ports_.FailOpens("No such file or directory");
  ports_.Last()->Fail(EIO);  // the receive and the line thread both see it
  WaitForLoss();
  const std::string lost = "Receiver link lost: /dev/ttyS9 - Input/output error";
  EXPECT_EQ(Count(ui_.Raw(), lost), 1);
  EXPECT_EQ(ui_.statusMessage, lost);
  EXPECT_EQ(ui_.links, std::vector<std::string>{lost});
  EXPECT_EQ(ui_.bigClock.back(), "link lost");
  EXPECT_TRUE(engine_.State().tickConsumed);
  EXPECT_FALSE(engine_.PortOpen());

  // The tries, quietly: no box, no line, each further from the one before.
  const std::size_t boxes = ui_.messages.size();
  const std::size_t rawLines = ui_.Raw().size();
  std::vector<int> triedAtSeconds;
  for (int tenths = 1; tenths <= 1500; ++tenths) {
    const int before = ports_.Attempts();
    Run(100ms);
    if (ports_.Attempts() != before) triedAtSeconds.push_back(tenths / 10);
  }
  EXPECT_EQ(triedAtSeconds, (std::vector<int>{1, 3, 7, 15, 31, 61, 91, 121}));
  EXPECT_EQ(ui_.messages.size(), boxes);
  EXPECT_EQ(ui_.Raw().size(), rawLines);

  // While it is down: a status second each second, and an edge marks nothing.
  std::vector<SecondStatus> down;
  for (const auto& second : ui_.seconds)
    if (second.linkLost) down.push_back(second);
  EXPECT_GE(down.size(), 149u);
  EXPECT_LE(down.size(), 150u);
  const std::size_t ticks = ui_.ticks.size();
  engine_.Link().ppsReady->Enter(0);
  engine_.OnPpsTick();
  EXPECT_EQ(ui_.ticks.size(), ticks);
  EXPECT_EQ(engine_.Link().ppsReady->AvailableCount(), 1);

  // Back: said once, the set-up runs, the status seconds stop.
  ports_.FailOpens("");
  Run(30s);
  EXPECT_FALSE(engine_.LinkDown());
  EXPECT_EQ(ports_.Opens(), 2);
  EXPECT_EQ(Count(ui_.Raw(), "Receiver link restored"), 1);
  EXPECT_EQ(ui_.links, (std::vector<std::string>{lost, "Receiver link restored"}));
  EXPECT_EQ(ui_.statusMessage, "Generic NMEA GPS Receiver");
  EXPECT_EQ(ui_.bigClock.back(), "waiting...");
  EXPECT_FALSE(engine_.Queue().TimerActive(kReconnectTimer));
  EXPECT_FALSE(engine_.Queue().TimerActive(kLinkDownTimer));
  const std::size_t seconds = ui_.seconds.size();
  Run(5s);
  EXPECT_EQ(ui_.seconds.size(), seconds);

  // Messages of the new link are decoded: receiveReady was released.
  ports_.Last()->PushReceived("$GPZZZ,1\r\n");
  ASSERT_TRUE(WaitUntil([&] {
    engine_.Queue().ProcessPending();
    return ui_.Raw().back() == "?  $GPZZZ,1";
  }));
}

TEST_F(LinkRecoveryTest, APortThatDoesNotOpenAtStartIsTriedAgainToo) {
  ports_.FailOpens("No such file or directory");
  engine_.BeginInitialization();
  EXPECT_TRUE(engine_.LinkDown());
  EXPECT_EQ(ui_.messages.front().second, "ERROR: while opening GPS port /dev/ttyS9 - No such file or directory");
  EXPECT_EQ(ui_.bigClock.back(), "link lost");
  ports_.FailOpens("");
  Run(1s);
  EXPECT_FALSE(engine_.LinkDown());
  EXPECT_EQ(ports_.Opens(), 1);
  EXPECT_EQ(ui_.links, std::vector<std::string>{"Receiver link restored"});
}

TEST_F(LinkRecoveryTest, ALossOfALinkAlreadyReplacedIsIgnored) {
  engine_.BeginInitialization();
  const std::uint64_t first = engine_.LinkGeneration();
  PortSettings settings = engine_.Settings();
  settings.portName = "ttyUSB3";
  engine_.ReconfigureLink(settings);
  ASSERT_EQ(ports_.Opens(), 2);
  engine_.OnLinkLost(first, EIO);
  EXPECT_FALSE(engine_.LinkDown());
  EXPECT_TRUE(ui_.links.empty());
  engine_.OnLinkLost(engine_.LinkGeneration(), 0);
  EXPECT_TRUE(engine_.LinkDown());
  EXPECT_EQ(ui_.links, std::vector<std::string>{"Receiver link lost: /dev/ttyUSB3 - the other end closed the link"});
}

TEST_F(LinkRecoveryTest, TheSettingsOfALinkThatIsDownOpenItAtOnce) {
  ports_.FailOpens("No such file or directory");
  engine_.BeginInitialization();
  ports_.FailOpens("");
  engine_.ReconfigureLink(engine_.Settings());
  EXPECT_FALSE(engine_.LinkDown());
  EXPECT_EQ(ports_.Opens(), 1);
}

TEST_F(LinkRecoveryTest, AFailedSetUpLeavesTheReceiveSideReleased) {
  profile_.WriteString(kGpsInterfaceSection, "QOR Mode", "Garmin NMEA");
  PortSettings settings;
  settings.Load(profile_);
  engine_.ApplyPortSettings(settings);
  engine_.SetInterfaceType(kGarminNmea);
  engine_.BeginInitialization();  // the receiver never answers
  // The receive thread's post was taken while the search ran, and the
  // search drained the list itself.
  engine_.Link().receiveReady->Enter(0);
  engine_.StartReceiver(true);
  EXPECT_EQ(ui_.statusMessage, "Garmin Mode - ERROR: GPS Receiver Not Found");
  EXPECT_FALSE(engine_.SearchInProgress());
  EXPECT_EQ(engine_.Link().receiveReady->AvailableCount(), 1);
  ports_.Last()->PushReceived("$GPZZZ,1\r\n");
  ASSERT_TRUE(WaitUntil([&] {
    engine_.Queue().ProcessPending();
    return !ui_.Raw().empty() && ui_.Raw().back() == "?  $GPZZZ,1";
  }));
}

struct SameLinkCase {
  const char* what;
  const char* port;
  void (*change)(PortSettings&);
  bool same;
};

TEST(SameLink, AnythingThatNamesTheLinkMakesAnotherOne) {
  const SameLinkCase cases[] = {
      {"rate", "ttyUSB0", [](PortSettings& s) { s.rateIndex = 9; }, true},
      {"type", "ttyUSB0", [](PortSettings& s) { s.receiverTypeName = "Garmin NMEA"; }, true},
      {"modem line", "ttyUSB0", [](PortSettings& s) { s.ppsLineIndex = 2; }, true},
      {"address of another port", "ttyUSB0", [](PortSettings& s) { s.tcpAddress = "10.0.0.2"; }, true},
      {"port", "ttyUSB0", [](PortSettings& s) { s.portName = "ttyUSB1"; }, false},
      {"kernel PPS", "ttyUSB0", [](PortSettings& s) { s.ppsLineIndex = kPpsDeviceLine; }, false},
      {"TCP address", kTcpIpPortName, [](PortSettings& s) { s.tcpAddress = "10.0.0.2:9761"; }, false},
      {"model", kSimulatorPortName, [](PortSettings& s) { s.simulatorModel = "UT+"; }, false},
      {"simulator line", kSimulatorPortName, [](PortSettings& s) { s.ppsLineIndex = 3; }, false},
      {"fault schedule", kSimulatorPortName, [](PortSettings& s) { s.simulatorFaults = "drop=every 1h for 5s"; }, false},
      {"capture", kReplayPortName, [](PortSettings& s) { s.replayFile = "b.log"; }, false},
      {"pace", kReplayPortName, [](PortSettings& s) { s.replayFast = true; }, false},
  };
  for (const auto& c : cases) {
    PortSettings before;
    before.portName = c.port;
    before.ppsLineIndex = 1;
    before.tcpAddress = "10.0.0.1:9761";
    before.simulatorModel = "M12+";
    before.replayFile = "a.log";
    PortSettings after = before;
    c.change(after);
    EXPECT_EQ(SameLink(before, after), c.same) << c.what;
  }
  PortSettings pps;
  pps.ppsLineIndex = kPpsDeviceLine;
  PortSettings other = pps;
  other.ppsDevice = "pps1";
  EXPECT_FALSE(SameLink(pps, other));
}

TEST(PortDescription, NamesWhatTheUserChose) {
  PortSettings settings;
  settings.portName = "serial/by-id/usb-FTDI-if00-port0";
  EXPECT_EQ(PortDescription(settings), "/dev/serial/by-id/usb-FTDI-if00-port0");
  settings.portName = kTcpIpPortName;
  settings.tcpAddress = "127.0.0.1:9761";
  EXPECT_EQ(PortDescription(settings), "TCP/IP 127.0.0.1:9761");
  settings.portName = kSimulatorPortName;
  settings.simulatorModel = "M12+";
  EXPECT_EQ(PortDescription(settings), "Simulator M12+");
  settings.portName = kReplayPortName;
  settings.replayFile = "capture.log";
  EXPECT_EQ(PortDescription(settings), "Replay capture.log");
}

TEST(PortSettingsStore, ValuesOutOfRangeAreReplacedByTheirDefaultsInTheStoreToo) {
  test::MemoryProfile profile;
  profile.WriteInt(kGpsInterfaceSection, "Port Rate", 12);
  profile.WriteInt(kGpsInterfaceSection, "1PPS Interface", -1);
  PortSettings settings;
  settings.Load(profile);
  EXPECT_EQ(settings.rateIndex, 4);
  EXPECT_EQ(settings.ppsLineIndex, 1);
  EXPECT_EQ(profile.GetInt(kGpsInterfaceSection, "Port Rate", -1), 4);
  EXPECT_EQ(profile.GetInt(kGpsInterfaceSection, "1PPS Interface", -1), 1);
}

}  // namespace
}  // namespace qor32
