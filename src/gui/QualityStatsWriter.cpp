// The statistics file for dashboards, on a timer of the GUI thread.
#include "gui/QualityStatsWriter.h"

#include <QDateTime>

#include "platform/posix/QualityHistoryFile.h"

namespace qor32 {

CQualityStatsWriter::CQualityStatsWriter(const CQualityRecorder& recorder, std::function<std::int64_t()> now,
                                         std::function<ExportedCounts()> exported, QObject* parent)
    : QObject(parent), recorder_(recorder), now_(std::move(now)), exported_(std::move(exported)) {
  connect(&timer_, &QTimer::timeout, this, [this] { WriteNow(); });
}

void CQualityStatsWriter::Apply(const StatsFileSettings& settings) {
  settings_ = settings;
  if (!settings_.Active()) {
    timer_.stop();
    if (failing_) {
      failing_ = false;
      emit FailureChanged(false, QString());
    }
    lastResult_.clear();
    return;
  }
  timer_.start(settings_.everySeconds * 1000);
  WriteNow();
}

bool CQualityStatsWriter::WriteNow() {
  if (!settings_.Active()) return false;
  const std::string text =
      PrometheusText(recorder_.Figures(now_ ? now_() : 0), exported_ ? exported_() : ExportedCounts{});
  std::string error;
  const bool written = WriteFileAtomically(settings_.path, text, &error);
  lastResult_ = written ? QStringLiteral("written at %1 UTC")
                              .arg(QDateTime::currentDateTimeUtc().toString(QStringLiteral("HH:mm:ss")))
                        : QString::fromStdString(error);
  if (written == failing_) {
    failing_ = !written;
    emit FailureChanged(failing_, lastResult_);
  }
  emit Written(lastResult_);
  return written;
}

}  // namespace qor32
