#include "gui/PortDialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>

#include "gui/MainFrame.h"
#include "gui/Qor32Doc.h"
#include "link/PortChoices.h"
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

TEST(FramePlacement, TheFrameComesBackWhereItWasClosed) {
  test::MemoryProfile profile;
  {
    CQor32Doc document(QString{});
    CMainFrame frame(document);
    frame.SetProfile(&profile);
    frame.ShowPlaced();
    // The first start: (10, 10) and 650 x 490, or the frame's minimum size.
    EXPECT_EQ(frame.normalGeometry().topLeft(), QPoint(10, 10));
    EXPECT_EQ(frame.normalGeometry().height(), std::max(490, frame.minimumSizeHint().height()));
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
  frame.SavePlacement();
  EXPECT_EQ(profile.GetInt("Window size", "max", -1), 1);
  EXPECT_EQ(profile.GetInt("Window size", "icon", -1), 0);
}

}  // namespace
}  // namespace qor32
