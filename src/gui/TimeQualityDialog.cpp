// The "Time Quality" window: the charts, their data from the recorder, the
// live deviations, hover texts, the picture and CSV files, and the
// statistics file's controls.
#include "gui/TimeQualityDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCursor>
#include <QDateTime>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSaveFile>
#include <QSpinBox>
#include <QToolTip>
#include <QVBoxLayout>
#include <QtCharts/QAreaSeries>
#include <QtCharts/QChart>
#include <QtCharts/QChartView>
#include <QtCharts/QCategoryAxis>
#include <QtCharts/QLegend>
#include <QtCharts/QLineSeries>
#include <QtCharts/QLogValueAxis>
#include <QtCharts/QScatterSeries>
#include <QtCharts/QValueAxis>

#include <algorithm>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "gui/QualityStatsWriter.h"
#include "quality/PhaseSeries.h"

namespace qor32 {
namespace {

constexpr const char* kSpanNames[] = {"10 minutes", "1 hour", "24 hours", "30 days"};
// The live deviations are started afresh from the history once the span
// they cover has grown by this share past the span shown.
constexpr double kRebuildSlack = 0.05;
constexpr double kNoNumber = std::numeric_limits<double>::quiet_NaN();

const QColor kOffsetColour(0, 90, 170);
const QColor kBandColour(120, 170, 225, 110);
const QColor kMissingColour(230, 130, 0);
const QColor kStepColour(200, 20, 20);
const QColor kErrorColour(120, 60, 170);
const QColor kAccuracyColour(20, 140, 100);
const QColor kSatellitesColour(60, 60, 60);
const QColor kAdevColour(0, 90, 170);
const QColor kMdevColour(200, 100, 0);
const QColor kTdevColour(20, 140, 60);

QString Utc(std::int64_t utc, const char* format) {
  return QDateTime::fromSecsSinceEpoch(utc, Qt::UTC).toString(QString::fromLatin1(format));
}

QString SignedIn(double ns, const OffsetUnitChoice& unit) {
  return QString::fromStdString(fmt::format("{:+.3f} ", ns * unit.perNs)) + unit.name;
}

// An offset in the unit its size reads best in.
QString Offset(double ns) { return SignedIn(ns, OffsetUnitFor(std::fabs(ns))); }

QString Number(double v) { return QString::fromStdString(fmt::format("{:.3e}", v)); }

QChart* MakeChart(const QString& title) {
  auto* chart = new QChart;
  chart->setTitle(title);
  QFont font = chart->titleFont();
  font.setPointSizeF(font.pointSizeF() * 0.95);
  font.setBold(true);
  chart->setTitleFont(font);
  chart->setMargins(QMargins(4, 2, 4, 2));
  chart->legend()->setAlignment(Qt::AlignBottom);
  QFont legendFont = chart->legend()->font();
  legendFont.setPointSizeF(legendFont.pointSizeF() * 0.85);
  chart->legend()->setFont(legendFont);
  chart->setAnimationOptions(QChart::NoAnimation);
  return chart;
}

// Antialiasing only where it is cheap: a long jagged line drawn smooth
// costs more than all the rest of a second's redraw.
QChartView* MakeView(QChart* chart, QWidget* parent, const char* name, bool smooth) {
  auto* view = new QChartView(chart, parent);
  view->setObjectName(QString::fromLatin1(name));
  view->setRenderHint(QPainter::Antialiasing, smooth);
  view->setMinimumSize(320, 200);
  return view;
}

QLineSeries* MakeLine(const QString& name, const QColor& colour, qreal width = 1.2) {
  auto* line = new QLineSeries;
  line->setName(name);
  QPen pen(colour);
  pen.setWidthF(width);
  line->setPen(pen);
  return line;
}

QScatterSeries* MakeMarks(const QString& name, const QColor& colour, QScatterSeries::MarkerShape shape,
                          qreal size) {
  auto* marks = new QScatterSeries;
  marks->setName(name);
  marks->setMarkerShape(shape);
  marks->setMarkerSize(size);
  marks->setColor(colour);
  marks->setBorderColor(colour);
  return marks;
}

// A time axis in UTC seconds with its labels at round times.
QCategoryAxis* MakeTimeAxis() {
  auto* axis = new QCategoryAxis;
  axis->setTitleText(QStringLiteral("UTC"));
  axis->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
  QFont font = axis->labelsFont();
  font.setPointSizeF(font.pointSizeF() * 0.85);
  axis->setLabelsFont(font);
  return axis;
}

QValueAxis* MakeValueAxis(const QString& title) {
  auto* axis = new QValueAxis;
  axis->setTitleText(title);
  QFont font = axis->labelsFont();
  font.setPointSizeF(font.pointSizeF() * 0.85);
  axis->setLabelsFont(font);
  return axis;
}

void Attach(QChart* chart, QAbstractSeries* series, QAbstractAxis* x, QAbstractAxis* y) {
  chart->addSeries(series);
  series->attachAxis(x);
  series->attachAxis(y);
}

// A range that shows every value with a little room, never empty.
std::pair<double, double> Padded(double low, double high, double minimumSpan) {
  if (!(low <= high)) return {-minimumSpan, minimumSpan};
  double span = high - low;
  if (span < minimumSpan) {
    const double mid = (low + high) / 2;
    low = mid - minimumSpan / 2;
    high = mid + minimumSpan / 2;
    span = minimumSpan;
  }
  return {low - 0.08 * span, high + 0.08 * span};
}

struct Extent {
  double low = std::numeric_limits<double>::infinity();
  double high = -std::numeric_limits<double>::infinity();
  void Add(double v) {
    if (!std::isfinite(v)) return;
    low = std::min(low, v);
    high = std::max(high, v);
  }
  bool Empty() const { return low > high; }
  double Largest() const { return Empty() ? 0 : std::max(std::fabs(low), std::fabs(high)); }
};

// The padded range of the values, widened to round numbers on the axis;
// returns it.
std::pair<double, double> NiceRange(QValueAxis* axis, double low, double high, double minimumSpan) {
  const auto [from, to] = Padded(low, high, minimumSpan);
  axis->setTickCount(6);
  axis->setRange(from, to);
  axis->applyNiceNumbers();
  return {axis->min(), axis->max()};
}

// A line of many more points than the chart has pixel columns, thinned to
// the lowest and the highest point of each column, in their order: it
// looks the same and paints in a fraction of the time.
QList<QPointF> Thinned(const QList<QPointF>& points, double xFrom, double xTo, int columns) {
  if (points.size() <= 2 * columns || !(xTo > xFrom) || columns < 1) return points;
  QList<QPointF> out;
  out.reserve(2 * columns + 2);
  const double perColumn = (xTo - xFrom) / columns;
  qsizetype i = 0;
  while (i < points.size()) {
    const auto column = static_cast<long long>(std::floor((points[i].x() - xFrom) / perColumn));
    qsizetype low = i, high = i, j = i + 1;
    for (; j < points.size() && static_cast<long long>(std::floor((points[j].x() - xFrom) / perColumn)) == column; ++j) {
      if (points[j].y() < points[low].y()) low = j;
      if (points[j].y() > points[high].y()) high = j;
    }
    out.append(points[std::min(low, high)]);
    if (low != high) out.append(points[std::max(low, high)]);
    i = j;
  }
  return out;
}

// Powers of ten around a set of positive values, for a logarithmic axis.
std::pair<double, double> Decades(double low, double high) {
  if (!(low > 0) || !(high >= low)) return {1e-12, 1e-6};
  return {std::pow(10.0, std::floor(std::log10(low))), std::pow(10.0, std::ceil(std::log10(high * 1.0001)))};
}

}  // namespace

OffsetUnitChoice OffsetUnitFor(double largestNs) {
  if (largestNs < 1e3) return {QStringLiteral("ns"), 1};
  if (largestNs < 1e6) return {QStringLiteral("µs"), 1e-3};
  if (largestNs < 1e9) return {QStringLiteral("ms"), 1e-6};
  return {QStringLiteral("s"), 1e-9};
}

CTimeQualityDialog::CTimeQualityDialog(IProfile& profile, const CQualityRecorder& recorder, QWidget* parent)
    : CPersistentDialog(kTemplateId, profile, parent, kPlacementName), profile_(profile), recorder_(recorder) {
  setWindowTitle(QStringLiteral("Time Quality"));
  setObjectName(QStringLiteral("TimeQualityDialog"));
  setModal(false);
  setSizeGripEnabled(true);
  span_ = static_cast<Span>(LoadQualitySpan(profile));

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(6, 6, 6, 6);
  layout->setSpacing(4);
  auto* top = new QHBoxLayout;
  top->addWidget(new QLabel(QStringLiteral("Span:"), this));
  spanBox_ = new QComboBox(this);
  spanBox_->setObjectName(QStringLiteral("span"));
  for (const char* name : kSpanNames) spanBox_->addItem(QString::fromLatin1(name));
  spanBox_->setCurrentIndex(span_);
  top->addWidget(spanBox_);
  top->addStretch(1);
  auto* saveImage = new QPushButton(QStringLiteral("Save Image…"), this);
  saveImage->setObjectName(QStringLiteral("saveImage"));
  saveImage->setAutoDefault(false);
  auto* exportCsv = new QPushButton(QStringLiteral("Export CSV…"), this);
  exportCsv->setObjectName(QStringLiteral("exportCsv"));
  exportCsv->setAutoDefault(false);
  top->addWidget(saveImage);
  top->addWidget(exportCsv);
  layout->addLayout(top);
  // The last second and the span's figures, under the controls; wrapped, so
  // that its length never widens the window.
  summary_ = new QLabel(this);
  summary_->setObjectName(QStringLiteral("summary"));
  summary_->setTextFormat(Qt::PlainText);
  summary_->setWordWrap(true);
  layout->addWidget(summary_);

  chartsArea_ = new QWidget(this);
  chartsArea_->setObjectName(QStringLiteral("charts"));
  layout->addWidget(chartsArea_, 1);
  BuildCharts();
  BuildStatsControls();
  layout->addWidget(findChild<QGroupBox*>(QStringLiteral("stats")));

  connect(spanBox_, &QComboBox::currentIndexChanged, this, [this](int index) { SetSpan(static_cast<Span>(index)); });
  connect(saveImage, &QPushButton::clicked, this, &CTimeQualityDialog::OnSaveImage);
  connect(exportCsv, &QPushButton::clicked, this, &CTimeQualityDialog::OnExportCsv);
  timer_.setInterval(1000);
  connect(&timer_, &QTimer::timeout, this, &CTimeQualityDialog::Refresh);
  chooseFile_ = [this](const QString& title, const QString& suggested, const QString& filter) {
    return QFileDialog::getSaveFileName(this, title, suggested, filter);
  };
  resize(1000, 720);
}

CTimeQualityDialog::~CTimeQualityDialog() = default;

void CTimeQualityDialog::BuildCharts() {
  auto* grid = new QGridLayout(chartsArea_);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setSpacing(2);

  // PC - UTC.
  QChart* offset = MakeChart(QStringLiteral("PC − UTC"));
  offsetTime_ = MakeTimeAxis();
  offsetAxis_ = MakeValueAxis(QStringLiteral("µs"));
  offset->addAxis(offsetTime_, Qt::AlignBottom);
  offset->addAxis(offsetAxis_, Qt::AlignLeft);
  offsetLow_ = new QLineSeries(this);
  offsetHigh_ = new QLineSeries(this);
  offsetBand_ = new QAreaSeries(offsetHigh_, offsetLow_);
  offsetBand_->setName(QStringLiteral("lowest to highest in the minute"));
  offsetBand_->setColor(kBandColour);
  offsetBand_->setBorderColor(kBandColour);
  Attach(offset, offsetBand_, offsetTime_, offsetAxis_);
  offsetLine_ = MakeLine(QStringLiteral("at the 1PPS edge"), kOffsetColour);
  Attach(offset, offsetLine_, offsetTime_, offsetAxis_);
  missingMarks_ = MakeMarks(QStringLiteral("no 1PPS edge"), kMissingColour, QScatterSeries::MarkerShapeRectangle, 5);
  Attach(offset, missingMarks_, offsetTime_, offsetAxis_);
  stepMarks_ = MakeMarks(QStringLiteral("clock step"), kStepColour, QScatterSeries::MarkerShapeTriangle, 9);
  Attach(offset, stepMarks_, offsetTime_, offsetAxis_);
  offsetView_ = MakeView(offset, chartsArea_, "offsetChart", false);

  // The receiver's own estimate.
  QChart* receiver = MakeChart(QStringLiteral("Receiver timing error"));
  receiverTime_ = MakeTimeAxis();
  receiverAxis_ = MakeValueAxis(QStringLiteral("ns"));
  receiver->addAxis(receiverTime_, Qt::AlignBottom);
  receiver->addAxis(receiverAxis_, Qt::AlignLeft);
  errorLine_ = MakeLine(QStringLiteral("sawtooth / 1PPS residual"), kErrorColour);
  accuracyLine_ = MakeLine(QStringLiteral("T-RAIM accuracy (1σ)"), kAccuracyColour);
  Attach(receiver, errorLine_, receiverTime_, receiverAxis_);
  Attach(receiver, accuracyLine_, receiverTime_, receiverAxis_);
  receiverView_ = MakeView(receiver, chartsArea_, "receiverChart", false);

  // Satellites.
  QChart* satellites = MakeChart(QStringLiteral("Satellites used"));
  satellitesTime_ = MakeTimeAxis();
  satellitesAxis_ = MakeValueAxis(QString());
  satellitesAxis_->setLabelFormat(QStringLiteral("%.0f"));
  satellites->addAxis(satellitesTime_, Qt::AlignBottom);
  satellites->addAxis(satellitesAxis_, Qt::AlignLeft);
  satellitesLine_ = MakeLine(QStringLiteral("used"), kSatellitesColour);
  satellitesLow_ = MakeLine(QStringLiteral("fewest in the minute"), QColor(150, 150, 150));
  Attach(satellites, satellitesLine_, satellitesTime_, satellitesAxis_);
  Attach(satellites, satellitesLow_, satellitesTime_, satellitesAxis_);
  satellitesView_ = MakeView(satellites, chartsArea_, "satellitesChart", false);

  // Deviations, log-log.
  QChart* deviations = MakeChart(QStringLiteral("PC clock stability against the 1PPS"));
  tauAxis_ = new QLogValueAxis;
  tauAxis_->setTitleText(QStringLiteral("τ (s)"));
  tauAxis_->setLabelFormat(QStringLiteral("%g"));
  tauAxis_->setBase(10);
  tauAxis_->setMinorTickCount(-1);
  deviationAxis_ = new QLogValueAxis;
  deviationAxis_->setTitleText(QStringLiteral("ADEV, MDEV"));
  deviationAxis_->setLabelFormat(QStringLiteral("%.0e"));
  deviationAxis_->setBase(10);
  tdevAxis_ = new QLogValueAxis;
  tdevAxis_->setTitleText(QStringLiteral("TDEV (s)"));
  tdevAxis_->setLabelFormat(QStringLiteral("%.0e"));
  tdevAxis_->setBase(10);
  for (QLogValueAxis* axis : {tauAxis_, deviationAxis_, tdevAxis_}) {
    QFont font = axis->labelsFont();
    font.setPointSizeF(font.pointSizeF() * 0.85);
    axis->setLabelsFont(font);
  }
  tdevAxis_->setLabelsColor(kTdevColour);
  tdevAxis_->setTitleBrush(kTdevColour);
  tdevAxis_->setGridLineVisible(false);
  deviations->addAxis(tauAxis_, Qt::AlignBottom);
  deviations->addAxis(deviationAxis_, Qt::AlignLeft);
  deviations->addAxis(tdevAxis_, Qt::AlignRight);
  adevLine_ = MakeLine(QStringLiteral("ADEV"), kAdevColour, 1.6);
  mdevLine_ = MakeLine(QStringLiteral("MDEV"), kMdevColour, 1.6);
  tdevLine_ = MakeLine(QStringLiteral("TDEV"), kTdevColour, 1.6);
  for (QLineSeries* line : {adevLine_, mdevLine_, tdevLine_}) line->setPointsVisible(true);
  Attach(deviations, adevLine_, tauAxis_, deviationAxis_);
  Attach(deviations, mdevLine_, tauAxis_, deviationAxis_);
  Attach(deviations, tdevLine_, tauAxis_, tdevAxis_);
  deviationView_ = MakeView(deviations, chartsArea_, "deviationChart", true);

  grid->addWidget(offsetView_, 0, 0);
  grid->addWidget(deviationView_, 0, 1);
  grid->addWidget(receiverView_, 1, 0);
  grid->addWidget(satellitesView_, 1, 1);
  grid->setRowStretch(0, 3);
  grid->setRowStretch(1, 2);
  grid->setColumnStretch(0, 3);
  grid->setColumnStretch(1, 2);

  // Hovering shows the values under the mouse.
  const std::pair<QXYSeries*, Chart> hovering[] = {
      {offsetLine_, Chart::Offset},       {missingMarks_, Chart::Offset},      {stepMarks_, Chart::Offset},
      {offsetHigh_, Chart::Offset},       {errorLine_, Chart::Receiver},       {accuracyLine_, Chart::Receiver},
      {satellitesLine_, Chart::Satellites}, {satellitesLow_, Chart::Satellites}, {adevLine_, Chart::Deviations},
      {mdevLine_, Chart::Deviations},     {tdevLine_, Chart::Deviations},
  };
  for (const auto& [series, chart] : hovering) {
    connect(series, &QXYSeries::hovered, this, [this, chart = chart](const QPointF& point, bool state) {
      if (!state) {
        QToolTip::hideText();
        return;
      }
      const QString text = HoverText(chart, point);
      if (!text.isEmpty()) QToolTip::showText(QCursor::pos(), text, View(chart));
    });
  }
  connect(offsetBand_, &QAreaSeries::hovered, this, [this](const QPointF& point, bool state) {
    if (state) QToolTip::showText(QCursor::pos(), HoverText(Chart::Offset, point), offsetView_);
  });
}

void CTimeQualityDialog::BuildStatsControls() {
  auto* group = new QGroupBox(QStringLiteral("Statistics for dashboards"), this);
  group->setObjectName(QStringLiteral("stats"));
  auto* row = new QHBoxLayout(group);
  statsEnabled_ = new QCheckBox(QStringLiteral("Write them (Prometheus text format) to"), group);
  statsEnabled_->setObjectName(QStringLiteral("statsEnabled"));
  statsPath_ = new QLineEdit(group);
  statsPath_->setObjectName(QStringLiteral("statsPath"));
  statsPath_->setPlaceholderText(QStringLiteral("/var/lib/node_exporter/textfile_collector/qor32.prom"));
  statsBrowse_ = new QPushButton(QStringLiteral("Browse…"), group);
  statsBrowse_->setAutoDefault(false);
  statsEvery_ = new QSpinBox(group);
  statsEvery_->setObjectName(QStringLiteral("statsEvery"));
  statsEvery_->setRange(1, StatsFileSettings::kMaxEverySeconds);
  statsEvery_->setPrefix(QStringLiteral("every "));
  statsEvery_->setSuffix(QStringLiteral(" s"));
  statsResult_ = new QLabel(group);
  statsResult_->setObjectName(QStringLiteral("statsResult"));
  row->addWidget(statsEnabled_);
  row->addWidget(statsPath_, 1);
  row->addWidget(statsBrowse_);
  row->addWidget(statsEvery_);
  row->addWidget(statsResult_);

  StatsFileSettings settings;
  settings.Load(profile_);
  statsEnabled_->setChecked(settings.enabled);
  statsPath_->setText(QString::fromStdString(settings.path));
  statsEvery_->setValue(settings.everySeconds);
  connect(statsEnabled_, &QCheckBox::toggled, this, &CTimeQualityDialog::StatsControlsChanged);
  connect(statsPath_, &QLineEdit::editingFinished, this, &CTimeQualityDialog::StatsControlsChanged);
  connect(statsEvery_, &QSpinBox::valueChanged, this, &CTimeQualityDialog::StatsControlsChanged);
  connect(statsBrowse_, &QPushButton::clicked, this, [this] {
    const QString path = chooseFile_ ? chooseFile_(QStringLiteral("Statistics File"), statsPath_->text(),
                                                   QStringLiteral("Prometheus text (*.prom)"))
                                     : QString();
    if (path.isEmpty()) return;
    statsPath_->setText(path);
    StatsControlsChanged();
  });
}

void CTimeQualityDialog::SetStatsWriter(CQualityStatsWriter* writer) {
  statsWriter_ = writer;
  if (writer == nullptr) return;
  statsResult_->setText(writer->LastResult());
  connect(writer, &CQualityStatsWriter::Written, statsResult_, &QLabel::setText);
}

void CTimeQualityDialog::StatsControlsChanged() {
  StatsFileSettings settings;
  settings.enabled = statsEnabled_->isChecked();
  settings.path = statsPath_->text().trimmed().toStdString();
  settings.everySeconds = statsEvery_->value();
  StatsFileSettings stored;
  stored.Load(profile_);
  if (settings == stored) return;
  settings.Save(profile_);
  if (statsWriter_ != nullptr) statsWriter_->Apply(settings);
  if (!settings.Active()) statsResult_->clear();
}

void CTimeQualityDialog::ShowRestored() {
  if (isMinimized()) setWindowState(windowState() & ~Qt::WindowMinimized);
  ShowPlaced(true);
}

void CTimeQualityDialog::showEvent(QShowEvent* event) {
  CPersistentDialog::showEvent(event);
  Reload();
  timer_.start();
}

void CTimeQualityDialog::hideEvent(QHideEvent* event) {
  timer_.stop();
  CPersistentDialog::hideEvent(event);
}

std::int64_t CTimeQualityDialog::SpanSeconds(Span span) {
  switch (span) {
    case kTenMinutes: return 600;
    case kHour: return 3600;
    case kDay: return 86400;
    case kMonth: return 30 * 86400;
  }
  return 3600;
}

void CTimeQualityDialog::SetSpan(Span span) {
  if (span < kTenMinutes || span > kMonth) return;
  span_ = span;
  if (spanBox_->currentIndex() != span) spanBox_->setCurrentIndex(span);
  SaveQualitySpan(profile_, span);
  Reload();
}

std::int64_t CTimeQualityDialog::Newest() const {
  if (!seconds_.empty()) return seconds_.back().utcSecond;
  if (!minutes_.empty()) return minutes_.back().minuteStart + 59;
  return 0;
}

QChartView* CTimeQualityDialog::View(Chart chart) const {
  switch (chart) {
    case Chart::Offset: return offsetView_;
    case Chart::Receiver: return receiverView_;
    case Chart::Satellites: return satellitesView_;
    case Chart::Deviations: return deviationView_;
  }
  return offsetView_;
}

// --- Data ------------------------------------------------------------------------------------

void CTimeQualityDialog::Reload() {
  seconds_.clear();
  std::uint64_t newest = 0;
  const std::vector<QualitySample> recent = recorder_.SecondsAfter(0, &newest);
  sequence_ = newest;
  if (!recent.empty()) {
    const std::int64_t last = recent.back().utcSecond;
    for (const QualitySample& s : recent)
      if (s.utcSecond > last - 3600) seconds_.push_back(s);
  }
  minutesDrawnFor_ = -1;
  ticksFrom_ = ticksTo_ = 0;
  minutes_.clear();
  RebuildDeviations();
  RedrawTimeCharts();
  RedrawDeviations();
}

void CTimeQualityDialog::Refresh() {
  TakeNewSeconds();
  RedrawTimeCharts();
  // A second more changes the deviations of a day or a month too little to
  // be seen: they are drawn again every 10 s or every minute.
  const std::int64_t every = span_ == kDay ? 10 : span_ == kMonth ? 60 : 1;
  if (Newest() - deviationsDrawnAt_ >= every) RedrawDeviations();
}

void CTimeQualityDialog::TakeNewSeconds() {
  std::uint64_t newest = 0;
  const std::vector<QualitySample> fresh = recorder_.SecondsAfter(sequence_, &newest);
  sequence_ = newest;
  for (const QualitySample& s : fresh) {
    seconds_.push_back(s);
    if (span_ != kMonth) FeedSecond(s);
  }
  const std::int64_t last = Newest();
  while (!seconds_.empty() && seconds_.front().utcSecond <= last - 3600) seconds_.pop_front();
  if (span_ == kMonth) {
    // The minutes that ended since: fed once they are whole.
    const std::int64_t current = MinuteOf(last);
    if (current != minutesDrawnFor_) {
      const std::int64_t from = live_.started ? live_.fedTo + 60 : current - SpanSeconds(span_) + 60;
      for (const MinuteAggregate& m : recorder_.Minutes(from, current - 60)) FeedMinute(m);
    }
  }
  const std::int64_t covered = live_.fedTo - live_.start + Tau0();
  if (static_cast<double>(covered) > static_cast<double>(SpanSeconds(span_)) * (1 + kRebuildSlack))
    RebuildDeviations();
}

void CTimeQualityDialog::RebuildDeviations() {
  const std::int64_t span = SpanSeconds(span_);
  const std::int64_t tau0 = Tau0();
  std::int64_t last = Newest();
  if (last == 0) {
    if (const auto latest = recorder_.Latest()) last = latest->utcSecond;
  }
  live_ = Live{};
  live_.accumulator = std::make_unique<CDeviationAccumulator>(
      static_cast<double>(tau0), CDeviationAccumulator::Octaves((span / tau0 - 1) / 3));
  if (last == 0) return;
  live_.started = true;
  if (span_ == kMonth) {
    const std::int64_t current = MinuteOf(last);
    live_.start = current - span + 60;
    live_.fedTo = live_.start - 60;
    for (const MinuteAggregate& m : recorder_.Minutes(live_.start, current - 60)) FeedMinute(m);
    return;
  }
  live_.start = last - span + 1;
  live_.fedTo = live_.start - 1;
  std::vector<QualitySample> seconds = recorder_.Seconds(live_.start, last);
  std::stable_sort(seconds.begin(), seconds.end(),
                   [](const QualitySample& a, const QualitySample& b) { return a.utcSecond < b.utcSecond; });
  for (const QualitySample& s : seconds) FeedSecond(s);
}

// The step-free phase point by point, as SecondsPhase builds it whole.
void CTimeQualityDialog::FeedSecond(const QualitySample& s) {
  if (!live_.accumulator) return;
  if (!live_.started) {
    // Nothing was recorded when the span began: it begins here.
    live_.started = true;
    live_.start = s.utcSecond;
    live_.fedTo = s.utcSecond - 1;
  }
  if (s.utcSecond <= live_.fedTo) return;
  live_.accumulator->AddGaps(s.utcSecond - live_.fedTo - 1);
  live_.fedTo = s.utcSecond;
  double x = kNoValue;
  if (s.Edge()) {
    const std::int64_t ns = SaturatingSub(s.pcMinusUtcNs, live_.stepsNs);
    if (!live_.haveBase) {
      live_.baseNs = ns;
      live_.haveBase = true;
    }
    x = static_cast<double>(SaturatingSub(ns, live_.baseNs)) * 1e-9;
  }
  live_.accumulator->Add(x);
  if (s.ClockSet()) live_.stepsNs = SaturatingAdd(live_.stepsNs, s.clockStepNs);
}

void CTimeQualityDialog::FeedMinute(const MinuteAggregate& m) {
  if (!live_.accumulator) return;
  if (!live_.started) {
    live_.started = true;
    live_.start = m.minuteStart;
    live_.fedTo = m.minuteStart - 60;
  }
  if (m.minuteStart <= live_.fedTo) return;
  live_.accumulator->AddGaps((m.minuteStart - live_.fedTo) / 60 - 1);
  live_.fedTo = m.minuteStart;
  double x = kNoValue;
  if (m.HasPhase()) {
    const std::int64_t ns = SaturatingSub(m.phaseNs, live_.stepsNs);
    if (!live_.haveBase) {
      live_.baseNs = ns;
      live_.haveBase = true;
    }
    x = static_cast<double>(SaturatingSub(ns, live_.baseNs)) * 1e-9;
  }
  live_.accumulator->Add(x);
  live_.stepsNs = SaturatingAdd(live_.stepsNs, m.stepSumNs);
}

// --- Drawing -----------------------------------------------------------------------------------

void CTimeQualityDialog::SetTimeAxis(std::int64_t from, std::int64_t to) {
  // Labels every 2 minutes, 10 minutes, 4 hours or 5 days, at round UTC.
  const std::int64_t steps[] = {120, 600, 4 * 3600, 5 * 86400};
  const std::int64_t step = steps[span_];
  const char* format = span_ == kMonth ? "dd MMM" : "HH:mm";
  const std::int64_t first = (from / step + (from % step > 0 ? 1 : 0)) * step;
  if (first == ticksFrom_ && to + 1 == ticksTo_) return;
  ticksFrom_ = first;
  ticksTo_ = to + 1;
  for (QCategoryAxis* axis : {offsetTime_, receiverTime_, satellitesTime_}) {
    for (const QString& label : axis->categoriesLabels()) axis->remove(label);
    axis->setStartValue(static_cast<qreal>(from));
    for (std::int64_t t = first; t <= to + 1; t += step)
      axis->append(Utc(t, span_ != kMonth && t % 86400 == 0 ? "dd MMM" : format), static_cast<qreal>(t));
    axis->setRange(static_cast<qreal>(from), static_cast<qreal>(to + 1));
  }
}

void CTimeQualityDialog::RedrawTimeCharts() {
  if (span_ == kTenMinutes || span_ == kHour) {
    DrawSeconds();
    return;
  }
  // The long spans move on with each minute.
  const std::int64_t last = Newest();
  const std::int64_t current = last == 0 ? 0 : MinuteOf(last);
  if (current == minutesDrawnFor_ && minutesDrawnFor_ >= 0) return;
  minutesDrawnFor_ = current;
  const std::int64_t to = last == 0 ? (recorder_.Latest() ? recorder_.Latest()->utcSecond : 0) : last;
  minutes_ = recorder_.Minutes(MinuteOf(to) - SpanSeconds(span_) + 60, to);
  DrawMinutes();
}

void CTimeQualityDialog::DrawSeconds() {
  missingMarks_->setMarkerSize(5);
  const std::int64_t last = Newest();
  const std::int64_t from = last - SpanSeconds(span_) + 1;
  QList<QPointF> line, missing, steps, error, accuracy, satellites;
  Extent extent, receiverExtent;
  int satellitesMost = 0;
  bool anyEdge = false;
  for (const QualitySample& s : seconds_)
    if (s.utcSecond >= from && s.Edge()) anyEdge = true;
  messageOffsets_ = !anyEdge;
  for (const QualitySample& s : seconds_) {
    if (s.utcSecond < from) continue;
    if (s.Edge() || messageOffsets_) extent.Add(static_cast<double>(s.pcMinusUtcNs));
  }
  const OffsetUnitChoice unit = OffsetUnitFor(extent.Largest());
  offsetUnit_ = unit.name;
  offsetScale_ = unit.perNs;
  const auto [low, high] = NiceRange(offsetAxis_, extent.low * unit.perNs, extent.high * unit.perNs, 1e-3);
  for (const QualitySample& s : seconds_) {
    if (s.utcSecond < from) continue;
    const auto x = static_cast<qreal>(s.utcSecond);
    if (s.Edge() || messageOffsets_) line.append({x, static_cast<double>(s.pcMinusUtcNs) * unit.perNs});
    if (!s.Edge()) missing.append({x, low + 0.02 * (high - low)});
    if (s.ClockSet()) steps.append({x, high - 0.04 * (high - low)});
    if (std::isfinite(s.receiverErrorNs)) {
      error.append({x, s.receiverErrorNs});
      receiverExtent.Add(s.receiverErrorNs);
    }
    if (std::isfinite(s.receiverAccuracyNs)) {
      accuracy.append({x, s.receiverAccuracyNs});
      receiverExtent.Add(s.receiverAccuracyNs);
    }
    if (s.satellitesUsed >= 0) {
      satellites.append({x, static_cast<double>(s.satellitesUsed)});
      satellitesMost = std::max<int>(satellitesMost, s.satellitesUsed);
    }
  }
  offsetLine_->setName(messageOffsets_ ? QStringLiteral("at the time message (no 1PPS)")
                                       : QStringLiteral("at the 1PPS edge"));
  const int columns = std::max(100, offsetView_->width());
  offsetPoints_ = static_cast<int>(line.size());
  offsetLine_->replace(Thinned(line, static_cast<double>(from), static_cast<double>(last + 1), columns));
  offsetLow_->clear();
  offsetHigh_->clear();
  offsetBand_->setVisible(false);
  missingMarks_->replace(missing);
  stepMarks_->replace(steps);
  offsetAxis_->setTitleText(offsetUnit_);
  errorLine_->setName(QStringLiteral("sawtooth / 1PPS residual"));
  accuracyLine_->setName(QStringLiteral("T-RAIM accuracy (1σ)"));
  errorLine_->replace(Thinned(error, static_cast<double>(from), static_cast<double>(last + 1), columns));
  accuracyLine_->replace(Thinned(accuracy, static_cast<double>(from), static_cast<double>(last + 1), columns));
  NiceRange(receiverAxis_, receiverExtent.low, receiverExtent.high, 10);
  receiverView_->chart()->setTitle(receiverExtent.Empty()
                                       ? QStringLiteral("Receiver timing error: not reported by the receiver")
                                       : QStringLiteral("Receiver timing error"));
  satellitesLine_->setName(QStringLiteral("used"));
  satellitesLine_->replace(Thinned(satellites, static_cast<double>(from), static_cast<double>(last + 1), columns));
  satellitesLow_->clear();
  satellitesLow_->setVisible(false);
  SetSatellitesRange(satellitesMost);
  SetTimeAxis(from, last);
  summary_->setText(SummaryText());
}

void CTimeQualityDialog::DrawMinutes() {
  missingMarks_->setMarkerSize(3);
  const std::int64_t last = minutes_.empty() ? Newest() : minutes_.back().minuteStart + 59;
  const std::int64_t from = MinuteOf(last) - SpanSeconds(span_) + 60;
  // Thirty days are drawn an hour a point; a day a minute a point.
  const std::int64_t bucket = span_ == kMonth ? 3600 : 60;
  struct Bucket {
    std::int64_t start = 0;
    int count = 0, seconds = 0, steps = 0;
    double low = 0, high = 0, sum = 0;
    double errorLow = kNoNumber, errorHigh = kNoNumber;
    int satellitesLow = -1, satellitesHigh = -1;
  };
  std::vector<Bucket> buckets;
  bool anyEdge = false;
  for (const MinuteAggregate& m : minutes_)
    if (m.count > 0 && !(m.flags & MinuteAggregate::kMessageDriven)) anyEdge = true;
  messageOffsets_ = !anyEdge;
  for (const MinuteAggregate& m : minutes_) {
    if (m.minuteStart < from) continue;
    const std::int64_t start = m.minuteStart - ((m.minuteStart % bucket) + bucket) % bucket;
    if (buckets.empty() || buckets.back().start != start) {
      buckets.push_back(Bucket{});
      buckets.back().start = start;
    }
    Bucket& b = buckets.back();
    b.seconds += m.seconds;
    b.steps += m.stepCount;
    const bool edge = !(m.flags & MinuteAggregate::kMessageDriven);
    if (m.count > 0 && (edge || messageOffsets_)) {
      b.low = b.count == 0 ? m.minNs : std::min<double>(b.low, m.minNs);
      b.high = b.count == 0 ? m.maxNs : std::max<double>(b.high, m.maxNs);
      b.sum += static_cast<double>(m.meanNs) * m.count;
      b.count += m.count;
    }
    if (m.flags & MinuteAggregate::kHasReceiverError) {
      b.errorLow = std::isnan(b.errorLow) ? m.receiverErrorMinNs : std::min<double>(b.errorLow, m.receiverErrorMinNs);
      b.errorHigh = std::isnan(b.errorHigh) ? m.receiverErrorMaxNs : std::max<double>(b.errorHigh, m.receiverErrorMaxNs);
    }
    if (m.satellitesMin >= 0)
      b.satellitesLow = b.satellitesLow < 0 ? m.satellitesMin : std::min<int>(b.satellitesLow, m.satellitesMin);
    b.satellitesHigh = std::max<int>(b.satellitesHigh, m.satellitesMax);
  }
  Extent extent, receiverExtent;
  for (const Bucket& b : buckets)
    if (b.count > 0) {
      extent.Add(b.low);
      extent.Add(b.high);
    }
  const OffsetUnitChoice unit = OffsetUnitFor(extent.Largest());
  offsetUnit_ = unit.name;
  offsetScale_ = unit.perNs;
  const auto [low, high] = NiceRange(offsetAxis_, extent.low * unit.perNs, extent.high * unit.perNs, 1e-3);
  QList<QPointF> mean, lows, highs, missing, steps, errorHighs, errorLows, satellites, satellitesLow;
  int satellitesMost = 0;
  for (const Bucket& b : buckets) {
    const auto x = static_cast<qreal>(b.start + bucket / 2);
    if (b.count > 0) {
      mean.append({x, b.sum / b.count * unit.perNs});
      lows.append({x, b.low * unit.perNs});
      highs.append({x, b.high * unit.perNs});
    }
    // A minute with seconds the 1PPS did not mark.
    if (b.seconds > b.count) missing.append({x, low + 0.02 * (high - low)});
    if (b.steps > 0) steps.append({x, high - 0.04 * (high - low)});
    if (!std::isnan(b.errorLow)) {
      errorLows.append({x, b.errorLow});
      errorHighs.append({x, b.errorHigh});
      receiverExtent.Add(b.errorLow);
      receiverExtent.Add(b.errorHigh);
    }
    if (b.satellitesHigh >= 0) {
      satellites.append({x, static_cast<double>(b.satellitesHigh)});
      satellitesLow.append({x, static_cast<double>(std::max(b.satellitesLow, 0))});
      satellitesMost = std::max(satellitesMost, b.satellitesHigh);
    }
  }
  const QString per = span_ == kMonth ? QStringLiteral("hour") : QStringLiteral("minute");
  offsetLine_->setName((messageOffsets_ ? QStringLiteral("mean at the time message (no 1PPS), by ")
                                        : QStringLiteral("mean at the 1PPS edge, by ")) + per);
  offsetPoints_ = static_cast<int>(mean.size());
  offsetLine_->replace(mean);
  offsetLow_->replace(lows);
  offsetHigh_->replace(highs);
  offsetBand_->setName(QStringLiteral("lowest to highest in the ") + per);
  offsetBand_->setVisible(true);
  missingMarks_->replace(missing);
  stepMarks_->replace(steps);
  offsetAxis_->setTitleText(offsetUnit_);
  errorLine_->setName(QStringLiteral("highest in the ") + per);
  accuracyLine_->setName(QStringLiteral("lowest in the ") + per);
  errorLine_->replace(errorHighs);
  accuracyLine_->replace(errorLows);
  NiceRange(receiverAxis_, receiverExtent.low, receiverExtent.high, 10);
  receiverView_->chart()->setTitle(receiverExtent.Empty()
                                       ? QStringLiteral("Receiver timing error: not reported by the receiver")
                                       : QStringLiteral("Receiver timing error"));
  satellitesLine_->setName(QStringLiteral("most in the ") + per);
  satellitesLow_->setName(QStringLiteral("fewest in the ") + per);
  satellitesLine_->replace(satellites);
  satellitesLow_->replace(satellitesLow);
  satellitesLow_->setVisible(true);
  SetSatellitesRange(satellitesMost);
  SetTimeAxis(from, MinuteOf(last) + 59);
  summary_->setText(SummaryText());
}

// Whole numbers, a label every two (or four) so that they fit.
void CTimeQualityDialog::SetSatellitesRange(int most) {
  int top = std::max(4, most + 1);
  const int every = top > 14 ? 4 : 2;
  top = (top + every - 1) / every * every;
  satellitesAxis_->setRange(0, top);
  satellitesAxis_->setTickCount(top / every + 1);
}

void CTimeQualityDialog::RedrawDeviations() {
  deviationsDrawnAt_ = Newest();
  deviations_ = live_.accumulator ? live_.accumulator->Results(true) : std::vector<DeviationPoint>{};
  QList<QPointF> adev, mdev, tdev;
  Extent extent, tdevExtent;
  for (const DeviationPoint& p : deviations_) {
    if (std::isfinite(p.adev) && p.adev > 0) {
      adev.append({p.tau, p.adev});
      extent.Add(p.adev);
    }
    if (std::isfinite(p.mdev) && p.mdev > 0) {
      mdev.append({p.tau, p.mdev});
      extent.Add(p.mdev);
      tdev.append({p.tau, p.tdev});
      tdevExtent.Add(p.tdev);
    }
  }
  adevLine_->replace(adev);
  mdevLine_->replace(mdev);
  tdevLine_->replace(tdev);
  const double tauHigh = deviations_.empty() ? 10.0 * Tau0() : deviations_.back().tau;
  const auto [tauLow, tauTop] = Decades(static_cast<double>(Tau0()), tauHigh);
  tauAxis_->setRange(tauLow, tauTop);
  // Both axes span as many decades, so that their grid lines meet.
  auto [low, high] = Decades(extent.low, extent.high);
  auto [tdevLow, tdevHigh] = Decades(tdevExtent.low, tdevExtent.high);
  const double decades = std::max(std::log10(high / low), std::log10(tdevHigh / tdevLow));
  low = high / std::pow(10.0, decades);
  tdevLow = tdevHigh / std::pow(10.0, decades);
  deviationAxis_->setRange(low, high);
  tdevAxis_->setRange(tdevLow, tdevHigh);
  deviationView_->chart()->setTitle(
      // Short enough for the chart's half of the window at its first size.
      deviations_.empty() ? QStringLiteral("PC clock stability: needs 1PPS-marked seconds")
                          : QStringLiteral("PC clock stability against the 1PPS, last ") +
                                QString::fromLatin1(kSpanNames[span_]));
}

int CTimeQualityDialog::StepMarks() const { return static_cast<int>(stepMarks_->count()); }
int CTimeQualityDialog::MissingEdgeMarks() const { return static_cast<int>(missingMarks_->count()); }
int CTimeQualityDialog::OffsetPoints() const { return offsetPoints_; }

QString CTimeQualityDialog::SummaryText() const {
  const std::int64_t last = Newest();
  if (last == 0) return QStringLiteral("No seconds recorded yet.");
  QString text;
  if (!seconds_.empty()) {
    const QualitySample& s = seconds_.back();
    text = QStringLiteral("%1 UTC: %2 (%3)")
               .arg(Utc(s.utcSecond, "HH:mm:ss"), Offset(static_cast<double>(s.pcMinusUtcNs)),
                    s.Edge() ? QStringLiteral("1PPS") : QStringLiteral("time message"));
  }
  // Over the span: the RMS of the offsets shown, the steps, the seconds
  // without an edge.
  double sumSquares = 0;
  std::int64_t count = 0, steps = 0, withoutEdge = 0, seconds = 0;
  if (span_ == kTenMinutes || span_ == kHour) {
    const std::int64_t from = last - SpanSeconds(span_) + 1;
    for (const QualitySample& s : seconds_) {
      if (s.utcSecond < from) continue;
      ++seconds;
      steps += s.ClockSet();
      withoutEdge += !s.Edge();
      if (s.Edge() || messageOffsets_) {
        sumSquares += static_cast<double>(s.pcMinusUtcNs) * static_cast<double>(s.pcMinusUtcNs);
        ++count;
      }
    }
  } else {
    for (const MinuteAggregate& m : minutes_) {
      seconds += m.seconds;
      steps += m.stepCount;
      const bool edge = !(m.flags & MinuteAggregate::kMessageDriven);
      withoutEdge += edge ? m.seconds - m.count : m.seconds;
      if (m.count > 0 && (edge || messageOffsets_)) {
        sumSquares += static_cast<double>(m.rmsNs) * m.rmsNs * m.count;
        count += m.count;
      }
    }
  }
  const QString rms = count > 0 ? Offset(std::sqrt(sumSquares / static_cast<double>(count))).mid(1) : QStringLiteral("-");
  if (!text.isEmpty()) text += QStringLiteral("   ");
  text += QStringLiteral("over %1: RMS %2, %3 clock step%4, %5 of %6 seconds without a 1PPS edge")
              .arg(QString::fromLatin1(kSpanNames[span_]), rms)
              .arg(steps)
              .arg(steps == 1 ? QString() : QStringLiteral("s"))
              .arg(withoutEdge)
              .arg(seconds);
  return text;
}

QString CTimeQualityDialog::HoverText(Chart chart, const QPointF& value) const {
  if (chart == Chart::Deviations) {
    const DeviationPoint* nearest = nullptr;
    double best = std::numeric_limits<double>::infinity();
    for (const DeviationPoint& p : deviations_) {
      const double d = std::fabs(std::log(p.tau) - std::log(std::max(value.x(), 1e-9)));
      if (d < best) best = d, nearest = &p;
    }
    if (nearest == nullptr) return {};
    const DeviationPoint& p = *nearest;
    QString text = QStringLiteral("τ = %1 s\nADEV %2 (%3 to %4)")
                       .arg(p.tau)
                       .arg(Number(p.adev), Number(p.adevLow), Number(p.adevHigh));
    if (p.nMod > 0)
      text += QStringLiteral("\nMDEV %1 (%2 to %3)\nTDEV %4 s (%5 to %6)")
                  .arg(Number(p.mdev), Number(p.mdevLow), Number(p.mdevHigh), Number(p.tdev), Number(p.tdevLow),
                       Number(p.tdevHigh));
    text += QStringLiteral("\n%1 terms, 68 % intervals").arg(p.n);
    return text;
  }
  const std::int64_t utc = std::llround(value.x());
  if (span_ == kTenMinutes || span_ == kHour) {
    const QualitySample* nearest = nullptr;
    std::int64_t best = std::numeric_limits<std::int64_t>::max();
    for (const QualitySample& s : seconds_) {
      const std::int64_t d = std::abs(s.utcSecond - utc);
      if (d < best) best = d, nearest = &s;
    }
    if (nearest == nullptr || best > 30) return {};
    const QualitySample& s = *nearest;
    QString text = Utc(s.utcSecond, "yyyy-MM-dd HH:mm:ss") + QStringLiteral(" UTC");
    switch (chart) {
      case Chart::Offset:
        text += QStringLiteral("\nPC − UTC %1 at the %2")
                    .arg(Offset(static_cast<double>(s.pcMinusUtcNs)),
                         s.Edge() ? QStringLiteral("1PPS edge") : QStringLiteral("time message (no 1PPS edge)"));
        if (s.ClockSet())
          text += QStringLiteral("\nclock stepped by %1").arg(Offset(static_cast<double>(s.clockStepNs)));
        break;
      case Chart::Receiver:
        text += std::isfinite(s.receiverErrorNs) ? QStringLiteral("\ntiming error %1 ns").arg(s.receiverErrorNs)
                                                 : QStringLiteral("\nno timing error reported");
        if (std::isfinite(s.receiverAccuracyNs))
          text += QStringLiteral("\nT-RAIM accuracy %1 ns").arg(s.receiverAccuracyNs);
        break;
      case Chart::Satellites:
        text += QStringLiteral("\n%1 satellites used, fix %2")
                    .arg(s.satellitesUsed)
                    .arg(s.fixDimension >= 2 ? QStringLiteral("%1-D").arg(s.fixDimension)
                                             : s.fixDimension == 1 ? QStringLiteral("0-D") : QStringLiteral("none"));
        if (std::isfinite(s.referenceDistanceM))
          text += QStringLiteral("\n%1 m from the reference position").arg(s.referenceDistanceM, 0, 'f', 1);
        break;
      case Chart::Deviations: break;
    }
    return text;
  }
  // The long spans: the minute (24 hours) or the hour (30 days) under the mouse.
  const std::int64_t bucket = span_ == kMonth ? 3600 : 60;
  const std::int64_t start = utc - ((utc % bucket) + bucket) % bucket;
  double low = 0, high = 0, sum = 0, sumSquares = 0;
  int count = 0, seconds = 0, steps = 0, satellitesLow = -1, satellitesHigh = -1;
  double errorLow = kNoNumber, errorHigh = kNoNumber;
  for (const MinuteAggregate& m : minutes_) {
    if (m.minuteStart < start || m.minuteStart >= start + bucket) continue;
    seconds += m.seconds;
    steps += m.stepCount;
    if (m.count > 0) {
      low = count == 0 ? m.minNs : std::min<double>(low, m.minNs);
      high = count == 0 ? m.maxNs : std::max<double>(high, m.maxNs);
      sum += static_cast<double>(m.meanNs) * m.count;
      sumSquares += static_cast<double>(m.rmsNs) * m.rmsNs * m.count;
      count += m.count;
    }
    if (m.flags & MinuteAggregate::kHasReceiverError) {
      errorLow = std::isnan(errorLow) ? m.receiverErrorMinNs : std::min<double>(errorLow, m.receiverErrorMinNs);
      errorHigh = std::isnan(errorHigh) ? m.receiverErrorMaxNs : std::max<double>(errorHigh, m.receiverErrorMaxNs);
    }
    if (m.satellitesMin >= 0)
      satellitesLow = satellitesLow < 0 ? m.satellitesMin : std::min<int>(satellitesLow, m.satellitesMin);
    satellitesHigh = std::max<int>(satellitesHigh, m.satellitesMax);
  }
  if (seconds == 0) return {};
  QString text = Utc(start, span_ == kMonth ? "yyyy-MM-dd HH:00" : "yyyy-MM-dd HH:mm") +
                 QStringLiteral(" UTC, %1 seconds").arg(seconds);
  switch (chart) {
    case Chart::Offset:
      if (count > 0)
        text += QStringLiteral("\nPC − UTC mean %1, lowest %2, highest %3, RMS %4")
                    .arg(Offset(sum / count), Offset(low), Offset(high), Offset(std::sqrt(sumSquares / count)).mid(1));
      text += QStringLiteral("\n%1 without a 1PPS edge, %2 clock steps").arg(seconds - count).arg(steps);
      break;
    case Chart::Receiver:
      text += std::isnan(errorLow) ? QStringLiteral("\nno timing error reported")
                                   : QStringLiteral("\ntiming error %1 to %2 ns").arg(errorLow).arg(errorHigh);
      break;
    case Chart::Satellites:
      text += QStringLiteral("\n%1 to %2 satellites used").arg(satellitesLow).arg(satellitesHigh);
      break;
    case Chart::Deviations: break;
  }
  return text;
}

// --- Files ------------------------------------------------------------------------------------

bool CTimeQualityDialog::SaveImage(const QString& path) { return chartsArea_->grab().save(path, "PNG"); }

bool CTimeQualityDialog::ExportCsv(const QString& path, QString* error) {
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Text)) {
    if (error) *error = file.errorString();
    return false;
  }
  const std::int64_t last = Newest();
  std::string out;
  auto number = [](double v) { return std::isfinite(v) ? fmt::format("{}", v) : std::string(); };
  if (span_ == kMonth) {
    out = "minute_utc,unix_seconds,seconds,count,marked_by,min_ns,mean_ns,max_ns,rms_ns,clock_steps,clock_step_sum_ns,"
          "satellites_min,satellites_max,receiver_error_min_ns,receiver_error_max_ns,reference_distance_mean_m\n";
    for (const MinuteAggregate& m : recorder_.Minutes(MinuteOf(last) - SpanSeconds(span_) + 60, last)) {
      const bool hasError = (m.flags & MinuteAggregate::kHasReceiverError) != 0;
      out += fmt::format("{},{},{},{},{},{},{},{},{},{},{},{},{},{},{},{}\n",
                         Utc(m.minuteStart, "yyyy-MM-dd'T'HH:mm:00'Z'").toStdString(), m.minuteStart, m.seconds, m.count,
                         m.count == 0 ? "" : (m.flags & MinuteAggregate::kMessageDriven) ? "message" : "pps",
                         number(m.minNs), number(m.meanNs), number(m.maxNs), number(m.rmsNs), m.stepCount, m.stepSumNs,
                         m.satellitesMin < 0 ? std::string() : std::to_string(m.satellitesMin),
                         m.satellitesMax < 0 ? std::string() : std::to_string(m.satellitesMax),
                         hasError ? number(m.receiverErrorMinNs) : std::string(),
                         hasError ? number(m.receiverErrorMaxNs) : std::string(),
                         (m.flags & MinuteAggregate::kHasDistance) ? number(m.referenceDistanceMeanM) : std::string());
    }
  } else {
    out = "utc,unix_seconds,pc_minus_utc_ns,marked_by,clock_step_ns,receiver_error_ns,receiver_accuracy_ns,"
          "satellites_used,fix_dimension,reference_distance_m,link\n";
    std::vector<QualitySample> seconds = recorder_.Seconds(last - SpanSeconds(span_) + 1, last);
    std::stable_sort(seconds.begin(), seconds.end(),
                     [](const QualitySample& a, const QualitySample& b) { return a.utcSecond < b.utcSecond; });
    for (const QualitySample& s : seconds)
      out += fmt::format("{},{},{},{},{},{},{},{},{},{},{}\n", Utc(s.utcSecond, "yyyy-MM-dd'T'HH:mm:ss'Z'").toStdString(),
                         s.utcSecond, s.pcMinusUtcNs, s.Edge() ? "pps" : "message",
                         s.ClockSet() ? std::to_string(s.clockStepNs) : std::string(), number(s.receiverErrorNs),
                         number(s.receiverAccuracyNs),
                         s.satellitesUsed < 0 ? std::string() : std::to_string(s.satellitesUsed), s.fixDimension,
                         number(s.referenceDistanceM), s.LinkUp() ? "up" : "down");
  }
  if (file.write(out.data(), static_cast<qint64>(out.size())) != static_cast<qint64>(out.size()) || !file.commit()) {
    if (error) *error = file.errorString();
    return false;
  }
  return true;
}

void CTimeQualityDialog::OnSaveImage() {
  const QString suggested = QStringLiteral("time-quality-%1.png")
                                .arg(QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss")));
  const QString path = chooseFile_ ? chooseFile_(QStringLiteral("Save Image"), suggested, QStringLiteral("PNG (*.png)"))
                                   : QString();
  if (path.isEmpty()) return;
  if (!SaveImage(path))
    QMessageBox::warning(this, windowTitle(), QStringLiteral("Cannot save the picture to %1.").arg(path));
}

void CTimeQualityDialog::OnExportCsv() {
  const QString suggested = QStringLiteral("time-quality-%1.csv")
                                .arg(QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss")));
  const QString path =
      chooseFile_ ? chooseFile_(QStringLiteral("Export CSV"), suggested, QStringLiteral("CSV (*.csv)")) : QString();
  if (path.isEmpty()) return;
  QString error;
  if (!ExportCsv(path, &error))
    QMessageBox::warning(this, windowTitle(), QStringLiteral("Cannot write %1: %2").arg(path, error));
}

}  // namespace qor32
