#include "protocols/nmea/NmeaSystems.h"

#include <initializer_list>

namespace qor32 {
namespace {

struct Range {
  unsigned first;
  unsigned last;
  Gnss gnss;
  int offset;  // svid = number - offset
};

using Ranges = std::initializer_list<Range>;

std::optional<NmeaSatellite> Find(Ranges ranges, unsigned number) {
  for (const Range& r : ranges)
    if (number >= r.first && number <= r.last) return NmeaSatellite{r.gnss, static_cast<int>(number) - r.offset};
  return std::nullopt;
}

// One talker numbering every system (GPS's own talker, and a solution of
// several systems). QZSS gives way to BeiDou from 201 on, as in gpsd.
const Ranges kCombined = {
    {1, 32, Gnss::Gps, 0},          {33, 64, Gnss::Sbas, -87},      {65, 96, Gnss::Glonass, 64},
    {120, 158, Gnss::Sbas, 0},      {173, 182, Gnss::Imes, 172},    {193, 200, Gnss::Qzss, 192},
    {201, 263, Gnss::BeiDou, 200},  {301, 336, Gnss::Galileo, 300}, {401, 463, Gnss::BeiDou, 400},
    {501, 514, Gnss::NavIc, 500},
};

// Each system's own numbers (its talker, or its system id), with the
// numbers of the combined table that receivers use under their own talker
// too (u-blox and others send GLONASS 65-96 under "GL" and with system id 2).
const Ranges kGps = {{1, 32, Gnss::Gps, 0}, {33, 64, Gnss::Sbas, -87}, {120, 158, Gnss::Sbas, 0},
                     {193, 202, Gnss::Qzss, 192}};
const Ranges kGlonass = {{1, 32, Gnss::Glonass, 0}, {65, 96, Gnss::Glonass, 64}};
const Ranges kGalileo = {{1, 36, Gnss::Galileo, 0}, {101, 136, Gnss::Galileo, 100}, {301, 336, Gnss::Galileo, 300}};
const Ranges kBeiDou = {{1, 63, Gnss::BeiDou, 0}, {201, 263, Gnss::BeiDou, 200}, {401, 463, Gnss::BeiDou, 400}};
const Ranges kQzss = {{1, 10, Gnss::Qzss, 0}, {193, 202, Gnss::Qzss, 192}};
const Ranges kNavIc = {{1, 14, Gnss::NavIc, 0}, {501, 514, Gnss::NavIc, 500}};

}  // namespace

std::optional<NmeaSatellite> NmeaSatelliteOf(std::string_view talker, int systemId, unsigned number) {
  switch (systemId) {
    case 1: return Find(kGps, number);
    case 2: return Find(kGlonass, number);
    case 3: return Find(kGalileo, number);
    case 4: return Find(kBeiDou, number);
    case 5: return Find(kQzss, number);
    case 6: return Find(kNavIc, number);
    default: break;
  }
  if (talker == "GL") return Find(kGlonass, number);
  if (talker == "GA") return Find(kGalileo, number);
  if (talker == "GB" || talker == "BD") return Find(kBeiDou, number);
  if (talker == "GQ" || talker == "QZ") return Find(kQzss, number);
  if (talker == "GI") return Find(kNavIc, number);
  return Find(kCombined, number);
}

}  // namespace qor32
