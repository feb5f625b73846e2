#pragma once
// The desktop program's statistics file for dashboards: every few seconds
// the time quality figures, in the Prometheus text format, written whole
// (a temporary file renamed over the old one) for node_exporter's textfile
// collector. The settings are the "Time Quality" section's.

#include <QObject>
#include <QString>
#include <QTimer>

#include <cstdint>
#include <functional>

#include "quality/QualityRecorder.h"
#include "quality/QualitySettings.h"
#include "quality/QualityTexts.h"

namespace qor32 {

class CQualityStatsWriter : public QObject {
  Q_OBJECT

 public:
  // now: the monotonic clock the samples are stamped with; exported: the
  // seconds handed to the NTP daemons so far.
  CQualityStatsWriter(const CQualityRecorder& recorder, std::function<std::int64_t()> now,
                      std::function<ExportedCounts()> exported, QObject* parent = nullptr);

  // Starts, moves or stops the writing.
  void Apply(const StatsFileSettings& settings);
  const StatsFileSettings& Settings() const { return settings_; }
  // Writes the file now; false (and LastResult says why) when it failed.
  bool WriteNow();
  // "written at 12:00:01 UTC", or the reason of the last failure.
  QString LastResult() const { return lastResult_; }
  bool Failing() const { return failing_; }

 signals:
  // After each write, with its result; a new failure or the end of one.
  void Written(const QString& result);
  void FailureChanged(bool failing, const QString& result);

 private:
  const CQualityRecorder& recorder_;
  std::function<std::int64_t()> now_;
  std::function<ExportedCounts()> exported_;
  StatsFileSettings settings_;
  QTimer timer_;
  QString lastResult_;
  bool failing_ = false;
};

}  // namespace qor32
