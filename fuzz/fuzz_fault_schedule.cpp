// The fault schedule's reader on any text, and the plan of what it reads: a
// schedule read holds only what can be played (times, rates, sizes within
// their bounds, at most 64 entries), and a plan of it does a bounded work
// for each simulated second, however far it is asked to jump.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "link/FaultSchedule.h"
#include "sim/FaultPlan.h"

namespace {

using namespace qor32;
using namespace std::chrono_literals;

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "fault schedule invariant broken: %s\n", what);
  std::abort();
}

void Require(bool holds, const char* what) {
  if (!holds) Fail(what);
}

constexpr auto kHundredYears = std::chrono::milliseconds(100LL * 366 * 86'400'000);
constexpr std::int64_t kSecondNs = 1'000'000'000;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::string error;
  const auto schedule = ParseFaultSchedule(text, &error);
  if (!schedule) {
    Require(!error.empty(), "refused without a reason");
    return 0;
  }
  Require(schedule->entries.size() + schedule->leaps.size() <= 64, "more than 64 entries");
  Require(schedule->ppsJitter >= 0ns && schedule->ppsJitter <= 100ms, "a jitter beyond 100 ms");
  for (const FaultEntry& entry : schedule->entries) {
    const FaultTimes& when = entry.when;
    Require(when.first >= 0ms && when.first <= kHundredYears, "a first time beyond a hundred years");
    Require(when.every == 0ms || (when.every >= 1s && when.every <= kHundredYears), "a period out of its bounds");
    Require(when.chance >= 0 && when.chance <= 1, "a chance out of 0..1");
    Require(entry.lasting == FaultEntry::kForever || (entry.lasting >= 0ms && entry.lasting <= kHundredYears),
            "a span beyond a hundred years");
  }

  // A minute of frames and edges, a jump of an hour (a receiver muted),
  // another minute: the plan's work stays within its bound.
  sim::CFaultPlan plan(*schedule, 0);
  auto second = [&](std::int64_t s) {
    const std::int64_t at = s * kSecondNs;
    plan.TakeTransitions(at);
    for (FaultKind kind : {FaultKind::Noise, FaultKind::BadChecksum, FaultKind::MissingPps})
      plan.Strikes(kind, at + 150'000'000);
  };
  for (std::int64_t s = 0; s < 60; ++s) second(s);
  const std::int64_t later = 3600;
  plan.TakeTransitions(later * kSecondNs);
  for (std::int64_t s = later; s < later + 60; ++s) second(s);
  const auto entries = static_cast<std::int64_t>(schedule->entries.size());
  // Random gaps at least a millisecond: a thousand a second at the most.
  Require(plan.Occurrences() <= entries * 1000 * (later + 60), "a plan's work beyond its bound");
  return 0;
}
