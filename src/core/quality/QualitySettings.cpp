// The "Time Quality" section of the settings.
#include "quality/QualitySettings.h"

namespace qor32 {

void StatsFileSettings::Load(IProfile& profile) {
  enabled = profile.GetInt(kTimeQualitySection, "Stats File Enabled", 0) != 0;
  path = profile.GetString(kTimeQualitySection, "Stats File", "");
  everySeconds = profile.GetInt(kTimeQualitySection, "Stats Every", kDefaultEverySeconds);
  if (everySeconds < 1 || everySeconds > kMaxEverySeconds) everySeconds = kDefaultEverySeconds;
}

void StatsFileSettings::Save(IProfile& profile) const {
  profile.WriteInt(kTimeQualitySection, "Stats File Enabled", enabled ? 1 : 0);
  profile.WriteString(kTimeQualitySection, "Stats File", path);
  profile.WriteInt(kTimeQualitySection, "Stats Every", everySeconds);
}

int LoadQualitySpan(IProfile& profile) {
  const int span = profile.GetInt(kTimeQualitySection, "Span", 1);
  return span >= 0 && span <= 3 ? span : 1;
}

void SaveQualitySpan(IProfile& profile, int span) { profile.WriteInt(kTimeQualitySection, "Span", span); }

}  // namespace qor32
