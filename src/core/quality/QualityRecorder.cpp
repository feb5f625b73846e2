// The time quality recorder: the seconds and minutes kept in memory, the
// records handed to the history file, and the dashboard figures.
#include "quality/QualityRecorder.h"

#include <algorithm>
#include <cmath>

#include "quality/PhaseSeries.h"

namespace qor32 {
namespace {

void AppendRecord(std::vector<std::uint8_t>& to, const HistoryRecord& record) {
  to.insert(to.end(), record.begin(), record.end());
}

double Quantile(std::vector<double>& values, double q) {
  if (values.empty()) return kNoValue;
  const auto k = static_cast<std::size_t>(std::ceil(q * static_cast<double>(values.size()))) - 1;
  const auto at = values.begin() + static_cast<std::ptrdiff_t>(std::min(k, values.size() - 1));
  std::nth_element(values.begin(), at, values.end());
  return *at;
}

}  // namespace

CQualityRecorder::CQualityRecorder(std::size_t keepSeconds, std::size_t keepMinutes)
    : keepSeconds_(std::max<std::size_t>(keepSeconds, 1)), keepMinutes_(std::max<std::size_t>(keepMinutes, 1)) {
  seconds_.resize(keepSeconds_);
  pending_.reserve(62 * history::kRecordSize);
}

void CQualityRecorder::SetStore(IQualityStore* store) {
  std::lock_guard lock(mutex_);
  store_ = store;
}

void CQualityRecorder::Restore(const HistoryContents& contents) {
  std::lock_guard lock(mutex_);
  for (const QualitySample& s : contents.seconds) {
    PushSecond(s);
    ++sequence_;
    lastUtc_ = s.utcSecond;
  }
  for (const MinuteAggregate& m : contents.minutes) PushMinute(m);
  ResumeMinute(contents);
}

// A program ended while it wrote a minute (killed, or the power gone) can
// leave the first of that minute's seconds on the disk without the minute's
// aggregate, which comes last: the minute goes on from those seconds, so that
// the aggregate written when it ends counts them too.
void CQualityRecorder::ResumeMinute(const HistoryContents& contents) {
  if (contents.seconds.empty()) return;
  const std::int64_t minute = MinuteOf(contents.seconds.back().utcSecond);
  std::size_t first = contents.seconds.size();
  while (first > 0 && MinuteOf(contents.seconds[first - 1].utcSecond) == minute) --first;
  // An aggregate of the same minute (a run stopped within it) covers the
  // minute's first seconds.
  const std::size_t covered =
      !contents.minutes.empty() && contents.minutes.back().minuteStart == minute ? contents.minutes.back().seconds : 0;
  if (contents.seconds.size() - first <= covered) return;
  builder_.Start(minute);
  for (std::size_t i = first + covered; i < contents.seconds.size(); ++i) builder_.Add(contents.seconds[i]);
}

void CQualityRecorder::PushSecond(const QualitySample& sample) {
  seconds_[next_] = sample;
  next_ = (next_ + 1) % keepSeconds_;
  size_ = std::min(size_ + 1, keepSeconds_);
}

void CQualityRecorder::PushMinute(const MinuteAggregate& minute) {
  // The same minute again: the run before this one ended within it.
  if (!minutes_.empty() && minutes_.back().minuteStart == minute.minuteStart) {
    minutes_.back() = MergeMinutes(minutes_.back(), minute);
    return;
  }
  minutes_.push_back(minute);
  while (minutes_.size() > keepMinutes_) minutes_.pop_front();
}

void CQualityRecorder::Record(const QualitySample& sample) {
  std::lock_guard lock(mutex_);
  // Two time messages of one second (ZDA and RMC without an edge) both
  // end a second: the first counts.
  if (samplesThisRun_ > 0 && sample.utcSecond == lastUtc_) return;
  lastUtc_ = sample.utcSecond;
  PushSecond(sample);
  ++sequence_;
  ++samplesThisRun_;
  if (sample.ClockSet()) ++clockSteps_;
  const std::int64_t minute = MinuteOf(sample.utcSecond);
  if (!builder_.Empty() && builder_.MinuteStart() != minute) FinishMinute();
  if (builder_.Empty()) builder_.Start(minute);
  builder_.Add(sample);
  AppendRecord(pending_, EncodeSecondRecord(sample));
}

void CQualityRecorder::FinishMinute() {
  const MinuteAggregate minute = builder_.Finish();
  PushMinute(minute);
  AppendRecord(pending_, EncodeMinuteRecord(minute));
  builder_ = CMinuteBuilder{};
  HandOver();
}

void CQualityRecorder::HandOver() {
  if (store_ != nullptr && !pending_.empty()) {
    std::vector<std::uint8_t> batch;
    batch.reserve(62 * history::kRecordSize);
    batch.swap(pending_);
    store_->Append(std::move(batch));
  }
  pending_.clear();
}

void CQualityRecorder::Flush() {
  std::lock_guard lock(mutex_);
  // The rest of the minute, if the run goes on, starts an aggregate of its
  // own; the two are one again when the history is read.
  if (!builder_.Empty()) FinishMinute();
  HandOver();
}

std::uint64_t CQualityRecorder::Recorded() const {
  std::lock_guard lock(mutex_);
  return sequence_;
}

std::optional<QualitySample> CQualityRecorder::Latest() const {
  std::lock_guard lock(mutex_);
  if (size_ == 0) return std::nullopt;
  return seconds_[(next_ + keepSeconds_ - 1) % keepSeconds_];
}

std::vector<QualitySample> CQualityRecorder::SecondsAfter(std::uint64_t after, std::uint64_t* newest) const {
  std::lock_guard lock(mutex_);
  if (newest != nullptr) *newest = sequence_;
  std::vector<QualitySample> out;
  if (after >= sequence_) return out;
  const std::size_t wanted = static_cast<std::size_t>(std::min<std::uint64_t>(sequence_ - after, size_));
  out.reserve(wanted);
  for (std::size_t k = wanted; k > 0; --k) out.push_back(seconds_[(next_ + keepSeconds_ - k) % keepSeconds_]);
  return out;
}

std::vector<QualitySample> CQualityRecorder::Seconds(std::int64_t from, std::int64_t to) const {
  std::lock_guard lock(mutex_);
  std::vector<QualitySample> out;
  for (std::size_t k = size_; k > 0; --k) {
    const QualitySample& s = seconds_[(next_ + keepSeconds_ - k) % keepSeconds_];
    if (s.utcSecond >= from && s.utcSecond <= to) out.push_back(s);
  }
  return out;
}

std::vector<MinuteAggregate> CQualityRecorder::Minutes(std::int64_t from, std::int64_t to) const {
  std::lock_guard lock(mutex_);
  std::vector<MinuteAggregate> out;
  for (const MinuteAggregate& m : minutes_)
    if (m.minuteStart >= from && m.minuteStart <= to) out.push_back(m);
  if (!builder_.Empty() && builder_.MinuteStart() >= from && builder_.MinuteStart() <= to) {
    const MinuteAggregate current = builder_.Finish();
    if (!out.empty() && out.back().minuteStart == current.minuteStart)
      out.back() = MergeMinutes(out.back(), current);
    else
      out.push_back(current);
  }
  return out;
}

std::uint64_t CQualityRecorder::ClockSteps() const {
  std::lock_guard lock(mutex_);
  return clockSteps_;
}

QualityFigures CQualityRecorder::Figures(std::int64_t nowMonotonicNs) const {
  QualityFigures f;
  std::vector<QualitySample> day;
  {
    std::lock_guard lock(mutex_);
    f.clockSteps = clockSteps_;
    f.samples = samplesThisRun_;
    if (samplesThisRun_ == 0) return f;
    const QualitySample& last = seconds_[(next_ + keepSeconds_ - 1) % keepSeconds_];
    const std::int64_t from = last.utcSecond - QualityFigures::kAdevWindow + 1;
    const std::size_t span = std::min<std::size_t>(size_, static_cast<std::size_t>(QualityFigures::kAdevWindow));
    day.reserve(span);
    for (std::size_t k = span; k > 0; --k) {
      const QualitySample& s = seconds_[(next_ + keepSeconds_ - k) % keepSeconds_];
      if (s.utcSecond >= from && s.utcSecond <= last.utcSecond) day.push_back(s);
    }
  }
  const QualitySample& last = day.back();
  f.haveSample = true;
  f.lastUtc = last.utcSecond;
  f.fresh = nowMonotonicNs - last.monotonicNs <= QualityFigures::kFreshNs;
  if (f.fresh) {
    f.offsetSeconds = static_cast<double>(last.pcMinusUtcNs) * 1e-9;
    f.ppsPresent = last.Edge();
    f.linkUp = last.LinkUp();
    f.satellitesUsed = last.satellitesUsed >= 0 ? last.satellitesUsed : kNoValue;
    f.fixDimension = last.fixDimension;
    if (std::isfinite(last.receiverErrorNs)) f.receiverErrorSeconds = last.receiverErrorNs * 1e-9;
  }

  std::vector<double> edge, any;
  for (const QualitySample& s : day) {
    if (s.utcSecond <= last.utcSecond - QualityFigures::kQuantileWindow) continue;
    const double magnitude = std::fabs(static_cast<double>(s.pcMinusUtcNs) * 1e-9);
    (s.Edge() ? edge : any).push_back(magnitude);
  }
  std::vector<double>& chosen = edge.empty() ? any : edge;
  f.absOffsetCount = chosen.size();
  for (double v : chosen) f.absOffsetSum += v;
  f.absOffsetMedian = Quantile(chosen, 0.5);
  f.absOffsetP95 = Quantile(chosen, 0.95);

  const PhaseSeries series = SecondsPhase(day, last.utcSecond - QualityFigures::kAdevWindow + 1, last.utcSecond);
  const std::vector<int> taus(QualityFigures::kAdevTaus.begin(), QualityFigures::kAdevTaus.end());
  for (const DeviationPoint& p : DeviationsOf(series, taus))
    for (std::size_t i = 0; i < taus.size(); ++i)
      if (p.m == taus[i]) f.adev[i] = p.adev;
  return f;
}

double DistanceMetres(double latitudeA, double longitudeA, double heightA, double latitudeB,
                      double longitudeB, double heightB) {
  constexpr double kA = 6378137.0;               // WGS84 semi-major axis
  constexpr double kE2 = 6.69437999014e-3;       // first eccentricity squared
  constexpr double kDegrees = 3.14159265358979323846 / 180;
  auto ecef = [&](double lat, double lon, double h) {
    const double phi = lat * kDegrees, lambda = lon * kDegrees;
    const double n = kA / std::sqrt(1 - kE2 * std::sin(phi) * std::sin(phi));
    return std::array<double, 3>{(n + h) * std::cos(phi) * std::cos(lambda),
                                 (n + h) * std::cos(phi) * std::sin(lambda), (n * (1 - kE2) + h) * std::sin(phi)};
  };
  const auto a = ecef(latitudeA, longitudeA, heightA);
  const auto b = ecef(latitudeB, longitudeB, heightB);
  return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

}  // namespace qor32
