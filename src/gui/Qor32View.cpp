#include "gui/Qor32View.h"

#include <QApplication>

#include "gui/SatelliteViewChart.h"
#include "gui/SatsDataGrid.h"
#include "gui/SyncClockDialog.h"
#include "gui/TrafficWindows.h"

#include <QFontMetrics>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QVBoxLayout>

#include "gui/AppInfo.h"
#include "gui/MainFrame.h"

namespace qor32 {
namespace {

constexpr int kBigClockPreferredHeight = 64;
constexpr int kBigClockMinimumHeight = 32;

QString ToQString(const std::string& text) { return QString::fromStdString(text); }

// The engine writes Windows line ends; labels want plain "\n".
QStringList LinesOf(const std::string& text) {
  QString plain = ToQString(text);
  plain.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  plain.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  return plain.split(QLatin1Char('\n'));
}

QString PlainText(const std::string& text) { return LinesOf(text).join(QLatin1Char('\n')); }

// Spreads the lines of a text over a column of labels; extra lines stay with
// the last label so that nothing is lost.
void SetColumn(const std::array<QLabel*, 3>& labels, const std::string& text) {
  QStringList lines = text.empty() ? QStringList() : LinesOf(text);
  for (std::size_t row = 0; row < labels.size(); ++row) {
    QString line;
    if (row + 1 == labels.size())
      line = lines.mid(static_cast<qsizetype>(row)).join(QLatin1Char('\n'));
    else if (static_cast<qsizetype>(row) < lines.size())
      line = lines[static_cast<qsizetype>(row)];
    labels[row]->setText(line);
  }
}

QString ColumnText(const std::array<QLabel*, 3>& labels) {
  QStringList lines;
  for (const QLabel* label : labels) lines << label->text();
  while (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
  return lines.join(QLatin1Char('\n'));
}

QLabel* MakeValueLabel(QWidget* parent, int control, const QString& widest, int lines = 1) {
  auto* label = new QLabel(parent);
  label->setObjectName(QStringLiteral("control%1").arg(control));
  label->setAlignment(Qt::AlignCenter);
  label->setTextFormat(Qt::PlainText);
  const QFontMetrics metrics(label->font());
  label->setMinimumSize(metrics.horizontalAdvance(widest), metrics.lineSpacing() * lines);
  return label;
}

QGroupBox* MakeGroup(QWidget* parent, const QString& title, QLabel* content) {
  auto* group = new QGroupBox(title, parent);
  auto* layout = new QVBoxLayout(group);
  layout->addWidget(content);
  return group;
}

}  // namespace

// --- The big clock ------------------------------------------------------------

CBigClockLabel::CBigClockLabel(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("control%1").arg(kBigClockControl));
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  colour_ = CQor32View::ColourOf(BigClockColour::DarkBlue);
}

void CBigClockLabel::SetText(const QString& text) {
  if (text == text_) return;
  text_ = text;
  update();
}

void CBigClockLabel::SetColour(const QColor& colour) {
  if (colour == colour_) return;
  colour_ = colour;
  update();
}

QSize CBigClockLabel::sizeHint() const { return {320, kBigClockPreferredHeight}; }
QSize CBigClockLabel::minimumSizeHint() const { return {80, kBigClockMinimumHeight}; }

QFont CBigClockLabel::FittedFont() const {
  QFont font(QStringLiteral("Arial"));
  font.setStyleHint(QFont::SansSerif);
  font.setBold(true);
  // The line's full height (ascent and descent) is the widget's height.
  const int height = std::max(1, contentsRect().height());
  font.setPixelSize(height);
  const int lineHeight = QFontMetrics(font).height();
  int pixels = std::max(1, height * height / std::max(1, lineHeight));
  font.setPixelSize(pixels);
  // A long text shrinks to the width rather than being cut.
  const int width = contentsRect().width();
  const int textWidth = QFontMetrics(font).horizontalAdvance(text_);
  if (textWidth > width && textWidth > 0) {
    pixels = std::max(1, pixels * width / textWidth);
    font.setPixelSize(pixels);
  }
  return font;
}

int CBigClockLabel::FontPixelSize() const { return FittedFont().pixelSize(); }

void CBigClockLabel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::TextAntialiasing);
  painter.setFont(FittedFont());
  painter.setPen(colour_);
  painter.drawText(contentsRect(), Qt::AlignCenter | Qt::TextSingleLine, text_);
}

// --- The form --------------------------------------------------------------------

CQor32View::CQor32View(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("Qor32View"));
  mainLayout_ = new QVBoxLayout(this);

  bigClock_ = new CBigClockLabel(this);
  mainLayout_->addWidget(bigClock_);

  // Time panels.
  auto* timeRow = new QHBoxLayout;
  utcPanel_ =
      MakeValueLabel(this, kUtcPanelControl, QStringLiteral("UTC Day #365  00:00:00.000"), 3);
  // The zone's name stands on a line of its own, below the time.
  pcPanel_ = MakeValueLabel(this, kPcPanelControl, QStringLiteral("00:00:00.000"), 3);
  timeRow->addWidget(MakeGroup(this, QStringLiteral("UTC Time from GPS"), utcPanel_), 1);
  timeRow->addWidget(MakeGroup(this, QStringLiteral("PC Time"), pcPanel_), 1);

  auto* siderealGroup = new QGroupBox(QStringLiteral("Sidereal Time"), this);
  auto* siderealLayout = new QGridLayout(siderealGroup);
  const char* const siderealNames[] = {"Local Mean Sidereal Time", "Greenwich Mean Sidereal Time",
                                       "Modified Julian Day"};
  for (int row = 0; row < 3; ++row) {
    siderealLayout->addWidget(new QLabel(QString::fromLatin1(siderealNames[row]), siderealGroup),
                              row, 0);
    sidereal_[row] =
        MakeValueLabel(siderealGroup, kSiderealPanelControl, QStringLiteral("00000.00000"));
    sidereal_[row]->setObjectName(
        QStringLiteral("control%1_%2").arg(kSiderealPanelControl).arg(row));
    sidereal_[row]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    siderealLayout->addWidget(sidereal_[row], row, 1);
  }
  siderealLayout->setColumnStretch(1, 1);
  timeRow->addWidget(siderealGroup, 1);
  mainLayout_->addLayout(timeRow);

  // Grid square, the hidden TIC box, and the position block.
  auto* positionRow = new QHBoxLayout;
  gridSquare_ = MakeValueLabel(this, kGridSquareControl, QStringLiteral("XX00xx00"));
  positionRow->addWidget(MakeGroup(this, QStringLiteral("Grid Square"), gridSquare_));
  tic_ = MakeValueLabel(this, kTicControl, QStringLiteral("-000.000"));
  ticGroup_ = MakeGroup(this, QStringLiteral("TIC (usec)"), tic_);
  ticGroup_->setObjectName(QStringLiteral("control%1").arg(kTicGroupControl));
  ticGroup_->hide();
  positionRow->addWidget(ticGroup_);

  auto* positionGroup = new QGroupBox(this);
  auto* grid = new QGridLayout(positionGroup);
  const char* const columnNames[] = {"Latitude", "Longitude", "Alt(GPS)", "Alt(MSL)"};
  const int columnControls[] = {kLatitudeControl, kLongitudeControl, kAltitudeGpsControl,
                                kAltitudeMslControl};
  const char* const widest[] = {"00 00 00.000 N", "000 00 00.000 W", "-00000.0 m", "-00000.0 m"};
  const char* const rowNames[] = {"Cur:", "Avg:", "Ref:"};
  for (int column = 0; column < 4; ++column) {
    auto* header = new QLabel(QString::fromLatin1(columnNames[column]), positionGroup);
    header->setAlignment(Qt::AlignCenter);
    grid->addWidget(header, 0, column + 1);
    for (int row = 0; row < 3; ++row) {
      QLabel* value = MakeValueLabel(positionGroup, columnControls[column],
                                     QString::fromLatin1(widest[column]));
      value->setObjectName(QStringLiteral("control%1_%2").arg(columnControls[column]).arg(row));
      position_[column][row] = value;
      grid->addWidget(value, row + 1, column + 1);
    }
  }
  for (int row = 0; row < 3; ++row)
    grid->addWidget(new QLabel(QString::fromLatin1(rowNames[row]), positionGroup), row + 1, 0);
  grid->addWidget(new QLabel(QStringLiteral("Latency:"), positionGroup), 4, 0);
  latency_ = MakeValueLabel(positionGroup, kLatencyControl, QStringLiteral("-999"));
  latency_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  grid->addWidget(latency_, 4, 1);
  for (int column = 1; column <= 4; ++column) grid->setColumnStretch(column, 1);
  positionRow->addWidget(positionGroup, 1);
  mainLayout_->addLayout(positionRow);

  satelliteGrid_ = new CSatsDataGrid(this);
  satelliteGrid_->setObjectName(QStringLiteral("control%1").arg(kSatelliteGridControl));
  mainLayout_->addWidget(satelliteGrid_, 1);

  ApplyFormTexts(FormTexts{});
}

CQor32View::~CQor32View() = default;

void CQor32View::SetMainFrame(CMainFrame* frame) { frame_ = frame; }

void CQor32View::SetAzElChart(CSatelliteViewChartDialog* chart) { azElChart_ = chart; }

QColor CQor32View::ColourOf(BigClockColour colour) {
  switch (colour) {
    case BigClockColour::Red: return QColor(255, 0, 0);
    case BigClockColour::DarkBlue: return QColor(0, 0, 128);
    case BigClockColour::Default: break;
  }
  return QApplication::palette().color(QPalette::WindowText);
}

// --- IUiSink: copy the values, queue the update --------------------------------

void CQor32View::SetFormTexts(const FormTexts& texts) {
  QMetaObject::invokeMethod(
      this, [this, texts] { ApplyFormTexts(texts); }, Qt::QueuedConnection);
}

void CQor32View::SetBigClockText(const std::string& text, BigClockColour colour) {
  QMetaObject::invokeMethod(
      this, [this, text, colour] { ApplyBigClock(text, colour); }, Qt::QueuedConnection);
}

void CQor32View::SetGridSquareText(const std::string& text) {
  QMetaObject::invokeMethod(
      this, [this, text] { gridSquare_->setText(PlainText(text)); }, Qt::QueuedConnection);
}

void CQor32View::AppendRawData(const std::string& line) {
  QMetaObject::invokeMethod(
      this, [this, line] { AppendRawLine(line); }, Qt::QueuedConnection);
}

void CQor32View::SetStatusPane(StatusPane pane, const PaneLook& look) {
  QMetaObject::invokeMethod(
      this,
      [this, pane, look] {
        if (!frame_) return;
        if (pane == StatusPane::Antenna)
          frame_->SetAntennaStatus(look);
        else
          frame_->SetPositionMode(look);
      },
      Qt::QueuedConnection);
}

void CQor32View::SetStatusMessage(const std::string& text) {
  QMetaObject::invokeMethod(
      this,
      [this, text] {
        if (frame_) frame_->SetStatusMessage(text);
      },
      Qt::QueuedConnection);
}

void CQor32View::ShowTick(bool lit) {
  QMetaObject::invokeMethod(
      this,
      [this, lit] {
        if (!frame_) return;
        if (lit)
          frame_->ShowTickOn();
        else
          frame_->ShowTickOff();
      },
      Qt::QueuedConnection);
}

void CQor32View::ShowMessage(MessageIcon icon, const std::string& text) {
  QMetaObject::invokeMethod(
      this,
      [this, icon, text] {
        // Opened, not run: the GUI thread goes on painting while it shows.
        auto* box = new QMessageBox(
            icon == MessageIcon::Warning ? QMessageBox::Warning : QMessageBox::Information,
            QString::fromLatin1(kAppKey), ToQString(text), QMessageBox::Ok, window());
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->open();
      },
      Qt::QueuedConnection);
}

void CQor32View::SetBusy(bool busy) {
  QMetaObject::invokeMethod(
      this,
      [this, busy] {
        if (busy)
          window()->setCursor(Qt::WaitCursor);
        else
          window()->unsetCursor();
      },
      Qt::QueuedConnection);
}

// --- On the GUI thread -------------------------------------------------------------

void CQor32View::ApplyFormTexts(const FormTexts& texts) {
  bigClock_->SetText(PlainText(texts.bigClockText));
  utcPanel_->setText(PlainText(texts.utcPanelText));
  pcPanel_->setText(PlainText(texts.pcPanelText));
  SetColumn(sidereal_, texts.siderealPanelText);
  gridSquare_->setText(PlainText(texts.gridSquareText));
  tic_->setText(PlainText(texts.ticText));
  SetColumn(position_[0], texts.latitudeText);
  SetColumn(position_[1], texts.longitudeText);
  SetColumn(position_[2], texts.altitudeGpsText);
  SetColumn(position_[3], texts.altitudeMslText);
  latency_->setText(PlainText(texts.latencyText));
}

// The clock's colour says how the second it shows was marked; the tooltip
// says it in words, the present colour first.
QString CQor32View::BigClockToolTip(BigClockColour colour) {
  static const QString kBlack = QStringLiteral(
      "Black: a 1PPS edge marked this second and the receiver is locked; such a second may set the PC clock.");
  static const QString kBlue = QStringLiteral(
      "Dark blue: no 1PPS line is chosen (port settings): the time message marks the second, some "
      "milliseconds late. The clock is set from such seconds only with both overrides of Set PC Clock.");
  static const QString kRed = QStringLiteral(
      "Red: the receiver is out of lock (too few satellites for its mode), or the chosen 1PPS line gave "
      "no edge this second. No clock is set from it unless Set PC Clock overrides that. It is red for a "
      "while after the start and after OK in the port settings, while the receiver is set up again.");
  const QString& now = colour == BigClockColour::Red ? kRed : colour == BigClockColour::DarkBlue ? kBlue : kBlack;
  QString tip = QStringLiteral("<p><b>%1</b></p>").arg(now.toHtmlEscaped());
  for (const QString* other : {&kBlack, &kBlue, &kRed})
    if (other != &now) tip += QStringLiteral("<p>%1</p>").arg(other->toHtmlEscaped());
  return tip + QStringLiteral("<p>The status bar says why a second did not set the clock.</p>");
}

void CQor32View::ApplyBigClock(const std::string& text, BigClockColour colour) {
  if (!bigClockShown_ || colour != bigClockColour_) {
    bigClockShown_ = true;
    bigClockColour_ = colour;
    bigClock_->setToolTip(BigClockToolTip(colour));
  }
  bigClock_->SetColour(ColourOf(colour));
  bigClock_->SetText(PlainText(text));
  // "Show it at once": the line may change again before the next paint.
  bigClock_->repaint();
}

void CQor32View::SetTrafficWindows(CRawDataDialog* rawData, CRxIdStringDialog* receiverId) {
  rawDataDialog_ = rawData;
  rxIdDialog_ = receiverId;
}

void CQor32View::SetReceiverIdentity(const ReceiverIdentity& identity) {
  QMetaObject::invokeMethod(
      this, [this, identity] { if (frame_) frame_->SetReceiverIdentity(identity); },
      Qt::QueuedConnection);
}

void CQor32View::SetReceiverModes(const RxModeSettings& modes) {
  QMetaObject::invokeMethod(
      this, [this, modes] { if (frame_) frame_->SetReceiverModes(modes); }, Qt::QueuedConnection);
}

void CQor32View::SetNavigationReport(const NavigationReport& report) {
  QMetaObject::invokeMethod(
      this, [this, report] { if (frame_) frame_->SetNavigationReport(report); }, Qt::QueuedConnection);
}

void CQor32View::SetSyncClockDialog(CSyncClockDialog* dialog) { syncClockDialog_ = dialog; }

void CQor32View::SetLastSync(const std::string& lastSyncText, const std::string& resetCountText) {
  QMetaObject::invokeMethod(
      this,
      [this, lastSyncText, resetCountText] {
        if (syncClockDialog_)
          syncClockDialog_->SetLastSync(QString::fromStdString(lastSyncText),
                                        QString::fromStdString(resetCountText));
      },
      Qt::QueuedConnection);
}

void CQor32View::AppendReceiverId(const std::string& line) {
  QMetaObject::invokeMethod(
      this, [this, line] { if (rxIdDialog_) rxIdDialog_->AppendText(line); }, Qt::QueuedConnection);
}

void CQor32View::SetReceiverIdText(const std::string& text) {
  QMetaObject::invokeMethod(
      this, [this, text] { if (rxIdDialog_) rxIdDialog_->SetIdentification(text); },
      Qt::QueuedConnection);
}

void CQor32View::SetSatelliteRows(const SatelliteRows& rows) {
  QMetaObject::invokeMethod(
      this,
      [this, rows] {
        satelliteGrid_->ApplyRows(rows);
        if (rows.refreshed && frame_) frame_->UpdateTrackedSatellites(rows.inViewMask);
      },
      Qt::QueuedConnection);
}

void CQor32View::SetSkySatellites(const std::vector<SkySatellite>& satellites) {
  QMetaObject::invokeMethod(
      this,
      [this, satellites] {
        if (azElChart_) azElChart_->ShowSatellites(satellites);
      },
      Qt::QueuedConnection);
}

void CQor32View::AppendRawLine(std::string line) {
  if (rawDataDialog_) rawDataDialog_->AddText(line);
  rawLines_.push_back(std::move(line));
  while (rawLines_.size() > kRawLinesKept) rawLines_.pop_front();
}

std::vector<std::string> CQor32View::RawLines() const {
  return {rawLines_.begin(), rawLines_.end()};
}

QString CQor32View::ControlText(int control) const {
  switch (control) {
    case kBigClockControl: return bigClock_->Text();
    case kUtcPanelControl: return utcPanel_->text();
    case kPcPanelControl: return pcPanel_->text();
    case kSiderealPanelControl: return ColumnText(sidereal_);
    case kGridSquareControl: return gridSquare_->text();
    case kTicControl: return tic_->text();
    case kLatitudeControl: return ColumnText(position_[0]);
    case kLongitudeControl: return ColumnText(position_[1]);
    case kAltitudeGpsControl: return ColumnText(position_[2]);
    case kAltitudeMslControl: return ColumnText(position_[3]);
    case kLatencyControl: return latency_->text();
    default: return {};
  }
}

}  // namespace qor32
