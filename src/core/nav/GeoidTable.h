#pragma once
// The geoid model: the height of the geoid above the WGS84 ellipsoid, from a
// 10-degree grid of whole metres, interpolated between its points.

namespace qor32 {

inline constexpr int kGeoidRows = 19;     // latitude -90 + 10 r
inline constexpr int kGeoidColumns = 36;  // longitude -180 + 10 c

// The grid point of row r (latitude -90 + 10 r) and column c (longitude
// -180 + 10 c), in metres.
int GeoidGridPoint(int row, int column);

// Geoid height above the ellipsoid in metres at a point, bilinear between
// the grid points. Longitudes wrap at +-180 (up to +-190); latitudes reach to
// just short of +-100 (the pole rows extended); 0 anywhere further out.
double GeoidSeparation(double latitude, double longitude);

}  // namespace qor32
