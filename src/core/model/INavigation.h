#pragma once

#include <array>
#include <optional>
#include <string>

#include "model/NavigationInputs.h"
#include "model/NavigationReport.h"
#include "model/Position.h"
#include "model/GpsTime.h"

namespace qor32 {

// The navigation engine as the receiver engine reaches it. Everything here
// runs on the engine thread.
class INavigation {
 public:
  virtual ~INavigation() = default;
  // Takes one fix (degrees, metres) and returns the grid-square text.
  virtual std::string UpdatePosition(double latitude, double longitude, double ellipsoidHeight,
                                     double mslHeight, int gpsMode) = 0;
  // Clears the position-accuracy values shown (the error terms and their RMS).
  virtual void ClearAccuracy() = 0;
  // The lock check of the per-second refresh: true while locked. utcTime is
  // the second being shown ("Locked since").
  virtual bool UpdateLockState(int gpsMode, UtcSeconds utcTime) {
    (void)gpsMode;
    (void)utcTime;
    return false;
  }
  // The fields of "$PVTQA" after the time: position in the comma form,
  // speed, heading, tracked satellites and solution quality, each empty
  // while unknown (the position before the first fix); nothing from an
  // engine that keeps no position.
  virtual std::optional<std::string> PvtqaFields() { return std::nullopt; }

  // The values the decoders hand over besides the fix (DOPs, counts, speed,
  // heading, quality, dimension). A navigation engine keeps them for its
  // estimates; a stand-in keeps them here.
  virtual NavigationInputs& Inputs() { return inputs_; }
  // The receiver the fixes come from: some receivers' DOPs are unfit for
  // weighting.
  virtual void SetReceiver(int interfaceType, int receiverModel) {
    (void)interfaceType;
    (void)receiverModel;
  }
  // The receiver's two timing error terms in ns, for the time accuracy
  // estimate.
  virtual void SetTimingErrorTerms(double a, double b) {
    (void)a;
    (void)b;
  }
  // Keep and restore the running averages around a receiver set-up and
  // across runs.
  virtual void SaveAverages() {}
  virtual void LoadAverages() {}

  virtual Position GetReferenceLocation() const { return {}; }
  virtual bool LoadReferenceOnStart() const { return false; }
  // Whether the reference is one the user set (stored, typed, or taken from
  // the average or the fix), not the first start's default: only such a
  // place is sent to a receiver to hold.
  virtual bool ReferenceChosen() const { return false; }
  // Stores the reference location and keeps it for the next run.
  virtual void SetReferenceLocation(const Position& reference, bool loadOnStart) {
    (void)reference;
    (void)loadOnStart;
  }
  // The last fix, and the average; nothing before there is one.
  virtual std::optional<Position> CurrentFix() const { return std::nullopt; }
  virtual std::optional<Position> AveragePosition() const { return std::nullopt; }
  // The current, average and reference positions in a display format.
  virtual std::array<std::string, 3> FormattedPositions(int format) const {
    (void)format;
    return {};
  }
  // What the windows show of the engine; nothing from a stand-in.
  virtual std::optional<NavigationReport> Report() const { return std::nullopt; }

 private:
  NavigationInputs inputs_;
};

}  // namespace qor32
