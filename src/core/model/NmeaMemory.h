#pragma once
// What the NMEA decoder remembers from one sentence to the next.

#include <array>
#include <cstdint>
#include <string>

namespace qor32 {

// The sentence kinds whose repeats are ignored (every one but GGA).
enum class NmeaRepeatSlot : int { Zda, Gsa, Gsv, Gll, Rmc, Vtg, Pgrmt, Pgrmi, Pgrmc, Pgrmo, Count };

struct NmeaMemory {
  // The last sentence of each kind: the same text again is accepted and
  // changes nothing.
  std::array<std::string, static_cast<std::size_t>(NmeaRepeatSlot::Count)> lastSentence;
  // The second of the day (hhmmss of the GGA) whose PVT record the log was
  // last given, -1 for none: a logging second gets one record, from its own
  // GGA.
  std::int64_t pvtSecond = -1;
};

}  // namespace qor32
