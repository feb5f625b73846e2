#pragma once

#include <optional>
#include <string>

namespace qor32 {

// The reference location that the receiver is told to hold.
struct ReferenceLocation {
  double latitude = 0;     // degrees
  double longitude = 0;    // degrees
  double gpsAltitude = 0;  // metres above the WGS84 ellipsoid
  double mslAltitude = 0;  // metres above mean sea level
};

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

  // What receiver set-up asks of it: the averages saved before a search and
  // loaded (or reset) after it, the timing error terms of the receiver
  // family, the reference location and whether it goes to the receiver at
  // start, and the fix dimension the configuration commands imply.
  virtual void SaveAverages() {}
  virtual void LoadAverages() {}
  virtual void SetTimingErrorTerms(double a, double b) { (void)a; (void)b; }
  virtual ReferenceLocation GetReferenceLocation() const { return {}; }
  virtual bool LoadReferenceOnStart() const { return false; }
  virtual void SetFixDimension(int dimension) { (void)dimension; }
};

}  // namespace qor32
