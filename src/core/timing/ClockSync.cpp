#include "timing/ClockSync.h"

#include <chrono>
#include <cstdlib>

namespace qor32 {

std::int64_t PcUtcErrorMs(std::int64_t markNs, UtcSeconds label, int epochOffsetMs) {
  // Floor to the millisecond, so that a PC a hair behind reads -1 ms, not 0.
  const std::int64_t markMs = markNs >= 0 ? markNs / 1'000'000 : -((-markNs + 999'999) / 1'000'000);
  return markMs - std::int64_t{label.time_since_epoch().count()} * 1000 - epochOffsetMs;
}

int NextLatencyCorrection(int correctionMs, std::int64_t errorMs) {
  if (errorMs > 1000 || errorMs < -1000) return 0;
  if (errorMs < 0) return std::min(correctionMs + 1, kLatencyLimitMs);
  if (errorMs > 0) return std::max(correctionMs - 1, -kLatencyLimitMs);
  return correctionMs;
}

bool DecideSync(const SyncSettings& settings, int mode, bool limitOn, bool fromTick,
                UtcSeconds label, std::int64_t errorMs) {
  if (!fromTick && !settings.overrideTraim) return false;
  const std::chrono::hh_mm_ss hms(label - std::chrono::floor<std::chrono::days>(label));
  const bool second0 = hms.seconds().count() == 0;
  const bool minute0 = second0 && hms.minutes().count() == 0;
  const bool midnight = minute0 && hms.hours().count() == 0;
  bool sync = false;
  switch (mode) {
    case kSyncOneTime:
    case kSyncEverySecond: sync = true; break;
    case kSyncEveryMinute: sync = second0; break;
    case kSyncEveryHour: sync = minute0; break;
    case kSyncEveryDay: sync = midnight; break;
    default: break;
  }
  // The limit is a trigger of its own: it works with "Disable" too.
  if (limitOn && std::llabs(errorMs) >= settings.limitMs) sync = true;
  return sync;
}

bool BeyondMaximumCorrection(int maxCorrectionSeconds, std::int64_t errorMs) {
  return maxCorrectionSeconds > 0 && std::llabs(errorMs / 1000) > maxCorrectionSeconds;
}

namespace {

// The gates both hand-offs share: a live source, a mark the overrides
// accept, and a receiver the integrity check accepts (or overrides).
SecondGate CommonGate(const SecondFacts& f) {
  if (!f.live) return SecondGate::Replay;
  if (!f.fromTick && !f.overrideTraim) return SecondGate::NoEdge;
  const bool trusted = (f.fromTick && !f.outOfLock) || f.overrideIntegrity;
  if (!trusted) return f.fromTick ? SecondGate::OutOfLock : SecondGate::NoEdge;
  return SecondGate::None;
}

}  // namespace

SecondGate SetGate(const SecondFacts& f) {
  if (const SecondGate gate = CommonGate(f); gate != SecondGate::None) return gate;
  if (f.fromTick && f.lateEdge) return SecondGate::LateEdge;
  if (f.unannouncedLeap) return SecondGate::LeapSecond;
  if (f.beyondMaximum) return SecondGate::BeyondMaximum;
  return SecondGate::None;
}

SecondGate ExportGate(const SecondFacts& f) {
  if (const SecondGate gate = CommonGate(f); gate != SecondGate::None) return gate;
  if (f.leapSecond || f.unannouncedLeap) return SecondGate::LeapSecond;
  return SecondGate::None;
}

std::int64_t TimeToSetNs(UtcSeconds label, int totalOffsetMs) {
  return std::int64_t{label.time_since_epoch().count()} * 1'000'000'000 +
         std::int64_t{totalOffsetMs} * 1'000'000;
}

}  // namespace qor32
