// Every command of the main window once, with the 12-channel virtual receiver
// attached: each modal dialog is cancelled and each question answered No or
// Cancel by a timer, nothing may hang, and cancelling must leave the settings
// file byte for byte as it was. A picture of every window is left in the
// artifacts folder (QOR32_TEST_ARTIFACTS, or the temporary folder).
#include <QAbstractButton>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QMainWindow>
#include <QTabWidget>
#include <QTextBrowser>
#include <QToolButton>
#include <QAction>
#include <QDialogButtonBox>
#include <QRadioButton>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWhatsThis>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <set>

#include "GuiTestSupport.h"
#include "engine/ReceiverEngine.h"
#include "core/SimLinkBridge.h"
#include "gui/Help.h"
#include "gui/LogTypeDialog.h"
#include "gui/ManualSatelliteSelect.h"
#include "gui/MainFrame.h"
#include "gui/MenuCommands.h"
#include "gui/OncoreIdDialog.h"
#include "gui/Qor32Doc.h"
#include "gui/Qor32View.h"
#include "gui/TimingDialog.h"
#include "logging/DataLogs.h"
#include "nav/GpsNav.h"
#include "platform/posix/PosixLogFiles.h"
#include "platform/qt/QtProfile.h"
#include "quality/QualityRecorder.h"
#include "quality/QualityTexts.h"
#include "sim/VirtualReceivers.h"

namespace qor32 {
namespace {

using namespace std::chrono_literals;
using namespace std::string_literals;

QString Q(const char* text) { return QString::fromUtf8(text); }

// How a command shows itself, and so how the tour ends it.
enum class Shows {
  Dialog,     // a modal dialog: cancelled
  Window,     // a modeless window: pictured and closed
  Option,     // changes an option of the view
  Engine,     // work for the engine; a warning may follow
  Nothing,    // nothing the tour can see (a browser, context help)
};

struct TourStop {
  int id;
  Shows shows;
  const char* picture;  // file name of the picture, without ".png"
  // Done once with the dialog before it is cancelled (a nested dialog).
  std::function<void(QWidget*)> inside = {};
};

QString PictureDirectory() {
  const QString dir = qEnvironmentVariable("QOR32_TEST_ARTIFACTS");
  return dir.isEmpty() ? QDir::tempPath() : dir;
}

void Picture(QWidget* window, const QString& name) {
  if (name.isEmpty()) return;
  QDir().mkpath(PictureDirectory());
  QCoreApplication::processEvents();
  EXPECT_TRUE(window->grab().save(QDir(PictureDirectory()).filePath(name + Q(".png")))) << name.toStdString();
}

// Every command once, in this order.
const std::vector<TourStop>& Tour() {
  static const std::vector<TourStop> stops = {
      {kIdOpenDataLog, Shows::Dialog, "open-log"},
      {kIdNewDataLog, Shows::Dialog, "new-log"},
      {kIdSetInterface, Shows::Dialog, "port"},
      {kIdSetPcClock, Shows::Dialog, "setpcclock",
       [](QWidget* dialog) {
         // The second page pictured too; the closer pictures the first.
         if (auto* pages = dialog->findChild<QTabWidget*>(); pages != nullptr && pages->count() > 1) {
           pages->setCurrentIndex(1);
           Picture(dialog, Q("setpcclock-export"));
           pages->setCurrentIndex(0);
         }
       }},
      {kIdRefManual, Shows::Dialog, "reference"},
      {kIdTimingParameters, Shows::Dialog, "timing",
       [](QWidget* dialog) {
         if (auto* timing = qobject_cast<CTimingDialog*>(dialog))
           timing->CoaxButton(kAntennaDelayField)->click();
       }},
      {kIdAveragingParameters, Shows::Dialog, "averaging"},
      {kIdAppAbout, Shows::Dialog, "about"},
      {kIdViewAzElChart, Shows::Window, "azelchart"},
      {kIdViewTimeQuality, Shows::Window, "timequality"},
      {kIdViewRawData, Shows::Window, "rawdata"},
      {kIdViewReceiverId, Shows::Window, "receiverid"},
      {kIdManualCommands, Shows::Window, "manualcommands"},
      {kIdRefFromAverage, Shows::Engine, "box-from-average"},
      {kIdRefFromCurrent, Shows::Engine, "box-from-current"},
      {kIdNavDegreesMinutes, Shows::Option, ""},
      {kIdNavDegreesMinutesSeconds, Shows::Option, ""},
      {kIdNavDegrees, Shows::Option, ""},
      {kIdSoundOutOfLockOnly, Shows::Option, ""},
      {kIdSoundTicksOnly, Shows::Option, ""},
      {kIdSoundNone, Shows::Option, ""},
      {kIdSoundAll, Shows::Option, ""},
      {kIdDisplayPc, Shows::Option, ""},
      {kIdDisplayGmst, Shows::Option, ""},
      {kIdDisplayLmst, Shows::Option, ""},
      {kIdDisplayMjd, Shows::Option, ""},
      {kIdDisplayPcMinusUtc, Shows::Option, ""},
      {kIdDisplayUtc, Shows::Option, ""},
      {kIdViewToolbar, Shows::Option, ""},
      {kIdViewToolbar, Shows::Option, ""},
      {kIdViewStatusBar, Shows::Option, ""},
      {kIdViewStatusBar, Shows::Option, ""},
      {kIdHelpTopics, Shows::Nothing, ""},
      {kIdContextHelp, Shows::Nothing, ""},
      {kIdReceiverParameters, Shows::Dialog, "receivermodes"},
      // Each asks first; the closer answers No.
      {kIdSelfTest, Shows::Dialog, "selftest-question"},
      {kIdSelfSurvey, Shows::Dialog, "selfsurvey-question"},
      // Offered for the VP, PVT6 and XT only: greyed with this receiver.
      {kIdManualSatSelect, Shows::Nothing, ""},
      {kIdCloseDataLog, Shows::Nothing, ""},
      {kIdEditCopy, Shows::Nothing, ""},
      {kIdAppExit, Shows::Nothing, ""},  // last: it ends the run
  };
  return stops;
}

// Answers whatever modal window comes up: a question No or Cancel, a
// message its only button, a dialog Cancel. Pictures each first.
class CModalCloser : public QObject {
 public:
  explicit CModalCloser(QString picture, std::function<void(QWidget*)> inside)
      : picture_(std::move(picture)), inside_(std::move(inside)) {
    timer_.setInterval(20);
    connect(&timer_, &QTimer::timeout, this, [this] { CloseTopModal(); });
    timer_.start();
  }
  int Closed() const { return closed_; }
  // Done once with every modal window before anything else.
  void SetCheck(std::function<void(QWidget*)> check) { check_ = std::move(check); }

  // A window is pictured under the name of its help page; a message box
  // under the command's own name.
  QString PictureName(QWidget* modal) const {
    QString page = HelpPageFor(modal);
    if (qobject_cast<QMessageBox*>(modal) != nullptr || page == Q("index.html") || page == Q("main.html"))
      return closed_ == 0 ? picture_ : picture_ + Q("-") + QString::number(closed_);
    return page.chopped(5);
  }
  QStringList Titles() const { return titles_; }

 private:
  void CloseTopModal() {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal == nullptr || !modal->isVisible()) return;
    if (check_ && !checked_.contains(modal)) {
      checked_.insert(modal);
      check_(modal);
    }
    if (inside_ && !visited_.contains(modal)) {
      visited_.insert(modal);
      // Outside this timer's slot: a nested dialog runs its own loop, in
      // which this timer must fire again to close it.
      QTimer::singleShot(0, modal, [modal, inside = std::exchange(inside_, {})] { inside(modal); });
      return;
    }
    Picture(modal, PictureName(modal));
    titles_ << modal->windowTitle();
    ++closed_;
    if (auto* box = qobject_cast<QMessageBox*>(modal)) {
      for (auto answer : {QMessageBox::No, QMessageBox::Cancel, QMessageBox::Ok}) {
        if (QAbstractButton* button = box->button(answer)) {
          button->click();
          return;
        }
      }
    }
    if (auto* dialog = qobject_cast<QDialog*>(modal)) dialog->reject();
  }

  QTimer timer_;
  QString picture_;
  std::function<void(QWidget*)> inside_;
  QSet<QWidget*> visited_;
  std::function<void(QWidget*)> check_;
  QSet<QWidget*> checked_;
  int closed_ = 0;
  QStringList titles_;
};

class MenuTour : public testing::Test {
 protected:
  MenuTour() : profile_(dir_.filePath(Q("Qor32.ini"))), document_(dir_.filePath(Q("Qor32.qor"))) {
    const sim::VirtualReceiverModel* model = sim::FindVirtualReceiver("M12+");
    port_ = std::make_unique<sim::CSimulatorPort>(clock_, sim::SimulatorOptions{}, sim::MakeVirtualReceiver(*model));
    ports_ = std::make_unique<sim::test::CBorrowedPortFactory>(*port_);
    profile_.WriteString(kGpsInterfaceSection, "Port", "ttyS0");
    profile_.WriteString(kGpsInterfaceSection, "COM Ports", "ttyS0");
    profile_.WriteString(kGpsInterfaceSection, "QOR Mode", "Search");
    profile_.WriteInt(kGpsInterfaceSection, "Port Rate", 4);

    frame_ = std::make_unique<CMainFrame>(document_);
    engine_ = std::make_unique<CReceiverEngine>(clock_, profile_, *frame_->View(), *ports_);
    engine_->SetManualLink(true);
    frame_->SetEngine(engine_.get());
    frame_->AttachSettings(profile_, [] { return std::vector<std::string>{"ttyS0"}; });
    frame_->AttachQuality(quality_, [this] { return clock_.MonotonicNs(); }, [] { return ExportedCounts{}; });
    engine_->SetQualitySink(&quality_);
    logs_ = std::make_unique<CDataLogs>(*engine_, logFiles_, "Version 2.7.22");
    engine_->SetLogs(logs_.get());
    frame_->SetDataLogs(logs_.get());
    navigation_ = std::make_unique<CGpsNav>(profile_);
    engine_->SetNavigation(navigation_.get());
    frame_->AttachNavigation(*navigation_);
    frame_->OpenDocument();
    bridge_ = std::make_unique<sim::test::CSimLinkBridge>(
        clock_, *port_, engine_->Link(), [this] { return engine_->State().serial.baudRate; },
        LinkCallbacks{[this] { receivedPosted_ = true; }, [this] { tickPosted_ = true; }});
    engine_->InitialUpdate();
  }
  ~MenuTour() override {
    bridge_.reset();
    engine_->SetLogs(nullptr);
    engine_->Shutdown();
    engine_.reset();
    frame_.reset();
  }

  // The receiver found and running for a while; what the engine told the
  // windows has arrived.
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

  QByteArray SettingsBytes() {
    profile_.Flush();
    QFile file(dir_.filePath(Q("Qor32.ini")));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return file.readAll();
  }

  // Runs one command to its end; false when it did not come back in time.
  // check: done once with every modal window it opens.
  bool Run(const TourStop& stop, int* modalsClosed = nullptr, std::function<void(QWidget*)> check = {}) {
    QAction* action = frame_->Action(stop.id);
    EXPECT_NE(action, nullptr) << stop.id;
    if (action == nullptr) return true;
    // As a user reaches it: its menu opens first (the states are worked out).
    for (QMenu* menu : frame_->menuBar()->findChildren<QMenu*>())
      if (menu->actions().contains(action)) emit menu->aboutToShow();
    CModalCloser closer(Q(stop.picture), stop.inside);
    closer.SetCheck(std::move(check));
    QElapsedTimer elapsed;
    elapsed.start();
    action->trigger();  // a modal dialog returns once the closer cancelled it
    engine_->Queue().ProcessPending();
    QCoreApplication::processEvents();
    // A box the engine opened without holding up the window.
    for (QMessageBox* box : frame_->findChildren<QMessageBox*>()) {
      if (!box->isVisible()) continue;
      Picture(box, Q(stop.picture));
      box->reject();
    }
    if (modalsClosed) *modalsClosed = closer.Closed();
    return elapsed.elapsed() < 20000;
  }

  QTemporaryDir dir_;
  sim::test::CBridgedClock clock_;
  CQtProfile profile_;
  CPosixLogFileSystem logFiles_;
  CQor32Doc document_;
  std::unique_ptr<sim::CSimulatorPort> port_;
  std::unique_ptr<sim::test::CBorrowedPortFactory> ports_;
  CQualityRecorder quality_;
  std::unique_ptr<CMainFrame> frame_;
  std::unique_ptr<CReceiverEngine> engine_;
  std::unique_ptr<CDataLogs> logs_;
  std::unique_ptr<CGpsNav> navigation_;
  std::unique_ptr<sim::test::CSimLinkBridge> bridge_;
  bool receivedPosted_ = false;
  bool tickPosted_ = false;
};

TEST_F(MenuTour, EveryCommandOnceCancelledDialogsLeaveTheSettingsAsTheyWere) {
  // At the size of a first start, as a newcomer sees it.
  frame_->ShowPlaced();
  engine_->BeginInitialization();
  RunReceiver(20);
  ASSERT_EQ(engine_->InterfaceType(), kMotorolaBinary);
  ASSERT_EQ(engine_->State().channelCount, 12);
  EXPECT_EQ(frame_->CurrentCommandInputs().interfaceType, kMotorolaBinary);
  Picture(frame_.get(), Q("main"));

  // Every command of the menus, the toolbar and the keys is on the tour.
  std::set<int> toured;
  for (const TourStop& stop : Tour()) toured.insert(stop.id);
  for (const MenuEntry& entry : MainMenu()) {
    if (entry.kind == MenuKind::Item) {
      EXPECT_TRUE(toured.contains(entry.id)) << entry.id;
    }
  }
  for (int id : ToolbarCommands()) {
    if (id != 0) {
      EXPECT_TRUE(toured.contains(id)) << id;
    }
  }

  // The dialogs twice: the first run stores where each was, the second
  // must change nothing at all.
  for (int round = 0; round < 2; ++round) {
    const QByteArray before = SettingsBytes();
    for (const TourStop& stop : Tour()) {
      if (stop.shows != Shows::Dialog) continue;
      ASSERT_TRUE(frame_->Action(stop.id)->isEnabled()) << stop.id;
      int closed = 0;
      EXPECT_TRUE(Run(stop, &closed)) << stop.id << " took too long";
      // The timing dialog's inside step opens the coax calculator over it.
      EXPECT_GE(closed, stop.id == kIdTimingParameters ? 2 : 1) << stop.id;
      EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << stop.id;
    }
    if (round == 1) {
      EXPECT_EQ(SettingsBytes(), before) << "a cancelled dialog changed the settings";
    }
  }

  // The rest, once each.
  for (const TourStop& stop : Tour()) {
    if (stop.shows == Shows::Dialog || stop.id == kIdAppExit) continue;
    QAction* action = frame_->Action(stop.id);
    if (!action->isEnabled()) continue;
    test::UrlRecorder desktop({Q("file")});
    EXPECT_TRUE(Run(stop)) << stop.id << " took too long";
    if (stop.shows == Shows::Window) {
      QWidget* window = nullptr;
      for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w != frame_.get() && qobject_cast<QDialog*>(w) && !qobject_cast<QMessageBox*>(w))
          window = w;
      ASSERT_NE(window, nullptr) << stop.id;
      EXPECT_EQ(HelpPageFor(window), Q(stop.picture) + Q(".html")) << stop.id;
      RunReceiver(3);  // what the open window shows of the receiver
      Picture(window, Q(stop.picture));
      window->close();
    }
    if (stop.id == kIdHelpTopics) {
      EXPECT_TRUE(desktop.urls.isEmpty());
      ASSERT_NE(OpenHelpWindow(), nullptr);
      EXPECT_EQ(OpenHelpWindow()->Page(), Q("index.html"));
      CloseHelpWindow();
    }
    if (stop.id == kIdContextHelp) {
      EXPECT_TRUE(QWhatsThis::inWhatsThisMode());
      QWhatsThis::leaveWhatsThisMode();
    }
  }
  // The options end where they began; the display mode was written at once.
  EXPECT_EQ(profile_.GetInt(kViewSection, "Clock Display Mode Enum", -1), 0);
  const CommandInputs inputs = frame_->CurrentCommandInputs();
  EXPECT_TRUE(inputs.tickSound && inputs.oolSound);
  EXPECT_EQ(inputs.navFormat, 0);
  EXPECT_TRUE(inputs.toolbarVisible && inputs.statusBarVisible);

  // With an M12+ on "Motorola Binary", the receiver commands are offered.
  for (int id : {kIdTimingParameters, kIdManualCommands}) {
    EXPECT_TRUE(frame_->Action(id)->isEnabled()) << id;
  }
  EXPECT_FALSE(frame_->Action(kIdEditCopy)->isEnabled());

  EXPECT_TRUE(Run(Tour().back()));
  EXPECT_FALSE(frame_->isVisible());
}

// What a help page must name of its window: the captions of its buttons,
// check boxes, groups, tabs and labelled fields, and a main window's menu
// items, as the user reads them (without "&", "..." and ":").
QStringList ControlTexts(QWidget* window) {
  QStringList texts;
  auto add = [&texts](QString text) {
    text.remove(QLatin1Char('&'));
    text = text.section(QLatin1Char('\t'), 0, 0).simplified();
    while (text.endsWith(QLatin1Char(':')) || text.endsWith(QLatin1Char('.'))) text.chop(1);
    text = text.trimmed();
    static const QStringList kStandard = {Q("OK"), Q("Cancel"), Q("Close"), Q("Help"), Q("Apply"), Q("Yes"),
                                          Q("No")};
    // Values rather than captions: numbers and single characters.
    bool number = false;
    text.toDouble(&number);
    if (text.size() < 2 || number || kStandard.contains(text) || texts.contains(text)) return;
    texts << text;
  };
  // The window's own controls: a dialog parented to the window is a window
  // of its own, with its own page.
  // Hidden ones (a group of another port) are left out.
  const auto own = [window](const QWidget* w) { return w->window() == window && w->isVisibleTo(window); };
  for (QAbstractButton* button : window->findChildren<QAbstractButton*>()) {
    if (!own(button)) continue;
    // A toolbar's buttons are its commands, which the menus name.
    if (auto* tool = qobject_cast<QToolButton*>(button); tool != nullptr && tool->defaultAction() != nullptr)
      continue;
    add(button->text());
  }
  for (QGroupBox* group : window->findChildren<QGroupBox*>())
    if (own(group)) add(group->title());
  for (QTabWidget* tabs : window->findChildren<QTabWidget*>())
    if (own(tabs))
      for (int i = 0; i < tabs->count(); ++i) add(tabs->tabText(i));
  for (QLabel* label : window->findChildren<QLabel*>())
    if (own(label) && label->textFormat() != Qt::RichText && label->text().trimmed().endsWith(QLatin1Char(':')))
      add(label->text());
  if (auto* main = qobject_cast<QMainWindow*>(window))
    for (QMenu* menu : main->menuBar()->findChildren<QMenu*>())
      for (QAction* action : menu->actions())
        if (!action->isSeparator() && action->menu() == nullptr) add(action->text());
  return texts;
}

// F1 in a window opens its page in the help window; the page is there and
// names every control of the window. Returns what it misses.
QStringList CheckHelpOf(QWidget* window) {
  QTest::keyClick(window, Qt::Key_F1);
  QCoreApplication::processEvents();
  CHelpWindow* help = OpenHelpWindow();
  if (help == nullptr || !help->isVisible()) return {Q("(no help window)")};
  const QString page = HelpPageFor(window);
  EXPECT_EQ(help->Page(), page) << window->metaObject()->className();
  if (help->PageMissing()) return {Q("(no page ") + page + Q(")")};
  const QString text = help->Browser()->toPlainText().simplified();
  QStringList missing;
  for (const QString& control : ControlTexts(window))
    if (!text.contains(control, Qt::CaseInsensitive)) missing << control;
  CloseHelpWindow();
  QCoreApplication::processEvents();
  return missing;
}

TEST_F(MenuTour, F1InEveryWindowOpensItsPageWhichNamesTheWindowsControls) {
  frame_->show();
  engine_->BeginInitialization();
  RunReceiver(20);
  ASSERT_EQ(engine_->InterfaceType(), kMotorolaBinary);

  std::map<std::string, QStringList> missing;  // by page
  std::set<std::string> walked;
  auto check = [&](QWidget* window) {
    if (qobject_cast<QMessageBox*>(window) != nullptr || qobject_cast<QFileDialog*>(window) != nullptr) return;
    const std::string page = HelpPageFor(window).toStdString();
    walked.insert(page);
    const QStringList lacking = CheckHelpOf(window);
    if (!lacking.isEmpty()) missing[page] << lacking;
  };
  check(frame_.get());
  for (const TourStop& stop : Tour()) {
    if (stop.shows == Shows::Dialog) {
      ASSERT_TRUE(Run(stop, nullptr, check)) << stop.id;
    } else if (stop.shows == Shows::Window) {
      ASSERT_TRUE(Run(stop)) << stop.id;
      for (QWidget* w : QApplication::topLevelWidgets()) {
        if (!w->isVisible() || w == frame_.get() || qobject_cast<QDialog*>(w) == nullptr) continue;
        check(w);
        w->close();
      }
    }
  }
  // Offered for other receivers only: made here.
  CManualSatelliteSelect satellites(profile_, frame_.get());
  COncoreIdDialog identify(profile_, frame_.get());
  for (QDialog* dialog : std::initializer_list<QDialog*>{&satellites, &identify}) {
    dialog->show();
    check(dialog);
    dialog->close();
  }

  // Every window of the table was walked.
  for (const HelpPageOfWindow& entry : HelpPagesOfWindows())
    EXPECT_TRUE(walked.contains(std::string(entry.page))) << entry.page;
  for (const auto& [page, controls] : missing)
    ADD_FAILURE() << page << " does not name: " << controls.join(Q(" | ")).toStdString();
}

// "Exit" with a "Rinex Data" log open: the log closes while the link still
// runs, so the receiver hears the commands that end its measurement output.
TEST_F(MenuTour, ExitWithARinexLogOpenSendsItsOffCommandsToTheReceiver) {
  frame_->show();
  engine_->BeginInitialization();
  RunReceiver(20);
  ASSERT_EQ(engine_->InterfaceType(), kMotorolaBinary);

  const QString path = dir_.filePath(Q("rinex.bin"));
  frame_->SetLogFileChooser([&path](const QString&, const QString&, const QString&, const QString&, bool) {
    return path;
  });
  QTimer::singleShot(0, [this] {
    CLogType* dialog = frame_->LogTypeDialog();
    ASSERT_TRUE(dialog != nullptr && dialog->isVisible());
    for (QRadioButton* button : dialog->findChildren<QRadioButton*>())
      if (button->text() == Q("Rinex Data")) button->click();
    dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
  });
  frame_->Action(kIdNewDataLog)->trigger();
  engine_->Queue().ProcessPending();
  ASSERT_TRUE(logs_->AnyOpen());
  RunReceiver(5);

  bridge_->ClearWritten();
  frame_->Action(kIdAppExit)->trigger();
  EXPECT_FALSE(frame_->isVisible());
  EXPECT_FALSE(logs_->AnyOpen());
  std::vector<std::string> offCommands;
  for (const std::string& bytes : bridge_->Written())
    if (bytes.starts_with("@@Eg") || bytes.starts_with("@@Bi")) offCommands.push_back(bytes.substr(0, 5));
  EXPECT_EQ(offCommands, (std::vector<std::string>{"@@Eg\x00"s, "@@Bi\x00"s}));
}

// Windows reached only from inside another one, pictured for the help.
TEST_F(MenuTour, PicturesOfTheNestedWindows) {
  COncoreIdDialog identify(profile_, frame_.get());
  identify.show();
  Picture(&identify, Q("oncoreid"));
  identify.reject();
}

}  // namespace
}  // namespace qor32
