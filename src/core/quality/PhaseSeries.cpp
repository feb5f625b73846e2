// Phase series from the recorded seconds and minutes, and their deviations.
#include "quality/PhaseSeries.h"

#include <algorithm>

namespace qor32 {
namespace {

// Offsets in ns relative to the first present one, then seconds: the
// difference is exact in integers, whatever the size of the offsets.
void ToSeconds(const std::vector<std::int64_t>& ns, const std::vector<std::uint8_t>& present,
               std::vector<double>& x) {
  x.assign(ns.size(), kNoValue);
  std::int64_t base = 0;
  bool haveBase = false;
  for (std::size_t i = 0; i < ns.size(); ++i) {
    if (!present[i]) continue;
    if (!haveBase) {
      base = ns[i];
      haveBase = true;
    }
    x[i] = static_cast<double>(SaturatingSub(ns[i], base)) * 1e-9;
  }
}

// A step made in a span moves the readings of the spans after it: each
// reading loses the steps made before it.
void TakeOutSteps(std::vector<std::int64_t>& readings, const std::vector<std::int64_t>& steps) {
  std::int64_t stepped = 0;
  for (std::size_t i = 0; i < readings.size(); ++i) {
    readings[i] = SaturatingSub(readings[i], stepped);
    stepped = SaturatingAdd(stepped, steps[i]);
  }
}

}  // namespace

PhaseSeries SecondsPhase(std::span<const QualitySample> samples, std::int64_t from, std::int64_t to) {
  PhaseSeries series;
  series.start = from;
  series.tau0 = 1;
  if (to < from) return series;
  const auto length = static_cast<std::size_t>(to - from + 1);
  std::vector<std::int64_t> offset(length, 0), step(length, 0);
  std::vector<std::uint8_t> seen(length, 0), present(length, 0);
  for (const QualitySample& s : samples) {
    if (s.utcSecond < from || s.utcSecond > to) continue;
    const auto i = static_cast<std::size_t>(s.utcSecond - from);
    if (seen[i]) continue;
    seen[i] = 1;
    if (s.ClockSet()) step[i] = s.clockStepNs;
    if (s.Edge()) {
      present[i] = 1;
      offset[i] = s.pcMinusUtcNs;
    }
  }
  TakeOutSteps(offset, step);
  ToSeconds(offset, present, series.x);
  return series;
}

PhaseSeries MinutesPhase(std::span<const MinuteAggregate> minutes, std::int64_t from, std::int64_t to) {
  PhaseSeries series;
  series.start = MinuteOf(from);
  series.tau0 = 60;
  const std::int64_t last = MinuteOf(to);
  if (last < series.start) return series;
  const auto length = static_cast<std::size_t>((last - series.start) / 60 + 1);
  std::vector<std::int64_t> phase(length, 0), step(length, 0);
  std::vector<std::uint8_t> seen(length, 0), present(length, 0);
  for (const MinuteAggregate& m : minutes) {
    if (m.minuteStart < series.start || m.minuteStart > last) continue;
    const auto i = static_cast<std::size_t>((m.minuteStart - series.start) / 60);
    if (seen[i]) continue;
    seen[i] = 1;
    step[i] = m.stepSumNs;
    if (m.HasPhase()) {
      present[i] = 1;
      phase[i] = m.phaseNs;
    }
  }
  TakeOutSteps(phase, step);
  ToSeconds(phase, present, series.x);
  return series;
}

std::vector<DeviationPoint> DeviationsOf(std::span<const double> phase, double tau0, std::span<const int> factors) {
  const bool octaves = factors.empty();
  const auto points = static_cast<std::int64_t>(phase.size());
  std::vector<int> list = octaves ? CDeviationAccumulator::OctavesForSpan(points)
                                  : std::vector<int>(factors.begin(), factors.end());
  // A factor beyond a third of the points has no modified term, and its
  // accumulator would hold 3 m points whatever the series: it is left out.
  std::erase_if(list, [points](int m) { return std::int64_t{m} * 3 > points - 1; });
  if (list.empty()) return {};
  CDeviationAccumulator accumulator(tau0, std::move(list));
  for (double x : phase) accumulator.Add(x);
  return accumulator.Results(octaves);
}

std::vector<DeviationPoint> DeviationsOf(const PhaseSeries& series, std::span<const int> factors) {
  return DeviationsOf(series.x, series.tau0, factors);
}

}  // namespace qor32
