#pragma once
// What the navigation engine shows: the copy the engine hands to the windows
// after each change, for the "Averaging Parameters" and reference location
// dialogs.

#include <string>

#include "model/AveragingSettings.h"
#include "model/Position.h"

namespace qor32 {

struct NavigationReport {
  AveragingSettings settings;
  // The receiver's DOPs are unfit for weighting: the dialog shows DOP
  // weighting off and does not let it be switched on.
  bool dopWeightingLocked = false;
  std::string positionCountText = "0";  // "%i", or "%i/%i" while the altitude count differs
  std::string rmsCountText = "0";
  std::string timingCountText = "0";
  std::string unlockCountText = "0";
  std::string lockedSinceText;  // empty while not locked
  std::string tsigmaText;
  std::string errorTermsText;  // "\r\n" line ends, tab separated
  bool hasFix = false;
  Position current;
  Position average;
  Position reference;
  bool loadReferenceOnStart = true;
  // The estimates of a fix's errors, negative while unknown: the 1PPS time
  // accuracy ("Tsigma") in nanoseconds, and the running RMS of the fix
  // about the average east, north and up, in metres.
  double timeErrorNs = -1;
  double eastErrorM = -1;
  double northErrorM = -1;
  double upErrorM = -1;

  friend bool operator==(const NavigationReport&, const NavigationReport&) = default;
};

}  // namespace qor32
