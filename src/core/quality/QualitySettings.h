#pragma once
// The settings of the time quality window and of the statistics file for
// dashboards, kept in the section "Time Quality".

#include <string>

#include "model/IProfile.h"

namespace qor32 {

inline constexpr const char* kTimeQualitySection = "Time Quality";

struct StatsFileSettings {
  static constexpr int kDefaultEverySeconds = 10;
  static constexpr int kMaxEverySeconds = 3600;

  bool enabled = false;
  std::string path;
  int everySeconds = kDefaultEverySeconds;

  // A value out of range reads as its default.
  void Load(IProfile& profile);
  void Save(IProfile& profile) const;
  // Written only when enabled and a path is given.
  bool Active() const { return enabled && !path.empty(); }
  friend bool operator==(const StatsFileSettings&, const StatsFileSettings&) = default;
};

// The span the window shows: 0 ten minutes, 1 an hour, 2 a day, 3 thirty days.
int LoadQualitySpan(IProfile& profile);
void SaveQualitySpan(IProfile& profile, int span);

}  // namespace qor32
