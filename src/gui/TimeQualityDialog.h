#pragma once
// The "Time Quality" window: how far the PC clock was from UTC each second
// over the last 10 minutes, hour, 24 hours or 30 days (the clock's steps
// marked, the seconds without a 1PPS edge marked), the receiver's own
// timing error, the satellites used, and the Allan, modified Allan and time
// deviations of the PC clock against the 1PPS. Live at one second; hovering
// over a chart shows its values; the charts go to a PNG and the span's
// seconds (or minutes) to a CSV file. Below, the statistics file for
// dashboards is set.

#include <QPointF>
#include <QString>
#include <QTimer>

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

#include "gui/PersistentDialog.h"
#include "quality/Deviation.h"
#include "quality/QualityRecorder.h"
#include "quality/QualitySettings.h"

QT_BEGIN_NAMESPACE
class QAbstractAxis;
class QAreaSeries;
class QChart;
class QChartView;
class QCheckBox;
class QComboBox;
class QCategoryAxis;
class QLabel;
class QLineEdit;
class QLineSeries;
class QLogValueAxis;
class QPushButton;
class QScatterSeries;
class QSpinBox;
class QValueAxis;
class QXYSeries;
QT_END_NAMESPACE

namespace qor32 {

class CQualityStatsWriter;

class CTimeQualityDialog : public CPersistentDialog {
  Q_OBJECT

 public:
  static constexpr unsigned kTemplateId = 150;
  static constexpr const char* kPlacementName = "TimeQuality";
  enum Span : int { kTenMinutes = 0, kHour = 1, kDay = 2, kMonth = 3 };
  // Which chart a hover is over.
  enum class Chart { Offset, Receiver, Satellites, Deviations };

  CTimeQualityDialog(IProfile& profile, const CQualityRecorder& recorder, QWidget* parent = nullptr);
  ~CTimeQualityDialog() override;

  // The statistics file's writer, whose settings the window's controls set.
  void SetStatsWriter(CQualityStatsWriter* writer);

  void ShowRestored();
  void SetSpan(Span span);
  Span CurrentSpan() const { return span_; }
  static std::int64_t SpanSeconds(Span span);

  // Takes what the recorder has new and redraws (the window's 1 s timer).
  void Refresh();
  // Everything anew from the recorder (a new span, the window opened).
  void Reload();

  // --- What the charts show (tests, help pictures) ------------------------------
  // The unit of the offset axis: "ns", "µs", "ms" or "s".
  QString OffsetUnit() const { return offsetUnit_; }
  int StepMarks() const;
  int MissingEdgeMarks() const;
  // The offsets (or minutes, hours) the line shows, before it is thinned to
  // the chart's pixels.
  int OffsetPoints() const;
  const std::vector<DeviationPoint>& Deviations() const { return deviations_; }
  QString SummaryText() const;
  // The tooltip for a hover at a point in the chart's values (x: the UTC
  // second on the time charts, tau in seconds on the deviations').
  QString HoverText(Chart chart, const QPointF& value) const;
  QWidget* ChartsArea() const { return chartsArea_; }
  QChartView* View(Chart chart) const;

  // --- Files ------------------------------------------------------------------------
  bool SaveImage(const QString& path);
  bool ExportCsv(const QString& path, QString* error);
  // Who picks a file to save to: the title, a suggested name, the filter;
  // empty when cancelled. A file dialog unless a test says otherwise.
  using FileChooser = std::function<QString(const QString&, const QString&, const QString&)>;
  void SetFileChooser(FileChooser chooser) { chooseFile_ = std::move(chooser); }
  void OnSaveImage();
  void OnExportCsv();

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  struct Live {
    std::unique_ptr<CDeviationAccumulator> accumulator;
    bool started = false;     // a first point was placed
    std::int64_t start = 0;   // label of the first point
    std::int64_t fedTo = 0;   // label of the last point fed
    std::int64_t stepsNs = 0; // steps so far, taken out of the later points
    bool haveBase = false;
    std::int64_t baseNs = 0;
  };

  void BuildCharts();
  void BuildStatsControls();
  void TakeNewSeconds();
  void RebuildDeviations();
  void FeedSecond(const QualitySample& s);
  void FeedMinute(const MinuteAggregate& m);
  void RedrawTimeCharts();
  void RedrawDeviations();
  void DrawSeconds();
  void DrawMinutes();
  void SetTimeAxis(std::int64_t from, std::int64_t to);
  void SetSatellitesRange(int most);
  void StatsControlsChanged();
  std::int64_t Newest() const;
  std::int64_t Tau0() const { return span_ == kMonth ? 60 : 1; }

  IProfile& profile_;
  const CQualityRecorder& recorder_;
  CQualityStatsWriter* statsWriter_ = nullptr;
  Span span_ = kHour;
  QTimer timer_;
  FileChooser chooseFile_;

  // The seconds of the last hour (the short spans), oldest first, and the
  // minutes of the long spans.
  std::deque<QualitySample> seconds_;
  std::uint64_t sequence_ = 0;
  std::vector<MinuteAggregate> minutes_;
  std::int64_t minutesDrawnFor_ = -1;  // the minute the long spans were drawn at
  std::int64_t ticksFrom_ = 0, ticksTo_ = 0;  // the time axes' labels as made last
  Live live_;
  std::vector<DeviationPoint> deviations_;
  QString offsetUnit_ = QStringLiteral("µs");
  double offsetScale_ = 1e-3;  // ns to the unit
  bool messageOffsets_ = false;  // no edge in the span: the time messages' offsets shown
  std::int64_t deviationsDrawnAt_ = 0;  // the last second the deviations were drawn for
  int offsetPoints_ = 0;         // the offsets in the span, before thinning for the chart

  QComboBox* spanBox_ = nullptr;
  QLabel* summary_ = nullptr;
  QWidget* chartsArea_ = nullptr;
  QChartView* offsetView_ = nullptr;
  QChartView* receiverView_ = nullptr;
  QChartView* satellitesView_ = nullptr;
  QChartView* deviationView_ = nullptr;
  QLineSeries* offsetLine_ = nullptr;
  QLineSeries* offsetLow_ = nullptr;
  QLineSeries* offsetHigh_ = nullptr;
  QAreaSeries* offsetBand_ = nullptr;
  QScatterSeries* missingMarks_ = nullptr;
  QScatterSeries* stepMarks_ = nullptr;
  QCategoryAxis* offsetTime_ = nullptr;
  QValueAxis* offsetAxis_ = nullptr;
  QLineSeries* errorLine_ = nullptr;
  QLineSeries* accuracyLine_ = nullptr;
  QCategoryAxis* receiverTime_ = nullptr;
  QValueAxis* receiverAxis_ = nullptr;
  QLineSeries* satellitesLine_ = nullptr;
  QLineSeries* satellitesLow_ = nullptr;
  QCategoryAxis* satellitesTime_ = nullptr;
  QValueAxis* satellitesAxis_ = nullptr;
  QLineSeries* adevLine_ = nullptr;
  QLineSeries* mdevLine_ = nullptr;
  QLineSeries* tdevLine_ = nullptr;
  QLogValueAxis* tauAxis_ = nullptr;
  QLogValueAxis* deviationAxis_ = nullptr;
  QLogValueAxis* tdevAxis_ = nullptr;

  QCheckBox* statsEnabled_ = nullptr;
  QLineEdit* statsPath_ = nullptr;
  QPushButton* statsBrowse_ = nullptr;
  QSpinBox* statsEvery_ = nullptr;
  QLabel* statsResult_ = nullptr;
};

// The unit an offset of this size reads best in: its name and the factor
// from ns.
struct OffsetUnitChoice {
  QString name;
  double perNs;
};
OffsetUnitChoice OffsetUnitFor(double largestNs);

}  // namespace qor32
