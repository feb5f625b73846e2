#include "gui/PortDialog.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QStatusBar>
#include <QTest>
#include <QTimer>

#include "gui/MainFrame.h"
#include "gui/Qor32Doc.h"
#include "gui/Qor32View.h"
#include "gui/SatsDataGrid.h"
#include "link/PortChoices.h"
#include "receiver/RxModeSettings.h"
#include "timing/WeekRollover.h"
#include "support/MemoryProfile.h"
#include "GuiTestSupport.h"

namespace qor32 {
namespace {

PortSettings::PortProbe Probe(std::vector<std::string> ports) {
  return [ports] { return ports; };
}

void Choose(CPortDialog& dialog, const QString& type) {
  const int index = dialog.TypeCombo()->findText(type);
  ASSERT_GE(index, 0) << type.toStdString();
  dialog.TypeCombo()->setCurrentIndex(index);
  emit dialog.TypeCombo()->activated(index);
}

TEST(PortDialog, ChoosingATypeChecksItsRateAndTheAutoRestartRule) {
  test::MemoryProfile profile;
  CPortDialog dialog(profile, Probe({"ttyUSB0"}));
  Choose(dialog, "Motorola Binary");
  EXPECT_TRUE(dialog.RateButton(4)->isChecked());  // "9600 bps"
  EXPECT_TRUE(dialog.RateButton(0)->isEnabled());
  EXPECT_TRUE(dialog.AutoRestartBox()->isEnabled());
  dialog.AutoRestartBox()->setChecked(true);

  Choose(dialog, "Garmin NMEA");
  EXPECT_FALSE(dialog.AutoRestartBox()->isChecked());
  EXPECT_FALSE(dialog.AutoRestartBox()->isEnabled());
  EXPECT_TRUE(dialog.RateButton(3)->isChecked());  // "4800 bps"

  Choose(dialog, "Search");
  dialog.show();
  dialog.grab().save(test::ArtifactPath("qor32-port-dialog.png"));
  EXPECT_TRUE(dialog.RateButton(3)->isChecked());
  for (int i = 0; i < 10; ++i) EXPECT_FALSE(dialog.RateButton(i)->isEnabled()) << i;
}

TEST(PortDialog, AFirstStartFindsThePortsAndOkStoresTheSearchRate) {
  test::MemoryProfile profile;
  CPortDialog dialog(profile, Probe({"ttyUSB0", "ttyS0"}));
  EXPECT_EQ(dialog.PortCombo()->itemText(0), "TCP/IP");
  EXPECT_EQ(dialog.PortCombo()->currentText(), "ttyUSB0");
  EXPECT_EQ(dialog.TypeCombo()->currentText(), "Search");
  EXPECT_FALSE(dialog.AddressGroup()->isVisibleTo(&dialog));
  dialog.accept();
  EXPECT_EQ(profile.GetInt(kGpsInterfaceSection, "Port Rate", -1), 3);
  EXPECT_EQ(profile.GetString(kGpsInterfaceSection, "COM Ports", ""), "TCP/IP,ttyUSB0,ttyS0");
  EXPECT_EQ(profile.GetString(kGpsInterfaceSection, "Port", ""), "ttyUSB0");
}

TEST(PortDialog, AProbeShowsWaitAndTheChoiceStaysTheDialogsOwnUntilOk) {
  test::MemoryProfile profile;
  std::vector<std::string> found = {"ttyUSB0", "ttyS0"};
  // The text the probe button was last painted with.
  struct PaintWatch : QObject {
    QString painted;
    bool eventFilter(QObject* watched, QEvent* event) override {
      if (event->type() == QEvent::Paint) painted = static_cast<QAbstractButton*>(watched)->text();
      return false;
    }
  } watch;
  QString paintedDuringProbe;
  {
    CPortDialog dialog(profile, [&] {
      paintedDuringProbe = watch.painted;
      return found;
    });
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    dialog.ProbeButton()->installEventFilter(&watch);
    dialog.PortCombo()->setCurrentIndex(dialog.PortCombo()->findText("ttyS0"));
    found = {"ttyUSB0", "ttyS0", "ttyACM0"};
    dialog.ProbeButton()->click();
    EXPECT_EQ(paintedDuringProbe, "WAIT!");
    EXPECT_EQ(dialog.ProbeButton()->text(), "Probe for Serial Ports");
    EXPECT_EQ(dialog.PortCombo()->currentText(), "ttyS0");
    EXPECT_GE(dialog.PortCombo()->findText("ttyACM0"), 0);
    dialog.reject();
    EXPECT_EQ(dialog.Settings().portName, "ttyUSB0");
  }
  // The probed list is stored at once; the port only by OK.
  EXPECT_EQ(profile.GetString(kGpsInterfaceSection, "COM Ports", ""), "ttyUSB0,ttyS0,ttyACM0");
  EXPECT_EQ(profile.GetString(kGpsInterfaceSection, "Port", ""), "ttyUSB0");
}

TEST(PortDialog, AnyDeviceNameMayBeTypedButOnlyOneUnderDevIsTaken) {
  test::MemoryProfile profile;
  CPortDialog dialog(profile, Probe({"ttyUSB0"}));
  ASSERT_TRUE(dialog.PortCombo()->isEditable());
  EXPECT_FALSE(dialog.PortTargetLabel()->isVisibleTo(&dialog));
  for (const char* refused : {"../etc/passwd", "/dev/ttyS0", "tty S0", "a,b"}) {
    SCOPED_TRACE(refused);
    dialog.PortCombo()->setEditText(refused);
    QString said;
    QTimer::singleShot(0, [&said] {
      if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
        said = box->text();
        box->accept();
      }
    });
    dialog.accept();
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    EXPECT_TRUE(said.startsWith(QString("The port \"%1\" cannot be used: ").arg(refused))) << said.toStdString();
    EXPECT_EQ(profile.GetString(kGpsInterfaceSection, "Port", ""), "ttyUSB0");
  }
  // A link shows where it leads.
  dialog.PortCombo()->setEditText("fd");
  EXPECT_TRUE(dialog.PortTargetLabel()->isVisibleTo(&dialog));
  EXPECT_TRUE(dialog.PortTargetLabel()->text().contains("/proc/")) << dialog.PortTargetLabel()->text().toStdString();

  dialog.PortCombo()->setEditText("gps");
  dialog.accept();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(profile.GetString(kGpsInterfaceSection, "Port", ""), "gps");
  // Listed, so that the next start keeps it.
  PortSettings next;
  next.Load(profile, Probe({"ttyUSB0"}));
  EXPECT_EQ(next.portName, "gps");
}

TEST(PortDialog, DtrDsrIsOfferedGreyedWithTheReason) {
  test::MemoryProfile profile;
  CPortDialog dialog(profile, Probe({"ttyUSB0"}));
  QAbstractButton* dtrDsr = nullptr;
  for (QAbstractButton* button : dialog.findChildren<QAbstractButton*>())
    if (button->text() == "DTR/DSR") dtrDsr = button;
  ASSERT_NE(dtrDsr, nullptr);
  EXPECT_FALSE(dtrDsr->isEnabled());
  EXPECT_TRUE(dtrDsr->toolTip().contains("no DTR/DSR flow control"));
}

TEST(PortDialog, TheAddressShowsForTcpIpAndAMalformedOneIsEmptiedAtOk) {
  test::MemoryProfile profile;
  CPortDialog dialog(profile, Probe({"ttyUSB0"}));
  dialog.PortCombo()->setCurrentText("TCP/IP");
  EXPECT_TRUE(dialog.AddressGroup()->isVisibleTo(&dialog));
  dialog.AddressEdit()->setText("192.168.10");
  dialog.accept();
  EXPECT_EQ(profile.GetString(kGpsInterfaceSection, "QOR TCP/IP Address", "x"), "");
  EXPECT_EQ(profile.GetString(kGpsInterfaceSection, "Port", ""), "TCP/IP");
}

TEST(PortDialog, DetectionStoresTheTypeItFound) {
  test::MemoryProfile profile;
  {
    CPortDialog dialog(profile, Probe({"ttyUSB0"}));
    dialog.SetInterfaceType(4);
    EXPECT_EQ(profile.GetString(kGpsInterfaceSection, "QOR Mode", ""), "Garmin NMEA");
  }
  CPortDialog again(profile, Probe({"ttyUSB0"}));
  EXPECT_EQ(again.TypeCombo()->currentText(), "Garmin NMEA");
}

TEST(PortDialog, TheSimulatorsModelSetsTypeAndRateAndIsStored) {
  test::MemoryProfile profile;
  {
    CPortDialog dialog(profile, Probe({"ttyUSB0"}));
    dialog.PortCombo()->setCurrentText("Simulator");
    EXPECT_TRUE(dialog.SimulatorGroup()->isVisibleTo(&dialog));
    EXPECT_FALSE(dialog.ReplayGroup()->isVisibleTo(&dialog));
    const int garmin = dialog.ModelCombo()->findData("Garmin/9600");
    ASSERT_GE(garmin, 0);
    dialog.ModelCombo()->setCurrentIndex(garmin);
    emit dialog.ModelCombo()->activated(garmin);
    EXPECT_EQ(dialog.TypeCombo()->currentText(), "Garmin NMEA");
    EXPECT_TRUE(dialog.RateButton(4)->isChecked());  // "9600 bps"
    dialog.accept();
  }
  EXPECT_EQ(profile.GetString(kGpsInterfaceSection, "Simulator Model", ""), "Garmin/9600");
  EXPECT_EQ(profile.GetString(kGpsInterfaceSection, "Port", ""), "Simulator");
  CPortDialog again(profile, Probe({"ttyUSB0"}));
  EXPECT_EQ(again.ModelCombo()->currentData().toString(), "Garmin/9600");
  EXPECT_EQ(again.Settings().simulatorModel, "Garmin/9600");
}

TEST(PortDialog, TheSimulatorsFaultScheduleIsCheckedAtOkAndStored) {
  test::MemoryProfile profile;
  // A stored schedule that cannot be read is none, written back.
  profile.WriteString(kGpsInterfaceSection, "Simulator Faults", "drop=sometimes");
  {
    CPortDialog dialog(profile, Probe({"ttyUSB0"}));
    EXPECT_EQ(profile.GetString(kGpsInterfaceSection, "Simulator Faults", "x"), "");
    EXPECT_EQ(dialog.FaultsEdit()->text(), "");
    dialog.PortCombo()->setCurrentText("Simulator");
    dialog.FaultsEdit()->setText("drop=every 12h for 5s, badsum=every 10s");
    dialog.show();
    dialog.grab().save(test::ArtifactPath("qor32-port-dialog-simulator.png"));

    dialog.FaultsEdit()->setText("drop=every 12h");
    dialog.accept();
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    auto* box = dialog.findChild<QMessageBox*>();
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->isVisible());
    EXPECT_NE(box->text().indexOf("drop: a fault that comes again needs \"for\""), -1) << box->text().toStdString();
    box->grab().save(test::ArtifactPath("qor32-port-dialog-bad-faults.png"));
    box->close();
    EXPECT_EQ(profile.GetString(kGpsInterfaceSection, "Simulator Faults", "x"), "");

    dialog.FaultsEdit()->setText(" drop=every 12h for 5s, leap=2026-12-31 ");
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
  }
  EXPECT_EQ(profile.GetString(kGpsInterfaceSection, "Simulator Faults", ""), "drop=every 12h for 5s, leap=2026-12-31");
  CPortDialog again(profile, Probe({"ttyUSB0"}));
  EXPECT_EQ(again.FaultsEdit()->text(), "drop=every 12h for 5s, leap=2026-12-31");
  EXPECT_EQ(again.Settings().simulatorFaults, "drop=every 12h for 5s, leap=2026-12-31");
}

TEST(PortDialog, TheReplayKeepsItsCaptureAndPace) {
  test::MemoryProfile profile;
  {
    CPortDialog dialog(profile, Probe({"ttyUSB0"}));
    dialog.PortCombo()->setCurrentText("Replay");
    EXPECT_TRUE(dialog.ReplayGroup()->isVisibleTo(&dialog));
    EXPECT_FALSE(dialog.SimulatorGroup()->isVisibleTo(&dialog));
    dialog.ReplayFileEdit()->setText("/tmp/capture.log");
    dialog.ReplayFastBox()->setChecked(true);
    dialog.accept();
  }
  EXPECT_EQ(profile.GetString(kGpsInterfaceSection, "Port", ""), "Replay");
  EXPECT_EQ(profile.GetString(kGpsInterfaceSection, "Replay File", ""), "/tmp/capture.log");
  EXPECT_EQ(profile.GetInt(kGpsInterfaceSection, "Replay Pace", 0), 1);
  EXPECT_EQ(profile.GetString(kGpsInterfaceSection, "COM Ports", ""), "TCP/IP,Replay,ttyUSB0");
}

// "Correct GPS week rollover" shows the stored setting and OK stores the
// box, for the engine to measure dates by.
TEST(PortDialog, TheWeekRolloverBoxKeepsTheReceiverSetting) {
  test::MemoryProfile profile;
  profile.WriteInt(kRxSettingsSection, kWeekRolloverValue, 0);
  CPortDialog dialog(profile, Probe({"ttyUSB0"}));
  EXPECT_EQ(dialog.WeekRolloverBox()->text(), "Correct GPS week rollover");
  EXPECT_FALSE(dialog.WeekRolloverBox()->isChecked());
  dialog.WeekRolloverBox()->setChecked(true);
  dialog.show();
  dialog.grab().save(test::ArtifactPath("qor32-port-dialog-rollover.png"));
  dialog.accept();
  EXPECT_TRUE(dialog.CorrectWeekRollover());
  EXPECT_EQ(profile.GetInt(kRxSettingsSection, kWeekRolloverValue, -1), 1);

  profile.DeleteValue(kRxSettingsSection, kWeekRolloverValue);  // on unless stored as 0
  CPortDialog fresh(profile, Probe({"ttyUSB0"}));
  EXPECT_TRUE(fresh.WeekRolloverBox()->isChecked());
  fresh.WeekRolloverBox()->setChecked(false);
  fresh.reject();
  EXPECT_EQ(profile.GetInt(kRxSettingsSection, kWeekRolloverValue, -1), -1);  // Cancel stores nothing
}

TEST(FramePlacement, TheFrameComesBackWhereItWasClosed) {
  test::MemoryProfile profile;
  {
    CQor32Doc document(QString{});
    CMainFrame frame(document);
    frame.SetProfile(&profile);
    frame.ShowPlaced();
    // The first start: (10, 10) and 650 x 490; the form fits, and the
    // satellites grid shows its header and some rows, the rest scrolling.
    EXPECT_EQ(frame.normalGeometry(), QRect(10, 10, 650, 490))
        << "minimum " << frame.minimumSizeHint().width() << " x " << frame.minimumSizeHint().height();
    QCoreApplication::processEvents();
    const CSatsDataGrid& grid = *frame.View()->SatelliteGrid();
    const auto rowsShown = [&grid] {
      int rows = 0;
      while (rows < grid.model()->rowCount() &&
             grid.rowViewportPosition(rows) + grid.rowHeight(rows) <= grid.viewport()->height())
        ++rows;
      return rows;
    };
    EXPECT_GE(rowsShown(), 4);
    EXPECT_TRUE(frame.grab().save(test::ArtifactPath(QStringLiteral("qor32-main-first-start.png"))));
    // Enlarged, it shows a whole 12-channel receiver and more.
    frame.resize(frame.sizeHint());
    QCoreApplication::processEvents();
    EXPECT_GE(rowsShown(), 13);
    frame.setGeometry(100, 80, 900, 620);
    frame.SavePlacement();
  }
  EXPECT_EQ(profile.GetString("Window size", "Rect", ""), "0100 0080 1000 0700 0000 0000");
  CQor32Doc document(QString{});
  CMainFrame frame(document);
  frame.SetProfile(&profile);
  frame.ShowPlaced();
  EXPECT_EQ(frame.normalGeometry(), QRect(100, 80, 900, 620));
  frame.showMaximized();
  frame.statusBar()->hide();
  frame.SavePlacement();
  EXPECT_EQ(profile.GetInt("Window size", "max", -1), 1);
  EXPECT_EQ(profile.GetInt("Window size", "icon", -1), 0);

  // A status bar the user hid stays hidden in the next run, and its View
  // command shows it unchecked.
  CQor32Doc nextDocument(QString{});
  CMainFrame next(nextDocument);
  next.SetProfile(&profile);
  next.ShowPlaced();
  EXPECT_TRUE(next.statusBar()->isHidden());
  EXPECT_FALSE(next.CurrentCommandInputs().statusBarVisible);
}

}  // namespace
}  // namespace qor32
