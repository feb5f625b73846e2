#pragma once
// A position as the navigation engine keeps it: degrees north and east, the
// height above the WGS84 ellipsoid and above mean sea level in metres.

namespace qor32 {

struct Position {
  double latitude = 0;
  double longitude = 0;
  double gpsAltitude = 0;
  double mslAltitude = 0;
  friend bool operator==(const Position&, const Position&) = default;
};

}  // namespace qor32
