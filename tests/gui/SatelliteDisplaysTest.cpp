// The satellite displays with a live 12-channel virtual receiver: after some
// simulated minutes the main window's grid shows what the engine decided,
// and the Az-El chart paints every satellite above the horizon where its
// azimuth and elevation put it. Pictures of both go to the build directory.
// Also: the chart window's own behaviour, and its traces through the
// document file.
// Before any Qt header: the receiver's catalogue names a variable "slots".
#include "core/SimTestSupport.h"

#include "gui/SatelliteViewChart.h"

#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QFontMetricsF>
#include <QTest>
#include <QToolTip>

#include <cmath>
#include <numbers>

#include <gtest/gtest.h>

#include "GuiTestSupport.h"
#include "model/InterfaceType.h"
#include "engine/ReceiverEngine.h"
#include "gui/MainFrame.h"
#include "gui/MenuCommands.h"
#include "gui/Qor32Doc.h"
#include "gui/Qor32View.h"
#include "gui/SatsDataGrid.h"
#include "protocols/Decoders.h"
#include "sats/SatelliteTable.h"
#include "sim/MemoryPort.h"
#include "support/MemoryProfile.h"

namespace qor32 {
namespace {

using namespace std::chrono_literals;

QPalette DarkPalette() {
  QPalette dark;
  dark.setColor(QPalette::Window, QColor(45, 45, 48));
  dark.setColor(QPalette::WindowText, QColor(220, 220, 220));
  dark.setColor(QPalette::Base, QColor(30, 30, 30));
  dark.setColor(QPalette::AlternateBase, QColor(45, 45, 48));
  dark.setColor(QPalette::Text, QColor(220, 220, 220));
  dark.setColor(QPalette::Button, QColor(60, 60, 64));
  dark.setColor(QPalette::ButtonText, QColor(220, 220, 220));
  dark.setColor(QPalette::Highlight, QColor(38, 79, 120));
  dark.setColor(QPalette::HighlightedText, QColor(255, 255, 255));
  dark.setColor(QPalette::Mid, QColor(90, 90, 90));
  dark.setColor(QPalette::Light, QColor(80, 80, 84));
  dark.setColor(QPalette::Midlight, QColor(70, 70, 74));
  dark.setColor(QPalette::Dark, QColor(20, 20, 20));
  dark.setColor(QPalette::Shadow, QColor(0, 0, 0));
  return dark;
}

void Save(QWidget& widget, const QString& name) {
  const QString path = test::ArtifactPath(name);
  EXPECT_TRUE(widget.grab().save(path, "PNG")) << path.toStdString();
}

void Settle() {
  for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
}

// The main window with an engine that decodes a virtual receiver on the
// test's thread; the receiver's time is a fake clock.
class LiveSatellites : public testing::Test {
 protected:
  void SetUp() override {
    frame_.AttachSettings(profile_, [] { return std::vector<std::string>{}; });
    frame_.OpenDocument();
    frame_.SetEngine(&engine_);
    engine_.SetInterfaceType(kMotorolaBinary);
    engine_.SetSearchInProgress(false);
    engine_.State().channelCount = 12;
  }
  void TearDown() override { frame_.SetEngine(nullptr); }

  void Run(std::chrono::seconds duration) {
    for (auto second = 0s; second < duration; ++second) {
      sim::test::RunToFraction(receiverClock_, *port_, 500ms);
      for (const auto& message : sim::test::FrameOncore(port_->TakeReceived()))
        DecodeOncoreMessage(engine_, message);
      if (second.count() % 10 == 0) QCoreApplication::processEvents();
    }
    Settle();
  }
  // A long stretch of the receiver's life in steps: one second heard after
  // each step of silence.
  void RunSteps(std::chrono::seconds step, int count) {
    for (int i = 0; i < count; ++i) {
      receiverClock_.Advance(step);
      port_->Pump();
      port_->TakeReceived();
      Run(1s);
    }
  }
  CSatelliteViewChart& Chart() { return frame_.AzElChart()->Chart(); }
  CSatsDataGrid& Grid() { return *frame_.View()->SatelliteGrid(); }
  // The rows of the view's grid as the engine wrote them.
  void ExpectGridShowsTheEngineModel() {
    const CSatelliteGrid& model = engine_.State().satelliteGrid;
    for (int row = 2; row <= 21; ++row) {
      for (int column = 1; column <= 9; ++column)
        ASSERT_EQ(Grid().Model().CellText(row, column).toStdString(), model.CellText(row, column))
            << row << "," << column;
      ASSERT_EQ(Grid().Model().Caption(row).toStdString(), model.Caption(row)) << row;
    }
  }
  // Every satellite of the table above the horizon is painted at its place.
  void ExpectChartShowsTheTable() {
    const QRect area = Chart().rect();
    const double radius = 0.425 * std::min(area.width(), area.height());
    int above = 0;
    for (const ChannelRecord& record : engine_.State().channelsSorted) {
      if (record.elevation <= 0) continue;
      ++above;
      const auto at = Chart().SatellitePosition(record.svid);
      ASSERT_TRUE(at.has_value()) << record.svid;
      const double azimuth = record.azimuth * std::numbers::pi / 180.0;
      const double distance = radius * (90 - record.elevation) / 90.0;
      EXPECT_NEAR(at->x(), area.width() / 2.0 + distance * std::sin(azimuth), 1e-6) << record.svid;
      EXPECT_NEAR(at->y(), area.height() / 2.0 - distance * std::cos(azimuth), 1e-6) << record.svid;
      EXPECT_EQ(Chart().SatelliteAt(*at), record.svid);
    }
    EXPECT_GE(above, 8);
    EXPECT_EQ(Chart().Plot().Satellites().size(), static_cast<std::size_t>(above));
  }

  QTemporaryDir dir_;
  CQor32Doc document_{dir_.filePath(QStringLiteral("Qor32.qor"))};
  test::MemoryProfile profile_;
  CMainFrame frame_{document_};
  test::FakeClock engineClock_;
  CMemoryPortFactory ports_;
  CReceiverEngine engine_{engineClock_, profile_, *frame_.View(), ports_};
  test::FakeClock receiverClock_;
  std::unique_ptr<sim::CSimulatorPort> port_ = sim::test::MakeOncorePort(receiverClock_);
};

TEST_F(LiveSatellites, GridAndChartShowTheVirtualReceiverAfterThreeMinutes) {
  frame_.resize(760, 820);
  frame_.show();
  Run(180s);

  ExpectGridShowsTheEngineModel();
  int rows = 0, arrows = 0;
  for (int row = 2; row <= 17; ++row) {
    if (Grid().Model().CellText(row, 1).isEmpty()) continue;
    ++rows;
    const QString arrow = Grid().Model().CellText(row, 3);
    arrows += arrow == QStringLiteral("\u2191") || arrow == QStringLiteral("\u2193");
    EXPECT_FALSE(Grid().Model().Caption(row).isEmpty()) << row;
  }
  EXPECT_GE(rows, 8);
  EXPECT_GE(arrows, rows / 2) << "three minutes show most satellites rising or setting";
  Save(frame_, QStringLiteral("sats-main-window.png"));

  // The chart, shown through its menu command, at several sizes.
  frame_.Action(kIdViewAzElChart)->trigger();
  engine_.Queue().ProcessPending();
  Settle();
  CSatelliteViewChartDialog& dialog = *frame_.AzElChart();
  ASSERT_TRUE(dialog.isVisible());
  EXPECT_FALSE(Chart().Plot().Traces().Empty());
  for (const QSize size : {QSize(250, 250), QSize(600, 640), QSize(1400, 1000)}) {
    dialog.resize(size);
    Settle();
    SCOPED_TRACE(size.width());
    ExpectChartShowsTheTable();
    Save(dialog, QStringLiteral("sats-chart-%1.png").arg(size.width()));
  }
  EXPECT_GE(Chart().LabelPixelSize(), 8);

  // The desktop's dark palette.
  frame_.setPalette(DarkPalette());
  dialog.setPalette(DarkPalette());
  dialog.resize(600, 640);
  Settle();
  EXPECT_TRUE(Chart().DarkBackground());
  EXPECT_NE(Chart().Paint(kSkyBlue), QColor(0, 0, 255)) << "blue on black is lifted";
  Save(dialog, QStringLiteral("sats-chart-dark.png"));
  Save(frame_, QStringLiteral("sats-main-window-dark.png"));
  frame_.resize(480, 560);
  Settle();
  Save(frame_, QStringLiteral("sats-main-window-small.png"));
}

TEST_F(LiveSatellites, HalfADayOfPassesTeachesTheHorizonAllRound) {
  CSatelliteViewChartDialog& dialog = *frame_.AzElChart();
  dialog.resize(600, 640);
  dialog.show();
  RunSteps(120s, 12 * 30);  // half a day, heard every other minute
  const CHorizonTraces& traces = Chart().Plot().Traces();
  int horizon = 0, high = 0;
  for (const auto& r : traces.Horizon()) horizon += r.has_value();
  for (const auto& r : traces.High()) high += r.has_value();
  EXPECT_GE(horizon, 120) << "of 180 sectors";
  EXPECT_GE(high, 30) << "of 36 sectors";
  ExpectChartShowsTheTable();
  Save(dialog, QStringLiteral("sats-chart-half-day.png"));
}

TEST_F(LiveSatellites, HeaderButtonSortsTheRowsThroughTheEngine) {
  frame_.resize(760, 820);
  frame_.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame_));
  Run(20s);
  QTest::mouseClick(Grid().viewport(), Qt::LeftButton, {}, Grid().CellRect(1, 2).center());
  EXPECT_GE(engine_.Queue().ProcessPending(), 1);  // the sort, and what the receiver queued meanwhile
  Settle();
  EXPECT_EQ(engine_.State().satelliteSortMode, kSortByElevation);
  ExpectGridShowsTheEngineModel();
  int previous = 91;
  for (int row = 2; row <= 17 && !Grid().Model().CellText(row, 1).isEmpty(); ++row) {
    const int elevation = Grid().Model().CellText(row, 2).toInt();
    EXPECT_LE(elevation, previous) << row;
    previous = elevation;
  }
}

// --- The chart window ----------------------------------------------------------------

class ChartDialogTest : public testing::Test {
 protected:
  void SetUp() override {
    dialog_.resize(500, 540);
    dialog_.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog_));
  }
  test::MemoryProfile profile_;
  CSatelliteViewChartDialog dialog_{profile_};
};

TEST_F(ChartDialogTest, ResetAsksFirstAndOnlyYesRestartsTheTraces) {
  dialog_.AddSatellite(12, 100, 8, 40, 1, true);
  const CHorizonTraces learned = dialog_.Chart().Plot().Traces();
  QString asked;
  bool answer = false;
  dialog_.SetConfirmation([&](const QString& text) {
    asked = text;
    return answer;
  });
  dialog_.ResetButton().click();
  EXPECT_TRUE(asked.startsWith(QStringLiteral("WARNING: This will restart the horizon \nline generation.")));
  EXPECT_TRUE(asked.endsWith(QStringLiteral("Do you really want to do this?")));
  EXPECT_EQ(dialog_.Chart().Plot().Traces(), learned);
  answer = true;
  dialog_.ResetButton().click();
  EXPECT_TRUE(dialog_.Chart().Plot().Traces().Empty());
  EXPECT_TRUE(dialog_.Chart().Plot().Satellite(12).has_value()) << "the satellites stay";
}

TEST_F(ChartDialogTest, HoverShowsTheSatelliteAfterHalfASecond) {
  dialog_.ShowSatellites({{12, 45, 30, 40, 1, true}, {200, 300, 10, 0, -1, false}});
  const QPointF at = *dialog_.Chart().SatellitePosition(12);
  EXPECT_EQ(dialog_.Chart().HoverText(at), QStringLiteral("PRN 12, Azm = 45, El = 30, Eb/No = 40"));
  EXPECT_EQ(dialog_.Chart().HoverText(*dialog_.Chart().SatellitePosition(200)),
            QStringLiteral("PRN 200, Azm = 300, El = 10, Eb/No = 0"));
  EXPECT_EQ(dialog_.Chart().HoverText(dialog_.Chart().PositionOf(180, 0.5)), QString());

  QTest::mouseMove(&dialog_.Chart(), at.toPoint());
  QTRY_COMPARE_WITH_TIMEOUT(QToolTip::text(), QStringLiteral("PRN 12, Azm = 45, El = 30, Eb/No = 40"), 3000);
  QToolTip::hideText();
}

TEST_F(ChartDialogTest, ClosingForgetsTheSatellitesButNotTheTraces) {
  dialog_.ShowSatellites({{12, 45, 30, 40, 1, true}, {140, 300, 10, 20, -1, true}});
  ASSERT_EQ(dialog_.Chart().Plot().Satellites().size(), 2u);
  dialog_.close();
  EXPECT_TRUE(dialog_.Chart().Plot().Satellites().empty());
  EXPECT_FALSE(dialog_.Chart().Plot().Traces().Empty());
}

TEST_F(ChartDialogTest, ASmallChartKeepsWholeLabelsInASmallerFont) {
  dialog_.ShowSatellites({{12, 45, 30, 40, 1, true}});
  CSatelliteViewChart& chart = dialog_.Chart();
  chart.setFixedSize(500, 500);
  const int large = chart.SatelliteLabelPixelSize();
  EXPECT_EQ(large, chart.LabelPixelSize());
  EXPECT_TRUE(chart.grab().save(test::ArtifactPath(QStringLiteral("qor32-azel-large.png"))));
  for (int side : {300, 200, 140}) {
    SCOPED_TRACE(side);
    chart.setFixedSize(side, side);
    ASSERT_LT(chart.Geometry().radius, 150.0);
    const int small = chart.SatelliteLabelPixelSize();
    EXPECT_LT(small, large);
    EXPECT_GE(small, 6);
    // "number,signal" stays readable beside its symbol: no wider than a
    // third of the chart's radius.
    QFont font = chart.font();
    font.setBold(true);
    font.setPixelSize(small);
    EXPECT_LE(QFontMetricsF(font).horizontalAdvance(QStringLiteral("12,40")), chart.Geometry().radius / 3 + 1);
  }
  EXPECT_TRUE(chart.grab().save(test::ArtifactPath(QStringLiteral("qor32-azel-small.png"))));
}

TEST_F(ChartDialogTest, TinyWindowsPaintWithoutAChart) {
  dialog_.ShowSatellites({{12, 45, 30, 40, 1, true}});
  dialog_.Chart().setFixedSize(2, 2);
  EXPECT_FALSE(dialog_.Chart().Geometry().Drawable());
  EXPECT_FALSE(dialog_.Chart().SatellitePosition(12).has_value());
  EXPECT_FALSE(dialog_.Chart().grab().isNull());
}

// --- Traces through the document file --------------------------------------------------

class ChartDocumentTest : public testing::Test {
 protected:
  QString Path() const { return dir_.filePath(QStringLiteral("Qor32.qor")); }
  // A run of the program: open the document, let fn work, close.
  CHorizonTraces Run(const std::function<void(CSatelliteViewChartDialog&)>& fn = {}) {
    CQor32Doc document(Path());
    CMainFrame frame(document);
    frame.AttachSettings(profile_, [] { return std::vector<std::string>{}; });
    frame.OpenDocument();
    if (fn) fn(*frame.AzElChart());
    const CHorizonTraces traces = frame.AzElChart()->Chart().Plot().Traces();
    frame.ShutDown();
    return traces;
  }
  void Write(const QByteArray& bytes) {
    QFile file(Path());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
  }
  QTemporaryDir dir_;
  test::MemoryProfile profile_;
};

TEST_F(ChartDocumentTest, TracesSurviveARestart) {
  EXPECT_TRUE(Run().Empty());
  const CHorizonTraces learned = Run([](CSatelliteViewChartDialog& chart) {
    for (int azimuth = 0; azimuth < 360; azimuth += 5) chart.AddSatellite(3, azimuth, 5 + azimuth / 10, 35, 1, true);
  });
  ASSERT_FALSE(learned.Empty());
  EXPECT_EQ(Run(), learned);
  EXPECT_EQ(Run(), learned) << "a run without satellites keeps them";
}

TEST_F(ChartDocumentTest, OlderOrDamagedFilesGiveEmptyOrPartTraces) {
  CHorizonTraces traces;
  traces.Learn(100, 0.8);
  traces.Learn(200, 0.3);
  const std::string stored = traces.Store();

  // The older form: the horizon line only.
  Write(CQor32Doc::Serialize(DocObject{CSatelliteViewChartDialog::kClassTag, traces.Store(1)}));
  const CHorizonTraces old = Run();
  EXPECT_EQ(old.Horizon(), traces.Horizon());
  EXPECT_EQ(old.High(), TraceRadii{});

  const QByteArray damaged[] = {
      CQor32Doc::Serialize(DocObject{CSatelliteViewChartDialog::kClassTag, stored.substr(0, stored.size() / 2)}),
      CQor32Doc::Serialize(DocObject{"SomethingElse", stored}),
      CQor32Doc::Serialize(std::nullopt),
      CQor32Doc::Serialize(DocObject{CSatelliteViewChartDialog::kClassTag, stored}).left(100),
      QByteArray("\x00\xff garbage", 10),
  };
  for (const QByteArray& bytes : damaged) {
    Write(bytes);
    EXPECT_TRUE(Run().Empty()) << bytes.left(40).toStdString();
  }
}

}  // namespace
}  // namespace qor32
