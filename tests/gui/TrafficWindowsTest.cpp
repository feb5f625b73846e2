#include "gui/TrafficWindows.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QScreen>
#include <QScrollBar>

#include "support/MemoryProfile.h"

namespace qor32 {
namespace {

TEST(TrafficWindows, TheOldestLinesGoToKeepThirtyThousandCharacters) {
  test::MemoryProfile profile;
  CRawDataDialog dialog(profile);
  dialog.show();
  // 299 lines of 98 characters and their line ends: 29,900 characters.
  for (int i = 0; i < 299; ++i)
    ASSERT_TRUE(dialog.Edit().AppendLine(QString(98, QChar('a' + i % 26))));
  ASSERT_EQ(dialog.Edit().Characters(), 29900);
  ASSERT_TRUE(dialog.Edit().AppendLine(QString(198, 'Z')));
  EXPECT_EQ(dialog.Edit().Characters(), 29900 - 100 + 200);  // one old line had to go
  EXPECT_TRUE(dialog.Edit().toPlainText().startsWith(QString(98, 'b')));
  EXPECT_TRUE(dialog.Edit().toPlainText().endsWith(QString(198, 'Z')));
}

TEST(TrafficWindows, ReceivedTextGetsThePrefixOnEachLine) {
  test::MemoryProfile profile;
  CRawDataDialog dialog(profile);
  dialog.show();
  dialog.AddText("-> first\nsecond\n\n");
  EXPECT_EQ(dialog.Edit().toPlainText(), "-> first\n-> second");
}

TEST(TrafficWindows, LinesAreDroppedWhileTheUserLooksBack) {
  test::MemoryProfile profile;
  CRawDataDialog dialog(profile);
  dialog.resize(400, 200);
  dialog.show();
  for (int i = 0; i < 100; ++i) dialog.Edit().AppendLine(QString("line %1").arg(i));
  QApplication::processEvents();
  QScrollBar* bar = dialog.Edit().verticalScrollBar();
  ASSERT_GT(bar->maximum(), 0);
  bar->setValue(0);  // the user scrolls up
  EXPECT_FALSE(dialog.Edit().AppendLine("dropped"));
  EXPECT_NE(dialog.Edit().palette().color(QPalette::Base), QColor(160, 160, 164));
  bar->setValue(bar->maximum());
  EXPECT_TRUE(dialog.Edit().AppendLine("shown"));
  EXPECT_FALSE(dialog.Edit().toPlainText().contains("dropped"));
  EXPECT_EQ(dialog.Edit().palette().color(QPalette::Base), QColor(160, 160, 164));
}

TEST(TrafficWindows, ANewIdentificationReplacesTheOldAndItsReports) {
  test::MemoryProfile profile;
  CRxIdStringDialog dialog(profile);
  dialog.show();
  dialog.SetIdentification("MODEL A\r\nSW 1.0\n");
  dialog.AppendText("@@Ha OK - must be a 12-channel Rcvr");
  EXPECT_EQ(dialog.Text(),
            "MODEL A\nSW 1.0\n---------------------------------\n@@Ha OK - must be a 12-channel Rcvr");
  dialog.SetIdentification("MODEL B");
  EXPECT_EQ(dialog.Text(), "MODEL B\n---------------------------------");
  EXPECT_EQ(dialog.windowTitle(), "Receiver ID  Message");
}

TEST(TrafficWindows, DialogsComeBackWhereTheyWereClosed) {
  test::MemoryProfile profile;
  {
    CRawDataDialog dialog(profile);
    dialog.show();
    dialog.setGeometry(120, 130, 500, 300);
    dialog.reject();
  }
  EXPECT_EQ(profile.GetString("Dialog GpsRaw size", "Rect", ""), "0120 0130 0620 0430");
  CRawDataDialog again(profile);
  again.ShowPlaced();
  EXPECT_EQ(again.geometry(), QRect(120, 130, 500, 300));
}

TEST(TrafficWindows, APlacementOffEveryScreenComesBackOnThePrimaryOne) {
  test::MemoryProfile profile;
  profile.WriteString("Dialog 115 size", "Rect", "-5000 -5000 -4600 -4700");
  CRxIdStringDialog dialog(profile);
  dialog.ShowPlaced();
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  EXPECT_TRUE(screen.intersects(dialog.geometry()));
  EXPECT_EQ(dialog.geometry().size(), QSize(400, 300));
}

}  // namespace
}  // namespace qor32
