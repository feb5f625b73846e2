#pragma once
// The main form. As the engine's IUiSink it takes copies of what the engine
// hands it and queues the update to the GUI thread: the engine thread never
// waits for a window.

#include <QColor>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <array>
#include <deque>
#include <string>
#include <vector>

#include "model/IUiSink.h"

QT_BEGIN_NAMESPACE
class QGroupBox;
class QLabel;
class QVBoxLayout;
QT_END_NAMESPACE

#include "gui/TrafficWindows.h"

namespace qor32 {

class CMainFrame;
class CSatsDataGrid;
class CSatelliteViewChartDialog;
class CRawDataDialog;
class CRxIdStringDialog;
class CSyncClockDialog;

// The big clock line: bold sans digits whose height follows the widget's.
class CBigClockLabel : public QWidget {
 public:
  explicit CBigClockLabel(QWidget* parent = nullptr);

  void SetText(const QString& text);
  const QString& Text() const { return text_; }
  void SetColour(const QColor& colour);
  const QColor& Colour() const { return colour_; }
  // The pixel size of the font at the current size.
  int FontPixelSize() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QFont FittedFont() const;

  QString text_;
  QColor colour_;
};

// Control numbers of the form, as the rest of the program knows them.
enum FormControl : int {
  kBigClockControl = 1000,
  kUtcPanelControl = 1011,
  kLatencyControl = 1013,
  kPcPanelControl = 1015,
  kSiderealPanelControl = 1018,
  kGridSquareControl = 1037,
  kTicControl = 1040,
  kSatelliteGridControl = 1058,
  kTicGroupControl = 1171,
  kLatitudeControl = 1214,
  kLongitudeControl = 1215,
  kAltitudeGpsControl = 1218,
  kAltitudeMslControl = 1219,
};

class CQor32View : public QWidget, public IUiSink {
  Q_OBJECT

 public:
  static constexpr std::size_t kRawLinesKept = 500;

  explicit CQor32View(QWidget* parent = nullptr);
  ~CQor32View() override;

  // The frame that carries the status bar; known from start-up on.
  void SetMainFrame(CMainFrame* frame);

  // The satellites grid (control 1058).
  CSatsDataGrid* SatelliteGrid() const { return satelliteGrid_; }
  // The Az-El chart that the satellites go to; may be null.
  void SetAzElChart(CSatelliteViewChartDialog* chart);

  // --- IUiSink (any thread) ----------------------------------------------
  void SetFormTexts(const FormTexts& texts) override;
  void SetBigClockText(const std::string& text, BigClockColour colour) override;
  void SetGridSquareText(const std::string& text) override;
  void AppendRawData(const std::string& line) override;
  void SetStatusPane(StatusPane pane, const PaneLook& look) override;
  void SetStatusMessage(const std::string& text) override;
  void ShowTick(bool lit) override;
  void ShowMessage(MessageIcon icon, const std::string& text) override;
  void SetBusy(bool busy) override;
  void AppendReceiverId(const std::string& line) override;
  void SetReceiverIdText(const std::string& text) override;
  void SetSatelliteRows(const SatelliteRows& rows) override;
  void SetSkySatellites(const std::vector<SkySatellite>& satellites) override;

  // The traffic windows that the echo reaches; either may be null or closed.
  void SetTrafficWindows(CRawDataDialog* rawData, CRxIdStringDialog* receiverId);
  void SetSyncClockDialog(CSyncClockDialog* dialog);
  void SetLastSync(const std::string& lastSyncText, const std::string& resetCountText) override;
  void SetReceiverIdentity(const ReceiverIdentity& identity) override;
  void SetReceiverModes(const RxModeSettings& modes) override;
  void SetNavigationReport(const NavigationReport& report) override;

  // --- What the form shows (GUI thread) -------------------------------------
  // The text of a control, lines joined by "\n".
  QString ControlText(int control) const;
  const CBigClockLabel* BigClock() const { return bigClock_; }
  // The raw echo kept until the raw data window exists, oldest first.
  std::vector<std::string> RawLines() const;

  static QColor ColourOf(BigClockColour colour);
  // The big clock's tooltip: what its colours mean, the present one first.
  static QString BigClockToolTip(BigClockColour colour);

 private:
  void ApplyFormTexts(const FormTexts& texts);
  void ApplyBigClock(const std::string& text, BigClockColour colour);
  void AppendRawLine(std::string line);

  QPointer<CMainFrame> frame_;
  CBigClockLabel* bigClock_ = nullptr;
  BigClockColour bigClockColour_ = BigClockColour::Default;
  bool bigClockShown_ = false;
  QLabel* utcPanel_ = nullptr;
  QLabel* pcPanel_ = nullptr;
  std::array<QLabel*, 3> sidereal_{};
  QLabel* gridSquare_ = nullptr;
  QGroupBox* ticGroup_ = nullptr;
  QLabel* tic_ = nullptr;
  // Rows Cur, Avg, Ref of the four position columns.
  std::array<std::array<QLabel*, 3>, 4> position_{};
  QLabel* latency_ = nullptr;
  QVBoxLayout* mainLayout_ = nullptr;
  CSatsDataGrid* satelliteGrid_ = nullptr;
  QPointer<CSatelliteViewChartDialog> azElChart_;
  std::deque<std::string> rawLines_;
  QPointer<CRawDataDialog> rawDataDialog_;
  QPointer<CRxIdStringDialog> rxIdDialog_;
  QPointer<CSyncClockDialog> syncClockDialog_;
};

}  // namespace qor32
