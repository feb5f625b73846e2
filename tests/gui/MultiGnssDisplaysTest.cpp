// The satellite displays with a receiver of four systems (the virtual "GNSS"
// receiver: GPS, GLONASS, Galileo, BeiDou, 30 in view): every satellite a
// row of the grid, named by system and number, the rows past the first
// sixteen reached by scrolling; every satellite a point of the Az-El chart,
// GPS 5 and GLONASS 5 apart. Pictures of both are left in the artifacts
// folder (QOR32_TEST_ARTIFACTS, or the temporary folder) for the help pages.
#include <QApplication>
#include <QDir>
#include <QScrollBar>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>
#include <set>

#include "GuiTestSupport.h"
#include "core/SimLinkBridge.h"
#include "engine/ReceiverEngine.h"
#include "gui/MainFrame.h"
#include "gui/MenuCommands.h"
#include "gui/Qor32Doc.h"
#include "gui/Qor32View.h"
#include "gui/SatelliteViewChart.h"
#include "gui/SatsDataGrid.h"
#include "nav/GpsNav.h"
#include "platform/qt/QtProfile.h"
#include "sim/VirtualReceivers.h"

namespace qor32 {
namespace {

QString Q(const char* text) { return QString::fromUtf8(text); }

QString PictureDirectory() {
  const QString dir = qEnvironmentVariable("QOR32_TEST_ARTIFACTS");
  return dir.isEmpty() ? QDir::tempPath() : dir;
}

void Picture(QWidget* window, const char* name) {
  QDir().mkpath(PictureDirectory());
  QCoreApplication::processEvents();
  EXPECT_TRUE(window->grab().save(QDir(PictureDirectory()).filePath(Q(name) + Q(".png")))) << name;
}

class MultiGnssDisplays : public testing::Test {
 protected:
  MultiGnssDisplays() : profile_(dir_.filePath(Q("Qor32.ini"))), document_(dir_.filePath(Q("Qor32.qor"))) {
    const sim::VirtualReceiverModel* model = sim::FindVirtualReceiver("GNSS");
    port_ = std::make_unique<sim::CSimulatorPort>(clock_, sim::SimulatorOptions{}, sim::MakeVirtualReceiver(*model));
    ports_ = std::make_unique<sim::test::CBorrowedPortFactory>(*port_);
    profile_.WriteString(kGpsInterfaceSection, "Port", "ttyS0");
    profile_.WriteString(kGpsInterfaceSection, "COM Ports", "ttyS0");
    profile_.WriteString(kGpsInterfaceSection, "QOR Mode", "Generic NMEA");
    profile_.WriteInt(kGpsInterfaceSection, "Port Rate", 7);  // 38400 bit/s

    frame_ = std::make_unique<CMainFrame>(document_);
    engine_ = std::make_unique<CReceiverEngine>(clock_, profile_, *frame_->View(), *ports_);
    engine_->SetManualLink(true);
    frame_->SetEngine(engine_.get());
    frame_->AttachSettings(profile_, [] { return std::vector<std::string>{"ttyS0"}; });
    navigation_ = std::make_unique<CGpsNav>(profile_);
    engine_->SetNavigation(navigation_.get());
    frame_->AttachNavigation(*navigation_);
    frame_->OpenDocument();
    bridge_ = std::make_unique<sim::test::CSimLinkBridge>(
        clock_, *port_, engine_->Link(), [this] { return engine_->State().serial.baudRate; },
        LinkCallbacks{[this] { receivedPosted_ = true; }, [this] { tickPosted_ = true; }});
    engine_->InitialUpdate();
  }
  ~MultiGnssDisplays() override {
    bridge_.reset();
    engine_->SetNavigation(nullptr);
    engine_->Shutdown();
    engine_.reset();
    frame_.reset();
  }

  void RunReceiver(int seconds) {
    const std::int64_t end = clock_.MonotonicNs() + std::int64_t{seconds} * 1'000'000'000;
    while (clock_.MonotonicNs() < end) {
      bridge_->RunToNextEvent();
      if (std::exchange(receivedPosted_, false)) engine_->DispatchReceived();
      if (std::exchange(tickPosted_, false)) engine_->OnPpsTick();
      engine_->Queue().ProcessPending();
    }
    QCoreApplication::processEvents();
  }

  QTemporaryDir dir_;
  CQtProfile profile_;
  CQor32Doc document_;
  sim::test::CBridgedClock clock_;
  std::unique_ptr<sim::CSimulatorPort> port_;
  std::unique_ptr<sim::test::CBorrowedPortFactory> ports_;
  std::unique_ptr<CMainFrame> frame_;
  std::unique_ptr<CReceiverEngine> engine_;
  std::unique_ptr<CGpsNav> navigation_;
  std::unique_ptr<sim::test::CSimLinkBridge> bridge_;
  bool receivedPosted_ = false;
  bool tickPosted_ = false;
};

TEST_F(MultiGnssDisplays, EverySatelliteOfFourSystemsIsARowAndAPoint) {
  frame_->show();
  engine_->BeginInitialization();
  RunReceiver(8);

  CSatsDataGrid* grid = frame_->View()->SatelliteGrid();
  ASSERT_NE(grid, nullptr);
  std::set<QChar> letters;
  int rows = 0;
  for (int row = kFirstSatelliteRow; row <= kLastSatelliteRow; ++row) {
    const QString name = grid->Model().CellText(row, 1);
    if (name.isEmpty()) break;
    ASSERT_EQ(name.size(), 3) << name.toStdString();
    letters.insert(name[0]);
    EXPECT_FALSE(grid->isRowHidden(row - 1)) << row;
    ++rows;
  }
  EXPECT_EQ(rows, 30);
  EXPECT_EQ(letters, (std::set<QChar>{QChar('G'), QChar('R'), QChar('E'), QChar('C')}));
  EXPECT_TRUE(grid->isRowHidden(kFirstSatelliteRow + rows - 1 + 1));
  EXPECT_EQ(grid->Model().CellText(kCountRow, kVisibleColumn), Q("30 Visible"));
  // The rows past what the window holds are reached by scrolling: at the
  // first start's size, and in a taller window.
  EXPECT_GT(grid->verticalScrollBar()->maximum(), 0);
  Picture(frame_.get(), "main-gnss");
  grid->verticalScrollBar()->setValue(grid->verticalScrollBar()->maximum());
  Picture(frame_.get(), "main-gnss-scrolled");
  frame_->resize(frame_->width(), 900);
  grid->verticalScrollBar()->setValue(0);
  Picture(frame_.get(), "main-gnss-tall");

  frame_->Action(kIdViewAzElChart)->trigger();
  RunReceiver(2);
  CSatelliteViewChartDialog* chart = frame_->AzElChart();
  ASSERT_NE(chart, nullptr);
  chart->resize(560, 600);
  std::set<Gnss> systems;
  int points = 0;
  for (const SkyPoint& point : chart->Chart().Plot().Satellites()) {
    systems.insert(point.gnss);
    EXPECT_TRUE(point.withSystem);
    ++points;
  }
  EXPECT_EQ(systems, (std::set<Gnss>{Gnss::Gps, Gnss::Glonass, Gnss::Galileo, Gnss::BeiDou}));
  EXPECT_GE(points, 25);  // those above the horizon
  Picture(chart, "azelchart-gnss");
}

}  // namespace
}  // namespace qor32
