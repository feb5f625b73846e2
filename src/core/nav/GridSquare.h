#pragma once
// The grid-square locator of a position: field letters, square digits,
// subsquare letters, then "." and one extended digit each for longitude and
// latitude, such as "FM19qc.71".

#include <string>

namespace qor32 {

// Nine characters; empty for a position that is not a number. Latitudes
// beyond +-90 are taken at the pole.
std::string GridSquare(double latitude, double longitude);

}  // namespace qor32
