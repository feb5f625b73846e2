#pragma once
// The arithmetic of setting the PC clock at the second mark, apart from the
// engine: the error, the latency correction, the decision and the time to set.

#include <cstdint>

#include "model/GpsTime.h"
#include "model/SecondUse.h"
#include "timing/SyncSettings.h"

namespace qor32 {

inline constexpr int kLatencyLimitMs = 999;

// PC minus UTC of the mark: the PC reading at markNs minus (label + epoch
// offset), in milliseconds, 64 bits so that a PC off by weeks still measures.
std::int64_t PcUtcErrorMs(std::int64_t markNs, UtcSeconds label, int epochOffsetMs);

// In the second after a set decision the error moves the correction by one
// millisecond against its sign; an error beyond one second resets it.
int NextLatencyCorrection(int correctionMs, std::int64_t errorMs);

// Whether this second sets the clock, before the maximum-correction guard.
bool DecideSync(const SyncSettings& settings, int mode, bool limitOn, bool fromTick,
                UtcSeconds label, std::int64_t errorMs);

// Whether the error is beyond the maximum correction (0: no maximum).
bool BeyondMaximumCorrection(int maxCorrectionSeconds, std::int64_t errorMs);

// What the clock routine knows of a second when it decides whether the
// second may set the clock or reach a daemon.
struct SecondFacts {
  bool live = true;              // not a capture played back
  bool fromTick = false;         // marked by a 1PPS edge
  bool outOfLock = false;        // the lock check failed
  bool overrideTraim = false;    // "Override TRAIM (no 1PPS)"
  bool overrideIntegrity = false;  // "Override integrity check"
  bool lateEdge = false;         // the tick ran too long after its edge
  bool leapSecond = false;       // the inserted second itself
  bool unannouncedLeap = false;  // labels a whole second off around a leap never announced
  bool beyondMaximum = false;    // the error exceeds the maximum correction
};

// The first gate that keeps the second from setting the clock (the
// schedule aside), or None. The leap second itself may set the clock.
SecondGate SetGate(const SecondFacts& facts);
// The first gate that keeps the second from the daemon, or None. A daemon
// gets no leap second: a sample's time cannot say 23:59:60.
SecondGate ExportGate(const SecondFacts& facts);

// The UTC time to write: the label plus epoch offset plus correction.
std::int64_t TimeToSetNs(UtcSeconds label, int totalOffsetMs);

}  // namespace qor32
