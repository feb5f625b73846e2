#include "model/AveragingSettings.h"

#include <fmt/printf.h>

#include "timing/TimingParameters.h"

namespace qor32 {
namespace {

struct StoredNumber {
  const char* name;
  const char* defaultText;
  const char* format;
  AveragingRange range;
  double AveragingSettings::*field;
};

constexpr StoredNumber kStoredNumbers[] = {
    {"Position Weight Limit", "28800.0", "%08.1f", kLimitRange, &AveragingSettings::positionLimit},
    {"RMS Weight Limit", "86400.0", "%08.1f", kLimitRange, &AveragingSettings::rmsLimit},
    {"Timing Weight Limit", "28800.0", "%08.1f", kLimitRange, &AveragingSettings::timingLimit},
    {"HDOP Weight", "1.5", "%04.1f", kStoredWeightRange, &AveragingSettings::hdopWeight},
    {"VDOP Weight", "2.0", "%04.1f", kStoredWeightRange, &AveragingSettings::vdopWeight},
    {"TDOP Weight", "1.5", "%04.1f", kStoredWeightRange, &AveragingSettings::tdopWeight},
};

struct StoredFlag {
  const char* name;
  int defaultValue;
  bool AveragingSettings::*field;
};

// "Restart Averages On Startup" holds the state of "Continue on Program
// Restart": 1 continues.
constexpr StoredFlag kStoredFlags[] = {
    {"Use DOP Weighting", 1, &AveragingSettings::useDopWeighting},
    {"Restart Averages On Unlock", 1, &AveragingSettings::restartOnUnlock},
    {"Restart Averages On Startup", 0, &AveragingSettings::continueOnRestart},
};

}  // namespace

void AveragingSettings::Load(IProfile& profile) {
  const AveragingSettings defaults;
  for (const StoredNumber& stored : kStoredNumbers) {
    const auto value = ParseDecimal(profile.GetString(kAveragingSection, stored.name, stored.defaultText));
    if (value && stored.range.Contains(*value)) {
      this->*stored.field = *value;
    } else {
      this->*stored.field = defaults.*stored.field;
      profile.WriteString(kAveragingSection, stored.name, fmt::sprintf(stored.format, defaults.*stored.field));
    }
  }
  for (const StoredFlag& flag : kStoredFlags)
    this->*flag.field = profile.GetInt(kAveragingSection, flag.name, flag.defaultValue) != 0;
}

void AveragingSettings::Save(IProfile& profile) const {
  for (const StoredNumber& stored : kStoredNumbers)
    profile.WriteString(kAveragingSection, stored.name, fmt::sprintf(stored.format, this->*stored.field));
  for (const StoredFlag& flag : kStoredFlags)
    profile.WriteInt(kAveragingSection, flag.name, this->*flag.field ? 1 : 0);
}

}  // namespace qor32
