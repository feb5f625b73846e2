// One-minute aggregates of the time quality samples.
#include "quality/QualitySample.h"

#include <algorithm>
#include <cmath>

namespace qor32 {
namespace {

std::uint8_t Saturated(int value) { return static_cast<std::uint8_t>(std::clamp(value, 0, 255)); }

}  // namespace

void CMinuteBuilder::Offsets::Add(double ns) {
  if (count == 0) {
    min = max = ns;
  } else {
    min = std::min(min, ns);
    max = std::max(max, ns);
  }
  ++count;
  sum += ns;
  sumSquares += ns * ns;
}

void CMinuteBuilder::Start(std::int64_t minuteStart) {
  *this = CMinuteBuilder{};
  minuteStart_ = minuteStart;
}

void CMinuteBuilder::Add(const QualitySample& s) {
  ++seconds_;
  const auto index = static_cast<int>(std::clamp<std::int64_t>(SaturatingSub(s.utcSecond, minuteStart_), -1, 255));
  const auto offset = static_cast<double>(s.pcMinusUtcNs);
  if (s.Edge()) {
    edge_.Add(offset);
    if (!hasPhase_) {
      // The steps made before it in this minute are taken back out.
      hasPhase_ = true;
      phaseNs_ = SaturatingSub(s.pcMinusUtcNs, stepSumNs_);
      phaseIndex_ = std::clamp(index, 0, 255);
    }
  } else {
    message_.Add(offset);
  }
  if (s.ClockSet()) {
    ++stepCount_;
    stepSumNs_ = SaturatingAdd(stepSumNs_, s.clockStepNs);
  }
  if (s.satellitesUsed >= 0) {
    satellitesMin_ = satellitesMin_ < 0 ? s.satellitesUsed : std::min<int>(satellitesMin_, s.satellitesUsed);
    satellitesMax_ = std::max<int>(satellitesMax_, s.satellitesUsed);
  }
  if (std::isfinite(s.receiverErrorNs)) {
    errorMin_ = errors_ == 0 ? s.receiverErrorNs : std::min(errorMin_, s.receiverErrorNs);
    errorMax_ = errors_ == 0 ? s.receiverErrorNs : std::max(errorMax_, s.receiverErrorNs);
    ++errors_;
  }
  if (std::isfinite(s.referenceDistanceM)) {
    ++distances_;
    distanceSum_ += s.referenceDistanceM;
  }
}

MinuteAggregate CMinuteBuilder::Finish() const {
  MinuteAggregate m;
  m.minuteStart = minuteStart_;
  m.seconds = Saturated(seconds_);
  m.stepCount = Saturated(stepCount_);
  m.stepSumNs = stepSumNs_;
  const Offsets& o = edge_.count > 0 ? edge_ : message_;
  if (edge_.count == 0 && message_.count > 0) m.flags |= MinuteAggregate::kMessageDriven;
  m.count = Saturated(o.count);
  if (o.count > 0) {
    m.minNs = static_cast<float>(o.min);
    m.maxNs = static_cast<float>(o.max);
    m.meanNs = static_cast<float>(o.sum / o.count);
    m.rmsNs = static_cast<float>(std::sqrt(o.sumSquares / o.count));
  }
  if (hasPhase_) {
    m.flags |= MinuteAggregate::kHasPhase;
    m.phaseNs = phaseNs_;
    m.phaseIndex = static_cast<std::uint8_t>(phaseIndex_);
  }
  m.satellitesMin = static_cast<std::int8_t>(satellitesMin_);
  m.satellitesMax = static_cast<std::int8_t>(satellitesMax_);
  if (errors_ > 0) {
    m.flags |= MinuteAggregate::kHasReceiverError;
    m.receiverErrorMinNs = errorMin_;
    m.receiverErrorMaxNs = errorMax_;
  }
  if (distances_ > 0) {
    m.flags |= MinuteAggregate::kHasDistance;
    m.referenceDistanceMeanM = static_cast<float>(distanceSum_ / distances_);
  }
  return m;
}

MinuteAggregate MergeMinutes(const MinuteAggregate& a, const MinuteAggregate& b) {
  // Edge-marked offsets outrank message-driven ones, as within a minute.
  const bool aEdge = a.count > 0 && (a.flags & MinuteAggregate::kMessageDriven) == 0;
  const bool bEdge = b.count > 0 && (b.flags & MinuteAggregate::kMessageDriven) == 0;
  MinuteAggregate m = a;
  m.seconds = Saturated(a.seconds + b.seconds);
  m.stepCount = Saturated(a.stepCount + b.stepCount);
  m.stepSumNs = SaturatingAdd(a.stepSumNs, b.stepSumNs);
  const MinuteAggregate* only = nullptr;
  if (a.count == 0 || (bEdge && !aEdge)) only = &b;
  if (b.count == 0 || (aEdge && !bEdge)) only = &a;
  if (only != nullptr) {
    m.count = only->count;
    m.minNs = only->minNs;
    m.maxNs = only->maxNs;
    m.meanNs = only->meanNs;
    m.rmsNs = only->rmsNs;
    m.flags = static_cast<std::uint8_t>((m.flags & ~MinuteAggregate::kMessageDriven) |
                                        (only->flags & MinuteAggregate::kMessageDriven));
  } else {
    const double na = a.count, nb = b.count, n = na + nb;
    m.count = Saturated(a.count + b.count);
    m.minNs = std::min(a.minNs, b.minNs);
    m.maxNs = std::max(a.maxNs, b.maxNs);
    m.meanNs = static_cast<float>((na * a.meanNs + nb * b.meanNs) / n);
    m.rmsNs = static_cast<float>(
        std::sqrt((na * double{a.rmsNs} * a.rmsNs + nb * double{b.rmsNs} * b.rmsNs) / n));
  }
  if (!a.HasPhase() && b.HasPhase()) {
    m.flags |= MinuteAggregate::kHasPhase;
    // b's steps are its own; a's came before all of b.
    m.phaseNs = SaturatingSub(b.phaseNs, a.stepSumNs);
    m.phaseIndex = b.phaseIndex;
  }
  if (b.satellitesMin >= 0)
    m.satellitesMin = a.satellitesMin < 0 ? b.satellitesMin : std::min(a.satellitesMin, b.satellitesMin);
  m.satellitesMax = std::max(a.satellitesMax, b.satellitesMax);
  if (b.flags & MinuteAggregate::kHasReceiverError) {
    const bool aHas = (a.flags & MinuteAggregate::kHasReceiverError) != 0;
    m.receiverErrorMinNs = aHas ? std::min(a.receiverErrorMinNs, b.receiverErrorMinNs) : b.receiverErrorMinNs;
    m.receiverErrorMaxNs = aHas ? std::max(a.receiverErrorMaxNs, b.receiverErrorMaxNs) : b.receiverErrorMaxNs;
    m.flags |= MinuteAggregate::kHasReceiverError;
  }
  if (b.flags & MinuteAggregate::kHasDistance) {
    const bool aHas = (a.flags & MinuteAggregate::kHasDistance) != 0;
    m.referenceDistanceMeanM = aHas ? (a.referenceDistanceMeanM + b.referenceDistanceMeanM) / 2
                                    : b.referenceDistanceMeanM;
    m.flags |= MinuteAggregate::kHasDistance;
  }
  return m;
}

}  // namespace qor32
