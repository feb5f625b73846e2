#pragma once
// Which satellite an NMEA receiver means by a number: the system follows
// from NMEA 4.10's system id where a GSA carries one, else from the talker
// of the sentence, else from the ranges that receivers number the systems
// in within one talker ("GP", "GN"), as gpsd documents them
// (drivers/driver_nmea0183.c, nmeaid_to_prn): GPS 1-32, SBAS 33-64
// (PRN 120-151) and 120-158, GLONASS 65-96, IMES 173-182, QZSS 193-202,
// BeiDou 201-263 and 401-463, Galileo 301-336, NavIC 501-514.

#include <optional>
#include <string_view>

#include "model/Gnss.h"

namespace qor32 {

struct NmeaSatellite {
  Gnss gnss = Gnss::Gps;
  int svid = 0;  // the number in its system (SBAS: its PRN, 120-158)
  friend bool operator==(const NmeaSatellite&, const NmeaSatellite&) = default;
};

// NMEA 4.10's system ids (GSA's last field, 1 to 6); 0 for none.
inline constexpr int kNoSystemId = 0;

// The satellite a number of a sentence of this talker ("GP", "GL", ...)
// names; nothing for a number outside every range.
std::optional<NmeaSatellite> NmeaSatelliteOf(std::string_view talker, int systemId, unsigned number);

}  // namespace qor32
