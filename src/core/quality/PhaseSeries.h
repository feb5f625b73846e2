#pragma once
// The phase series the deviations are computed from: PC minus UTC in
// seconds at evenly spaced seconds (or minutes), NaN where a point is
// missing. Only seconds marked by a 1PPS edge count: a time message's
// arrival carries the serial line's delay and wander. The clock steps are
// taken out, each from the second after it on, so that the series shows
// the PC clock's own wander, not the corrections made to it.

#include <cstdint>
#include <span>
#include <vector>

#include "quality/Deviation.h"
#include "quality/QualitySample.h"

namespace qor32 {

struct PhaseSeries {
  std::int64_t start = 0;  // UTC second of the first point
  double tau0 = 1;         // seconds between points
  std::vector<double> x;   // seconds, NaN for a gap
};

// The seconds from..to (UTC, both included) of the samples, in any order; a
// second recorded twice counts once.
PhaseSeries SecondsPhase(std::span<const QualitySample> samples, std::int64_t from, std::int64_t to);
// The minutes whose start lies in from..to, one point each (60 s apart).
PhaseSeries MinutesPhase(std::span<const MinuteAggregate> minutes, std::int64_t from, std::int64_t to);

// The deviations of a series: for the given factors up to a third of its
// length, or for the octaves up to there when none are given.
std::vector<DeviationPoint> DeviationsOf(const PhaseSeries& series, std::span<const int> factors = {});
// The same for a plain list of points tau0 apart.
std::vector<DeviationPoint> DeviationsOf(std::span<const double> phase, double tau0,
                                         std::span<const int> factors = {});

}  // namespace qor32
