#include "gui/Qor32View.h"
#include "gui/SatsDataGrid.h"

#include <QApplication>
#include <QLabel>
#include <QTest>

#include <chrono>
#include <future>

#include <gtest/gtest.h>

namespace qor32 {
namespace {

constexpr int kPatienceMs = 5000;

QString Q(const char* text) { return QString::fromUtf8(text); }

FormTexts SampleTexts() {
  FormTexts texts;
  texts.bigClockText = "12:00:00";
  texts.utcPanelText = "UTC Day #347  12:00:00.000\r\nSunday, 13 Dec 2026\r\nGPS Week = 2449";
  texts.pcPanelText = "13:00:00.004\r\nCET";
  texts.siderealPanelText = "17:30:01\r\n17:30:02\r\n61387.50000";
  texts.gridSquareText = "JO31";
  texts.latitudeText = "51.4768 N\r\n51.4767 N\r\n51.4766 N";
  texts.longitudeText = "0.0005 W\r\n0.0004 W";  // no reference yet
  texts.altitudeGpsText = "92.0\r\n92.1\r\n92.2";
  texts.altitudeMslText = "45.0\r\n45.1\r\n45.2\r\nextra";
  texts.latencyText = "-3";
  return texts;
}

TEST(Qor32View, EngineThreadCallsAreQueuedAndNeverWaitForTheWindow) {
  CQor32View view;
  auto engineSide = std::async(std::launch::async, [&view] {
    view.SetFormTexts(SampleTexts());
    view.SetBigClockText("waiting...", BigClockColour::Red);
    view.SetGridSquareText("IO91wm");
    view.AppendRawData("-> @@Ha");
    view.SetStatusMessage("no frame yet: dropped quietly");
    view.ShowTick(true);
    view.SetStatusPane(StatusPane::Antenna, PaneLook{"Ant OK", kGreen, kWhite});
    view.SetBusy(true);
    view.SetBusy(false);
  });
  // The GUI thread is not running its loop here: a call that waited for it
  // would never return.
  const bool returnedAlone =
      engineSide.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
  if (!returnedAlone) {
    // Let the stuck thread go, so that the failure is reported, not hung.
    QTRY_VERIFY_WITH_TIMEOUT(
        engineSide.wait_for(std::chrono::seconds(0)) == std::future_status::ready, kPatienceMs);
  }
  ASSERT_TRUE(returnedAlone);
  EXPECT_EQ(view.ControlText(kBigClockControl), QString());
  EXPECT_TRUE(view.RawLines().empty());

  QTRY_COMPARE_WITH_TIMEOUT(view.ControlText(kGridSquareControl), Q("IO91wm"), kPatienceMs);
  EXPECT_EQ(view.ControlText(kBigClockControl), Q("waiting..."));
  EXPECT_EQ(view.BigClock()->Colour(), QColor(255, 0, 0));
  EXPECT_EQ(view.RawLines(), std::vector<std::string>{"-> @@Ha"});
  EXPECT_EQ(view.ControlText(kLatencyControl), Q("-3"));
}

TEST(Qor32View, FormTextsLandInTheirControlsLineByLine) {
  CQor32View view;
  view.SetFormTexts(SampleTexts());
  QTRY_COMPARE_WITH_TIMEOUT(view.ControlText(kBigClockControl), Q("12:00:00"), kPatienceMs);
  EXPECT_EQ(view.ControlText(kUtcPanelControl),
            Q("UTC Day #347  12:00:00.000\nSunday, 13 Dec 2026\nGPS Week = 2449"));
  EXPECT_EQ(view.ControlText(kPcPanelControl), Q("13:00:00.004\nCET"));
  EXPECT_EQ(view.ControlText(kSiderealPanelControl), Q("17:30:01\n17:30:02\n61387.50000"));
  EXPECT_EQ(view.ControlText(kLatitudeControl), Q("51.4768 N\n51.4767 N\n51.4766 N"));
  EXPECT_EQ(view.ControlText(kLongitudeControl), Q("0.0005 W\n0.0004 W"));
  // A line too many stays visible on the last row rather than being lost.
  EXPECT_EQ(view.ControlText(kAltitudeMslControl), Q("45.0\n45.1\n45.2\nextra"));
  EXPECT_EQ(view.findChild<QLabel*>(Q("control1214_1"))->text(), Q("51.4767 N"));
  EXPECT_EQ(view.ControlText(kGridSquareControl), Q("JO31"));

  // The TIC box exists but is hidden.
  const QWidget* tic = view.findChild<QWidget*>(Q("control1171"));
  ASSERT_NE(tic, nullptr);
  EXPECT_TRUE(tic->isHidden());

  view.SetFormTexts(FormTexts{});  // the cleared form
  QTRY_COMPARE_WITH_TIMEOUT(view.ControlText(kLatitudeControl), QString(), kPatienceMs);
  EXPECT_EQ(view.ControlText(kLatencyControl), Q("0"));
}

TEST(Qor32View, RawEchoKeepsTheLatestLinesOnly) {
  CQor32View view;
  const int total = static_cast<int>(CQor32View::kRawLinesKept) + 10;
  for (int i = 0; i < total; ++i) view.AppendRawData("line " + std::to_string(i));
  QTRY_COMPARE_WITH_TIMEOUT(view.RawLines().size(), CQor32View::kRawLinesKept, kPatienceMs);
  QCoreApplication::processEvents();
  const auto lines = view.RawLines();
  ASSERT_EQ(lines.size(), CQor32View::kRawLinesKept);
  EXPECT_EQ(lines.front(), "line 10");
  EXPECT_EQ(lines.back(), "line " + std::to_string(total - 1));
}

TEST(Qor32View, BigClockDigitsFollowTheLineHeightAndFitItsWidth) {
  CBigClockLabel clock;
  clock.SetText(Q("12:00:00"));
  clock.resize(800, 40);
  const int small = clock.FontPixelSize();
  clock.resize(800, 80);
  const int large = clock.FontPixelSize();
  EXPECT_NEAR(large, 2 * small, 3);
  QFont font(Q("Arial"));
  font.setBold(true);
  font.setPixelSize(large);
  EXPECT_NEAR(QFontMetrics(font).height(), 80, 4);  // ascent and descent fill the line

  clock.SetText(Q("PC-UTC = -123.456 ms, a long line"));
  clock.resize(200, 80);
  font.setPixelSize(clock.FontPixelSize());
  EXPECT_LE(QFontMetrics(font).horizontalAdvance(clock.Text()), 200);
}

TEST(Qor32View, BigClockColours) {
  EXPECT_EQ(CQor32View::ColourOf(BigClockColour::DarkBlue), QColor(0, 0, 128));
  EXPECT_EQ(CQor32View::ColourOf(BigClockColour::Red), QColor(255, 0, 0));
}

TEST(Qor32View, SatellitesGridIsControl1058AndTakesTheEngineRowsQueued) {
  CQor32View view;
  CSatsDataGrid* grid = view.SatelliteGrid();
  ASSERT_NE(grid, nullptr);
  EXPECT_EQ(view.findChild<QWidget*>(Q("control1058")), grid);
  SatelliteRows rows;
  rows.cells = {{19, 1, "Receiver OK"}, {2, 1, "17"}};
  rows.captions = {{2, "GPS"}};
  view.SetSatelliteRows(rows);
  EXPECT_EQ(grid->Model().CellText(kReceiverStatusRow, 1), QString());  // not before the GUI thread runs it
  QTRY_COMPARE_WITH_TIMEOUT(grid->Model().CellText(kReceiverStatusRow, 1), Q("Receiver OK"), kPatienceMs);
  EXPECT_EQ(grid->Model().CellText(2, 1), Q("17"));
  EXPECT_EQ(grid->Model().Caption(2), Q("GPS"));
}

}  // namespace
}  // namespace qor32
