#include "gui/AboutDlg.h"

#include "gui/Help.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QEnterEvent>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include "GuiTestSupport.h"
#include "support/MemoryProfile.h"

namespace qor32 {
namespace {

constexpr int kPatienceMs = 5000;

QString Q(const char* text) { return QString::fromUtf8(text); }

void Enter(QWidget* widget) {
  QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), widget->mapToGlobal(QPointF(2, 2)));
  QApplication::sendEvent(widget, &enter);
}

void Leave(QWidget* widget) {
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(widget, &leave);
}

TEST(AboutDlg, ShowsTheVersionReadOnlyAndFourLinks) {
  test::MemoryProfile profile;
  CAboutDlg about(profile);
  EXPECT_EQ(about.windowTitle(), Q("About Qor32"));
  EXPECT_EQ(about.VersionField()->text(), Q("Version 2.7.22"));
  EXPECT_TRUE(about.VersionField()->isReadOnly());
  const auto links = about.Links();
  ASSERT_EQ(links.size(), 4);
  for (const CHLinkCtrl* link : links) {
    // The program's own pages (see ItsLinksOpenTheProgramsOwnPages).
    EXPECT_TRUE(link->Target().startsWith(Q("help:"))) << link->Target().toStdString();
    EXPECT_FALSE(link->toolTip().isEmpty());
    EXPECT_TRUE(link->font().underline());
    EXPECT_EQ(link->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_EQ(link->TextColour(), CHLinkCtrl::kUnvisitedColour);
  }
}

TEST(AboutDlg, OpensWhereItWasLastClosed) {
  test::MemoryProfile profile;
  {
    CAboutDlg about(profile);
    about.show();
    about.setGeometry(QRect(QPoint(140, 150), about.size()));
    about.accept();
  }
  EXPECT_EQ(profile.GetString("Dialog 100 size", "Rect", "").substr(0, 9), "0140 0150");
  CAboutDlg again(profile);
  QTimer::singleShot(0, &again, [&] {
    EXPECT_EQ(again.geometry().topLeft(), QPoint(140, 150));
    again.reject();
  });
  again.exec();
}

TEST(AboutDlg, LinkIsRedUnderThePointerAndPurpleOnceOpened) {
  test::UrlRecorder desktop({Q("https"), Q("mailto")});
  CHLinkCtrl link(Q("qor32.example.org"), Q("https://qor32.example.org"), Q("web page"));
  link.resize(200, 20);
  link.show();

  Enter(&link);
  EXPECT_EQ(link.VisualState(), CHLinkCtrl::kHover);
  EXPECT_EQ(link.palette().color(QPalette::WindowText), QColor(255, 0, 0));
  Leave(&link);
  EXPECT_EQ(link.VisualState(), CHLinkCtrl::kUnvisited);
  EXPECT_EQ(link.palette().color(QPalette::WindowText), QColor(0, 0, 255));

  Enter(&link);
  QTest::mouseClick(&link, Qt::LeftButton, {}, QPoint(5, 5));
  QTRY_COMPARE_WITH_TIMEOUT(desktop.urls.size(), 1, kPatienceMs);
  EXPECT_EQ(desktop.urls[0], QUrl(Q("https://qor32.example.org")));
  EXPECT_EQ(link.VisualState(), CHLinkCtrl::kHover);  // still under the pointer
  Leave(&link);
  EXPECT_EQ(link.VisualState(), CHLinkCtrl::kVisited);
  EXPECT_EQ(link.palette().color(QPalette::WindowText), QColor(128, 0, 128));

  // A right click does not open.
  QTest::mouseClick(&link, Qt::RightButton, {}, QPoint(5, 5));
  QCoreApplication::processEvents();
  EXPECT_EQ(desktop.urls.size(), 1);
}

TEST(AboutDlg, ContextMenuOpensOrCopiesTheTarget) {
  test::UrlRecorder desktop({Q("mailto")});
  CHLinkCtrl link(Q("support@qor32.example.org"), Q("mailto:support@qor32.example.org"), Q("mail"));
  std::unique_ptr<QMenu> menu(link.CreateContextMenu());
  const auto actions = menu->actions();
  ASSERT_EQ(actions.size(), 2);
  EXPECT_EQ(actions[0]->text(), Q("&Open"));
  EXPECT_EQ(actions[0]->data().toInt(), kIdLinkOpen);
  EXPECT_EQ(actions[1]->text(), Q("Copy Shor&tcut"));
  EXPECT_EQ(actions[1]->data().toInt(), kIdLinkCopyShortcut);

  QApplication::clipboard()->clear();
  actions[1]->trigger();
  EXPECT_EQ(QApplication::clipboard()->text(), Q("mailto:support@qor32.example.org"));
  EXPECT_TRUE(desktop.urls.isEmpty());
  actions[0]->trigger();
  ASSERT_EQ(desktop.urls.size(), 1);
  EXPECT_EQ(link.VisualState(), CHLinkCtrl::kVisited);
}

// The box's own links lead to the pages that come with the program, in the
// help window: no placeholder address, no browser.
TEST(AboutDlg, ItsLinksOpenTheProgramsOwnPages) {
  test::UrlRecorder desktop({Q("https"), Q("http"), Q("mailto"), Q("file")});
  test::MemoryProfile profile;
  CAboutDlg about(profile);
  const QList<CHLinkCtrl*> links = about.Links();
  ASSERT_EQ(links.size(), 4);
  for (CHLinkCtrl* link : links) {
    EXPECT_FALSE(link->text().contains(Q("example"))) << link->text().toStdString();
    EXPECT_TRUE(link->Open()) << link->text().toStdString();
    ASSERT_NE(OpenHelpWindow(), nullptr);
    EXPECT_FALSE(OpenHelpWindow()->PageMissing()) << link->text().toStdString();
  }
  EXPECT_TRUE(desktop.urls.isEmpty());
  CloseHelpWindow();
}

}  // namespace
}  // namespace qor32
