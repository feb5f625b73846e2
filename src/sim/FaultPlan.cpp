// The faults of a schedule on the monotonic clock.
#include "sim/FaultPlan.h"

#include <algorithm>
#include <cmath>

namespace qor32::sim {
namespace {

constexpr std::int64_t kMsNs = 1'000'000;
// Whatever schedule a plan is given (its text is refused below these), a
// period or a mean gap is at least a second and a random gap at least a
// millisecond: a simulated second holds about one occurrence of an entry,
// and never more than a thousand.
constexpr std::int64_t kShortestPeriodNs = 1000 * kMsNs;
constexpr std::int64_t kShortestGapNs = kMsNs;

// at + ns, kNever when that lies beyond what the clock can hold.
std::int64_t After(std::int64_t at, std::int64_t ns) {
  std::int64_t sum = 0;
  if (at == CFaultPlan::kNever || __builtin_add_overflow(at, ns, &sum)) return CFaultPlan::kNever;
  return sum;
}

// a * b, kNever when it overflows.
std::int64_t Times(std::int64_t a, std::int64_t b) {
  std::int64_t product = 0;
  return __builtin_mul_overflow(a, b, &product) ? CFaultPlan::kNever : product;
}

bool IsSpan(FaultKind kind) {
  return kind == FaultKind::Drop || kind == FaultKind::Mute || kind == FaultKind::Power || kind == FaultKind::Step;
}

std::int64_t Plus(std::int64_t at, std::chrono::milliseconds span) {
  if (span == FaultEntry::kForever) return CFaultPlan::kNever;
  return After(at, Times(std::max<std::int64_t>(span.count(), 0), kMsNs));
}

// The period or mean gap, at least kShortestPeriodNs.
std::int64_t PeriodNs(const FaultTimes& when) { return std::max(Times(when.every.count(), kMsNs), kShortestPeriodNs); }

}  // namespace

CFaultPlan::CFaultPlan(FaultSchedule schedule, std::int64_t startNs)
    : schedule_(std::move(schedule)),
      startNs_(startNs),
      draws_(schedule_.entries.size(), 0),
      noise_(Hash(schedule_.seed, {0x401E})) {
  for (std::size_t i = 0; i < schedule_.entries.size(); ++i) {
    const FaultEntry& entry = schedule_.entries[i];
    if (entry.when.chance > 0) continue;
    Track track{i};
    First(track);
    (IsSpan(entry.kind) ? spans_ : strikes_).push_back(track);
  }
}

// The start of an occurrence: once, periodic, or a random gap (exponential,
// so that the occurrences come as independent events at the mean rate)
// after the previous one has ended.
std::int64_t CFaultPlan::Occurrence(const Track& track, std::int64_t index, std::int64_t previousEnd) const {
  const FaultEntry& entry = schedule_.entries[track.entry];
  const FaultTimes& when = entry.when;
  if (when.random) {
    const double u = Unit(schedule_.seed, {static_cast<std::int64_t>(track.entry), index, 0x6A9});
    const double gap = -std::log1p(-u) * static_cast<double>(PeriodNs(when));
    if (!(gap < static_cast<double>(kNever))) return kNever;
    return After(index == 0 ? startNs_ : previousEnd, std::max(static_cast<std::int64_t>(gap), kShortestGapNs));
  }
  const std::int64_t first = After(startNs_, Times(std::max<std::int64_t>(when.first.count(), 0), kMsNs));
  if (when.every.count() <= 0) return index == 0 ? first : kNever;
  return After(first, Times(index, PeriodNs(when)));
}

void CFaultPlan::First(Track& track) {
  track.index = 0;
  track.start = Occurrence(track, 0, startNs_);
  track.end = Plus(track.start, schedule_.entries[track.entry].lasting);
  track.begun = false;
}

void CFaultPlan::Next(Track& track) {
  ++track.index;
  ++occurrences_;
  track.start = Occurrence(track, track.index, track.end);
  track.end = Plus(track.start, schedule_.entries[track.entry].lasting);
  track.begun = false;
}

// The first occurrence whose end (or start, for one that strikes once) lies
// after atNs. A period's is worked out at once; random gaps are drawn one
// by one, each at least kShortestGapNs.
void CFaultPlan::Pass(Track& track, std::int64_t atNs) {
  const FaultEntry& entry = schedule_.entries[track.entry];
  const bool once = track.end == track.start;
  auto passed = [&] { return (once ? track.start : track.end) <= atNs; };
  if (!passed()) return;
  if (!entry.when.random && entry.when.every.count() > 0) {
    // (atNs - start) / period occurrences are behind; the loop below takes
    // the one or two left by rounding.
    const std::int64_t behind = (atNs - track.start) / PeriodNs(entry.when);
    if (behind > 2) {
      track.index += behind - 1;
      track.end = track.start;  // a periodic occurrence does not depend on the one before
    }
  }
  while (passed() && track.start != kNever) Next(track);
}

std::int64_t CFaultPlan::NextTransitionNs() const {
  std::int64_t next = kNever;
  for (const Track& track : spans_) next = std::min(next, track.begun ? track.end : track.start);
  return next;
}

std::vector<CFaultPlan::Transition> CFaultPlan::TakeTransitions(std::int64_t nowNs) {
  std::vector<Transition> due;
  for (;;) {
    Track* first = nullptr;
    for (Track& track : spans_) {
      const std::int64_t at = track.begun ? track.end : track.start;
      if (at <= nowNs && (first == nullptr || at < (first->begun ? first->end : first->start))) first = &track;
    }
    if (first == nullptr) return due;
    const FaultEntry& entry = schedule_.entries[first->entry];
    if (!first->begun) {
      due.push_back({first->start, entry.kind, true, entry.stepSeconds, first->end});
      first->begun = true;
      // A step for good has no end: the next one follows on from this one.
      if (entry.kind == FaultKind::Step && entry.lasting == FaultEntry::kForever) {
        first->end = first->start;
        Next(*first);
      }
    } else {
      due.push_back({first->end, entry.kind, false, entry.stepSeconds, first->end});
      Next(*first);
    }
  }
}

bool CFaultPlan::Strikes(FaultKind kind, std::int64_t atNs) {
  bool struck = false;
  for (std::size_t i = 0; i < schedule_.entries.size(); ++i) {
    const FaultEntry& entry = schedule_.entries[i];
    if (entry.kind != kind || entry.when.chance <= 0) continue;
    if (Unit(schedule_.seed, {static_cast<std::int64_t>(i), draws_[i]++, 0xC4A}) < entry.when.chance) struck = true;
  }
  for (Track& track : strikes_) {
    if (schedule_.entries[track.entry].kind != kind) continue;
    if (track.end == track.start) {
      // One frame or edge: the first at or after the time; the times that
      // passed while nothing was sent are given up.
      if (track.start > atNs) continue;
      struck = true;
      Pass(track, atNs);
      continue;
    }
    Pass(track, atNs);
    if (track.start <= atNs) struck = true;
  }
  return struck;
}

std::string CFaultPlan::NoiseBytes() {
  std::string bytes(1 + noise_.Next() % 32, '\0');
  for (char& c : bytes) c = static_cast<char>(noise_.Next() & 0xFF);
  return bytes;
}

std::int64_t CFaultPlan::JitterNs(std::int64_t second) const {
  const double bound = static_cast<double>(schedule_.ppsJitter.count());
  if (bound == 0) return 0;
  return static_cast<std::int64_t>(std::llround(Between(-1.0, 1.0, schedule_.seed, {second, 0x1005}) * bound));
}

}  // namespace qor32::sim
