// The satellites grid: layout and merged cells, writing only changed texts
// (and repainting only those cells), the sort buttons by mouse and keyboard,
// and the column widths on resize.
#include "gui/SatsDataGrid.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include "model/InterfaceType.h"
#include "sats/SatelliteTable.h"

namespace qor32 {
namespace {

QString Q(const char* text) { return QString::fromUtf8(text); }

class SatsDataGridTest : public testing::Test {
 protected:
  void SetUp() override {
    grid_.resize(520, 480);
    grid_.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid_));
  }
  void Click(int row, int column, Qt::MouseButton button = Qt::LeftButton) {
    QTest::mouseClick(grid_.viewport(), button, {}, grid_.CellRect(row, column).center());
  }
  std::vector<int> Pressed() const {
    std::vector<int> columns;
    for (int column = 1; column <= 9; ++column)
      if (grid_.IsPressed(column)) columns.push_back(column);
    return columns;
  }

  CSatsDataGrid grid_;
};

TEST_F(SatsDataGridTest, LayoutHasTheHeaderScaleAndMergedCells) {
  const CSatsGridModel& model = grid_.Model();
  // A row for every entry of the channel table, of which the first 16 show
  // while empty, then the counts and the three lines.
  EXPECT_EQ(model.rowCount(), 1 + kChannelTableSize + 4);
  for (int row = 1; row <= kSatelliteGridRows; ++row) {
    const bool hidden = row >= kFirstSatelliteRow + kAlwaysShownSatelliteRows && row <= kLastSatelliteRow;
    EXPECT_EQ(grid_.isRowHidden(row - 1), hidden) << row;
  }
  EXPECT_EQ(model.columnCount(), 9);
  const char* const header[] = {"PRN", "El", "", "Azm", "Eb/No", "5", "15", "25", "35"};
  for (int column = 1; column <= 9; ++column)
    EXPECT_EQ(model.CellText(1, column), Q(header[column - 1])) << column;
  struct Span {
    int row, column, columns;
  };
  const Span spans[] = {{2, 6, 4},         {17, 6, 4},         {kLastSatelliteRow, 6, 4}, {kCountRow, 6, 2},
                        {kCountRow, 8, 2}, {kDopRow, 1, 9}, {kReceiverStatusRow, 1, 9}, {kDgpsRow, 1, 9}};
  for (const Span& s : spans) EXPECT_EQ(grid_.columnSpan(s.row - 1, s.column - 1), s.columns) << s.row;
  EXPECT_EQ(grid_.columnSpan(2 - 1, 5 - 1), 1);
  // A merged cell paints as one: its rectangle covers all its columns.
  int allColumns = 0;
  for (int column = 0; column < 9; ++column) allColumns += grid_.columnWidth(column);
  EXPECT_NEAR(grid_.CellRect(kReceiverStatusRow, 1).width(), allColumns, 1);
  EXPECT_NEAR(grid_.CellRect(2, 6).width(), 4 * grid_.columnWidth(5), 1);
}

TEST_F(SatsDataGridTest, SetCellTextWritesAndRepaintsOnlyChangedCells) {
  QSignalSpy changed(&grid_.Model(), &QAbstractItemModel::dataChanged);
  EXPECT_EQ(grid_.SetCellText(kReceiverStatusRow, 1, Q("Receiver OK")), 1);
  EXPECT_EQ(grid_.SetCellText(kReceiverStatusRow, 1, Q("Receiver OK")), 0);  // the same text: nothing
  EXPECT_EQ(grid_.SetCellText(kSatelliteGridRows + 1, 1, Q("off the grid")), 0);
  ASSERT_EQ(changed.count(), 1);
  EXPECT_EQ(changed[0][0].toModelIndex(), grid_.Model().CellIndex(kReceiverStatusRow, 1));
  EXPECT_EQ(changed[0][1].toModelIndex(), grid_.Model().CellIndex(kReceiverStatusRow, 1));

  // A refresh of the rows: exactly the cells and bars that changed are told.
  ChannelTable channels, shown, sorted, spare;
  for (auto* t : {&channels, &shown, &sorted, &spare}) t->fill(emptyChannel);
  channels[0] = {5, 40, 100, 25, 1, 8, 0x80, 1};
  channels[1] = {7, 20, 200, 30, 1, 8, 0x90, -1};
  CSatelliteGrid model;
  grid_.ApplyRows(RefreshSatelliteTable({channels, shown, sorted, spare}, kSortUnsorted, kMotorolaBinary, model));
  EXPECT_EQ(grid_.Model().CellText(2, 3), Q("\u2191"));
  EXPECT_EQ(grid_.Model().CellText(3, 3), Q("\u2193"));
  EXPECT_EQ(grid_.Model().CellText(3, 6), Q("30"));
  EXPECT_EQ(grid_.Model().Caption(3), Q("GPS, Unhealthy"));

  changed.clear();
  channels[1].signal = 31;
  grid_.ApplyRows(RefreshSatelliteTable({channels, shown, sorted, spare}, kSortUnsorted, kMotorolaBinary, model));
  ASSERT_EQ(changed.count(), 2);  // the signal and its bar in row 3, nothing else
  EXPECT_EQ(changed[0][0].toModelIndex(), grid_.Model().CellIndex(3, 5));
  EXPECT_EQ(changed[1][0].toModelIndex(), grid_.Model().CellIndex(3, 6));
}

TEST_F(SatsDataGridTest, HeaderButtonsToggleAndAtMostOneIsPressed) {
  QSignalSpy modes(&grid_, &CSatsDataGrid::SortModeChanged);
  Click(1, 2);  // "El"
  EXPECT_EQ(Pressed(), std::vector<int>{2});
  Click(1, 4);  // "Azm" releases "El"
  EXPECT_EQ(Pressed(), std::vector<int>{4});
  Click(1, 4);  // pressed again: back to the decoded order
  EXPECT_TRUE(Pressed().empty());
  Click(1, 5);
  Click(1, 1);
  EXPECT_EQ(Pressed(), std::vector<int>{1});
  std::vector<int> seen;
  for (const auto& signal : modes) seen.push_back(signal[0].toInt());
  EXPECT_EQ(seen, (std::vector<int>{1, 2, 4, 3, 0}));

  // Cells other than the buttons ignore the mouse, and so does a press that
  // ends on another button or a right click.
  modes.clear();
  Click(1, 3);
  Click(1, 7);
  Click(5, 2);
  Click(1, 2, Qt::RightButton);
  QTest::mousePress(grid_.viewport(), Qt::LeftButton, {}, grid_.CellRect(1, 2).center());
  QTest::mouseRelease(grid_.viewport(), Qt::LeftButton, {}, grid_.CellRect(1, 4).center());
  EXPECT_EQ(modes.count(), 0);
  EXPECT_EQ(Pressed(), std::vector<int>{1});

  grid_.SetSortMode(kSortByAzimuth);  // the stored mode at start
  EXPECT_EQ(Pressed(), std::vector<int>{4});
  EXPECT_EQ(grid_.SortMode(), kSortByAzimuth);
  grid_.SetSortMode(kSortUnsorted);
  EXPECT_TRUE(Pressed().empty());
  EXPECT_EQ(modes.count(), 0) << "setting the stored mode is not a user's choice";
}

TEST_F(SatsDataGridTest, ArrowKeysWalkTheButtonsAndSpaceToggles) {
  QSignalSpy modes(&grid_, &CSatsDataGrid::SortModeChanged);
  grid_.setFocus();
  EXPECT_EQ(grid_.CurrentColumn(), 1);
  struct Step {
    Qt::Key key;
    int column;
  };
  const Step steps[] = {{Qt::Key_Right, 2}, {Qt::Key_Down, 4},  {Qt::Key_Right, 5}, {Qt::Key_Right, 1},
                        {Qt::Key_Left, 5},  {Qt::Key_Up, 4},    {Qt::Key_Left, 2},  {Qt::Key_Left, 1}};
  for (const Step& step : steps) {
    QTest::keyClick(&grid_, step.key);
    EXPECT_EQ(grid_.CurrentColumn(), step.column) << step.key;
  }
  QTest::keyClick(&grid_, Qt::Key_Right);
  QTest::keyClick(&grid_, Qt::Key_Space);
  EXPECT_TRUE(grid_.IsPressed(2));
  QTest::keyClick(&grid_, Qt::Key_Space);
  EXPECT_FALSE(grid_.IsPressed(2));
  ASSERT_EQ(modes.count(), 2);
  EXPECT_EQ(modes[0][0].toInt(), kSortByElevation);
  EXPECT_EQ(modes[1][0].toInt(), kSortUnsorted);
}

TEST_F(SatsDataGridTest, ColumnWidthsFollowTheWindowWidth) {
  for (const QSize size : {QSize(300, 600), QSize(780, 600), QSize(1500, 900)}) {
    grid_.resize(size);
    QCoreApplication::processEvents();
    const auto widths = SatelliteGridColumnWidths(grid_.viewport()->width());
    for (int column = 0; column < 9; ++column)
      EXPECT_EQ(grid_.columnWidth(column), widths[static_cast<std::size_t>(column)])
          << size.width() << " column " << column + 1;
  }
}

}  // namespace
}  // namespace qor32
