// Every virtual receiver talks and listens at one link setting only: at any
// other it hears nothing, and what it sends arrives as noise that no framer
// takes for a message. So a search has to find it.
#include <gtest/gtest.h>

#include "sim/NmeaWriter.h"
#include "sim/VirtualReceivers.h"

#include "SimTestSupport.h"

namespace qor32::sim {
namespace {

using namespace std::chrono_literals;
using test::FakeClock;
using test::FrameCmc;
using test::FrameLines;
using test::FrameOncore;
using test::OncoreCommand;
using test::RunFor;
using test::RunToFraction;
using test::Send;

// The probe the search sends to the model's family, and what frames its
// messages.
struct Family {
  std::string probe;
  std::vector<std::string> (*frame)(std::string_view);
};

Family FamilyOf(const VirtualReceiverModel& model) {
  const std::string_view type = model.receiverType;
  if (type == "Motorola Binary") return {OncoreCommand("Cj"), FrameOncore};
  if (type == "Motorola NMEA") return {NmeaSentence("PMOTG,ZDA,0001"), FrameLines};
  if (type == "Garmin NMEA") return {NmeaSentence("PGRMC,A,0,100,,,,,,A,,1,2,8,30"), FrameLines};
  if (type == "Generic NMEA") return {NmeaSentence("PGRMO,,2"), FrameLines};
  return {std::string("\x01\x2D\xD2\x00\x00\x01", 6), FrameCmc};
}

bool NoMessageIn(const std::string& bytes) {
  return FrameOncore(bytes).empty() && FrameCmc(bytes).empty() && FrameLines(bytes).empty();
}

TEST(SimRates, EachReceiverAnswersOnlyAtItsOwnSetting) {
  for (const auto& model : kVirtualReceiverModels) {
    SCOPED_TRACE(model.name);
    const unsigned rate = ListeningRate(model);
    const Family family = FamilyOf(model);
    SerialSettings right;
    right.baudRate = rate;
    SerialSettings otherRate = right, fast = right, sevenBits = right, parity = right;
    otherRate.baudRate = rate == 4800 ? 9600 : 4800;
    fast.baudRate = rate == 19200 ? 38400 : 19200;
    sevenBits.dataBits = 7;
    parity.parityEnabled = true;
    parity.parity = 2;
    for (const SerialSettings& wrong : {otherRate, fast, sevenBits, parity}) {
      SCOPED_TRACE(testing::Message() << wrong.baudRate << " " << wrong.dataBits << (wrong.parityEnabled ? "E" : "N"));
      FakeClock clock;
      CSimulatorPort port(clock, {}, model.make());
      port.Configure(wrong, nullptr);
      RunToFraction(clock, port, 500ms);
      Send(port, family.probe);
      RunFor(clock, port, 2s);
      const std::string noise = port.TakeReceived();
      EXPECT_FALSE(noise.empty()) << "it still talks";
      EXPECT_TRUE(NoMessageIn(noise));
      EXPECT_TRUE(port.HeardCommands().empty());
      ASSERT_EQ(port.Written().size(), 1u);
      EXPECT_FALSE(port.Written()[0].heard);
    }
    FakeClock clock;
    CSimulatorPort port(clock, {}, model.make());
    port.Configure(right, nullptr);
    RunToFraction(clock, port, 500ms);
    Send(port, family.probe);
    RunFor(clock, port, 2s);
    EXPECT_GE(family.frame(port.TakeReceived()).size(), 2u);
    EXPECT_EQ(port.HeardCommands().size(), 1u);
  }
}

}  // namespace
}  // namespace qor32::sim
