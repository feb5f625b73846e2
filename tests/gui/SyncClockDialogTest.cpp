#include "gui/SyncClockDialog.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QTimer>

#include "GuiTestSupport.h"
#include "gui/MainFrame.h"
#include "gui/MenuCommands.h"
#include "gui/Qor32Doc.h"
#include "support/MemoryProfile.h"

namespace qor32 {
namespace {

TEST(SyncClockDialog, OkStoresTheSettingsAndANewModeRestartsTheResetCount) {
  test::MemoryProfile profile;
  CSyncClockDialog dialog(profile);
  dialog.SetLastSync("UTC Day #347", "5");
  dialog.Modes()->button(kSyncEveryMinute)->setChecked(true);
  dialog.LimitBox()->setChecked(true);
  dialog.LimitEdit()->setText("250");
  dialog.MaxBox()->setChecked(true);
  dialog.MaxQty()->setValue(2);
  dialog.MaxUnits()->setCurrentIndex(1);
  dialog.show();
  dialog.grab().save(test::ArtifactPath("qor32-set-pc-clock.png"));
  dialog.accept();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_TRUE(dialog.ResetCountOnApply());
  EXPECT_EQ(dialog.ResetCountLabel()->text(), "0");
  EXPECT_EQ(profile.GetInt(kTimeSyncSection, "Time Sync Mode", -1), kSyncEveryMinute);
  EXPECT_EQ(profile.GetInt(kTimeSyncSection, "Time Sync Delta Msec", -1), 250);
  EXPECT_EQ(dialog.Settings().MaxCorrection(), 120);

  CSyncClockDialog again(profile);  // the same values: the count goes on
  again.accept();
  EXPECT_FALSE(again.ResetCountOnApply());
  EXPECT_EQ(again.Settings().mode, kSyncEveryMinute);
}

TEST(SyncClockDialog, ALimitOutOfRangeIsRefused) {
  test::MemoryProfile profile;
  CSyncClockDialog dialog(profile);
  dialog.LimitEdit()->setText("5");
  // The refusal shows a box; close it as the user would.
  QTimer::singleShot(0, [] {
    if (QWidget* box = QApplication::activeModalWidget()) box->close();
  });
  dialog.accept();
  EXPECT_NE(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(profile.GetInt(kTimeSyncSection, "Time Sync Delta Msec", -1), -1);
  EXPECT_FALSE(dialog.MaxQty()->isEnabled());  // "Activate" is off
}

TEST(SyncClockDialog, DisplaySoundAndFormatMenusCheckTheirChoice) {
  test::MemoryProfile profile;
  profile.WriteInt("QorView", "Clock Display Mode Enum", 3);
  CQor32Doc document(QString{});
  CMainFrame frame(document);
  frame.AttachSettings(profile, [] { return std::vector<std::string>{}; });
  EXPECT_TRUE(frame.Action(kIdDisplayGmst)->isChecked());
  EXPECT_FALSE(frame.Action(kIdDisplayLmst)->isChecked());
  frame.Action(kIdDisplayLmst)->trigger();
  EXPECT_TRUE(frame.Action(kIdDisplayLmst)->isChecked());
  EXPECT_EQ(profile.GetInt("QorView", "Clock Display Mode Enum", -1), 2);  // written at once
  frame.Action(kIdSoundOutOfLockOnly)->trigger();
  EXPECT_TRUE(frame.Action(kIdSoundOutOfLockOnly)->isChecked());
  EXPECT_FALSE(frame.Action(kIdSoundAll)->isChecked());
  frame.Action(kIdNavDegreesMinutes)->trigger();
  EXPECT_TRUE(frame.Action(kIdNavDegreesMinutes)->isChecked());
}

}  // namespace
}  // namespace qor32
