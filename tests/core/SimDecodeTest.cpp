// The virtual receivers against the program's own Oncore decoder: what the
// one writes the other must read back, to the receiver's resolution. The two
// share only the framing constants, so a misreading on either side shows.
#include <gtest/gtest.h>

#include <cmath>

#include "model/InterfaceType.h"
#include "engine/ReceiverEngine.h"
#include "protocols/Decoders.h"
#include "sim/MemoryPort.h"
#include "support/MemoryProfile.h"
#include "support/RecordingUiSink.h"

#include "SimTestSupport.h"

namespace qor32::sim {
namespace {

using namespace std::chrono_literals;
using test::FakeClock;
using test::FrameOncore;
using test::MakeOncorePort;
using test::RunToFraction;
using test::WithReceiverAs;

struct PositionRecorder : INavigation {
  std::string UpdatePosition(double latitude, double longitude, double ellipsoidHeight, double mslHeight,
                             int) override {
    last = SimPosition{latitude, longitude, ellipsoidHeight, ellipsoidHeight - mslHeight};
    ++fixes;
    return {};
  }
  void ClearAccuracy() override {}
  SimPosition last;
  int fixes = 0;
};

struct DecodeCase {
  const char* name;
  const OncoreModel* model;
  int receiverModel;  // as the identification sets it
  std::string_view positionId;
  int signalLoss;     // the grid shows C/No less this
};

TEST(SimDecode, TheDecodedPositionTimeAndSatellitesAreTheSimulatedOnes) {
  const DecodeCase cases[] = {
      {"M12+", &kOncoreM12Plus, 4, "Ha", 20},
      {"UT+", &kOncoreUtPlus, 9, "Ea", 20},
      {"VP", &kOncoreVp, 10, "Ba", 17},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeClock clock;  // the receiver's clock
    SimulatorOptions options;
    options.site = SimPosition{-33.85678, 151.21529, 62.4, 22.1};
    auto port = MakeOncorePort(clock, options, *c.model);

    FakeClock engineClock;
    qor32::test::MemoryProfile profile;
    qor32::test::RecordingUiSink ui;
    CMemoryPortFactory ports;
    PositionRecorder navigation;
    CReceiverEngine engine(engineClock, profile, ui, ports);
    engine.SetInterfaceType(kMotorolaBinary);
    engine.SetSearchInProgress(false);
    engine.SetNavigation(&navigation);
    engine.State().receiverModel = c.receiverModel;
    engine.State().channelCount = static_cast<int>(c.model->generation);

    int satelliteChecks = 0;
    int signalChecks = 0;
    for (int second = 0; second < 60; ++second) {
      RunToFraction(clock, *port, 500ms);
      const auto messages = FrameOncore(port->TakeReceived());
      const SimSolution solution = WithReceiverAs<COncoreReceiver>(*port, [](auto& r) { return r.LastSolution(); });
      const SkyView sky = CSkyModel(options.site, options.seed).At(solution.utcSecond);
      for (const auto& message : messages) {
        SCOPED_TRACE(message.substr(0, 4));
        EXPECT_FALSE(DecodeOncoreMessage(engine, message).empty());
        if (message.substr(2, 2) == c.positionId) {
          ASSERT_GT(navigation.fixes, 0);
          // One milliarcsecond and one centimetre are the message's steps.
          EXPECT_NEAR(navigation.last.latitudeDeg, solution.position.latitudeDeg, 0.6 / 3.6e6);
          EXPECT_NEAR(navigation.last.longitudeDeg, solution.position.longitudeDeg, 0.6 / 3.6e6);
          EXPECT_NEAR(navigation.last.heightM, solution.position.heightM, 0.006);
          EXPECT_NEAR(navigation.last.geoidSeparationM, 22.1, 0.011);
          // The time names the next edge once the message is through.
          EXPECT_EQ(engine.State().fixTime.time_since_epoch().count(), solution.utcSecond + 1);
          for (std::size_t ch = 0; ch < static_cast<std::size_t>(solution.channelCount); ++ch) {
            const ChannelRecord& record = engine.State().channels[ch];
            const SimChannel& sent = solution.channels[ch];
            if (sent.prn == 0) continue;
            EXPECT_EQ(record.svid, sent.prn) << ch;
            // "@@Ha" marks the channels in the fix; the older messages count
            // every channel.
            EXPECT_EQ(record.used, c.positionId == "Ha" ? sent.used : 1) << ch;
            EXPECT_EQ(record.mode, sent.mode) << ch;
            EXPECT_EQ((record.status & 0x80) != 0, sent.used) << ch;
            if (!sent.used) continue;
            // The VP's linear level reads back to within a step of C/No.
            EXPECT_NEAR(record.signal, std::min(sent.cno, 46) - c.signalLoss, c.signalLoss == 17 ? 1 : 0) << ch;
            ++signalChecks;
          }
        } else if (message.substr(2, 2) == "Bb") {
          for (const auto& sat : sky.satellites) {
            bool found = false;
            for (const auto& record : engine.State().channels) {
              if (record.svid != sat.prn) continue;
              found = true;
              EXPECT_EQ(record.elevation, std::lround(sat.elevationDeg)) << sat.prn;
              EXPECT_EQ(record.azimuth, std::lround(sat.azimuthDeg) % 360) << sat.prn;
              EXPECT_EQ(record.direction, std::lround(sat.dopplerHz) < 0 ? -1 : 1) << sat.prn;
            }
            // Channels beyond the receiver's count take no satellite.
            if (static_cast<int>(c.model->generation) == 12) EXPECT_TRUE(found) << sat.prn;
            ++satelliteChecks;
          }
        }
      }
    }
    EXPECT_EQ(navigation.fixes, 60);
    EXPECT_GE(satelliteChecks, 8);
    EXPECT_GT(signalChecks, 60 * 3);
  }
}

}  // namespace
}  // namespace qor32::sim
