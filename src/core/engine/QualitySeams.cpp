// The engine's hand-over to the time quality recorder: once a second, after
// the clock texts, what the second measured.
#include <algorithm>
#include <utility>

#include "engine/ReceiverEngine.h"
#include "quality/QualityRecorder.h"

namespace qor32 {

void CReceiverEngine::RecordQualitySample(const SecondStatus& second) {
  // Taken whether recorded or not: each belongs to this second only.
  const std::optional<std::int64_t> step = std::exchange(clockStepNs_, std::nullopt);
  const std::optional<double> error = std::exchange(state_.receiverTimingErrorNs, std::nullopt);
  const std::optional<double> accuracy = std::exchange(state_.receiverTimingAccuracyNs, std::nullopt);
  if (qualitySink_ == nullptr) return;

  QualitySample s;
  s.utcSecond = second.label.time_since_epoch().count();
  s.pcMinusUtcNs = second.pcMinusUtcNs;
  s.monotonicNs = clock_.MonotonicNs();
  if (second.fromTick) s.flags |= QualitySample::kEdge;
  if (PortOpen()) s.flags |= QualitySample::kLinkUp;
  if (step) {
    s.flags |= QualitySample::kClockSet;
    s.clockStepNs = *step;
  }
  if (error) s.receiverErrorNs = static_cast<float>(*error);
  if (accuracy) s.receiverAccuracyNs = static_cast<float>(*accuracy);
  s.satellitesUsed = static_cast<std::int8_t>(std::clamp(second.satellitesUsed, -1, 127));
  s.fixDimension = static_cast<std::int8_t>(second.fixDimension);
  if (navigation_ != nullptr) {
    // A reference of 0, 0, 0 is none set.
    const Position reference = navigation_->GetReferenceLocation();
    if (const auto fix = navigation_->CurrentFix(); fix && !(reference == Position{}))
      s.referenceDistanceM = static_cast<float>(DistanceMetres(fix->latitude, fix->longitude, fix->gpsAltitude,
                                                               reference.latitude, reference.longitude,
                                                               reference.gpsAltitude));
  }
  qualitySink_->Record(s);
}

}  // namespace qor32
