#pragma once
// The satellite systems a receiver may report, and how a satellite of one is
// named: its system's letter and its number in that system ("G12", "R05",
// "E11", "C20"), and the single number gpsd's clients know it by.

#include <cstdint>
#include <string>

namespace qor32 {

// Numbered as gpsd's "gnssid" (and u-blox's GNSS identifiers), so that the
// value goes into gpsd's SKY as it is.
enum class Gnss : std::uint8_t {
  Gps = 0,
  Sbas = 1,
  Galileo = 2,
  BeiDou = 3,
  Imes = 4,
  Qzss = 5,
  Glonass = 6,
  NavIc = 7,
};
inline constexpr int kGnssCount = 8;

// The letter of each system (RINEX's letters; IMES has none there).
char GnssLetter(Gnss system);

// The satellite's name in a table of several systems: the letter and the
// number in the system, at least two digits ("G05", "R17", "C20"); an SBAS
// satellite by its PRN less 100 ("S33" for PRN 133), as RINEX names it.
// Without the system (a table of GPS only) the plain number, as the Oncore
// receivers have always been shown ("5", "17").
std::string SatelliteName(Gnss system, int svid, bool withSystem);

// gpsd's "PRN" of a satellite (gpsd 3.22's numbering): GPS 1-32, SBAS as
// its NMEA number 33-64 (PRN 120-151) or its PRN (152-158), GLONASS 65-96,
// QZSS 193-202, Galileo 301-336, BeiDou 401-463, NavIC 501-514; IMES
// 173-182.
int GpsdPrn(Gnss system, int svid);

// One key per satellite of any system, for tables that hold a slot per
// satellite: a GPS satellite's key is its number (0..255, so that receivers
// that report other systems within GPS's numbers keep their slots); the
// others follow from 256 on, 64 for each system. -1 for a number that has
// no slot.
inline constexpr int kSatelliteKeys = 256 + kGnssCount * 64;
int SatelliteKey(Gnss system, int svid);

}  // namespace qor32
