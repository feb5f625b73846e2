// A front end that shows no clock panels and no satellites grid (the replay
// of a capture) spares the engine composing their texts. Two engines on two
// identical virtual receivers, run the same way from the port settings on,
// one with a sink that shows the texts and one with a sink that does not:
// every second, fix and satellite refresh must come out the same.
#include <gtest/gtest.h>

#include <memory>

#include "engine/ReceiverEngine.h"
#include "nav/GpsNav.h"
#include "sim/OncoreReceiver.h"

#include "SimulatedReceiverTest.h"

namespace qor32::sim {
namespace {

using namespace std::chrono_literals;

// One engine on its own virtual receiver and clock.
class CRig : public test::SimulatedReceiverTest {
 public:
  explicit CRig(bool showsTexts) {
    ui_.showsDisplayTexts = showsTexts;
    Attach(std::make_unique<COncoreReceiver>(), Link{"Motorola Binary"}, {}, &navigation_);
    const SimPosition site;
    navigation_.SetReferenceLocation({site.latitudeDeg, site.longitudeDeg, site.heightM, site.MslHeightM()},
                                     false);
    engine_->BeginInitialization();
  }
  void TestBody() override {}

  void Run(int seconds) { RunSeconds(seconds, 0ns); }
  const qor32::test::RecordingUiSink& Ui() const { return ui_; }
  const ReceiverState& State() const { return engine_->State(); }
  const CGpsNav& Navigation() const { return navigation_; }

 private:
  CGpsNav navigation_{profile_};
};

TEST(DisplayTextsThroughReceiver, WithoutTheTextsEverySecondFixAndSatelliteComesOutTheSame) {
  CRig shown(true);
  CRig hidden(false);
  // Through the set-up and on into the running seconds, checked as it goes.
  for (int minute = 0; minute < 3; ++minute) {
    shown.Run(60);
    hidden.Run(60);
    ASSERT_EQ(hidden.Ui().seconds, shown.Ui().seconds) << "minute " << minute;
  }
  const auto& seconds = shown.Ui().seconds;
  ASSERT_GT(seconds.size(), 150u);
  EXPECT_EQ(seconds.back().fixDimension, 3);

  EXPECT_TRUE(seconds.back().locked);

  EXPECT_EQ(hidden.State().fixTime, shown.State().fixTime);
  EXPECT_EQ(hidden.State().gpsTime.EpochOffsetNs(), shown.State().gpsTime.EpochOffsetNs());
  EXPECT_EQ(hidden.State().channelsShown, shown.State().channelsShown);
  EXPECT_EQ(hidden.State().channelsSorted, shown.State().channelsSorted);
  EXPECT_EQ(hidden.Ui().inViewMasks, shown.Ui().inViewMasks);
  EXPECT_GT(shown.Ui().inViewMasks.size(), 150u);
  EXPECT_NE(shown.Ui().inViewMasks.back(), 0u);
  EXPECT_EQ(hidden.Navigation().FormattedPositions(0), shown.Navigation().FormattedPositions(0));
  EXPECT_EQ(hidden.Ui().raw, shown.Ui().raw);

  // What the one front end shows and the other never reads.
  EXPECT_NE(shown.Ui().form.utcPanelText.find("UTC Day #"), std::string::npos);
  EXPECT_FALSE(shown.Ui().form.siderealPanelText.empty());
  EXPECT_FALSE(shown.Ui().form.latitudeText.empty());
  EXPECT_GT(shown.Ui().satelliteCells, 0u);
  EXPECT_TRUE(hidden.Ui().form.utcPanelText.empty());
  EXPECT_TRUE(hidden.Ui().form.siderealPanelText.empty());
  EXPECT_TRUE(hidden.Ui().form.latitudeText.empty());
  EXPECT_EQ(hidden.Ui().satelliteCells, 0u);
}

}  // namespace
}  // namespace qor32::sim
