#pragma once
// Writing NMEA 0183 sentences from a receiver's solution, as the NMEA
// receivers do: the fields each receiver family fills, in its own number
// formats. Only the checksum comes from the link's checksum; the fields are
// written here, on their own.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "sim/SimSolver.h"
#include "sim/SimTime.h"

namespace qor32::sim {

// How a receiver family writes its numbers.
struct NmeaStyle {
  int timeDecimals = 2;        // "hhmmss.ss"
  int minuteDecimals = 4;      // "ddmm.mmmm"
  int speedDecimals = 1;
  int speedWidth = 0;          // zero-padded width of speed and course ("005.3"), 0 none
  bool modeIndicator = false;  // the NMEA 2.3 mode field of RMC, GLL and VTG
};

// "$", the body, "*" and the checksum, CR LF.
std::string NmeaSentence(std::string_view body);

// Each takes the solution and the time the receiver names (UTC, 23:59:60 in
// a leap second, a rollover early under that fault).
std::string GgaSentence(const SimSolution& s, const CivilTime& time, const NmeaStyle& style);
std::string RmcSentence(const SimSolution& s, const CivilTime& time, const NmeaStyle& style);
std::string GsaSentence(const SimSolution& s);
std::vector<std::string> GsvSentences(const SimSolution& s);
std::string ZdaSentence(const CivilTime& time, const NmeaStyle& style);
std::string GllSentence(const SimSolution& s, const CivilTime& time, const NmeaStyle& style);
std::string VtgSentence(const SimSolution& s, const NmeaStyle& style);

// The fields of a sentence without "$", the address and a checksum: the
// fields after the address, split at commas ("$GPGGA,1,,2*hh" gives "1", "",
// "2"). Used on the commands the receivers hear.
std::vector<std::string> NmeaFields(std::string_view sentence);
// Whether a received "$" line's "*hh", when it has one, holds.
bool NmeaChecksumHolds(std::string_view line);

}  // namespace qor32::sim
