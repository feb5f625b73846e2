#pragma once
// What the decoders tell the navigation engine besides the fix itself: the
// DOPs, the tracked-satellite count, speed and heading, the solution quality
// and the fix dimension, each with the rule of its setter.

#include <optional>
#include <string>

namespace qor32 {

struct NavigationInputs {
  double gdop = 0, pdop = 0, hdop = 0, vdop = 0, tdop = 0;
  int trackedSatellites = -1;
  double speedKnots = -1;
  double headingDegrees = -1;
  int solutionQuality = -1;  // 0..4, -1 until a decoder sets it
  int fixDimension = 0;      // 0 none, 1 acquiring or position hold, 2 2-D, 3 3-D

  // A negative DOP (a message that lacks it) keeps the stored one.
  void SetDops(double g, double p, double h, double v, double t);
  // "DOPs: G=1.5 P=... " of the DOPs above 0; empty when there are none.
  std::string DopText() const;
  // True when the dimension changed.
  bool SetFixDimension(int code);
  void SetTrackedSatellites(int count);  // negatives ignored
  void SetSpeed(double knots);           // negatives ignored
  void SetHeading(double degrees);       // negatives ignored
  void SetSolutionQuality(int code);     // below -1 ignored

  // The fix as gpsd's clients count it: 1 none, 2 two-dimensional, 3
  // three-dimensional. Position hold and propagation keep a full position;
  // the dimension tells a 2-D fix from none.
  int FixMode() const;
  // The speed in metres per second, or nothing while none was reported.
  std::optional<double> SpeedMetresPerSecond() const;

  friend bool operator==(const NavigationInputs&, const NavigationInputs&) = default;
};

// The query of the receiver's position-hold state that a change of the fix
// dimension sends: only to a "Motorola Binary" receiver, "@@Gd" to one with
// 12 channels or more, "@@At" to the others, each with the parameter 0xFF.
std::optional<std::string> PositionHoldQuery(int interfaceType, int channelCount);

}  // namespace qor32
