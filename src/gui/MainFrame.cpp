#include "gui/MainFrame.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QScreen>
#include <QStatusBar>
#include <QToolBar>
#include <QWhatsThis>

#include <algorithm>

#include <functional>
#include <initializer_list>
#include <vector>

#include "model/InterfaceType.h"
#include "model/MemoryProfile.h"
#include "engine/ReceiverEngine.h"
#include "gui/AboutDlg.h"
#include "gui/AveragingDialog.h"
#include "gui/GpsRxModeSelect.h"
#include "gui/ManualSatelliteSelect.h"
#include "receiver/AdvancedCommands.h"
#include "receiver/RxModeRules.h"
#include "gui/ReferencePositionDialog.h"
#include "nav/GpsNav.h"
#include "gui/AppInfo.h"
#include "gui/Help.h"
#include "gui/LogTypeDialog.h"
#include "logging/DataLogs.h"
#include "gui/ManualCommandDialog.h"
#include "gui/MenuCommands.h"
#include "gui/PortDialog.h"
#include "gui/SatelliteViewChart.h"
#include "gui/SatsDataGrid.h"
#include "gui/QualityStatsWriter.h"
#include "gui/TimeQualityDialog.h"
#include "sats/SatelliteTable.h"
#include "gui/SyncClockDialog.h"
#include "gui/TimingDialog.h"
#include "gui/TrafficWindows.h"
#include "gui/Qor32Doc.h"
#include "gui/Qor32View.h"
#include "platform/qt/TerminationSignals.h"

namespace qor32 {
namespace {

constexpr int kTickPaneWidth = 16;
// Room for the pane's frame and a little air either side of the text.
constexpr int kPaneTextMargin = 10;
// The narrowest a pane that gives way becomes: a word and its "...".
constexpr int kGivingPaneMinimum = 60;

QString FromView(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QColor ToQColor(const Rgb& rgb) { return QColor(rgb.r, rgb.g, rgb.b); }

}  // namespace

// --- Status panes ------------------------------------------------------------------

CStatusPane::CStatusPane(int id, QWidget* parent) : QLabel(parent) {
  setObjectName(QStringLiteral("pane%1").arg(id));
  setFrameShape(QFrame::Panel);
  setFrameShadow(QFrame::Sunken);
  setAlignment(Qt::AlignCenter);
  setTextFormat(Qt::PlainText);
  setAutoFillBackground(true);
  FitWidthToText();
}

void CStatusPane::Paint(const PaneLook& look) {
  QPalette colours = palette();
  const QColor background = look.background ? ToQColor(*look.background)
                                            : QApplication::palette(this).color(QPalette::Button);
  colours.setColor(QPalette::Window, background);
  colours.setColor(QPalette::WindowText, ToQColor(look.foreground));
  setPalette(colours);
  SetText(QString::fromStdString(look.text));
}

void CStatusPane::SetText(const QString& text) {
  ++updates_;
  setText(text);
  FitWidthToText();
}

void CStatusPane::FitWidthToText() {
  const int width = fontMetrics().horizontalAdvance(text()) + 2 * frameWidth() + kPaneTextMargin;
  if (!givesWay_) {
    setFixedWidth(width);
    return;
  }
  setMaximumWidth(width);
  setMinimumWidth(std::min(width, kGivingPaneMinimum));
  setToolTip(text());
}

void CStatusPane::SetGivesWay(bool givesWay) {
  givesWay_ = givesWay;
  setSizePolicy(givesWay ? QSizePolicy::Preferred : QSizePolicy::Fixed, QSizePolicy::Preferred);
  FitWidthToText();
}

void CStatusPane::paintEvent(QPaintEvent* event) {
  const QRect area = contentsRect().adjusted(kPaneTextMargin / 2, 0, -kPaneTextMargin / 2, 0);
  if (!givesWay_ || fontMetrics().horizontalAdvance(text()) <= area.width()) {
    QLabel::paintEvent(event);
    return;
  }
  QPainter painter(this);
  drawFrame(&painter);
  painter.setPen(palette().color(QPalette::WindowText));
  painter.drawText(area, Qt::AlignLeft | Qt::AlignVCenter,
                   fontMetrics().elidedText(text(), Qt::ElideRight, area.width()));
}

QColor CStatusPane::Background() const { return palette().color(QPalette::Window); }
QColor CStatusPane::Foreground() const { return palette().color(QPalette::WindowText); }

// --- The frame ------------------------------------------------------------------------

CMainFrame::CMainFrame(CQor32Doc& document, QWidget* parent)
    : CPersistentFrame(parent), document_(document) {
  SetKeepSize(false);
  SetSaveMaxPosition(true);
  setObjectName(QStringLiteral("MainFrame"));
  setWindowTitle(QString::fromLatin1(kAppKey));
  setWindowIcon(QIcon(QStringLiteral(":/icons/qor32.png")));
  tickOn_ = QPixmap(QStringLiteral(":/icons/tick_on.png"));
  tickOff_ = QPixmap(QStringLiteral(":/icons/tick_off.png"));

  view_ = new CQor32View(this);
  setCentralWidget(view_);
  view_->SetMainFrame(this);
  // A header button of the grid: the engine sorts the rows anew (0x800D).
  connect(view_->SatelliteGrid(), &CSatsDataGrid::SortModeChanged, this, [this](int mode) {
    if (engine_) engine_->Post([mode](CReceiverEngine& e) { e.SetSatelliteSortMode(mode); });
  });

  BuildMenus();
  BuildToolBar();
  BuildStatusBar();
  BuildKeys();
  UpdateCommandStates();
}

// The modeless windows are top-level windows of their own (the user can put
// the main window over them); they end with the frame. No engine hears of it
// any more: the run has ended.
CMainFrame::~CMainFrame() {
  engine_ = nullptr;
  delete rawDataDialog_.data();
  delete manualCommandDialog_.data();
  delete rxIdDialog_;
  delete azElChart_;
}

QAction* CMainFrame::MakeAction(int id, const QString& text) {
  auto* action = new QAction(text, this);
  action->setData(id);
  const std::string_view prompt = CommandPromptText(id);
  action->setStatusTip(FromView(StatusPromptOf(prompt)));
  if (const std::string_view tip = TooltipOf(prompt); !tip.empty())
    action->setToolTip(FromView(tip));
  if (const std::string_view icon = CommandIconPath(id); !icon.empty())
    action->setIcon(QIcon(FromView(icon)));
  action->setCheckable(CommandCheckable(id));
  // Greyed until a handler is wired to it.
  action->setEnabled(false);
  actions_.insert(id, action);
  return action;
}

void CMainFrame::Wire(int id, std::function<void()> handler) {
  QAction* action = Action(id);
  if (action == nullptr || wired_.contains(id)) return;
  wired_.insert(id);
  connect(action, &QAction::triggered, this, std::move(handler));
  UpdateCommandStates();
}

CommandInputs CMainFrame::CurrentCommandInputs() const {
  CommandInputs in;
  in.interfaceType = identity_.interfaceType;
  in.receiverModel = identity_.receiverModel;
  in.logOpen = logOpen_;
  in.navFormat = navFormat_;
  in.tickSound = tickSound_;
  in.oolSound = oolSound_;
  in.clockDisplayMode = clockDisplayMode_;
  in.toolbarVisible = toolBar_ != nullptr && !toolBar_->isHidden();
  in.statusBarVisible = !statusBar()->isHidden();
  return in;
}

// A command is enabled when it has a handler and its rule allows it; the
// check marks follow the rules alone.
void CMainFrame::UpdateCommandStates() {
  const CommandInputs inputs = CurrentCommandInputs();
  for (auto it = actions_.cbegin(); it != actions_.cend(); ++it) {
    const CommandState state = CommandStateOf(it.key(), inputs);
    QAction* action = it.value();
    action->setEnabled(state.enabled && wired_.contains(it.key()));
    if (action->isCheckable()) action->setChecked(state.checked);
    // A greyed command says why, in the menus' and the toolbar's tooltips.
    const std::string_view tip = TooltipOf(CommandPromptText(it.key()));
    QString text = tip.empty() ? action->text().remove(QLatin1Char('&')).section(QLatin1Char('\t'), 0, 0)
                               : FromView(tip);
    if (const std::string_view why = CommandGreyedWhy(it.key(), inputs); !why.empty())
      text += QStringLiteral(" (greyed: ") + FromView(why) + QLatin1Char(')');
    action->setToolTip(text);
  }
}

void CMainFrame::BuildMenus() {
  std::vector<QMenu*> open;
  for (const MenuEntry& entry : MainMenu()) {
    switch (entry.kind) {
      case MenuKind::Popup: {
        QMenu* menu = open.empty() ? menuBar()->addMenu(FromView(entry.text))
                                   : open.back()->addMenu(FromView(entry.text));
        // Where a greyed item says why.
        menu->setToolTipsVisible(true);
        open.push_back(menu);
        break;
      }
      case MenuKind::Item:
        open.back()->addAction(MakeAction(entry.id, FromView(entry.text)));
        break;
      case MenuKind::Separator: open.back()->addSeparator(); break;
      case MenuKind::End:
        // Enabling and checks are worked out afresh as each menu opens: the
        // bars may have been hidden from elsewhere, the receiver changed.
        connect(open.back(), &QMenu::aboutToShow, this, &CMainFrame::UpdateCommandStates);
        open.pop_back();
        break;
    }
  }

  Wire(kIdAppExit, [this] { close(); });
  Wire(kIdHelpTopics, [this] { OnHelpTopics(); });
  Wire(kIdAppAbout, [this] { OnAppAbout(); });
  // triggered, not toggled: a check set from UpdateCommandStates must not act.
  Wire(kIdViewToolbar, [this] { toolBar_->setVisible(Action(kIdViewToolbar)->isChecked()); });
  Wire(kIdViewStatusBar, [this] { statusBar()->setVisible(Action(kIdViewStatusBar)->isChecked()); });
}

void CMainFrame::BuildToolBar() {
  toolBar_ = addToolBar(QStringLiteral("Toolbar"));
  toolBar_->setObjectName(QStringLiteral("toolbar112"));
  toolBar_->setIconSize(QSize(16, 15));
  toolBar_->setAllowedAreas(Qt::AllToolBarAreas);
  // Shift+F1 reaches it through the help keys, in every window.
  MakeAction(kIdContextHelp, QStringLiteral("Context Help"));
  Wire(kIdContextHelp, [] { EnterContextHelp(); });
  for (int id : ToolbarCommands()) {
    if (id == 0)
      toolBar_->addSeparator();
    else
      toolBar_->addAction(Action(id));
  }
  // The toolbar's own context menu can hide it too.
  connect(toolBar_, &QToolBar::visibilityChanged, this, [this] { UpdateCommandStates(); });
}

void CMainFrame::BuildStatusBar() {
  QStatusBar* bar = statusBar();
  bar->setObjectName(QStringLiteral("statusbar"));
  // Menu prompts go to the bar's own message area on the left, which takes
  // the room the panes leave.
  positionPane_ = new CStatusPane(kPositionModePane, bar);
  antennaPane_ = new CStatusPane(kAntennaPane, bar);
  tickPane_ = new QLabel(bar);
  tickPane_->setObjectName(QStringLiteral("pane%1").arg(kTickPane));
  tickPane_->setFixedWidth(kTickPaneWidth);
  tickPane_->setAlignment(Qt::AlignCenter);
  messagePane_ = new CStatusPane(kMessagePane, bar);
  messagePane_->setAutoFillBackground(false);
  // A long message (the set-up's, with the clock's note) must not push the
  // other panes out of the bar.
  messagePane_->SetGivesWay(true);
  bar->addPermanentWidget(positionPane_);
  bar->addPermanentWidget(antennaPane_);
  bar->addPermanentWidget(tickPane_);
  bar->addPermanentWidget(messagePane_, 1);
  // A menu prompt takes the whole bar while it shows, as the panes would
  // otherwise cut it or be drawn over.
  connect(bar, &QStatusBar::messageChanged, this, [this] { UpdatePaneVisibility(); });

  positionPane_->setWhatsThis(QStringLiteral("How the receiver fixes its position."));
  antennaPane_->setWhatsThis(QStringLiteral("The state of the receiver's antenna feed."));
  tickPane_->setWhatsThis(QStringLiteral("Lights for each 1PPS second mark."));
  messagePane_->setWhatsThis(QStringLiteral("What the program is doing with the receiver."));

  SetPositionMode(PositionModeLook(-1));
  SetAntennaStatus(AntennaLook(-1));
}

// F1 and Shift+F1 are caught for every window of the program (a modal
// dialog included): F1 opens the page of the window it was pressed in.
void CMainFrame::BuildKeys() {
  MakeAction(kIdHelp, QStringLiteral("Help"));
  Wire(kIdHelp, [this] { OpenHelpFor(this); });
  helpKeys_ = new CHelpKeys(this);
  qApp->installEventFilter(helpKeys_);
}

// --- Status bar -------------------------------------------------------------------------

void CMainFrame::SetAntennaStatus(const PaneLook& look) {
  antennaPane_->Paint(look);
  UpdatePaneVisibility();
}

void CMainFrame::SetPositionMode(const PaneLook& look) {
  positionPane_->Paint(look);
  UpdatePaneVisibility();
}

void CMainFrame::UpdatePaneVisibility() {
  // An empty pane is no box at all: a receiver without antenna or position
  // mode reports shows none.
  const bool prompt = !statusBar()->currentMessage().isEmpty();
  for (CStatusPane* pane : {positionPane_, antennaPane_, messagePane_})
    if (pane) pane->setVisible(!prompt && !pane->text().isEmpty());
  if (tickPane_) tickPane_->setVisible(!prompt);
}

void CMainFrame::SetStatusMessage(const std::string& text) {
  messagePane_->SetText(QString::fromStdString(text));
  UpdatePaneVisibility();
}

std::string CMainFrame::GetStatusMessage() const { return messagePane_->text().toStdString(); }

void CMainFrame::ShowTickOn() {
  tickLit_ = true;
  tickPane_->setPixmap(tickOn_);
}

void CMainFrame::ShowTickOff() {
  tickLit_ = false;
  tickPane_->setPixmap(tickOff_);
}

const CStatusPane* CMainFrame::Pane(int id) const {
  switch (id) {
    case kPositionModePane: return positionPane_;
    case kAntennaPane: return antennaPane_;
    case kMessagePane: return messagePane_;
    default: return nullptr;
  }
}

// --- Start and end -------------------------------------------------------------------------

void CMainFrame::UpdateTitle(const QString& text) {
  setWindowTitle(QString::fromStdString(MainWindowTitle(text.toStdString())));
}

void CMainFrame::BeginInitialization() {
  if (engine_) engine_->Post([](CReceiverEngine& engine) { engine.BeginInitialization(); });
}

void CMainFrame::BringToFront() {
  if (isMinimized()) setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
  show();
  raise();
  activateWindow();
  // A dialog open over the window comes forward with it.
  if (QWidget* modal = QApplication::activeModalWidget(); modal && modal != this) {
    modal->raise();
    modal->activateWindow();
  }
}

void CMainFrame::ShutDown() {
  if (shutDown_) return;
  shutDown_ = true;
  // A signal from here on does not wait for what follows.
  CTerminationSignals::MarkShuttingDown();
  if (engine_) {
    // Every engine handler returns at once from here on, so a long receiver
    // dialogue ends at its next step.
    engine_->SetClosing();
    engine_->Shutdown();
  }
  // The engine's shutdown closed the logs while its link still ran; without
  // an engine they close here.
  if (dataLogs_) dataLogs_->CloseLogs();
  if (azElChart_) document_.PersistedObject() = azElChart_->Store();
  document_.SaveDocument();
}

void CMainFrame::closeEvent(QCloseEvent* event) {
  SavePlacement();
  ShutDown();
  // The modeless windows are windows of their own: left open, they would
  // keep the program running after its main window went.
  for (QWidget* window : std::initializer_list<QWidget*>{rawDataDialog_.data(), manualCommandDialog_.data(),
                                                         rxIdDialog_, azElChart_})
    if (window) window->hide();
  CloseHelpWindow();
  event->accept();
  // The main window gone, the program ends, whatever other window (a box
  // the engine opened, a modeless dialog) is still up.
  QCoreApplication::quit();
}

// --- Commands ----------------------------------------------------------------------------------

void CMainFrame::OnHelpTopics() { OpenHelpTopics(); }

void CMainFrame::AttachSettings(IProfile& profile, PortSettings::PortProbe probePorts,
                                PortSettings::PortProbe probePps) {
  profile_ = &profile;
  SetProfile(&profile);
  rxIdDialog_ = new CRxIdStringDialog(profile);
  view_->SetTrafficWindows(nullptr, rxIdDialog_);
  portDialog_ = new CPortDialog(profile, std::move(probePorts), this);
  portDialog_->SetPpsProbe(std::move(probePps));
  syncClockDialog_ = new CSyncClockDialog(profile, this);
  timingDialog_ = new CTimingDialog(profile, this);
  view_->SetSyncClockDialog(syncClockDialog_);
  azElChart_ = new CSatelliteViewChartDialog(profile);
  view_->SetAzElChart(azElChart_);
  modeSelect_ = new CGpsRxModeSelect(profile, portDialog_->Settings().InterfaceType(), this);
  const std::pair<int, std::function<void()>> commands[] = {
      {kIdViewAzElChart, [this] { OnViewAzElChart(); }},
      {kIdViewRawData, [this] { OnViewRawData(); }},
      {kIdViewReceiverId, [this] { OnViewReceiverId(); }},
      {kIdSetInterface, [this] { OnSetInterface(); }},
      {kIdSetPcClock, [this] { OnSetPcClock(); }},
      {kIdTimingParameters, [this] { OnTimingParameters(); }},
      {kIdDisplayUtc, [this] { ChooseClockDisplayMode(0); }},
      {kIdDisplayPc, [this] { ChooseClockDisplayMode(1); }},
      {kIdDisplayLmst, [this] { ChooseClockDisplayMode(2); }},
      {kIdDisplayGmst, [this] { ChooseClockDisplayMode(3); }},
      {kIdDisplayMjd, [this] { ChooseClockDisplayMode(4); }},
      {kIdDisplayPcMinusUtc, [this] { ChooseClockDisplayMode(5); }},
      {kIdSoundAll, [this] { ChooseSounds(true, true); }},
      {kIdSoundOutOfLockOnly, [this] { ChooseSounds(false, true); }},
      {kIdSoundTicksOnly, [this] { ChooseSounds(true, false); }},
      {kIdSoundNone, [this] { ChooseSounds(false, false); }},
      {kIdNavDegrees, [this] { ChooseNavFormat(0); }},
      {kIdNavDegreesMinutes, [this] { ChooseNavFormat(1); }},
      {kIdNavDegreesMinutesSeconds, [this] { ChooseNavFormat(2); }},
  };
  for (const auto& [id, handler] : commands) Wire(id, handler);
  Wire(kIdManualCommands, [this] { OnManualCommands(); });
  Wire(kIdReceiverParameters, [this] { OnReceiverParameters(); });
  Wire(kIdSelfTest, [this] { OnSelfTest(); });
  Wire(kIdSelfSurvey, [this] { OnSelfSurvey(); });
  Wire(kIdManualSatSelect, [this] { OnManualSatSelect(); });
  // The same values the engine reads at its start.
  clockDisplayMode_ = profile.GetInt(kViewSection, "Clock Display Mode Enum", 0);
  tickSound_ = profile.GetInt(kViewSection, "Sound", 1) != 0;
  oolSound_ = profile.GetInt(kViewSection, "Sound OOL", 1) != 0;
  navFormat_ = profile.GetInt(kViewSection, "Data", 0);
  view_->SatelliteGrid()->SetSortMode(
      ValidSortMode(profile.GetInt(kViewSection, "Satellite Sort Mode", kSortUnsorted)));
  UpdateCommandStates();
}

void CMainFrame::ChooseClockDisplayMode(int mode) {
  clockDisplayMode_ = mode;
  if (profile_) profile_->WriteInt(kViewSection, "Clock Display Mode Enum", mode);
  UpdateCommandStates();
  if (engine_) engine_->Post([mode](CReceiverEngine& e) { e.State().clockDisplayMode = mode; });
}

void CMainFrame::ChooseSounds(bool tickSound, bool oolSound) {
  tickSound_ = tickSound;
  oolSound_ = oolSound;
  UpdateCommandStates();
  if (engine_)
    engine_->Post([tickSound, oolSound](CReceiverEngine& e) {
      e.State().tickSound = tickSound;
      e.State().oolSound = oolSound;
    });
}

void CMainFrame::ChooseNavFormat(int format) {
  navFormat_ = format;
  UpdateCommandStates();
  if (engine_) engine_->Post([format](CReceiverEngine& e) { e.State().navFormat = format; });
}

// The commands follow the interface type and the receiver at once, the
// toolbar's buttons included.
void CMainFrame::SetReceiverIdentity(const ReceiverIdentity& identity) {
  identity_ = identity;
  UpdateCommandStates();
  // The type a search found is the port dialog's type from now on, and the
  // dialog stores it again when it ends.
  if (portDialog_ && identity.interfaceType != kSearch && identity.interfaceType != kUnnamedType)
    portDialog_->SetInterfaceType(identity.interfaceType);
  // The command list follows the receiver in force once a set-up has
  // finished; the types a search tries on the way are not receivers. The
  // same receiver told again (a receiver ID reply to a command sent from the
  // dialog, say) keeps the dialog as the user has it.
  if (profile_ == nullptr || identity.settingUp) return;
  const bool sameReceiver = manualCommandDialog_ &&
                            manualCommandDialog_->InterfaceType() == identity.interfaceType &&
                            manualCommandDialog_->ReceiverModel() == identity.receiverModel;
  if (sameReceiver) return;
  // A window the user has open is filled anew where it is.
  if (manualCommandDialog_ && manualCommandDialog_->isVisible())
    manualCommandDialog_->SetReceiver(identity.receiverModel, identity.interfaceType);
  else
    MakeManualCommandDialog();
}

void CMainFrame::SetReceiverModes(const RxModeSettings& modes) {
  rxModes_ = modes;
  haveRxModes_ = true;
}

void CMainFrame::MakeManualCommandDialog() {
  if (manualCommandDialog_) {
    manualCommandDialog_->hide();
    manualCommandDialog_->deleteLater();
  }
  auto send = [this](const std::string& command) {
    if (engine_) engine_->Post([command](CReceiverEngine& e) { e.SendCommand(command); });
  };
  manualCommandDialog_ = new CManualCommandDialog(*profile_, identity_.receiverModel,
                                                  identity_.interfaceType, send);
}

void CMainFrame::OnManualCommands() {
  if (profile_ == nullptr) return;
  if (!manualCommandDialog_) MakeManualCommandDialog();
  manualCommandDialog_->ShowPlaced();
}

void CMainFrame::OnTimingParameters() {
  if (timingDialog_ == nullptr) return;
  timingDialog_->SetReceiver({identity_.interfaceType, identity_.receiverModel, identity_.hasTraim});
  if (timingDialog_->exec() != QDialog::Accepted || engine_ == nullptr) return;
  engine_->Post([values = timingDialog_->CommandValues()](CReceiverEngine& e) {
    e.ApplyTimingSettings(values);
  });
}

void CMainFrame::OnSetPcClock() {
  if (syncClockDialog_ == nullptr || syncClockDialog_->exec() != QDialog::Accepted) return;
  if (engine_ == nullptr) return;
  const SyncSettings settings = syncClockDialog_->Settings();
  const TimeExportSettings exporting = syncClockDialog_->ExportSettings();
  const bool reset = syncClockDialog_->ResetCountOnApply();
  engine_->Post([settings, exporting, reset](CReceiverEngine& e) {
    e.ApplySyncSettings(settings);
    if (reset) e.ResetSyncReport();
    e.ApplyTimeExportSettings(exporting);
  });
}

// The raw data window is made anew after the user closed it; while it is
// closed, nothing is echoed. While it is open the decoders build their full
// lines for it.
void CMainFrame::OnViewRawData() {
  if (profile_ == nullptr) return;
  if (!rawDataDialog_) {
    rawDataDialog_ = new CRawDataDialog(*profile_);
    rawDataDialog_->setAttribute(Qt::WA_DeleteOnClose);
    view_->SetTrafficWindows(rawDataDialog_, rxIdDialog_);
    // Closing (Cancel, Escape, the window's close) deletes the window.
    const auto gone = [this] {
      if (engine_) engine_->Post([](CReceiverEngine& e) { e.SetRawDataShown(false); });
    };
    connect(rawDataDialog_, &QDialog::finished, this, gone);
    connect(rawDataDialog_, &QObject::destroyed, this, gone);
  }
  if (engine_) engine_->Post([](CReceiverEngine& e) { e.SetRawDataShown(true); });
  PlaceFirstTime(rawDataDialog_, 0);
  rawDataDialog_->ShowPlaced();
}

// A window of traffic shown for the first time goes beside the main window,
// the raw data above the receiver ID, where the screen has the room; else
// cascaded over the main window. Never exactly over the other.
void CMainFrame::PlaceFirstTime(CPersistentDialog* window, int slot) {
  if (window == nullptr || window->HasStoredPlacement() || window->isVisible()) return;
  const QScreen* screen = this->screen();
  if (screen == nullptr) return;
  const QRect area = screen->availableGeometry();
  const QRect frame = frameGeometry();
  QSize size = window->size().boundedTo(area.size());
  QPoint at(frame.right() + 8, frame.top() + slot * (size.height() + 40));
  if (!area.contains(QRect(at, size))) at = frame.topLeft() + QPoint(48, 48) * (slot + 1);
  at.setX(std::clamp(at.x(), area.left(), std::max(area.left(), area.right() - size.width())));
  at.setY(std::clamp(at.y(), area.top(), std::max(area.top(), area.bottom() - size.height())));
  window->move(at);
}

void CMainFrame::OnViewAzElChart() {
  if (azElChart_ == nullptr) return;
  if (engine_) engine_->Post([](CReceiverEngine& e) { e.RefreshAzElChart(); });
  azElChart_->ShowRestored();
}

void CMainFrame::AttachQuality(const CQualityRecorder& recorder, std::function<std::int64_t()> now,
                               std::function<ExportedCounts()> exported) {
  if (profile_ == nullptr) return;
  statsWriter_ = new CQualityStatsWriter(recorder, std::move(now), std::move(exported), this);
  // A failure is told once when it begins; the window shows each result.
  connect(statsWriter_, &CQualityStatsWriter::FailureChanged, this, [this](bool failing, const QString& result) {
    if (!failing) return;
    auto* box = new QMessageBox(QMessageBox::Warning, QString::fromLatin1(kAppKey),
                                QStringLiteral("The statistics file for dashboards cannot be written:\n") + result,
                                QMessageBox::Ok, this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
  });
  timeQuality_ = new CTimeQualityDialog(*profile_, recorder, this);
  timeQuality_->SetStatsWriter(statsWriter_);
  StatsFileSettings settings;
  settings.Load(*profile_);
  statsWriter_->Apply(settings);
  Wire(kIdViewTimeQuality, [this] { OnViewTimeQuality(); });
}

void CMainFrame::OnViewTimeQuality() {
  if (timeQuality_ != nullptr) timeQuality_->ShowRestored();
}

void CMainFrame::OpenDocument() {
  document_.OpenDocument();
  if (azElChart_) azElChart_->Load(document_.PersistedObject());
}

void CMainFrame::OnViewReceiverId() {
  if (!rxIdDialog_) return;
  PlaceFirstTime(rxIdDialog_, 1);
  rxIdDialog_->ShowPlaced();
}

void CMainFrame::OnSetInterface() {
  if (portDialog_ == nullptr || portDialog_->exec() != QDialog::Accepted) return;
  if (linkChosen_) linkChosen_();
  ApplyGpsdSettings();
  if (engine_ == nullptr) return;
  const PortSettings settings = portDialog_->Settings();
  const bool correctRollover = portDialog_->CorrectWeekRollover();
  engine_->Post([settings, correctRollover](CReceiverEngine& engine) {
    engine.ApplyWeekRolloverCorrection(correctRollover);
    engine.ReconfigureLink(settings);
  });
}

void CMainFrame::AttachGpsdServer(GpsdConfigure configure) {
  configureGpsd_ = std::move(configure);
  ApplyGpsdSettings();
}

// A server that cannot listen is said as the time export's problems are:
// in the raw data window and in a box.
void CMainFrame::ApplyGpsdSettings() {
  if (!configureGpsd_ || portDialog_ == nullptr) return;
  const std::string problem = configureGpsd_(portDialog_->GpsdSettings());
  if (problem.empty() || engine_ == nullptr) return;
  engine_->Post([problem](CReceiverEngine& e) {
    e.EchoRawData("ERROR: gpsd server - " + problem);
    e.Ui().ShowMessage(MessageIcon::Warning, "gpsd server: " + problem);
  });
}

// --- Receiver settings and advanced commands -------------------------------------------------

void CMainFrame::OnReceiverParameters() {
  if (modeSelect_ == nullptr) return;
  modeSelect_->SetReceiver(RxReceiver{identity_.interfaceType, identity_.receiverModel,
                                      identity_.firmwareVersion, identity_.hasDgps});
  // The dialog opens on the modes the engine has in force.
  if (haveRxModes_) modeSelect_->SetSettings(rxModes_);
  if (modeSelect_->exec() != QDialog::Accepted || engine_ == nullptr) return;
  engine_->Post([settings = modeSelect_->Settings()](CReceiverEngine& e) { e.ApplyRxModes(settings); });
}

// Both act on an Oncore receiver that is commanded, and only once the user
// said Yes; the engine checks the interface again when it sends.
void CMainFrame::OnSelfTest() {
  if (identity_.interfaceType != kMotorolaBinary) return;
  if (!AskWarningYesNo(this, QString::fromLatin1(kSelfTestQuestion)) || engine_ == nullptr) return;
  engine_->Post([](CReceiverEngine& e) { e.StartSelfTest(); });
}

void CMainFrame::OnSelfSurvey() {
  if (identity_.interfaceType != kMotorolaBinary) return;
  if (!AskWarningYesNo(this, QString::fromLatin1(kSelfSurveyQuestion)) || engine_ == nullptr) return;
  engine_->Post([](CReceiverEngine& e) { e.StartSelfSurvey(); });
}

void CMainFrame::OnManualSatSelect() {
  if (profile_ == nullptr) return;
  CManualSatelliteSelect dialog(*profile_, this);
  if (dialog.exec() != QDialog::Accepted || engine_ == nullptr) return;
  engine_->Post([channels = dialog.Channels()](CReceiverEngine& e) { e.SendManualSatSelect(channels); });
}

void CMainFrame::UpdateTrackedSatellites(std::uint32_t mask) {
  if (modeSelect_) modeSelect_->UpdateTrackedSatellites(mask);
}

// --- Navigation -------------------------------------------------------------------------------

void CMainFrame::AttachNavigation(CGpsNav& navigation) {
  if (profile_ == nullptr) return;
  navigation_ = &navigation;
  navReport_ = navigation.MakeReport();
  averagingDialog_ = new CAveragingDialog(*profile_, this);
  // The dialog's actions run on the engine thread, which owns the engine.
  averagingDialog_->SetActionHandler([this](CAveragingDialog::Action action) {
    if (engine_ == nullptr || navigation_ == nullptr) return;
    engine_->Post([navigation = navigation_, action = std::move(action)](CReceiverEngine& e) {
      action(*navigation);
      e.PublishNavigation();
    });
  });
  const std::pair<int, std::function<void()>> commands[] = {
      {kIdAveragingParameters, [this] { OnAveragingParameters(); }},
      {kIdRefFromAverage, [this] { OnReferenceFromAverage(); }},
      {kIdRefFromCurrent, [this] { OnReferenceFromCurrent(); }},
      {kIdRefManual, [this] { OnReferenceManual(); }},
  };
  for (const auto& [id, handler] : commands) Wire(id, handler);
}

void CMainFrame::SetNavigationReport(const NavigationReport& report) {
  navReport_ = report;
  if (averagingDialog_ && averagingDialog_->isVisible()) averagingDialog_->ShowReport(report);
}

void CMainFrame::OnAveragingParameters() {
  if (averagingDialog_ == nullptr) return;
  averagingDialog_->Prepare(navReport_);
  averagingDialog_->exec();
}

void CMainFrame::OnReferenceFromAverage() {
  if (engine_) engine_->Post([](CReceiverEngine& e) { e.ReferenceFromAverage(); });
}

void CMainFrame::OnReferenceFromCurrent() {
  if (engine_) engine_->Post([](CReceiverEngine& e) { e.ReferenceFromCurrent(); });
}

void CMainFrame::OnReferenceManual() {
  if (profile_ == nullptr || navigation_ == nullptr) return;
  const ReferenceDialogInput input{navReport_.reference, navReport_.loadReferenceOnStart,
                                   navReport_.current.gpsAltitude - navReport_.current.mslAltitude,
                                   navFormat_};
  CReferencePositionDialog dialog(*profile_, input, this);
  const int result = runReferenceDialog_ ? runReferenceDialog_(dialog) : dialog.exec();
  if (result != QDialog::Accepted || engine_ == nullptr) return;
  engine_->Post([values = dialog.Values(), loadOnStart = dialog.LoadOnStart()](CReceiverEngine& e) {
    e.SetReferenceLocation(values, loadOnStart);
  });
}

void CMainFrame::OnAppAbout() {
  // Before the settings are known it opens where the platform puts it.
  CMemoryProfile noSettings;
  CAboutDlg about(profile_ ? *profile_ : noSettings, this);
  about.exec();
}

}  // namespace qor32

namespace qor32 {

// --- Data logs ---------------------------------------------------------------------------------

namespace {

constexpr const char* kLogDirectoryValue = "GPS Log File Directory";

QString ChooseWithFileDialog(QWidget* parent, const QString& title, const QString& directory,
                             const QString& filter, const QString& extension, bool isNew) {
  QFileDialog dialog(parent, title, directory, filter);
  dialog.setAcceptMode(isNew ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setDefaultSuffix(extension);
  dialog.selectFile("Qor32Log");
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
  const QString path = dialog.selectedFiles().front();
  if (!isNew && !QFileInfo::exists(path) &&
      QMessageBox::question(parent, title,
                            QString("%1\nThis file does not exist.\nCreate the file?").arg(path)) !=
          QMessageBox::Yes)
    return {};
  return path;
}

}  // namespace

void CMainFrame::SetDataLogs(CDataLogs* logs) {
  dataLogs_ = logs;
  if (profile_ != nullptr && logTypeDialog_ == nullptr) logTypeDialog_ = new CLogType(*profile_, this);
  if (logs != nullptr) {
    logs->OnOpenChanged([this](bool open) {
      QMetaObject::invokeMethod(this, [this, open] { SetLogOpen(open); }, Qt::QueuedConnection);
    });
  }
  // The handlers themselves do nothing while there are no logs.
  if (logs != nullptr && logTypeDialog_ != nullptr) {
    Wire(kIdNewDataLog, [this] { OnNewDataLog(); });
    Wire(kIdOpenDataLog, [this] { OnOpenDataLog(); });
    Wire(kIdCloseDataLog, [this] { OnCloseDataLog(); });
  }
  SetLogOpen(logs != nullptr && logs->AnyOpen());
}

void CMainFrame::SetLogOpen(bool open) {
  logOpen_ = open;
  UpdateCommandStates();
}

void CMainFrame::StartDataLog(bool isNew) {
  if (dataLogs_ == nullptr || logTypeDialog_ == nullptr || profile_ == nullptr || logOpen_) return;
  logTypeDialog_->Prepare(isNew ? "New GPS Log Type" : "Open GPS Log Type", identity_.interfaceType);
  if (logTypeDialog_->exec() != QDialog::Accepted) return;
  const LogTypeSettings settings = logTypeDialog_->Settings();
  const int type = settings.logType;
  const bool binary = IsBinaryKind(type);
  const QString filter = binary ? "Binary Log Files (*.bin);;All Files (*)" : "Text Log Files (*.txt);;All Files (*)";
  const QString directory = QString::fromStdString(profile_->GetString(kViewSection, kLogDirectoryValue, ""));
  const std::string_view title = LogFileDialogTitle(type, isNew);
  const std::string_view extension = DefaultExtensionOf(type);
  const QString qTitle = QString::fromUtf8(title.data(), static_cast<qsizetype>(title.size()));
  const QString qExtension = QString::fromUtf8(extension.data(), static_cast<qsizetype>(extension.size()));
  const QString path = chooseLogFile_ ? chooseLogFile_(qTitle, directory, filter, qExtension, isNew)
                                      : ChooseWithFileDialog(this, qTitle, directory, filter, qExtension, isNew);
  if (path.isEmpty()) return;
  const QString chosenDirectory = QDir::toNativeSeparators(QFileInfo(path).absolutePath()) + QDir::separator();
  profile_->WriteString(kViewSection, kLogDirectoryValue, chosenDirectory.toStdString());
  if (engine_ == nullptr) return;
  // A failure is reported by the engine (status bar, raw data window and a
  // warning); a success comes back through SetLogOpen.
  CDataLogs* logs = dataLogs_;
  engine_->Post([logs, type, isNew, path = path.toStdString(), settings](CReceiverEngine&) {
    logs->OpenLog(type, isNew, path, settings);
  });
}

void CMainFrame::OnCloseDataLog() {
  if (dataLogs_ == nullptr || engine_ == nullptr) return;
  CDataLogs* logs = dataLogs_;
  engine_->Post([logs](CReceiverEngine&) { logs->CloseLogs(); });
}

}  // namespace qor32
