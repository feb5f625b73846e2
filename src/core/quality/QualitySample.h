#pragma once
// The time quality of one second, as the engine records it, and the
// one-minute aggregate kept for long spans. Offsets are PC minus UTC:
// positive when the PC clock is ahead.

#include <cmath>
#include <cstdint>
#include <limits>

namespace qor32 {

inline constexpr float kNoFloat = std::numeric_limits<float>::quiet_NaN();

struct QualitySample {
  enum Flag : std::uint8_t {
    kEdge = 1,      // a 1PPS edge marked the second; else the time message's arrival did
    kClockSet = 2,  // the PC clock was stepped in this second (after its measurement)
    kLinkUp = 4,    // the receiver's link was up
  };

  std::int64_t utcSecond = 0;     // the UTC label of the second, seconds since 1970
  std::int64_t pcMinusUtcNs = 0;  // PC time at the second's mark minus its UTC
  std::int64_t clockStepNs = 0;   // the step: the clock's reading after it minus before
  // The receiver's own estimate of its 1PPS error, where it reports one:
  // the Oncore negative sawtooth or the CMC 1PPS residual (ns), and the
  // Oncore T-RAIM one-sigma accuracy (ns). NaN when not reported.
  float receiverErrorNs = kNoFloat;
  float receiverAccuracyNs = kNoFloat;
  // Distance of the current fix from the reference position, NaN without
  // a fix or a reference.
  float referenceDistanceM = kNoFloat;
  std::int8_t satellitesUsed = -1;  // -1 not reported
  std::int8_t fixDimension = 0;     // 0 none, 1 acquiring or position hold, 2 2-D, 3 3-D
  std::uint8_t flags = 0;
  // The engine's monotonic time when the sample was taken; not kept in the
  // history file (only for telling how fresh the last sample is).
  std::int64_t monotonicNs = 0;

  bool Edge() const { return (flags & kEdge) != 0; }
  bool ClockSet() const { return (flags & kClockSet) != 0; }
  bool LinkUp() const { return (flags & kLinkUp) != 0; }
};

// One UTC minute. The offsets aggregated are those of the seconds marked by
// an edge; a minute without any edge aggregates the seconds the time
// messages marked instead (kMessageDriven).
struct MinuteAggregate {
  enum Flag : std::uint8_t {
    kHasPhase = 1,        // phaseNs holds a measured second
    kMessageDriven = 2,   // no edge in the minute: the offsets are message-driven
    kHasReceiverError = 4,
    kHasDistance = 8,
  };

  std::int64_t minuteStart = 0;  // UTC seconds, a multiple of 60
  std::uint8_t count = 0;        // seconds aggregated
  std::uint8_t seconds = 0;      // seconds recorded in the minute, edge or not
  std::uint8_t stepCount = 0;    // clock steps in the minute
  std::uint8_t phaseIndex = 0;   // the second of the minute phaseNs was measured in
  std::int8_t satellitesMin = -1;
  std::int8_t satellitesMax = -1;
  std::uint8_t flags = 0;
  float minNs = kNoFloat, meanNs = kNoFloat, maxNs = kNoFloat, rmsNs = kNoFloat;
  // The offset of the first edge-marked second, less the steps made in the
  // minute before it: the minute's point of a phase series free of steps.
  std::int64_t phaseNs = 0;
  std::int64_t stepSumNs = 0;    // the steps of the minute added up
  float receiverErrorMinNs = kNoFloat, receiverErrorMaxNs = kNoFloat;
  float referenceDistanceMeanM = kNoFloat;

  bool HasPhase() const { return (flags & kHasPhase) != 0; }
};

// Adds seconds into a minute aggregate.
class CMinuteBuilder {
 public:
  bool Empty() const { return seconds_ == 0; }
  std::int64_t MinuteStart() const { return minuteStart_; }
  void Start(std::int64_t minuteStart);
  void Add(const QualitySample& sample);
  MinuteAggregate Finish() const;

 private:
  struct Offsets {
    int count = 0;
    double min = 0, max = 0, sum = 0, sumSquares = 0;
    void Add(double ns);
  };
  std::int64_t minuteStart_ = 0;
  int seconds_ = 0;
  Offsets edge_, message_;
  int stepCount_ = 0;
  std::int64_t stepSumNs_ = 0;
  bool hasPhase_ = false;
  std::int64_t phaseNs_ = 0;
  int phaseIndex_ = 0;
  int satellitesMin_ = -1, satellitesMax_ = -1;
  int errors_ = 0;
  float errorMin_ = 0, errorMax_ = 0;
  int distances_ = 0;
  double distanceSum_ = 0;
};

// Two aggregates of the same minute (a program restarted within it) as one.
MinuteAggregate MergeMinutes(const MinuteAggregate& a, const MinuteAggregate& b);

inline std::int64_t MinuteOf(std::int64_t utcSecond) {
  const std::int64_t r = utcSecond % 60;
  return utcSecond - (r < 0 ? r + 60 : r);
}

// Sums and differences of stored nanoseconds. Each value read from a file
// is within history::kLargestOffsetNs, but the steps of a day can add up
// beyond what 64 bits hold: the result then stays at the end of the range.
inline std::int64_t SaturatingAdd(std::int64_t a, std::int64_t b) {
  std::int64_t sum = 0;
  if (!__builtin_add_overflow(a, b, &sum)) return sum;
  return b > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
}
inline std::int64_t SaturatingSub(std::int64_t a, std::int64_t b) {
  std::int64_t difference = 0;
  if (!__builtin_sub_overflow(a, b, &difference)) return difference;
  return b < 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
}

}  // namespace qor32
