// The refresh of the satellites grid from the channel table: direction, the
// signal of channels not used for the fix, sort orders, rows and captions,
// the changed cells, the in-view mask and the chart trigger.
#include <gtest/gtest.h>

#include <algorithm>

#include "model/InterfaceType.h"
#include "sats/SatelliteTable.h"

namespace qor32 {
namespace {

constexpr std::uint8_t kUsed = 0x80;

ChannelRecord Sat(int svid, int elevation, int azimuth, int signal, std::uint8_t status = kUsed,
                  int direction = 0, std::uint8_t mode = 8) {
  return {svid, elevation, azimuth, signal, 1, mode, status, direction};
}

class SatelliteTableTest : public testing::Test {
 protected:
  void SetUp() {
    for (auto* table : {&channels_, &shown_, &sorted_, &spare_}) table->fill(emptyChannel);
  }
  SatelliteRows Refresh(int sortMode = kSortUnsorted, int interfaceType = kMotorolaBinary) {
    return RefreshSatelliteTable({channels_, shown_, sorted_, spare_}, sortMode, interfaceType, grid_);
  }
  void Set(std::initializer_list<ChannelRecord> records) {
    channels_.fill(emptyChannel);
    std::size_t k = 0;
    for (const auto& r : records) channels_[k++] = r;
  }
  std::vector<std::string> Column(int column) {
    std::vector<std::string> texts;
    for (int row = kFirstSatelliteRow; row <= kLastSatelliteRow; ++row)
      if (!grid_.CellText(row, 1).empty()) texts.push_back(grid_.CellText(row, column));
    return texts;
  }

  ChannelTable channels_, shown_, sorted_, spare_;
  CSatelliteGrid grid_;
};

TEST_F(SatelliteTableTest, OnlyTrackedSatellitesWithASignalGetARow) {
  Set({Sat(0, 10, 10, 20), Sat(5, 40, 100, 25), Sat(7, 20, 200, 30, 0x20), Sat(256, 1, 1, 1),
       Sat(9, 60, 300, 0), Sat(32, 95, 360, 45, kUsed, -1), Sat(40, 5, 5, 12)});
  const SatelliteRows rows = Refresh();
  EXPECT_EQ(Column(1), (std::vector<std::string>{"5", "32", "40"}));
  EXPECT_EQ(Column(2), (std::vector<std::string>{"40", "", "5"}));   // beyond 90: empty
  EXPECT_EQ(Column(3), (std::vector<std::string>{"", kSettingArrow, ""}));
  EXPECT_EQ(Column(4), (std::vector<std::string>{"100", "", "5"}));  // 360 and beyond: empty
  EXPECT_EQ(Column(5), (std::vector<std::string>{"25", "45", "12"}));
  EXPECT_EQ(Column(6), (std::vector<std::string>{"25", "40", "12"}));  // the bar ends at 40
  EXPECT_EQ(grid_.Caption(2), "GPS");
  EXPECT_EQ(grid_.Caption(4), "BeiDou");
  // A channel not used for the fix has no signal, so no row.
  EXPECT_EQ(channels_[2].signal, 0);
  EXPECT_EQ(shown_[2].signal, 0);
  EXPECT_TRUE(rows.refreshed);
  EXPECT_EQ(rows.inViewMask, (1u << 4) | (1u << 31));
  EXPECT_TRUE(rows.chartChanged);
  EXPECT_EQ(spare_[0].svid, 5);
  EXPECT_EQ(spare_[3], emptyChannel);
}

TEST_F(SatelliteTableTest, SortModesOrderTheRows) {
  struct Case {
    int mode;
    std::vector<std::string> svids;
  };
  const Case cases[] = {
      {kSortBySvid, {"3", "8", "21"}},
      {kSortByElevation, {"21", "3", "8"}},
      {kSortByAzimuth, {"8", "21", "3"}},
      {kSortBySignal, {"3", "21", "8"}},
      {kSortUnsorted, {"8", "21", "3"}},
  };
  for (const auto& c : cases) {
    Set({Sat(8, 10, 50, 20), Sat(21, 70, 90, 25), Sat(3, 40, 300, 30)});
    Refresh(c.mode);
    EXPECT_EQ(Column(1), c.svids) << "mode " << c.mode;
    EXPECT_EQ(shown_[0].svid, 8) << "the shown copy keeps channel order";
  }
}

TEST_F(SatelliteTableTest, DirectionFollowsTheElevationOfThePreviousRefresh) {
  Set({Sat(1, 30, 0, 20), Sat(2, 30, 0, 20), Sat(3, 30, 0, 20, kUsed, 1), Sat(4, 30, 0, 20),
       Sat(5, 0, 0, 20)});
  channels_[1].direction = -1;
  Refresh();
  Set({Sat(1, 31, 0, 20), Sat(2, 30, 0, 20), Sat(3, 30, 0, 20), Sat(4, 29, 0, 20, kUsed, 1),
       Sat(5, 12, 0, 20)});
  Refresh();
  EXPECT_EQ(channels_[0].direction, 1);   // risen
  EXPECT_EQ(channels_[1].direction, -1);  // unchanged elevation keeps the old direction
  EXPECT_EQ(channels_[2].direction, 1);
  EXPECT_EQ(channels_[3].direction, 1);   // a direction from "@@Bb" stands
  EXPECT_EQ(channels_[4].direction, 0);   // nothing to compare with
  EXPECT_EQ(Column(3), (std::vector<std::string>{kRisingArrow, kSettingArrow, kRisingArrow, kRisingArrow, ""}));
}

TEST_F(SatelliteTableTest, OnlyChangedCellsAreSentAndOnlyRowChangesRedrawTheChart) {
  Set({Sat(5, 40, 100, 25), Sat(7, 20, 200, 30)});
  EXPECT_FALSE(Refresh().cells.empty());

  SatelliteRows same = Refresh();
  EXPECT_TRUE(same.cells.empty());
  EXPECT_TRUE(same.captions.empty());
  EXPECT_FALSE(same.chartChanged);

  channels_[1].signal = 31;
  SatelliteRows signal = Refresh();
  EXPECT_EQ(signal.cells, (std::vector<SatelliteCell>{{3, 5, "31"}, {3, 6, "31"}}));
  EXPECT_TRUE(signal.chartChanged);

  channels_[1].status = kUsed | 0x10;
  SatelliteRows caption = Refresh();
  EXPECT_TRUE(caption.cells.empty());
  EXPECT_EQ(caption.captions, (std::vector<SatelliteCaption>{{3, "GPS, Unhealthy"}}));
  EXPECT_FALSE(caption.chartChanged);

  // A satellite that drops out clears its row, and leaves the chart at once.
  Set({Sat(5, 40, 100, 25)});
  SatelliteRows gone = Refresh();
  EXPECT_TRUE(gone.chartChanged);
  EXPECT_EQ(std::count_if(gone.chart.begin(), gone.chart.end(), [](const ChannelRecord& c) { return c.svid == 7; }),
            0);
  EXPECT_FALSE(Refresh().chartChanged);
  EXPECT_EQ(grid_.CellText(3, 1), "");
  EXPECT_EQ(grid_.Caption(3), "");
  EXPECT_EQ(spare_[1], emptyChannel);
}

TEST_F(SatelliteTableTest, ClearingTheGridEmptiesEveryShownCell) {
  Set({Sat(5, 40, 100, 25)});
  Refresh();
  grid_.SetCellText(kCountRow, kVisibleColumn, "7 Visible");
  grid_.TakeChanges();
  const SatelliteRows cleared = grid_.Clear();
  EXPECT_EQ(cleared.cells.size(), 6u);  // five cells and the bar of row 2, one count cell
  EXPECT_EQ(cleared.captions, (std::vector<SatelliteCaption>{{2, ""}}));
  EXPECT_EQ(grid_.CellText(2, 1), "");
  EXPECT_TRUE(grid_.Clear().Empty());
}

TEST(SatelliteCaptions, TheBarCaptionNamesTheSystemOrTheTrackingState) {
  struct Case {
    int svid;
    std::uint8_t status;
    int interfaceType;
    const char* caption;
  };
  const Case cases[] = {
      {5, kUsed, kMotorolaBinary, "GPS"},
      {5, kUsed | 0x40 | 0x10 | 0x08 | 0x01, kMotorolaBinary, "GPS, Momentum Alert, Unhealthy, SA, Parity Error"},
      {5, kUsed | 0x20, kGenericNmea, "GPS"},  // anti-spoof has no word
      {130, kUsed, kMotorolaBinary, "SBAS"},
      {220, kUsed, kMotorolaBinary, "Galileo"},
      {40, kUsed, kMotorolaBinary, "BeiDou"},
      {160, kUsed, kMotorolaBinary, "BeiDou"},
      {175, kUsed, kMotorolaBinary, "IMES"},
      {190, kUsed, kMotorolaBinary, "QZSS"},
      {70, kUsed, kMotorolaBinary, "GLONASS"},
      {255, kUsed, kMotorolaBinary, "GLONASS"},
      {100, kUsed, kMotorolaBinary, ""},
      {5, kUsed | 0x02, kCmcAllstar, "MeasReady"},
      {5, kUsed | 0x03, kCmcRxOnly, "Nav"},
      {5, kUsed, kUnnamedType, ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(TrackedCaption(ChannelRecord{c.svid, 0, 0, 1, 1, 8, c.status, 0}, c.interfaceType),
              c.caption)
        << c.svid << " type " << c.interfaceType;
  EXPECT_EQ(ChannelModeText(0), "Code Search");
  EXPECT_EQ(ChannelModeText(8), "Available");
  EXPECT_EQ(ChannelModeText(9), "Not Locked");
}

}  // namespace
}  // namespace qor32
