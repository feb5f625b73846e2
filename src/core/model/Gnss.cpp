#include "model/Gnss.h"

#include <fmt/format.h>

namespace qor32 {
namespace {

constexpr char kLetters[kGnssCount] = {'G', 'S', 'E', 'C', 'M', 'J', 'R', 'I'};

int Index(Gnss system) { return static_cast<int>(system); }

}  // namespace

char GnssLetter(Gnss system) {
  const int index = Index(system);
  return index >= 0 && index < kGnssCount ? kLetters[index] : '?';
}

std::string SatelliteName(Gnss system, int svid, bool withSystem) {
  if (!withSystem) return fmt::format("{}", svid);
  const int number = system == Gnss::Sbas && svid >= 100 ? svid - 100 : svid;
  return fmt::format("{}{:02}", GnssLetter(system), number);
}

int GpsdPrn(Gnss system, int svid) {
  switch (system) {
    case Gnss::Gps: return svid;
    case Gnss::Sbas: return svid >= 120 && svid <= 151 ? svid - 87 : svid;
    case Gnss::Galileo: return 300 + svid;
    case Gnss::BeiDou: return 400 + svid;
    case Gnss::Imes: return 172 + svid;
    case Gnss::Qzss: return 192 + svid;
    case Gnss::Glonass: return 64 + svid;
    case Gnss::NavIc: return 500 + svid;
  }
  return svid;
}

int SatelliteKey(Gnss system, int svid) {
  if (system == Gnss::Gps) return svid >= 0 && svid < 256 ? svid : -1;
  const int index = Index(system);
  if (index <= 0 || index >= kGnssCount) return -1;
  const int number = system == Gnss::Sbas ? svid - 100 : svid;
  if (number < 0 || number >= 64) return -1;
  return 256 + index * 64 + number;
}

}  // namespace qor32
