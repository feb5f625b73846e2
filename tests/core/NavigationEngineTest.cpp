// The receiver engine with the navigation engine installed: the decoders'
// values, the position-hold query, the per-second refresh and the reference
// location commands.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/ReceiverEngine.h"
#include "nav/GeoidTable.h"
#include "nav/GpsNav.h"
#include "sim/MemoryPort.h"
#include "support/FakeClock.h"
#include "support/MemoryProfile.h"
#include "support/RecordingUiSink.h"

namespace qor32 {
namespace {

using namespace std::string_literals;

struct NavigationSink : test::RecordingUiSink {
  void SetNavigationReport(const NavigationReport& report) override { reports.push_back(report); }
  std::vector<NavigationReport> reports;
};

// The engine on the test's thread (no port opened: commands stay in
// transmitList), with a navigation engine over the same store.
class NavigationEngineTest : public testing::Test {
 protected:
  NavigationEngineTest() {
    engine_.SetNavigation(&nav_);
    engine_.SetGeoidSource(GeoidSeparation);
    engine_.SetSearchInProgress(false);
  }
  std::vector<std::string> Sent() {
    std::vector<std::string> sent;
    while (!engine_.Link().transmitList.IsEmpty()) sent.push_back(engine_.Link().transmitList.RemoveHead());
    return sent;
  }

  test::FakeClock clock_;
  test::MemoryProfile profile_;
  NavigationSink ui_;
  CMemoryPortFactory ports_;
  CGpsNav nav_{profile_};
  CReceiverEngine engine_{clock_, profile_, ui_, ports_};
};

TEST_F(NavigationEngineTest, TheDecodersValuesReachTheNavigationEngine) {
  engine_.NavSetDops(2.1, 1.8, -1, 1.2, 0.9);
  engine_.NavSetTrackedSatellites(7);
  engine_.NavSetSpeed(3.5);
  engine_.NavSetHeading(-1);
  engine_.NavSetSolutionQuality(2);
  EXPECT_EQ(nav_.GetTrackedSatellites(), 7);
  EXPECT_EQ(nav_.GetSpeed(), 3.5);
  EXPECT_EQ(nav_.GetHeading(), -1);
  EXPECT_EQ(nav_.GetSolutionQuality(), 2);
  EXPECT_EQ(nav_.GetDopText(), "DOPs: G=2.1 P=1.8 V=1.2 T=0.9 ");
  EXPECT_EQ(engine_.NavDopText(), nav_.GetDopText());
  EXPECT_EQ(engine_.State().nav, NavigationInputs{});  // kept by the navigation engine only
}

TEST_F(NavigationEngineTest, ANewFixDimensionQueriesTheOncorePositionHoldOnceTheMessageIsDone) {
  engine_.SetInterfaceType(kMotorolaBinary);
  engine_.State().channelCount = 12;
  engine_.NavSetFixDimension(3);
  EXPECT_TRUE(Sent().empty());  // not from inside the decoder
  engine_.Queue().ProcessPending();
  auto sent = Sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].substr(0, 5), "@@Gd\xFF"s);
  EXPECT_EQ(engine_.NavFixDimension(), 3);

  engine_.NavSetFixDimension(3);  // unchanged: nothing
  engine_.State().channelCount = 8;
  engine_.NavSetFixDimension(2);
  engine_.Queue().ProcessPending();
  sent = Sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].substr(0, 5), "@@At\xFF"s);

  for (int type : {kMotorolaBinaryRxOnly, kGenericNmea, kCmcAllstar}) {
    engine_.SetInterfaceType(type);
    engine_.NavSetFixDimension(type == kGenericNmea ? 1 : 3);
    engine_.Queue().ProcessPending();
    EXPECT_TRUE(Sent().empty()) << type;
  }
}

TEST_F(NavigationEngineTest, EachSecondRefreshesThePositionBlockTheLockAndTheReport) {
  engine_.InitialUpdate();
  EXPECT_EQ(engine_.State().gpsTime.RefLatitude(), 39.0903321);
  engine_.NavSetTrackedSatellites(2);
  engine_.UpdateTimeDisplay();
  EXPECT_TRUE(engine_.State().outOfLock);

  engine_.NavSetTrackedSatellites(8);
  engine_.UpdateTimeDisplay();
  EXPECT_FALSE(engine_.State().outOfLock);
  engine_.NavSetFixDimension(3);
  engine_.UpdatePositionDisplay(52.9103, 6.8667, 85.5, 40.0);
  EXPECT_EQ(ui_.gridSquares.back(), "JO32kv.48");
  engine_.UpdateTimeDisplay();
  const FormTexts& form = engine_.State().form;
  EXPECT_EQ(form.latitudeText, "52.9103000°\r\n52.9103000°\r\n39.0903321°");
  EXPECT_EQ(form.altitudeMslText, "   40.00m\r\n   40.00m\r\n   54.98m");
  ASSERT_FALSE(ui_.reports.empty());
  EXPECT_EQ(ui_.reports.back().lockedSinceText, "30Nov26 12:00:00 UTC");
  EXPECT_TRUE(ui_.reports.back().hasFix);

  // The same report again is not sent again.
  const std::size_t reports = ui_.reports.size();
  engine_.UpdateTimeDisplay();
  EXPECT_EQ(ui_.reports.size(), reports);
  engine_.State().navFormat = 1;
  engine_.UpdateTimeDisplay();
  EXPECT_EQ(engine_.State().form.longitudeText, "   6° 52.00200'\r\n   6° 52.00200'\r\n -76° 36.24725'");
}

TEST_F(NavigationEngineTest, TheReferenceLocationCommandsStoreItAndMoveTheSiderealTime) {
  engine_.SetInterfaceType(kMotorolaBinaryRxOnly);
  EXPECT_FALSE(engine_.ReferenceFromCurrent());  // no fix yet
  EXPECT_FALSE(engine_.ReferenceFromAverage());
  ASSERT_EQ(ui_.messages.size(), 2u);
  EXPECT_EQ(ui_.messages[0].first, MessageIcon::Warning);
  EXPECT_EQ(nav_.GetReferenceLocation().latitude, 39.0903321);

  engine_.NavSetTrackedSatellites(8);
  engine_.NavSetFixDimension(3);
  engine_.UpdateTimeDisplay();  // locks
  engine_.UpdatePositionDisplay(52.9103, 6.8667, 85.5, 40.0);
  EXPECT_TRUE(engine_.ReferenceFromCurrent());
  EXPECT_EQ(nav_.GetReferenceLocation(), (Position{52.9103, 6.8667, 85.5, 40.0}));
  EXPECT_EQ(engine_.State().gpsTime.RefLongitude(), 6.8667);
  EXPECT_EQ(profile_.GetString(kRefLocationSection, "Longitude", ""), "6.8666999999999998");
  EXPECT_TRUE(Sent().empty());  // a receiver only listened to gets nothing
  EXPECT_EQ(ui_.reports.back().reference, nav_.GetReferenceLocation());

  engine_.SetReferenceLocation({-33.8568, 151.2153, 62.4, 40.3}, false);
  EXPECT_EQ(engine_.State().gpsTime.RefLatitude(), -33.8568);
  EXPECT_EQ(profile_.GetInt(kRefLocationSection, "Ref_Loc_On_Start", -1), 0);
  EXPECT_TRUE(engine_.ReferenceFromAverage());  // the average of the one fix
  EXPECT_EQ(nav_.GetReferenceLocation().latitude, 52.9103);
  EXPECT_FALSE(nav_.LoadReferenceOnStart());  // "from Average" keeps the flag
}

}  // namespace
}  // namespace qor32
