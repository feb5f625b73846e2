#pragma once
// The time quality recorder: takes the engine's sample of each second,
// keeps the last 48 hours of seconds and the last month of one-minute
// aggregates in memory for the windows and the statistics, and hands the
// history file its records a minute at a time.
//
// Record runs on the engine thread and costs it well under a microsecond
// (bench/bench_quality); everything else may be called from any thread.

#include <array>
#include <cstdint>
#include <deque>
#include <limits>
#include <mutex>
#include <optional>
#include <vector>

#include "quality/Deviation.h"
#include "quality/HistoryFormat.h"
#include "quality/QualitySample.h"

namespace qor32 {

// The engine's seam: one sample a second.
class IQualitySink {
 public:
  virtual ~IQualitySink() = default;
  virtual void Record(const QualitySample& sample) = 0;
};

// Where the finished history records go: whole records, in order, about
// once a minute. The call must not block on the disk.
class IQualityStore {
 public:
  virtual ~IQualityStore() = default;
  virtual void Append(std::vector<std::uint8_t> records) = 0;
};

// The figures a dashboard reads.
struct QualityFigures {
  static constexpr std::array<int, 4> kAdevTaus = {1, 10, 100, 1000};
  static constexpr std::int64_t kFreshNs = 3'000'000'000;   // a last sample older than this is stale
  static constexpr std::int64_t kQuantileWindow = 3600;     // seconds
  static constexpr std::int64_t kAdevWindow = 86400;        // seconds

  bool haveSample = false;
  bool fresh = false;            // the last sample is at most kFreshNs old
  std::int64_t lastUtc = 0;      // its UTC label
  double offsetSeconds = kNoValue;
  bool ppsPresent = false;       // fresh and marked by an edge
  bool linkUp = false;           // fresh and the link up
  double satellitesUsed = kNoValue;
  double fixDimension = kNoValue;
  double receiverErrorSeconds = kNoValue;
  // |PC - UTC| over the last hour: of the edge-marked seconds, or of all
  // seconds when none was.
  double absOffsetMedian = kNoValue;
  double absOffsetP95 = kNoValue;
  double absOffsetSum = 0;
  std::uint64_t absOffsetCount = 0;
  std::uint64_t clockSteps = 0;  // since the start of the run
  std::uint64_t samples = 0;     // seconds recorded since the start of the run
  // Overlapping Allan deviation over the last 24 hours at kAdevTaus.
  std::array<double, 4> adev = {kNoValue, kNoValue, kNoValue, kNoValue};
};

class CQualityRecorder : public IQualitySink {
 public:
  // In memory: every second of this many, and this many minutes (a month;
  // the history file keeps a year).
  static constexpr std::size_t kMemoryMinutes = 31 * 1440;

  explicit CQualityRecorder(std::size_t keepSeconds = history::kKeepSeconds,
                            std::size_t keepMinutes = kMemoryMinutes);

  // The store the records go to; none: nothing is kept beyond the run.
  void SetStore(IQualityStore* store);
  // What the history file held, before the first Record.
  void Restore(const HistoryContents& contents);

  void Record(const QualitySample& sample) override;
  // Hands the store the seconds of the minute in progress and its
  // aggregate so far, at the end of a run.
  void Flush();

  // --- Reading, from any thread ----------------------------------------------
  // Samples recorded since the start (the restored ones included): the
  // sequence number of the newest.
  std::uint64_t Recorded() const;
  std::optional<QualitySample> Latest() const;
  // The kept seconds recorded after sequence number `after`, oldest first;
  // `newest` gets the sequence number of the last one.
  std::vector<QualitySample> SecondsAfter(std::uint64_t after, std::uint64_t* newest = nullptr) const;
  // The kept seconds labelled from..to, in the order recorded.
  std::vector<QualitySample> Seconds(std::int64_t from, std::int64_t to) const;
  // The kept minutes starting from..to, the minute in progress included.
  std::vector<MinuteAggregate> Minutes(std::int64_t from, std::int64_t to) const;
  std::uint64_t ClockSteps() const;
  // The dashboard figures, with the time of the caller's clock (the same
  // monotonic clock the samples were stamped with).
  QualityFigures Figures(std::int64_t nowMonotonicNs) const;

 private:
  void PushSecond(const QualitySample& sample);
  void PushMinute(const MinuteAggregate& minute);
  void ResumeMinute(const HistoryContents& contents);
  void FinishMinute();
  void HandOver();

  mutable std::mutex mutex_;
  std::size_t keepSeconds_;
  std::size_t keepMinutes_;
  IQualityStore* store_ = nullptr;
  std::vector<QualitySample> seconds_;  // a ring of keepSeconds_
  std::size_t next_ = 0;                // where the next second goes
  std::size_t size_ = 0;
  std::uint64_t sequence_ = 0;
  std::uint64_t samplesThisRun_ = 0;
  std::uint64_t clockSteps_ = 0;
  std::int64_t lastUtc_ = std::numeric_limits<std::int64_t>::min();
  std::deque<MinuteAggregate> minutes_;
  CMinuteBuilder builder_;
  std::vector<std::uint8_t> pending_;
};

// The distance in metres between two positions (degrees, metres above the
// WGS84 ellipsoid), straight through the earth.
double DistanceMetres(double latitudeA, double longitudeA, double heightA, double latitudeB,
                      double longitudeB, double heightB);

}  // namespace qor32
