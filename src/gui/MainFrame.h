#pragma once
// The main window: menu bar, toolbar, the form, and the status bar whose panes
// the decoders and the 1PPS handler write to (through the engine, which
// decides what to paint; the frame only paints it).

#include <QLabel>
#include <QMainWindow>
#include <QPointer>
#include <QMap>
#include <QSet>
#include <QPixmap>

#include <cstdint>
#include <functional>
#include <string>

#include "app/CommandStates.h"
#include "model/IUiSink.h"
#include "model/StatusBar.h"
#include "gpsd/GpsdFeed.h"
#include "gui/ManualCommandDialog.h"
#include "gui/PersistentFrame.h"
#include "gui/TrafficWindows.h"
#include "link/PortSettings.h"
#include "model/NavigationReport.h"
#include "receiver/RxModeSettings.h"

QT_BEGIN_NAMESPACE
class QAction;
class QToolBar;
QT_END_NAMESPACE

namespace qor32 {

class CQor32Doc;
class CQor32View;
class CReceiverEngine;
class CDataLogs;
class CLogType;

enum StatusPaneId : int {
  kTickPane = 102,
  kMessagePane = 143,
  kAntennaPane = 144,
  kPositionModePane = 145,
};

// A status pane with its own text, colours and a width that fits its text.
class CStatusPane : public QLabel {
 public:
  explicit CStatusPane(int id, QWidget* parent = nullptr);

  void Paint(const PaneLook& look);
  void SetText(const QString& text);
  int Updates() const { return updates_; }
  QColor Background() const;
  QColor Foreground() const;
  // A pane that gives way: as wide as its text where the bar has room, else
  // narrower, its text cut with "..." and whole in its tooltip.
  void SetGivesWay(bool givesWay);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void FitWidthToText();

  int updates_ = 0;
  bool givesWay_ = false;
};

class CAveragingDialog;
class CGpsNav;
class CGpsRxModeSelect;
class CPortDialog;
class CReferencePositionDialog;
class CSyncClockDialog;
class CTimingDialog;
class CRawDataDialog;
class CRxIdStringDialog;
class CSatelliteViewChartDialog;
class CTimeQualityDialog;
class CQualityStatsWriter;
class CQualityRecorder;
struct ExportedCounts;

class CMainFrame : public CPersistentFrame {
  Q_OBJECT

 public:
  explicit CMainFrame(CQor32Doc& document, QWidget* parent = nullptr);
  ~CMainFrame() override;

  CQor32View* View() const { return view_; }
  CQor32Doc& Document() const { return document_; }
  // The engine that the close shuts down; null in tests that need none.
  void SetEngine(CReceiverEngine* engine) { engine_ = engine; }
  // The settings store: the frame and its dialogs keep their placement in
  // it, and the port dialog its link settings. Makes the receiver ID window
  // (hidden) and the port dialog, and enables their commands.
  // probePps finds the kernel PPS devices for the port dialog.
  void AttachSettings(IProfile& profile, PortSettings::PortProbe probePorts,
                      PortSettings::PortProbe probePps = {});
  CPortDialog* PortDialog() const { return portDialog_; }
  CRawDataDialog* RawDataDialog() const { return rawDataDialog_; }
  CRxIdStringDialog* RxIdDialog() const { return rxIdDialog_; }
  void OnViewRawData();
  void OnViewReceiverId();
  void PlaceFirstTime(CPersistentDialog* window, int slot);
  // The panes show while they have something to say and no menu prompt
  // takes the bar.
  void UpdatePaneVisibility();
  // Refreshes the Az-El chart's satellites and shows it.
  void OnViewAzElChart();
  // The Az-El chart window, made (hidden) with the settings; it learns its
  // traces from the start, shown or not.
  CSatelliteViewChartDialog* AzElChart() const { return azElChart_; }
  // --- Time quality -------------------------------------------------------
  // The recorder the "Time Quality" window and the statistics file read;
  // after AttachSettings. now: the monotonic clock the samples carry;
  // exported: the seconds handed to the NTP daemons. Starts the statistics
  // file when the settings ask for it.
  void AttachQuality(const CQualityRecorder& recorder, std::function<std::int64_t()> now,
                     std::function<ExportedCounts()> exported);
  void OnViewTimeQuality();
  CTimeQualityDialog* TimeQuality() const { return timeQuality_; }
  CQualityStatsWriter* StatsWriter() const { return statsWriter_; }
  // Reads the document file and hands the chart its traces. After
  // AttachSettings.
  void OpenDocument();
  void OnSetInterface();
  // Runs after each OK of the port dialog, which stores the link the user
  // chose (a link set by the command line holds for its run only until then).
  void SetLinkChosenHook(std::function<void()> hook) { linkChosen_ = std::move(hook); }
  // The gpsd server, configured from the port dialog's settings now and
  // after each OK of the dialog; configure returns the problem in words, or
  // nothing. After AttachSettings.
  using GpsdConfigure = std::function<std::string(const GpsdServerSettings&)>;
  void AttachGpsdServer(GpsdConfigure configure);
  void OnSetPcClock();
  void OnTimingParameters();
  CTimingDialog* TimingDialog() const { return timingDialog_; }
  // The engine's news of the receiver: commands are enabled by it.
  void SetReceiverIdentity(const ReceiverIdentity& identity);
  // The engine's receiver modes, which the modes dialog opens on.
  void SetReceiverModes(const RxModeSettings& modes);

  // --- Receiver settings and advanced commands ----------------------------
  // The receiver modes dialog, made with the settings.
  CGpsRxModeSelect* ModeSelect() const { return modeSelect_; }
  void OnReceiverParameters();
  void OnSelfTest();
  void OnSelfSurvey();
  void OnManualSatSelect();
  // The satellites the grid shows after a refresh of its rows.
  void UpdateTrackedSatellites(std::uint32_t mask);

  // --- Navigation ---------------------------------------------------------
  // The navigation engine the averaging and reference commands act on (on
  // the engine thread); after AttachSettings, before the engine thread
  // starts. Enables those commands.
  void AttachNavigation(CGpsNav& navigation);
  // The engine's latest report: the averaging dialog shows it while open.
  void SetNavigationReport(const NavigationReport& report);
  const NavigationReport& LastNavigationReport() const { return navReport_; }
  CAveragingDialog* AveragingDialog() const { return averagingDialog_; }
  void OnAveragingParameters();
  void OnReferenceFromAverage();
  void OnReferenceFromCurrent();
  void OnReferenceManual();
  // Runs the reference location dialog and returns its result; the default
  // runs it modally. Tests stand in for the user here.
  using ReferenceDialogRunner = std::function<int(CReferencePositionDialog&)>;
  void SetReferenceDialogRunner(ReferenceDialogRunner runner) { runReferenceDialog_ = std::move(runner); }
  CSyncClockDialog* SyncClockDialog() const { return syncClockDialog_; }
  // Shows the manual command dialog, made first when there is none.
  void OnManualCommands();
  CManualCommandDialog* ManualCommandDialog() const { return manualCommandDialog_; }
  // The view's options that the Display, Sound and Nav Data Format menus
  // choose; the check marks follow them.
  void ChooseClockDisplayMode(int mode);
  void ChooseSounds(bool tickSound, bool oolSound);
  void ChooseNavFormat(int format);

  // --- Data logs -------------------------------------------------------------
  // The data logs the engine writes; enables the log commands.
  void SetDataLogs(CDataLogs* logs);
  // Picks the log file: the title, the initial directory (may be empty),
  // the filter, the default extension, and whether it is a new log. Empty
  // when the user cancelled. Tests replace the file dialog with their own.
  using LogFileChooser = std::function<QString(const QString& title, const QString& directory,
                                               const QString& filter, const QString& extension, bool isNew)>;
  void SetLogFileChooser(LogFileChooser chooser) { chooseLogFile_ = std::move(chooser); }
  void OnNewDataLog() { StartDataLog(true); }
  void OnOpenDataLog() { StartDataLog(false); }
  void OnCloseDataLog();
  CLogType* LogTypeDialog() const { return logTypeDialog_; }
  // The engine's news that a log opened or closed (GUI thread).
  void SetLogOpen(bool open);

  // --- Status bar (GUI thread) ------------------------------------------------
  void SetAntennaStatus(const PaneLook& look);
  void SetPositionMode(const PaneLook& look);
  void SetStatusMessage(const std::string& text);
  std::string GetStatusMessage() const;
  void ShowTickOn();
  void ShowTickOff();
  bool TickLit() const { return tickLit_; }
  const CStatusPane* Pane(int id) const;

  // An empty text gives the program's name and version.
  void UpdateTitle(const QString& text);
  // Starts the link and the receiver set-up on the engine thread.
  void BeginInitialization();
  // Another start asked for this window: restore, raise and activate it.
  void BringToFront();
  // Ends the run: the engine's closing flag first, then its shutdown (threads
  // stopped, options written), then the document. Safe to call twice.
  void ShutDown();

  // Works out which commands are enabled and checked from the state and
  // applies it to the menus and the toolbar. Runs as each menu opens and
  // whenever the state behind the rules changes.
  void UpdateCommandStates();
  CommandInputs CurrentCommandInputs() const;
  // Whether a command has its handler in this window.
  bool Wired(int id) const { return wired_.contains(id); }

  // The action of a command number (menu, toolbar or key), or null.
  QAction* Action(int id) const { return actions_.value(id, nullptr); }
  QToolBar* ToolBar() const { return toolBar_; }

  void OnHelpTopics();
  void OnAppAbout();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  QAction* MakeAction(int id, const QString& text);
  void BuildMenus();
  void BuildToolBar();
  void BuildStatusBar();
  void BuildKeys();
  void Wire(int id, std::function<void()> handler);
  void MakeManualCommandDialog();
  void ApplyGpsdSettings();

  CQor32Doc& document_;
  CReceiverEngine* engine_ = nullptr;
  IProfile* profile_ = nullptr;
  void StartDataLog(bool isNew);
  CDataLogs* dataLogs_ = nullptr;
  CLogType* logTypeDialog_ = nullptr;
  LogFileChooser chooseLogFile_;
  bool logOpen_ = false;
  CPortDialog* portDialog_ = nullptr;
  GpsdConfigure configureGpsd_;
  std::function<void()> linkChosen_;
  QPointer<CRawDataDialog> rawDataDialog_;
  CRxIdStringDialog* rxIdDialog_ = nullptr;
  CSyncClockDialog* syncClockDialog_ = nullptr;
  CTimingDialog* timingDialog_ = nullptr;
  CGpsRxModeSelect* modeSelect_ = nullptr;
  RxModeSettings rxModes_;
  bool haveRxModes_ = false;
  QPointer<CManualCommandDialog> manualCommandDialog_;
  CGpsNav* navigation_ = nullptr;
  CAveragingDialog* averagingDialog_ = nullptr;
  NavigationReport navReport_;
  ReferenceDialogRunner runReferenceDialog_;
  CSatelliteViewChartDialog* azElChart_ = nullptr;
  CTimeQualityDialog* timeQuality_ = nullptr;
  CQualityStatsWriter* statsWriter_ = nullptr;
  ReceiverIdentity identity_;
  int clockDisplayMode_ = 0;
  bool tickSound_ = true;
  bool oolSound_ = true;
  int navFormat_ = 0;
  CQor32View* view_ = nullptr;
  QToolBar* toolBar_ = nullptr;
  QMap<int, QAction*> actions_;
  QSet<int> wired_;
  QObject* helpKeys_ = nullptr;
  CStatusPane* positionPane_ = nullptr;
  CStatusPane* antennaPane_ = nullptr;
  QLabel* tickPane_ = nullptr;
  CStatusPane* messagePane_ = nullptr;
  QPixmap tickOn_;
  QPixmap tickOff_;
  bool tickLit_ = false;
  bool shutDown_ = false;
};

}  // namespace qor32
