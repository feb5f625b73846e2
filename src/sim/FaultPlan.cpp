// The faults of a schedule on the monotonic clock.
#include "sim/FaultPlan.h"

#include <algorithm>
#include <cmath>

namespace qor32::sim {
namespace {

constexpr std::int64_t kMsNs = 1'000'000;

bool IsSpan(FaultKind kind) {
  return kind == FaultKind::Drop || kind == FaultKind::Mute || kind == FaultKind::Power || kind == FaultKind::Step;
}

std::int64_t Plus(std::int64_t at, std::chrono::milliseconds span) {
  if (span == FaultEntry::kForever || at == CFaultPlan::kNever) return CFaultPlan::kNever;
  return at + span.count() * kMsNs;
}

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
    const auto gap = static_cast<std::int64_t>(-std::log1p(-u) * static_cast<double>(when.every.count()) * kMsNs);
    const std::int64_t from = index == 0 ? startNs_ : previousEnd;
    return from == kNever ? kNever : from + std::max<std::int64_t>(gap, 1);
  }
  if (when.every.count() == 0) return index == 0 ? startNs_ + when.first.count() * kMsNs : kNever;
  return startNs_ + (when.first.count() + index * when.every.count()) * kMsNs;
}

void CFaultPlan::First(Track& track) {
  track.index = 0;
  track.start = Occurrence(track, 0, startNs_);
  track.end = Plus(track.start, schedule_.entries[track.entry].lasting);
  track.begun = false;
}

void CFaultPlan::Next(Track& track) {
  ++track.index;
  track.start = Occurrence(track, track.index, track.end);
  track.end = Plus(track.start, schedule_.entries[track.entry].lasting);
  track.begun = false;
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
      while (track.start <= atNs) Next(track);
      continue;
    }
    while (track.end <= atNs) Next(track);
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
