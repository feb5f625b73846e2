#include "gui/MainFrame.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>
#include <QToolBar>
#include <QWhatsThis>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "GuiTestSupport.h"
#include "engine/ReceiverEngine.h"
#include "gui/AboutDlg.h"
#include "gui/AppInfo.h"
#include "gui/Help.h"
#include "model/InterfaceType.h"
#include "protocols/oncore/OncoreModels.h"
#include "gui/MenuCommands.h"
#include "gui/PortDialog.h"
#include "gui/Qor32App.h"
#include "gui/Qor32Doc.h"
#include "gui/Qor32View.h"
#include "gui/SatelliteViewChart.h"
#include "gui/TrafficWindows.h"
#include "support/FakeClock.h"
#include "support/MemoryProfile.h"

namespace qor32 {
namespace {

constexpr int kPatienceMs = 5000;

QString Q(const char* text) { return QString::fromUtf8(text); }

class MainFrameTest : public testing::Test {
 protected:
  MainFrameTest() : document_(dir_.filePath(Q("data/Qor32.qor"))) {
    frame_ = std::make_unique<CMainFrame>(document_);
    engine_ = std::make_unique<CReceiverEngine>(clock_, profile_, *frame_->View(), ports_);
    frame_->SetEngine(engine_.get());
  }
  ~MainFrameTest() override {
    engine_.reset();  // before the window it speaks to
    frame_.reset();
  }

  const CStatusPane& Pane(int id) const { return *frame_->Pane(id); }
  QColor ButtonFace() const { return QApplication::palette().color(QPalette::Button); }

  QTemporaryDir dir_;
  test::FakeClock clock_;
  test::MemoryProfile profile_;
  test::NoDevicePortFactory ports_;
  CQor32Doc document_;
  std::unique_ptr<CMainFrame> frame_;
  std::unique_ptr<CReceiverEngine> engine_;
};

TEST_F(MainFrameTest, ColouredPanesStartBlankAndPaintWhatTheEngineHands) {
  for (int id : {kAntennaPane, kPositionModePane}) {
    EXPECT_EQ(Pane(id).text(), QString());
    EXPECT_EQ(Pane(id).Background(), ButtonFace());
  }
  struct Case {
    bool antenna;
    int value;
    const char* text;
    QColor background, foreground;
  };
  const Case cases[] = {
      {true, 0, "Ant OK", QColor(0, 128, 0), Qt::white},
      {true, 1, "Ant OC Short", QColor(255, 0, 0), Qt::white},
      {true, 3, "Ant No Pwr", QColor(255, 255, 0), Qt::black},
      {true, 9, "", QColor(), Qt::black},
      {false, 1, "Position Hold", QColor(0, 128, 0), Qt::white},
      {false, 2, "Surveying", QColor(255, 255, 0), Qt::black},
      {false, -1, "", QColor(), Qt::black},
  };
  for (const Case& c : cases) {
    if (c.antenna)
      engine_->SetAntennaStatus(c.value);
    else
      engine_->SetPositionMode(c.value);
    const CStatusPane& pane = Pane(c.antenna ? kAntennaPane : kPositionModePane);
    QTRY_COMPARE_WITH_TIMEOUT(pane.text(), Q(c.text), kPatienceMs);
    EXPECT_EQ(pane.Background(), c.background.isValid() ? c.background : ButtonFace()) << c.text;
    EXPECT_EQ(pane.Foreground(), c.foreground) << c.text;
    // The pane is as wide as its text.
    EXPECT_GE(pane.width(), pane.fontMetrics().horizontalAdvance(pane.text())) << c.text;
  }
}

TEST_F(MainFrameTest, SameValueRepaintsOnceButBlankingAlwaysRepaints) {
  const int before = Pane(kAntennaPane).Updates();
  engine_->SetAntennaStatus(2);
  engine_->SetAntennaStatus(2);
  QTRY_COMPARE_WITH_TIMEOUT(Pane(kAntennaPane).text(), Q("Ant Open"), kPatienceMs);
  QCoreApplication::processEvents();
  EXPECT_EQ(Pane(kAntennaPane).Updates(), before + 1);

  engine_->SetAntennaStatus(-1);
  engine_->SetAntennaStatus(-1);
  QTRY_COMPARE_WITH_TIMEOUT(Pane(kAntennaPane).Updates(), before + 3, kPatienceMs);
  EXPECT_EQ(Pane(kAntennaPane).text(), QString());
  EXPECT_EQ(Pane(kAntennaPane).Background(), ButtonFace());
}

TEST_F(MainFrameTest, StatusMessagesThroughTheEngineReachTheMessagePane) {
  const CStatusPane& pane = Pane(kMessagePane);
  engine_->SetStatusMessage("Initialization");
  EXPECT_TRUE(engine_->AddStatusMessage(" - Self Survey"));
  EXPECT_FALSE(engine_->AddStatusMessage(" - Self Survey"));
  QTRY_COMPARE_WITH_TIMEOUT(pane.text(), Q("Initialization - Self Survey"), kPatienceMs);
  EXPECT_EQ(frame_->GetStatusMessage(), "Initialization - Self Survey");
  frame_->resize(640, 480);
  frame_->show();
  QCoreApplication::processEvents();
  const int wide = pane.width();
  EXPECT_GE(wide, pane.fontMetrics().horizontalAdvance(pane.text()));

  EXPECT_TRUE(engine_->RemoveStatusMessage("Initialization"));
  EXPECT_FALSE(engine_->RemoveStatusMessage("absent"));
  QTRY_COMPARE_WITH_TIMEOUT(pane.text(), Q(" - Self Survey"), kPatienceMs);
  QCoreApplication::processEvents();
  EXPECT_LT(pane.width(), wide);  // the pane follows its text down too

  // A message longer than the bar gives way: the panes beside it keep their
  // room and stay in the window, the whole text is in the tooltip.
  engine_->SetAntennaStatus(0);
  const std::string longText = "Initialization: Set up Motorola GPS Receiver..., " + std::string(120, 'x');
  engine_->SetStatusMessage(longText);
  QTRY_COMPARE_WITH_TIMEOUT(pane.text(), QString::fromStdString(longText), kPatienceMs);
  QCoreApplication::processEvents();
  const CStatusPane& antenna = Pane(kAntennaPane);
  EXPECT_TRUE(antenna.isVisible());
  EXPECT_GE(antenna.width(), antenna.fontMetrics().horizontalAdvance(Q("Ant OK")));
  EXPECT_LE(pane.geometry().right(), frame_->statusBar()->width());
  EXPECT_EQ(pane.toolTip(), QString::fromStdString(longText));
  // A menu prompt takes the bar; the panes come back after it.
  frame_->statusBar()->showMessage(Q("Open a new GPS Data Log file"));
  EXPECT_FALSE(antenna.isVisible());
  EXPECT_FALSE(pane.isVisible());
  frame_->statusBar()->clearMessage();
  EXPECT_TRUE(antenna.isVisible());
  EXPECT_TRUE(pane.isVisible());
  // An empty pane is no box.
  engine_->SetAntennaStatus(-1);
  QTRY_VERIFY_WITH_TIMEOUT(!antenna.isVisible(), kPatienceMs);
}

TEST_F(MainFrameTest, TickLightsOnTheSecondMarkAndGoesDarkAfterItsTimer) {
  EXPECT_TRUE(frame_->findChild<QLabel*>(Q("pane102"))->pixmap().isNull());  // no icon yet
  engine_->OnPpsTick();
  QTRY_VERIFY_WITH_TIMEOUT(frame_->TickLit(), kPatienceMs);
  const QLabel* tick = frame_->findChild<QLabel*>(Q("pane102"));
  EXPECT_EQ(tick->width(), 16);
  const QImage lit = tick->pixmap().toImage();

  clock_.Advance(std::chrono::milliseconds(kTickIndicatorMs));
  engine_->Queue().ProcessPending();
  QTRY_VERIFY_WITH_TIMEOUT(!frame_->TickLit(), kPatienceMs);
  EXPECT_FALSE(tick->pixmap().isNull());
  EXPECT_NE(tick->pixmap().toImage(), lit);
}

TEST_F(MainFrameTest, FirstIdleSetsTheTitleAndStartsTheReceiverOnTheEngineThread) {
  auto& app = *static_cast<CQor32App*>(QCoreApplication::instance());
  EXPECT_EQ(MainWindowTitle(""), "Qor32 2.7.22");
  EXPECT_EQ(MainWindowTitle("Other"), "Other");
  engine_->InitialUpdate();
  engine_->StartThread();
  app.Start(*frame_);
  EXPECT_NE(frame_->windowTitle(), Q("Qor32 2.7.22"));  // not before the first idle pass

  QTRY_COMPARE_WITH_TIMEOUT(frame_->windowTitle(), Q("Qor32 2.7.22"), kPatienceMs);
  QTRY_COMPARE_WITH_TIMEOUT(frame_->View()->ControlText(kBigClockControl), Q("waiting..."),
                            kPatienceMs);
  QTRY_COMPARE_WITH_TIMEOUT(Pane(kMessagePane).text(), Q("Initialization"), kPatienceMs);
  EXPECT_EQ(ports_.opens.load(), 1);
  // The port's failure is told in a box that does not hold up the window.
  QMessageBox* box = nullptr;
  QTRY_VERIFY_WITH_TIMEOUT((box = frame_->findChild<QMessageBox*>()) != nullptr, kPatienceMs);
  EXPECT_EQ(box->icon(), QMessageBox::Warning);
  EXPECT_TRUE(box->text().startsWith(Q("ERROR: while opening GPS port /dev/")))
      << box->text().toStdString();
  QTRY_VERIFY_WITH_TIMEOUT(!frame_->View()->RawLines().empty(), kPatienceMs);
  EXPECT_EQ(QString::fromStdString(frame_->View()->RawLines().back()), box->text());
  QCoreApplication::processEvents();  // the status bar's layout follows the new text
  EXPECT_TRUE(frame_->grab().save(test::ArtifactPath(Q("qor32-start.png"))));
  EXPECT_TRUE(box->grab().save(test::ArtifactPath(Q("qor32-port-error.png"))));

  // Close: the engine ends (its options written), then the document is written.
  EXPECT_TRUE(frame_->close());
  EXPECT_TRUE(engine_->Closing());
  EXPECT_TRUE(profile_.Has(kViewSection, "Clock Display Mode Enum"));
  EXPECT_TRUE(QFileInfo::exists(document_.FilePath()));
  frame_->ShutDown();  // a second time does nothing
}

// The menu bar read back as the flat form of the command table.
void Flatten(const QList<QAction*>& actions, std::vector<std::string>* out) {
  for (QAction* action : actions) {
    if (action->isSeparator()) {
      out->push_back("-");
    } else if (action->menu()) {
      out->push_back("[" + action->text().toStdString());
      Flatten(action->menu()->actions(), out);
      out->push_back("]");
    } else {
      out->push_back(std::to_string(action->data().toInt()) + " " + action->text().toStdString());
    }
  }
}

TEST_F(MainFrameTest, MenusHoldEveryCommandWithItsNumberAndOnlyWorkingOnesAreEnabled) {
  std::vector<std::string> expected, shown;
  for (const MenuEntry& entry : MainMenu()) {
    switch (entry.kind) {
      case MenuKind::Popup: expected.push_back("[" + std::string(entry.text)); break;
      case MenuKind::End: expected.push_back("]"); break;
      case MenuKind::Separator: expected.push_back("-"); break;
      case MenuKind::Item:
        expected.push_back(std::to_string(entry.id) + " " + std::string(entry.text));
        // Enabled when it has a handler here and its rule allows it.
        EXPECT_EQ(frame_->Action(entry.id)->isEnabled(),
                  frame_->Wired(entry.id) && CommandStateOf(entry.id, frame_->CurrentCommandInputs()).enabled)
            << entry.id;
        EXPECT_NE(std::ranges::find(CommandsWithRules(), entry.id), CommandsWithRules().end()) << entry.id;
        break;
    }
  }
  Flatten(frame_->menuBar()->actions(), &shown);
  EXPECT_EQ(shown, expected);
  EXPECT_EQ(shown.front(), "[&File");
  EXPECT_NE(std::find(shown.begin(), shown.end(), "33543 &LMST"), shown.end());

  for (int id : {kIdAppExit, kIdViewToolbar, kIdViewStatusBar, kIdHelpTopics, kIdAppAbout})
    EXPECT_TRUE(frame_->Action(id)->isEnabled()) << id;
  EXPECT_FALSE(frame_->Action(kIdEditCopy)->isEnabled());
  EXPECT_FALSE(frame_->Action(kIdSetInterface)->isEnabled());

  // Prompts: the status-bar text before "\n", the tooltip after it.
  EXPECT_EQ(frame_->Action(kIdNewDataLog)->statusTip(), Q("Open a new GPS Data Log file"));
  EXPECT_EQ(frame_->Action(kIdNewDataLog)->toolTip(), Q("New GPS Log"));
  EXPECT_EQ(frame_->Action(kIdSoundOutOfLockOnly)->statusTip(),
            Q("Out of Lock Sound Only/n Sound: OOL Only"));

  std::vector<int> toolbar;
  for (QAction* action : frame_->ToolBar()->actions())
    toolbar.push_back(action->isSeparator() ? 0 : action->data().toInt());
  EXPECT_EQ(toolbar, std::vector<int>(ToolbarCommands().begin(), ToolbarCommands().end()));
  for (QAction* action : frame_->ToolBar()->actions()) {
    if (action->isSeparator()) continue;
    EXPECT_FALSE(action->icon().isNull()) << action->data().toInt();
  }
}

TEST_F(MainFrameTest, ViewCommandsHideAndShowTheBarsAndTheirChecksFollow) {
  frame_->show();
  QAction* toolbar = frame_->Action(kIdViewToolbar);
  QAction* statusBar = frame_->Action(kIdViewStatusBar);
  EXPECT_TRUE(toolbar->isChecked());
  toolbar->trigger();
  EXPECT_TRUE(frame_->ToolBar()->isHidden());
  statusBar->trigger();
  EXPECT_TRUE(frame_->statusBar()->isHidden());

  // Shown again from elsewhere (the toolbar's own context menu): the check
  // follows when the View menu opens.
  frame_->ToolBar()->toggleViewAction()->trigger();
  QMenu* viewMenu = frame_->menuBar()->actions()[2]->menu();
  emit viewMenu->aboutToShow();
  EXPECT_TRUE(toolbar->isChecked());
  EXPECT_FALSE(statusBar->isChecked());
  // A minimised window keeps its bars.
  frame_->showMinimized();
  frame_->showNormal();
  emit viewMenu->aboutToShow();
  EXPECT_TRUE(toolbar->isChecked());
}


// The bars come back as the user left them, the status bar with the tool bar.
TEST_F(MainFrameTest, HiddenBarsStayHiddenAtTheNextStart) {
  frame_->SetProfile(&profile_);
  frame_->ShowPlaced();
  EXPECT_FALSE(frame_->statusBar()->isHidden());
  frame_->Action(kIdViewStatusBar)->trigger();
  frame_->Action(kIdViewToolbar)->trigger();
  frame_->SavePlacement();

  CQor32Doc document(QString{});
  CMainFrame next(document);
  next.SetProfile(&profile_);
  next.ShowPlaced();
  EXPECT_TRUE(next.statusBar()->isHidden());
  EXPECT_TRUE(next.ToolBar()->isHidden());
  QMenu* viewMenu = next.menuBar()->actions()[2]->menu();
  emit viewMenu->aboutToShow();
  EXPECT_FALSE(next.Action(kIdViewStatusBar)->isChecked());
}
// Help opens in a window of the program's own, with no browser: the desktop
// is handed nothing.
TEST_F(MainFrameTest, HelpTopicsOpensTheFirstPageAndF1AndShiftF1ThePageOfTheirWindow) {
  test::UrlRecorder desktop({Q("file")});
  auto shownPage = [] {
    CHelpWindow* help = OpenHelpWindow();
    EXPECT_NE(help, nullptr);
    if (help == nullptr) return QString();
    EXPECT_TRUE(help->isVisible());
    EXPECT_FALSE(help->PageMissing()) << help->Page().toStdString();
    return QFileInfo(help->Browser()->source().toLocalFile()).fileName();
  };
  // A window of an earlier test goes, with its history.
  CloseHelpWindow();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  ASSERT_EQ(OpenHelpWindow(), nullptr);
  frame_->Action(kIdHelpTopics)->trigger();
  EXPECT_EQ(shownPage(), Q("index.html"));
  EXPECT_FALSE(OpenHelpWindow()->BackAction()->isEnabled());

  frame_->show();
  frame_->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(frame_.get()));
  QTest::keyClick(frame_.get(), Qt::Key_F1);
  // F1 opens the page of the window it was pressed in; back leads to the
  // page before, forward to it again.
  EXPECT_EQ(shownPage(), Q("main.html"));
  CHelpWindow* help = OpenHelpWindow();
  // As the user sees it (left with the test's pictures).
  QCoreApplication::processEvents();
  EXPECT_TRUE(help->grab().save(test::ArtifactPath(Q("help-window.png"))));
  ASSERT_TRUE(help->BackAction()->isEnabled());
  help->BackAction()->trigger();
  EXPECT_EQ(shownPage(), Q("index.html"));
  ASSERT_TRUE(help->ForwardAction()->isEnabled());
  help->ForwardAction()->trigger();
  EXPECT_EQ(shownPage(), Q("main.html"));
  // A link of a page leads to the page it names: the first link of the
  // main window's page is the contents.
  help->activateWindow();
  help->Browser()->setFocus();
  QTest::keyClick(help->Browser(), Qt::Key_Tab);
  QTest::keyClick(help->Browser(), Qt::Key_Return);
  EXPECT_EQ(shownPage(), Q("index.html"));

  // Also in a modal dialog, where the help window must take input: it
  // belongs to the dialog then. Shift+F1 and a click on a window.
  CAboutDlg about(profile_, frame_.get());
  QStringList pages;
  QTimer::singleShot(0, &about, [&] {
    QTest::keyClick(QApplication::activeModalWidget(), Qt::Key_F1);
    pages << shownPage();
    EXPECT_EQ(OpenHelpWindow()->parentWidget(), &about);
    EXPECT_EQ(OpenHelpWindow()->windowModality(), Qt::NonModal);
    QTest::keyClick(&about, Qt::Key_F1, Qt::ShiftModifier);
    EXPECT_TRUE(QWhatsThis::inWhatsThisMode());
    QTest::mouseClick(&about, Qt::LeftButton, {}, QPoint(5, 5));
    pages << shownPage();
    about.reject();
  });
  about.exec();
  QCoreApplication::processEvents();
  EXPECT_FALSE(QWhatsThis::inWhatsThisMode());
  EXPECT_EQ(pages, (QStringList{Q("about.html"), Q("about.html")}));
  EXPECT_TRUE(desktop.urls.isEmpty());

  // A page that is not there is said in the window.
  ShowHelpPage(Q("no-such-window.html"), frame_.get());
  ASSERT_NE(OpenHelpWindow(), nullptr);
  EXPECT_TRUE(OpenHelpWindow()->PageMissing());
  EXPECT_THAT(OpenHelpWindow()->Browser()->toPlainText().toStdString(),
              testing::HasSubstr("There is no help page no-such-window.html"));
  CloseHelpWindow();
  QCoreApplication::processEvents();
  EXPECT_EQ(OpenHelpWindow(), nullptr);
}

TEST_F(MainFrameTest, EveryWindowHasAHelpPageAndTheIndexLinksThemAll) {
  QFile index(QDir(HelpDirectory()).filePath(Q("index.html")));
  ASSERT_TRUE(index.open(QIODevice::ReadOnly));
  const QString links = QString::fromUtf8(index.readAll());
  for (const HelpPageOfWindow& entry : HelpPagesOfWindows()) {
    const QString page = QString::fromLatin1(entry.page.data(), static_cast<qsizetype>(entry.page.size()));
    // The receiver modes and satellite select windows come with their pages.
    if (page == Q("receivermodes.html") || page == Q("satselect.html")) continue;
    const QString path = QDir(HelpDirectory()).filePath(page);
    EXPECT_TRUE(QFileInfo(path).isFile()) << page.toStdString();
    EXPECT_TRUE(links.contains(Q("href=\"") + page + Q("\""))) << page.toStdString();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Each page shows its window, and the picture is there.
    const QString text = QString::fromUtf8(file.readAll());
    const qsizetype at = text.indexOf(Q("src=\"images/"));
    ASSERT_GE(at, 0) << page.toStdString();
    const QString image = text.mid(at + 5, text.indexOf(QLatin1Char('"'), at + 5) - at - 5);
    EXPECT_TRUE(QFileInfo(QDir(HelpDirectory()).filePath(image)).isFile()) << image.toStdString();
  }
  // A window is found by its class, or that of the window it sits in.
  EXPECT_EQ(HelpPageFor(frame_.get()), Q("main.html"));
  EXPECT_EQ(HelpPageFor(frame_->View()), Q("main.html"));
  CAboutDlg about(profile_, frame_.get());
  EXPECT_EQ(HelpPageFor(&about), Q("about.html"));
  QWidget stray;
  EXPECT_EQ(HelpPageFor(&stray), Q("index.html"));
}

TEST_F(MainFrameTest, CommandStatesFollowTheReceiverAtOnceAndStoredOptionsOutOfRangeCheckNothing) {
  // Stored values out of the menus' range: used as read, nothing checked.
  profile_.WriteInt(kViewSection, "Clock Display Mode Enum", 7);
  profile_.WriteInt(kViewSection, "Data", 5);
  profile_.WriteInt(kViewSection, "Sound", 0);
  frame_->AttachSettings(profile_, {});
  for (int id : {kIdDisplayUtc, kIdDisplayPc, kIdDisplayGmst, kIdDisplayLmst, kIdDisplayMjd, kIdDisplayPcMinusUtc,
                 kIdNavDegrees, kIdNavDegreesMinutes, kIdNavDegreesMinutesSeconds, kIdSoundAll, kIdSoundTicksOnly,
                 kIdSoundNone})
    EXPECT_FALSE(frame_->Action(id)->isChecked()) << id;
  EXPECT_TRUE(frame_->Action(kIdSoundOutOfLockOnly)->isChecked());

  // A sound choice waits for the end of the run to be stored.
  frame_->Action(kIdSoundNone)->trigger();
  EXPECT_TRUE(frame_->Action(kIdSoundNone)->isChecked());
  EXPECT_FALSE(frame_->Action(kIdSoundOutOfLockOnly)->isChecked());
  EXPECT_EQ(profile_.GetInt(kViewSection, "Sound OOL", -1), -1);

  // The toolbar's buttons follow the receiver without a menu opening.
  QAction* timing = frame_->Action(kIdTimingParameters);
  for (const auto& [type, enabled] : {std::pair{kSearch, false}, std::pair{kMotorolaBinary, true},
                                       std::pair{kMotorolaBinaryRxOnly, true}, std::pair{kGenericNmea, false}}) {
    frame_->SetReceiverIdentity(ReceiverIdentity{type, kModelM12Plus, 12, true});
    EXPECT_EQ(timing->isEnabled(), enabled) << type;
  }
  // Greyed while no window of this build carries them out.
  EXPECT_FALSE(frame_->Action(kIdReceiverParameters)->isEnabled());
  EXPECT_FALSE(frame_->Action(kIdEditCopy)->isEnabled());
}

TEST_F(MainFrameTest, MainWindowPicture) {
  FormTexts texts;
  texts.bigClockText = "12:34:56";
  texts.utcPanelText = "UTC Day #347  12:34:56.000\r\nSunday, 13 Dec 2026\r\nGPS Week = 2449";
  texts.pcPanelText = "13:34:56.012\r\nCET";
  texts.siderealPanelText = "18:05:12\r\n18:05:12\r\n61387.52426";
  texts.gridSquareText = "JO31ab";
  texts.latitudeText = "51 28.6412 N\r\n51 28.6400 N\r\n51 28.6398 N";
  texts.longitudeText = "000 00.1231 W\r\n000 00.1230 W\r\n000 00.1229 W";
  texts.altitudeGpsText = "92.4 m\r\n92.1 m\r\n92.0 m";
  texts.altitudeMslText = "45.6 m\r\n45.3 m\r\n45.2 m";
  texts.latencyText = "12";
  frame_->View()->SetFormTexts(texts);
  engine_->SetAntennaStatus(0);
  engine_->SetPositionMode(1);
  engine_->SetStatusMessage("Motorola M12+ Timing, 12 channels");
  engine_->ShowTickOn();
  frame_->UpdateTitle(QString());
  frame_->resize(frame_->sizeHint());
  frame_->show();
  QTRY_VERIFY_WITH_TIMEOUT(frame_->TickLit(), kPatienceMs);
  QCoreApplication::processEvents();
  const QImage picture = frame_->grab().toImage();
  EXPECT_TRUE(picture.save(test::ArtifactPath(Q("qor32-main.png"))));
  EXPECT_GT(frame_->View()->BigClock()->FontPixelSize(), 20);

  frame_->resize(1100, 800);  // and it stretches sensibly
  QCoreApplication::processEvents();
  EXPECT_TRUE(frame_->grab().save(test::ArtifactPath(Q("qor32-main-large.png"))));

  CAboutDlg about(profile_, frame_.get());
  about.show();
  QCoreApplication::processEvents();
  EXPECT_TRUE(about.grab().save(test::ArtifactPath(Q("qor32-about.png"))));
}

}  // namespace
}  // namespace qor32

namespace qor32 {
namespace {

// After a "Search" the port dialog offers the type found, and stores it
// again when it ends instead of "Search".
TEST_F(MainFrameTest, ModelessWindowsAreWindowsOfTheirOwnThatEndWithTheFrame) {
  frame_->AttachSettings(profile_, {});
  frame_->show();
  frame_->OnViewRawData();
  frame_->OnViewReceiverId();
  frame_->OnManualCommands();
  frame_->OnViewAzElChart();
  const std::vector<QPointer<QWidget>> windows = {frame_->RawDataDialog(), frame_->RxIdDialog(),
                                                  frame_->ManualCommandDialog(), frame_->AzElChart()};
  for (const QPointer<QWidget>& window : windows) {
    ASSERT_FALSE(window.isNull());
    // No parent: the main window may go over it.
    EXPECT_EQ(window->parentWidget(), nullptr) << window->windowTitle().toStdString();
    EXPECT_TRUE(window->isVisible());
  }
  // Shown for the first time, the two traffic windows do not lie one on
  // the other.
  EXPECT_NE(frame_->RawDataDialog()->pos(), frame_->RxIdDialog()->pos());
  // Closing the main window takes them along: none keeps the program running.
  frame_->close();
  for (const QPointer<QWidget>& window : windows) EXPECT_FALSE(window->isVisible());
  engine_.reset();
  frame_.reset();
  for (const QPointer<QWidget>& window : windows) EXPECT_TRUE(window.isNull());
}

TEST_F(MainFrameTest, TheTypeASearchFoundBecomesThePortDialogsType) {
  frame_->AttachSettings(profile_, {});
  CPortDialog* dialog = frame_->PortDialog();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->Settings().receiverTypeName, "Search");
  for (int passing : {kSearch, kUnnamedType}) {
    frame_->SetReceiverIdentity({passing, 0, 0, false});
    EXPECT_EQ(dialog->Settings().receiverTypeName, "Search") << passing;
  }
  frame_->SetReceiverIdentity({kGarminNmea, 0, 12, false});
  EXPECT_EQ(dialog->Settings().receiverTypeName, "Garmin NMEA");
  EXPECT_EQ(profile_.GetString(kGpsInterfaceSection, "QOR Mode", ""), "Garmin NMEA");
}

}  // namespace
}  // namespace qor32
