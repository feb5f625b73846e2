#pragma once

#include <string>

namespace qor32 {

// The position averaging as the engine reaches it.
class INavigation {
 public:
  virtual ~INavigation() = default;
  // Takes one fix (degrees, metres) and returns the grid-square text.
  virtual std::string UpdatePosition(double latitude, double longitude, double ellipsoidHeight,
                                     double mslHeight, int gpsMode) = 0;
  // Clears the position-accuracy pairs.
  virtual void ClearAccuracy() = 0;
};

}  // namespace qor32
