#include "model/StatusBar.h"

#include <gtest/gtest.h>

namespace qor32 {
namespace {

TEST(StatusBar, PaneLooksFollowTheirTables) {
  EXPECT_EQ(AntennaLook(0), (PaneLook{"Ant OK", kGreen, kWhite}));
  EXPECT_EQ(AntennaLook(1), (PaneLook{"Ant OC Short", kRed, kWhite}));
  EXPECT_EQ(AntennaLook(2), (PaneLook{"Ant Open", kYellow, kBlack}));
  EXPECT_EQ(AntennaLook(3), (PaneLook{"Ant No Pwr", kYellow, kBlack}));
  EXPECT_EQ(AntennaLook(7), PaneLook{});
  EXPECT_EQ(PositionModeLook(0), (PaneLook{"Navigating", kGreen, kWhite}));
  EXPECT_EQ(PositionModeLook(1), (PaneLook{"Position Hold", kGreen, kWhite}));
  EXPECT_EQ(PositionModeLook(2), (PaneLook{"Surveying", kYellow, kBlack}));
  EXPECT_EQ(PositionModeLook(-1), PaneLook{});
  EXPECT_FALSE(PositionModeLook(-1).background.has_value());  // button face
}

TEST(StatusBar, ColouredPaneRepaintsOnlyOnChangeButAlwaysForNegativeValues) {
  CColouredPane pane;
  EXPECT_TRUE(pane.Show(2, AntennaLook));
  EXPECT_FALSE(pane.Show(2, AntennaLook));
  EXPECT_TRUE(pane.Show(-1, AntennaLook));
  EXPECT_TRUE(pane.Show(-1, AntennaLook));
  EXPECT_TRUE(pane.Show(0, AntennaLook));
}

TEST(StatusBar, MessagePaneAddsOnceAndRemovesTheFirstOccurrence) {
  CStatusMessage pane;
  pane.Set("Init");
  EXPECT_TRUE(pane.Add(" X"));
  EXPECT_FALSE(pane.Add(" X"));
  EXPECT_EQ(pane.Get(), "Init X");
  EXPECT_TRUE(pane.Add(" Y X"));  // not contained as a whole
  EXPECT_TRUE(pane.Remove(" X"));
  EXPECT_EQ(pane.Get(), "Init Y X");
  EXPECT_FALSE(pane.Remove("absent"));
  EXPECT_EQ(pane.Get(), "Init Y X");
}

}  // namespace
}  // namespace qor32
