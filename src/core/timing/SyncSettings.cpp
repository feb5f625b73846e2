#include "timing/SyncSettings.h"

#include <fmt/printf.h>

#include <limits>

namespace qor32 {
namespace {

// A stored value out of its range is replaced by the default, which is
// written back.
int InRange(IProfile& profile, const char* name, int low, int high, int fallback) {
  const int value = profile.GetInt(kTimeSyncSection, name, fallback);
  if (value >= low && value <= high) return value;
  profile.WriteInt(kTimeSyncSection, name, fallback);
  return fallback;
}

}  // namespace

int SyncSettings::MaxSeconds() const {
  switch (maxUnits) {
    case 0: return maxQty * 3600;
    case 1: return maxQty * 60;
    case 2: return maxQty;
  }
  return 0;
}

void SyncSettings::Load(IProfile& profile) {
  const SyncSettings d;
  const char* s = kTimeSyncSection;
  mode = InRange(profile, "Time Sync Mode", 0, 5, d.mode);
  limitOn = profile.GetInt(s, "Time Sync Delta", 0) != 0;
  limitMs = InRange(profile, "Time Sync Delta Msec", 10, 60000, d.limitMs);
  overrideTraim = profile.GetInt(s, "Time Sync Override TRAIM", 0) != 0;
  overrideIntegrity = profile.GetInt(s, "Time Sync Override Integrity", 0) != 0;
  maxOn = profile.GetInt(s, "Time Sync Max On", 0) != 0;
  maxQty = InRange(profile, "Time Sync Max Qty", 1, 999, d.maxQty);
  maxUnits = InRange(profile, "Time Sync Max Units", 0, 2, d.maxUnits);
}

void SyncSettings::Save(IProfile& profile) const {
  const char* s = kTimeSyncSection;
  profile.WriteInt(s, "Time Sync Mode", mode);
  profile.WriteInt(s, "Time Sync Delta", limitOn ? 1 : 0);
  profile.WriteInt(s, "Time Sync Delta Msec", limitMs);
  profile.WriteInt(s, "Time Sync Override TRAIM", overrideTraim ? 1 : 0);
  profile.WriteInt(s, "Time Sync Override Integrity", overrideIntegrity ? 1 : 0);
  profile.WriteInt(s, "Time Sync Max On", maxOn ? 1 : 0);
  profile.WriteInt(s, "Time Sync Max Qty", maxQty);
  profile.WriteInt(s, "Time Sync Max Units", maxUnits);
}

void CSyncReport::ClockWasSet(std::string utcPanelText) {
  lastSyncText_ = std::move(utcPanelText);
  if (resetCount_ != std::numeric_limits<std::uint32_t>::max()) ++resetCount_;
}

void CSyncReport::Reset() { resetCount_ = 0; }

std::string CSyncReport::ResetCountText() const {
  if (resetCount_ == std::numeric_limits<std::uint32_t>::max())
    return fmt::sprintf("> %u", resetCount_);
  return fmt::sprintf("%u", resetCount_);
}

}  // namespace qor32
