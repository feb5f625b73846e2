#pragma once
// NMEA 0183 sentences built from a binary receiver's decoded second, for the
// clients that watch NMEA: GGA, RMC, GSA, the GSV series and ZDA, talker
// "GP", each with its checksum and without its line end.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "gpsd/GpsdReport.h"

namespace qor32 {

// "*HH": the exclusive-or of the characters between "$" and "*".
std::string NmeaChecksumText(std::string_view body);
// "$" + body + "*HH".
std::string NmeaSentence(std::string_view body);

// The sentences of one second, in the order a receiver sends them; none
// while the fix has no time (mode 0).
std::vector<std::string> GpsdNmeaSentences(const GpsdFix& fix, const GpsdSky& sky);

}  // namespace qor32
