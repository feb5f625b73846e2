#pragma once
// The sky above a virtual receiver: GPS satellites moving along plausible
// arcs, their signal levels, and the position fix with metre-level noise.
//
// Twelve orbit slots each carry one satellite pass after another. A pass is a
// great circle of the sky from the horizon to the horizon, culminating at its
// own maximum elevation, lasting four and a half to six and a half hours.
// Eight slots start the next pass as the last one sets, four leave a gap
// between passes: so eight to twelve satellites are always above the horizon
// and the count changes as satellites rise and set. Everything is a pure
// function of the seed and the second asked for.

#include <cstdint>
#include <vector>

#include "model/Position.h"

namespace qor32::sim {

// Where a virtual receiver stands unless told: the program's default
// reference location, so that a first start with the simulator measures the
// fixes against the place they come from.
struct SimPosition {
  double latitudeDeg = kDefaultReferenceLocation.latitude;
  double longitudeDeg = kDefaultReferenceLocation.longitude;
  double heightM = kDefaultReferenceLocation.gpsAltitude;  // above the WGS84 ellipsoid
  // The geoid above the ellipsoid.
  double geoidSeparationM = kDefaultReferenceLocation.gpsAltitude - kDefaultReferenceLocation.mslAltitude;
  double MslHeightM() const { return heightM - geoidSeparationM; }
};

struct SimSatellite {
  int prn = 0;
  double elevationDeg = 0;   // 0 to 90
  double azimuthDeg = 0;     // 0 to below 360
  double dopplerHz = 0;      // positive while rising
  double cnoDbHz = 0;        // carrier to noise, following elevation
};

struct SkyView {
  std::int64_t utcSecond = 0;
  std::vector<SimSatellite> satellites;  // above the horizon, by PRN
  SimPosition site;                      // where the antenna really is
  SimPosition measured;                  // the site plus the fix noise
};

class CSkyModel {
 public:
  static constexpr int kSlots = 12;

  explicit CSkyModel(SimPosition site = {}, std::uint64_t seed = 1);

  SkyView At(std::int64_t utcSecond) const;
  const SimPosition& Site() const { return site_; }

 private:
  SimPosition site_;
  std::uint64_t seed_;
};

struct Dops {
  double gdop = 0;
  double pdop = 0;
  double hdop = 0;
  double vdop = 0;
  double tdop = 0;
  bool valid = false;  // false with fewer than four satellites or a singular geometry
};

// Dilution of precision of a fix from these satellites.
Dops DilutionOfPrecision(const std::vector<SimSatellite>& used);

}  // namespace qor32::sim
