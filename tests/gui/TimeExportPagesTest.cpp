// The "Time Export" page of the Set PC Clock dialog and the "Kernel PPS"
// choice of the port dialog.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>

#include "GuiTestSupport.h"
#include "gui/PortDialog.h"
#include "gui/SyncClockDialog.h"
#include "model/IPpsSource.h"
#include "support/MemoryProfile.h"

namespace qor32 {
namespace {

TEST(TimeExportPage, OkStoresTheChannelsAndTheWarningShowsWhileTheClockIsAlsoSet) {
  test::MemoryProfile profile;
  CSyncClockDialog dialog(profile);
  dialog.show();
  dialog.Pages()->setCurrentIndex(1);
  EXPECT_FALSE(dialog.FightWarning()->isVisibleTo(&dialog));
  EXPECT_FALSE(dialog.ShmUnit()->isEnabled());

  dialog.ShmBox()->setChecked(true);
  dialog.ShmUnit()->setValue(2);
  EXPECT_TRUE(dialog.ShmUnit()->isEnabled());
  EXPECT_FALSE(dialog.FightWarning()->isVisibleTo(&dialog));  // the clock is not set
  dialog.Modes()->button(kSyncEveryMinute)->setChecked(true);
  EXPECT_TRUE(dialog.FightWarning()->isVisibleTo(&dialog));
  dialog.Modes()->button(kSyncDisable)->setChecked(true);
  EXPECT_FALSE(dialog.FightWarning()->isVisibleTo(&dialog));
  dialog.LimitBox()->setChecked(true);  // the error limit sets the clock too
  EXPECT_TRUE(dialog.FightWarning()->isVisibleTo(&dialog));

  dialog.SocketBox()->setChecked(true);
  dialog.SocketPath()->setText("/run/chrony/qor32.sock");
  dialog.grab().save(test::ArtifactPath("qor32-time-export.png"));
  dialog.accept();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  const TimeExportSettings expected{true, 2, true, "/run/chrony/qor32.sock"};
  EXPECT_EQ(dialog.ExportSettings(), expected);
  TimeExportSettings stored;
  stored.Load(profile);
  EXPECT_EQ(stored, expected);
}

TEST(TimeExportPage, ARelativeSocketPathIsRefusedOnItsPage) {
  test::MemoryProfile profile;
  CSyncClockDialog dialog(profile);
  dialog.SocketBox()->setChecked(true);
  dialog.SocketPath()->setText("qor32.sock");
  QTimer::singleShot(0, [] {
    if (QWidget* box = QApplication::activeModalWidget()) box->close();
  });
  dialog.accept();
  EXPECT_NE(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(dialog.Pages()->currentIndex(), 1);
  EXPECT_EQ(profile.GetInt(kTimeExportSection, "Socket Enabled", -1), -1);
}

TEST(KernelPpsChoice, TheDevicesFoundAreOfferedAndTheChoiceIsStored) {
  test::MemoryProfile profile;
  profile.WriteString(kGpsInterfaceSection, "1PPS Device", "pps3");  // gone since
  CPortDialog dialog(profile, [] { return std::vector<std::string>{"ttyS0"}; });
  dialog.SetPpsProbe([] { return std::vector<std::string>{"pps0", "pps1"}; });
  QStringList offered;
  for (int i = 0; i < dialog.PpsDeviceCombo()->count(); ++i) offered << dialog.PpsDeviceCombo()->itemText(i);
  EXPECT_EQ(offered, (QStringList{"pps3", "pps0", "pps1"}));
  EXPECT_FALSE(dialog.PpsDeviceCombo()->isEnabled());  // DCD is checked

  dialog.PpsLineButton(kPpsDeviceLine)->setChecked(true);
  EXPECT_TRUE(dialog.PpsDeviceCombo()->isEnabled());
  dialog.PpsDeviceCombo()->setCurrentText("pps1");
  dialog.show();
  dialog.grab().save(test::ArtifactPath("qor32-port-kernel-pps.png"));
  dialog.accept();
  EXPECT_EQ(profile.GetInt(kGpsInterfaceSection, "1PPS Interface", -1), kPpsDeviceLine);
  EXPECT_EQ(profile.GetString(kGpsInterfaceSection, "1PPS Device", ""), "pps1");
  EXPECT_EQ(dialog.Settings().ppsDevice, "pps1");
}

}  // namespace
}  // namespace qor32
