// The simulator as the program meets it: through the link threads, on its
// own thread, from the port factory, and as the first-start choice.
#include <gtest/gtest.h>

#include <atomic>

#include "model/InterfaceType.h"
#include "link/LinkThreads.h"
#include "link/PortChoices.h"
#include "link/PortSettings.h"
#include "sim/MemoryPort.h"
#include "sim/SimulatorPortFactory.h"
#include "support/MemoryProfile.h"
#include "support/WaitUntil.h"

#include "SimTestSupport.h"

namespace qor32::sim {
namespace {

using namespace std::chrono_literals;
using qor32::test::MemoryProfile;
using qor32::test::WaitUntil;
using test::FakeClock;
using test::FrameOncore;
using test::MakeOncorePort;
using test::WithId;

TEST(SimPort, TheLineThreadTicksOnceASecondAtTheEdgeAndTheMessagesFrame) {
  FakeClock clock;
  SimulatorOptions options;
  options.ppsLine = ModemLine::Cts;
  options.ppsOffset = 7ms;
  options.ppsJitter = 0ns;
  auto port = MakeOncorePort(clock, options);
  LinkShared shared;
  std::atomic<int> ticks{0};
  std::atomic<std::int64_t> lastStamp{0};
  shared.interfaceType = kMotorolaBinary;
  shared.searchInProgress = false;
  shared.ppsLine = static_cast<int>(ModemLine::Cts);
  shared.receiveReady->Leave(1);
  shared.ppsReady->Leave(1);
  CLinkThreads threads(shared, clock,
                       LinkCallbacks{{}, [&] {
                                       ++ticks;
                                       lastStamp = shared.ppsEdgeTimeNs.load();
                                       shared.ppsReady->Leave(1);  // the engine has taken the tick
                                     }});
  threads.Start(*port);
  ASSERT_TRUE(WaitUntil([&] { return port->LineIdle(); }));
  // Event by event, each handed to the line thread before the next.
  const std::int64_t end = clock.MonotonicNs() + 20'000'000'000;
  for (std::int64_t next = port->NextEventNs(); next <= end; next = port->NextEventNs()) {
    clock.Advance(std::chrono::nanoseconds(next - clock.MonotonicNs()));
    port->Pump();
    ASSERT_TRUE(WaitUntil([&] { return port->LineIdle(); }));
  }
  // Twenty seconds of "@@Ha", and "@@Bb" as the sky changes.
  ASSERT_TRUE(WaitUntil([&] { return shared.receiveList.GetCount() >= 20; }));
  ASSERT_TRUE(threads.Stop());
  // The first rise after the start is not armed by a fall: 20 rises, 19 ticks.
  EXPECT_EQ(ticks, 19);
  EXPECT_EQ(lastStamp % 1'000'000'000, 7'000'000);
  while (!shared.receiveList.IsEmpty()) {
    const std::string m = shared.receiveList.RemoveHead();
    EXPECT_TRUE(m.substr(0, 4) == "@@Ha" || m.substr(0, 4) == "@@Bb") << m.substr(0, 4);
  }
}

TEST(SimPort, ItsThreadFollowsTheClockAndEndsAtInterrupt) {
  FakeClock clock;
  SimulatorOptions options;
  options.threadPoll = 1ms;
  auto port = MakeOncorePort(clock, options);
  port->Pump();  // the timeline starts now, not when the thread first looks
  port->StartThread();
  clock.Advance(1500ms);
  std::string bytes;
  std::array<std::uint8_t, 512> buffer;
  while (WithId(FrameOncore(bytes), "Ha").empty()) {
    const IoResult read = port->Read(buffer);
    ASSERT_EQ(read.status, IoStatus::Ok);
    bytes.append(reinterpret_cast<const char*>(buffer.data()), read.count);
  }
  std::atomic<bool> reading{true};
  std::thread reader([&] {
    while (port->Read(buffer).status == IoStatus::Ok) {
    }
    reading = false;
  });
  const auto before = std::chrono::steady_clock::now();
  port->Interrupt();
  reader.join();
  EXPECT_FALSE(reading);
  EXPECT_LT(std::chrono::steady_clock::now() - before, 1s);
  EXPECT_EQ(port->WaitForLineChange(ModemLine::Dcd).status, IoStatus::Interrupted);
}

TEST(SimPort, TheFactoryOpensTheSimulatorByNameAndLeavesOtherPortsToTheMachine) {
  FakeClock clock;
  CMemoryPortFactory machine;
  CSimulatorPortFactory factory(clock, machine);
  factory.SetRunThreads(false);
  PortSettings settings;
  settings.portName = kSimulatorPortName;
  settings.ppsLineIndex = 3;  // DSR
  std::string error;
  auto port = factory.Open(settings, &error);
  ASSERT_NE(port, nullptr);
  EXPECT_EQ(port->Name(), "Simulator");
  ASSERT_EQ(factory.Last(), port.get());
  EXPECT_EQ(machine.Opens(), 0);
  test::RunFor(clock, *factory.Last(), 1s);
  test::RunToFraction(clock, *factory.Last(), 100ms);
  EXPECT_TRUE(port->GetModemStatus().dsr);
  EXPECT_FALSE(port->GetModemStatus().dcd);

  settings.portName = "ttyS0";
  auto serial = factory.Open(settings, &error);
  ASSERT_NE(serial, nullptr);
  EXPECT_EQ(serial->Name(), "ttyS0");
  EXPECT_EQ(machine.Opens(), 1);
}

TEST(SimPort, ModelsAreFoundByNameInAnyCase) {
  ASSERT_NE(FindVirtualReceiver("m12+"), nullptr);
  EXPECT_EQ(FindVirtualReceiver("m12+")->name, "M12+");
  EXPECT_EQ(FindVirtualReceiver("superSTAR")->name, "Superstar");
  EXPECT_EQ(FindVirtualReceiver("garmin/9600")->receiverType, "Garmin NMEA");
  EXPECT_EQ(FindVirtualReceiver("M1"), nullptr);
  EXPECT_EQ(FindVirtualReceiver(""), nullptr);
  EXPECT_EQ(DefaultVirtualReceiver().name, "M12+");
  EXPECT_EQ(VirtualReceiverNames(),
            "M12+, M12, M12M, UT+, VP, M12+/NMEA, Garmin, Garmin/9600, Garmin18x, NMEA, GNSS, Superstar, "
            "Superstar/19200, "
            "Superstar/password, Allstar");
}

TEST(SimPort, TheStoredModelDecidesTheReceiverAndItsLinkSetting) {
  FakeClock clock;
  CMemoryPortFactory machine;
  CSimulatorPortFactory factory(clock, machine);
  factory.SetRunThreads(false);
  for (const auto& model : kVirtualReceiverModels) {
    SCOPED_TRACE(model.name);
    MemoryProfile profile;
    ChooseSimulator(profile, model, {});
    PortSettings settings;
    settings.Load(profile, {});
    EXPECT_EQ(settings.simulatorModel, model.name);
    EXPECT_EQ(settings.receiverTypeName, model.receiverType);
    EXPECT_EQ(settings.BaudRate(), ListeningRate(model));
    std::string error;
    auto port = factory.Open(settings, &error);
    ASSERT_NE(port, nullptr);
    // The port starts at the receiver's own setting.
    EXPECT_EQ(factory.Last()->LinkSettings().baudRate, ListeningRate(model));
  }
}

struct FirstStartCase {
  const char* name;
  std::vector<std::string> serialPorts;
  bool stored;  // a link setting is stored already
  std::string port, type;
};

TEST(SimPort, AFirstStartWithoutSerialPortsChoosesTheSimulator) {
  const FirstStartCase cases[] = {
      {"fresh machine, no serial port", {}, false, "Simulator", "Motorola Binary"},
      {"fresh machine with a serial port", {"ttyUSB0"}, false, "ttyUSB0", "Search"},
      {"settings stored", {}, true, "ttyS9", "Generic NMEA"},
      // A run with --simulate stored the line settings, but no port.
      {"line settings only, no serial port", {}, false, "Simulator", "Motorola Binary"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryProfile profile;
    if (c.stored) {
      profile.WriteString(kGpsInterfaceSection, "Port", "ttyS9");
      profile.WriteString(kGpsInterfaceSection, "QOR Mode", "Generic NMEA");
    }
    if (std::string_view(c.name).starts_with("line settings")) profile.WriteInt(kGpsInterfaceSection, "Data Bits", 1);
    const auto probe = [&c] { return c.serialPorts; };
    EXPECT_EQ(ChooseSimulatorOnFirstStart(profile, probe), c.port == "Simulator");
    PortSettings settings;
    settings.Load(profile, probe);
    EXPECT_EQ(settings.portName, c.port);
    EXPECT_EQ(settings.receiverTypeName, c.type);
    if (c.port == "Simulator") {
      EXPECT_EQ(settings.BaudRate(), 9600u);
    }
  }
}

TEST(SimPort, ChoosingTheSimulatorSurvivesTheReadingOfTheSettings) {
  // With serial ports about, the stored port must stay the simulator when
  // the settings are read again, and the port list keeps the serial ports.
  for (const std::string stored : {"", "ttyS0,ttyUSB0", "TCP/IP,ttyS0"}) {
    SCOPED_TRACE(stored);
    MemoryProfile profile;
    profile.WriteString(kGpsInterfaceSection, "Port", "ttyS0");
    profile.WriteString(kGpsInterfaceSection, "COM Ports", stored);
    const auto probe = [] { return std::vector<std::string>{"ttyS0", "ttyUSB0"}; };
    ChooseSimulator(profile, *FindVirtualReceiver("M12"), probe);
    for (int read = 0; read < 2; ++read) {
      PortSettings settings;
      settings.Load(profile, probe);
      EXPECT_EQ(settings.portName, "Simulator");
      EXPECT_EQ(settings.receiverTypeName, "Motorola Binary");
      const auto ports = SplitPortList(settings.portList);
      EXPECT_NE(std::find(ports.begin(), ports.end(), "ttyS0"), ports.end());
    }
  }
}

}  // namespace
}  // namespace qor32::sim
