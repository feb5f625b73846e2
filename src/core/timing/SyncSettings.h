#pragma once
// The "Set PC Clock" settings, kept in the section "Time Sync", and the
// report of the sets done.

#include <cstdint>
#include <string>

#include "model/IProfile.h"

namespace qor32 {

inline constexpr const char* kTimeSyncSection = "Time Sync";

enum SyncMode : int {
  kSyncDisable = 0,
  kSyncOneTime = 1,
  kSyncEverySecond = 2,
  kSyncEveryMinute = 3,
  kSyncEveryHour = 4,
  kSyncEveryDay = 5,
};

struct SyncSettings {
  int mode = kSyncDisable;
  bool limitOn = false;
  int limitMs = 100;         // 10-60000
  bool overrideTraim = false;
  bool overrideIntegrity = false;
  bool maxOn = false;
  int maxQty = 1;            // 1-999
  int maxUnits = 0;          // 0 hours, 1 minutes, 2 seconds

  // The maximum correction in seconds; 0 for no maximum.
  int MaxSeconds() const;
  // The largest correction the engine applies: MaxSeconds() when maxOn.
  int MaxCorrection() const { return maxOn ? MaxSeconds() : 0; }

  // Out-of-range values become their defaults.
  void Load(IProfile& profile);
  void Save(IProfile& profile) const;
};

// "Time of last sync" and "Clock Resets".
class CSyncReport {
 public:
  explicit CSyncReport(std::uint32_t resetCount = 0) : resetCount_(resetCount) {}
  void ClockWasSet(std::string utcPanelText);
  void Reset();
  const std::string& LastSyncText() const { return lastSyncText_; }
  std::uint32_t ResetCount() const { return resetCount_; }
  // "%u", or "> 4294967295" once the count is saturated.
  std::string ResetCountText() const;

 private:
  std::string lastSyncText_;
  std::uint32_t resetCount_ = 0;
};

}  // namespace qor32
