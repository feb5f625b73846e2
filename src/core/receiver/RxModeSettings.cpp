#include "receiver/RxModeSettings.h"

#include <algorithm>

#include "model/InterfaceType.h"

namespace qor32 {
namespace {

// The stored integer settings, by name, with their defaults and ranges.
struct IntSetting {
  const char* name;
  int RxModeSettings::*field;
  int low;
  int high;
};

constexpr IntSetting kIntSettings[] = {
    {"Elevation Mask", &RxModeSettings::elevationMask, 0, 89},
    {"GPS Mode", &RxModeSettings::gpsMode, 0, 2},
    {"Position Fix Mode", &RxModeSettings::positionFixMode, 0, 1},
    {"Satellite Selection", &RxModeSettings::satelliteSelection, 0, 1},
    {"Geometry", &RxModeSettings::geometry, 0, 4},
    {"Ionospheric Delay", &RxModeSettings::ionosphericDelay, 0, 1},
    {"Tropospheric Delay", &RxModeSettings::troposphericDelay, 0, 1},
    {"Application Type", &RxModeSettings::applicationType, 0, 4},
    {"DGPS Rate", &RxModeSettings::dgpsRate, 1, 255},
};

struct FlagSetting {
  const char* name;
  bool RxModeSettings::*field;
};

constexpr FlagSetting kFlagSettings[] = {
    {"DGPS Activate", &RxModeSettings::dgpsActivate},
    {"Align Messages", &RxModeSettings::alignMessages},
    {"Emulate Pvt6", &RxModeSettings::emulatePvt6},
    {"Gps Rx On Local Time", &RxModeSettings::gpsRxInLocalTime},
    {"Sat Gps", &RxModeSettings::satGps},
    {"Sat Glonass", &RxModeSettings::satGlonass},
    {"Sat Galileo", &RxModeSettings::satGalileo},
    {"Sat Beidou", &RxModeSettings::satBeidou},
    {"Sat Qzss", &RxModeSettings::satQzss},
    {"Sat Sbas", &RxModeSettings::satSbas},
};

constexpr const char* kMaskValue = "Sat Enable Bit Mask";

}  // namespace

void RxModeSettings::Load(IProfile& profile, int interfaceType) {
  const RxModeSettings defaults;
  for (const auto& s : kIntSettings) {
    // A stored value outside its range (a hand-edited store) takes the
    // default rather than reaching the receiver.
    const int value = profile.GetInt(kRxSettingsSection, s.name, defaults.*s.field);
    this->*s.field = value >= s.low && value <= s.high ? value : defaults.*s.field;
  }
  for (const auto& s : kFlagSettings)
    this->*s.field = profile.GetInt(kRxSettingsSection, s.name, defaults.*s.field ? 1 : 0) != 0;
  satEnableMask = static_cast<std::uint32_t>(profile.GetInt(kRxSettingsSection, kMaskValue, -1));
  if (interfaceType != kMotorolaBinary) gpsRxInLocalTime = false;
}

void RxModeSettings::Save(IProfile& profile) const {
  for (const auto& s : kIntSettings) profile.WriteInt(kRxSettingsSection, s.name, this->*s.field);
  for (const auto& s : kFlagSettings)
    profile.WriteInt(kRxSettingsSection, s.name, this->*s.field ? 1 : 0);
  profile.WriteInt(kRxSettingsSection, kMaskValue, static_cast<int>(satEnableMask));
}

std::uint8_t RxModeSettings::ConstellationMask() const {
  return static_cast<std::uint8_t>((satGps ? 0x01 : 0) | (satGlonass ? 0x02 : 0) |
                                   (satGalileo ? 0x04 : 0) | (satBeidou ? 0x08 : 0) |
                                   (satQzss ? 0x10 : 0) | (satSbas ? 0x80 : 0));
}

// The receiver takes exactly eight characters where the code stands in its
// messages; any other stored text would shift every byte after it.
std::string CmcLinkPassword(IProfile& profile) {
  const std::string stored = profile.GetString(kRxSettingsSection, kCmcLinkPasswordValue, kDefaultCmcLinkPassword);
  const bool printable =
      std::all_of(stored.begin(), stored.end(), [](char c) { return c >= 0x20 && c <= 0x7E; });
  if (stored.size() == 8 && printable) return stored;
  profile.WriteString(kRxSettingsSection, kCmcLinkPasswordValue, kDefaultCmcLinkPassword);
  return kDefaultCmcLinkPassword;
}

}  // namespace qor32
