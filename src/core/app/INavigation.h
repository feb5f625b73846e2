#pragma once

#include <optional>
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
  // The lock check of the per-second refresh: true while locked.
  virtual bool UpdateLockState(int gpsMode) { (void)gpsMode; return false; }
  // The fields of "$PVTQA" after the time: position in the comma form,
  // speed, heading, tracked satellites and solution quality; nothing while
  // there is no position.
  virtual std::optional<std::string> PvtqaFields() { return std::nullopt; }
};

}  // namespace qor32
