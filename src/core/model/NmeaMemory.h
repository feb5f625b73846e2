#pragma once
// What the NMEA decoder remembers from one sentence to the next.

#include <array>
#include <bitset>
#include <cstdint>
#include <string>
#include <vector>

#include "model/ChannelRecord.h"
#include "model/Gnss.h"

namespace qor32 {

// The sentence kinds whose repeats are ignored (every one but GGA).
enum class NmeaRepeatSlot : int { Zda, Gsa, Gsv, Gll, Rmc, Vtg, Pgrmt, Pgrmi, Pgrmc, Pgrmo, Count };

// The satellites in view that one talker reported in its last run of GSV
// sentences (and one signal of it: a receiver of several bands sends a run
// per signal, NMEA 4.10's signal id).
struct NmeaSatelliteSource {
  std::string key;            // talker and signal id ("GP1", "GL0")
  std::uint32_t run = 0;      // the GSV run it was last refreshed in
  std::uint32_t inView = 0;   // the count its header gave
  std::vector<ChannelRecord> satellites;
};

struct NmeaMemory {
  // The last sentence of each kind: the same text again is accepted and
  // changes nothing.
  std::array<std::string, static_cast<std::size_t>(NmeaRepeatSlot::Count)> lastSentence;
  // The second of the day (hhmmss of the GGA) whose PVT record the log was
  // last given, -1 for none: a logging second gets one record, from its own
  // GGA.
  std::int64_t pvtSecond = -1;

  // The satellites table of a receiver that reports several systems, each
  // in its own run of GSV sentences (or one signal each): the sources of the
  // run in progress and of the one before, merged into the channel table at
  // the end of each source's run. A source not heard in two runs is dropped.
  std::vector<NmeaSatelliteSource> satelliteSources;
  std::uint32_t gsvRun = 0;    // counts the runs of GSV sentences
  bool gsvRunOpen = false;     // the last sentence decoded was a GSV
  // The satellites the receiver names as used in its solution: its GSA
  // sentences, one per system in NMEA 4.10, gathered while they follow one
  // another (by SatelliteKey).
  std::bitset<kSatelliteKeys> usedInSolution;
  bool gsaRunOpen = false;     // the last sentence decoded was a GSA
  bool usedKnown = false;      // a GSA named its satellites

  // The time of day (ms) of the last position taken and of the last ZDA and
  // RMC that labelled a second: a receiver that sends each sentence for
  // several talkers ("$GPGGA" and "$GLGGA", "$GPRMC" and "$GNRMC") gives
  // one fix and one second, not one per talker. -1 for none.
  std::int64_t positionTimeMs = -1;
  std::int64_t zdaTimeMs = -1;
  std::int64_t rmcTimeMs = -1;
};

}  // namespace qor32
