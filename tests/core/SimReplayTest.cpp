// Playing the real captures back behind IPort: cut into one cycle a second,
// at the recorded pace or as fast as read, and opened as the port "Replay".
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <thread>

#include "link/PortChoices.h"
#include "link/PortSettings.h"
#include "sim/MemoryPort.h"
#include "sim/SimulatorPortFactory.h"
#include "support/Captures.h"
#include "support/MemoryProfile.h"
#include "support/WaitUntil.h"

#include "SimTestSupport.h"

namespace qor32::sim {
namespace {

using namespace std::chrono_literals;
using qor32::test::MemoryProfile;
using qor32::test::WaitUntil;
using test::FakeClock;

std::string Corpus(const char* name) { return qor32::test::CapturePath(name); }

CaptureFile Read(const char* name) {
  std::string error;
  auto capture = ReadCaptureFile(Corpus(name), &error);
  EXPECT_TRUE(capture) << error;
  return capture.value_or(CaptureFile{});
}

std::string Joined(const std::vector<std::string>& cycles) {
  std::string all;
  for (const auto& c : cycles) all += c;
  return all;
}

TEST(SimReplay, CapturesAreCutIntoOneCycleASecond) {
  struct Case {
    const char* file;
    CaptureType type;
    std::string_view receiverType;
  };
  for (const auto& c : {Case{"oncore-m12.log", CaptureType::Oncore, "Motorola Binary Rx Only"},
                        Case{"oncore-binary.log", CaptureType::Oncore, "Motorola Binary Rx Only"},
                        Case{"superstar2.log", CaptureType::Cmc, "CMC Superstar Rx Only"},
                        Case{"garmin15x.log", CaptureType::Nmea, "Generic NMEA"},
                        Case{"ublox-lea-4s.log", CaptureType::Nmea, "Generic NMEA"}}) {
    SCOPED_TRACE(c.file);
    const CaptureFile capture = Read(c.file);
    ASSERT_EQ(capture.type, c.type);
    EXPECT_EQ(ReceiverTypeForCapture(capture.type), c.receiverType);
    const auto cycles = CaptureCycles(capture.bytes, capture.type);
    EXPECT_EQ(Joined(cycles), capture.bytes) << "nothing lost, nothing doubled";
    ASSERT_GE(cycles.size(), 3u);
    // Every cycle but a leading part-second holds one position message, or
    // in NMEA one time of day.
    std::size_t whole = 0;
    for (std::size_t i = 1; i < cycles.size(); ++i) {
      const std::string& cycle = cycles[i];
      switch (c.type) {
        case CaptureType::Oncore: {
          const bool starts = cycle.starts_with("@@Ha") || cycle.starts_with("@@Ea") || cycle.starts_with("@@Ba");
          EXPECT_TRUE(starts) << i;
          whole += starts;
          break;
        }
        case CaptureType::Cmc:
          EXPECT_EQ(static_cast<std::uint8_t>(cycle.at(1)), 20u) << i;
          ++whole;
          break;
        case CaptureType::Nmea: {
          std::set<std::string> times;
          for (const auto& line : test::FrameLines(cycle)) {
            const std::string kind = line.substr(3, 3);
            if (kind == "GGA" || kind == "RMC" || kind == "ZDA") times.insert(line.substr(7, 6));
          }
          EXPECT_EQ(times.size(), 1u) << i;
          ++whole;
          break;
        }
      }
    }
    EXPECT_EQ(whole, cycles.size() - 1);
  }
}

// A reader on its own thread, as the receive thread reads.
struct Reader {
  explicit Reader(IPort& port) : port(port), thread([this] { Run(); }) {}
  ~Reader() {
    port.Interrupt();
    thread.join();
  }
  void Run() {
    std::array<std::uint8_t, 2048> buffer;
    for (;;) {
      const IoResult r = port.Read(buffer);
      if (r.status != IoStatus::Ok) return;
      std::lock_guard lock(mutex);
      bytes.append(reinterpret_cast<const char*>(buffer.data()), r.count);
    }
  }
  std::size_t Size() {
    std::lock_guard lock(mutex);
    return bytes.size();
  }
  IPort& port;
  std::mutex mutex;
  std::string bytes;
  std::thread thread;
};

TEST(SimReplay, TheRecordedPaceIsOneCycleASecondAndFastIsEveryGap) {
  const CaptureFile capture = Read("oncore-m12.log");
  const auto cycles = CaptureCycles(capture.bytes, capture.type);
  ASSERT_GT(cycles.size(), 4u);
  for (bool fast : {false, true}) {
    SCOPED_TRACE(fast ? "fast" : "recorded pace");
    FakeClock clock;  // at a whole second
    ReplayOptions options;
    options.fast = fast;
    options.poll = 1ms;
    CReplayPort port(clock, capture.bytes, capture.type, options);
    EXPECT_EQ(port.CycleCount(), cycles.size());
    Reader reader(port);
    const auto step = fast ? options.fastGap : std::chrono::nanoseconds(1s);
    // The first cycle comes after the delay (at once when fast), then one a step.
    if (!fast) clock.Advance(1s + options.messageDelay);
    std::size_t expected = 0;
    for (std::size_t i = 0; i < 4; ++i) {
      expected += cycles[i].size();
      ASSERT_TRUE(WaitUntil([&] { return reader.Size() == expected; })) << i;
      EXPECT_EQ(port.CyclesPlayed(), i + 1);
      clock.Advance(step);
    }
    EXPECT_EQ(reader.bytes.substr(0, expected), Joined({cycles[0], cycles[1], cycles[2], cycles[3]}));
    // Writes are taken; there are no modem lines.
    const std::uint8_t command[] = {'@', '@', 'C', 'j', 0x29, '\r', '\n'};
    EXPECT_EQ(port.Write(command).count, sizeof command);
    EXPECT_EQ(port.WaitForLineChange(ModemLine::Dcd).status, IoStatus::Unsupported);
  }
}

TEST(SimReplay, TheFactoryOpensTheChosenCaptureAndSaysWhyItCannot) {
  FakeClock clock;
  CMemoryPortFactory machine;
  CSimulatorPortFactory factory(clock, machine);
  MemoryProfile profile;
  std::string error;
  EXPECT_FALSE(ChooseReplay(profile, Corpus("no-such.log"), false, {}, &error));
  EXPECT_NE(error.find("no-such.log"), std::string::npos) << error;
  ASSERT_TRUE(ChooseReplay(profile, Corpus("superstar2.log"), true, {}, &error)) << error;
  PortSettings settings;
  settings.Load(profile, [] { return std::vector<std::string>{"ttyS0"}; });
  EXPECT_EQ(settings.portName, kReplayPortName);
  EXPECT_EQ(settings.receiverTypeName, "CMC Superstar Rx Only");
  EXPECT_TRUE(settings.replayFast);
  auto port = factory.Open(settings, &error);
  ASSERT_NE(port, nullptr) << error;
  EXPECT_EQ(port->Name(), "Replay");
  EXPECT_EQ(machine.Opens(), 0);
  std::array<std::uint8_t, 2048> buffer;
  const IoResult first = port->Read(buffer);
  ASSERT_EQ(first.status, IoStatus::Ok);
  EXPECT_EQ(buffer[0], 0x01);

  settings.replayFile = Corpus("no-such.log");
  error.clear();
  EXPECT_EQ(factory.Open(settings, &error), nullptr);
  EXPECT_NE(error.find("cannot open"), std::string::npos) << error;
}

}  // namespace
}  // namespace qor32::sim
