#pragma once
// The filter limits and DOP weights of the position averaging, kept in the
// section "Averaging Data".

#include "model/IProfile.h"

namespace qor32 {

inline constexpr const char* kAveragingSection = "Averaging Data";

struct AveragingRange {
  double low;
  double high;
  bool Contains(double value) const { return value >= low && value <= high; }
};

// A limit is a counter's ceiling, and the running means divide by the
// counter: below 1 it could stay 0.
inline constexpr AveragingRange kLimitRange{1, 999999};
// What the dialog takes for a DOP weight; a stored weight may reach 99.
inline constexpr AveragingRange kWeightRange{0, 10};
inline constexpr AveragingRange kStoredWeightRange{0, 99};

struct AveragingSettings {
  double positionLimit = 28800.0;
  double rmsLimit = 86400.0;
  double timingLimit = 28800.0;
  bool useDopWeighting = true;
  double hdopWeight = 1.5;
  double vdopWeight = 2.0;
  double tdopWeight = 1.5;
  bool restartOnUnlock = true;
  bool continueOnRestart = false;

  // A stored text that is not one number in its range is replaced by the
  // default, which is written back in the value's own format.
  void Load(IProfile& profile);
  // All nine values, as the dialog's OK writes them.
  void Save(IProfile& profile) const;

  friend bool operator==(const AveragingSettings&, const AveragingSettings&) = default;
};

}  // namespace qor32
