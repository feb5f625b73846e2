#pragma once
// The faults of a schedule on the monotonic clock, from the moment the
// virtual receiver starts: the begins and ends of the spans (drop, mute,
// power, step), and whether a frame or a 1PPS edge is struck (noise, bad
// checksum, missing edge). Every random choice comes from the schedule's
// seed and a count, so the same schedule strikes the same frames and edges
// of the same run.

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "link/FaultSchedule.h"
#include "sim/SimRandom.h"

namespace qor32::sim {

class CFaultPlan {
 public:
  static constexpr std::int64_t kNever = std::numeric_limits<std::int64_t>::max();

  CFaultPlan(FaultSchedule schedule, std::int64_t startNs);

  struct Transition {
    std::int64_t atNs;
    FaultKind kind;
    bool begins;      // else it ends
    int stepSeconds;  // of a step
    std::int64_t endNs;  // of a span that begins (kNever: it stays)
  };
  // When the next span begins or ends (kNever when none will).
  std::int64_t NextTransitionNs() const;
  // The transitions due by now, in time order.
  std::vector<Transition> TakeTransitions(std::int64_t nowNs);
  // Whether the frame (noise, bad checksum) or the edge (missing 1PPS) at
  // this time is struck. Called once for each frame or edge, in time order.
  bool Strikes(FaultKind kind, std::int64_t atNs);
  // The random bytes of one burst of noise.
  std::string NoiseBytes();
  // Where the 1PPS edge of this second falls off it (0 without jitter).
  std::int64_t JitterNs(std::int64_t second) const;

  const FaultSchedule& Schedule() const { return schedule_; }
  // Occurrences worked out so far, passed ones included: the plan's work.
  std::int64_t Occurrences() const { return occurrences_; }

 private:
  // The occurrences of one timed entry, one at a time.
  struct Track {
    std::size_t entry;
    std::int64_t index = 0;  // of the occurrence held
    std::int64_t start = kNever, end = kNever;
    bool begun = false;
  };
  void First(Track& track);
  void Next(Track& track);
  void Pass(Track& track, std::int64_t atNs);
  std::int64_t Occurrence(const Track& track, std::int64_t index, std::int64_t previousEnd) const;

  FaultSchedule schedule_;
  std::int64_t startNs_;
  std::vector<Track> spans_;   // drop, mute, power, step
  std::vector<Track> strikes_; // timed noise, bad checksum, missing 1PPS
  std::vector<std::int64_t> draws_;  // per entry: chances drawn
  CSimRandom noise_;
  std::int64_t occurrences_ = 0;
};

}  // namespace qor32::sim
