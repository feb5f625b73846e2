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

// The reference location of a first start, before the user sets one: the
// averaging measures against it, and the virtual receivers stand on it, so
// that a first start with the simulator shows a consistent picture.
inline constexpr Position kDefaultReferenceLocation{39.0903321, -76.6041208, 20.87, 54.98};

}  // namespace qor32
