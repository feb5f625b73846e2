#pragma once
// The receiver operating settings of "GPS Rx Settings": what the receiver
// configuration commands send, and what the receiver modes dialog edits.

#include <cstdint>
#include <string>

#include "model/IProfile.h"

namespace qor32 {

inline constexpr const char* kRxSettingsSection = "GPS Rx Settings";
inline constexpr const char* kCmcLinkPasswordValue = "CMC Link Password";
// The link code CMC receivers expect unless the user stored another.
inline constexpr const char* kDefaultCmcLinkPassword = "WQLB-362";

enum GpsMode : int { kGpsMode3d = 0, kGpsMode2d = 1, kGpsModeTiming = 2 };

struct RxModeSettings {
  int elevationMask = 5;        // degrees 0..89
  int gpsMode = kGpsMode3d;     // 0 3-D, 1 2-D, 2 0-D (timing)
  int positionFixMode = 0;      // 0 all in view, 1 best 4
  int satelliteSelection = 0;   // 0 best geometry, 1 highest in the sky
  int geometry = 0;             // 0 GDOP .. 4 TDOP
  int ionosphericDelay = 0;     // 0 enabled, 1 disabled
  int troposphericDelay = 1;    // 0 enabled, 1 disabled
  int applicationType = 2;      // 0 air .. 4 static
  bool dgpsActivate = false;
  int dgpsRate = 30;            // seconds per message 1..255
  bool alignMessages = false;
  bool emulatePvt6 = false;
  bool gpsRxInLocalTime = false;
  bool satGps = true;
  bool satGlonass = false;
  bool satGalileo = false;
  bool satBeidou = false;
  bool satQzss = false;
  bool satSbas = false;
  std::uint32_t satEnableMask = 0xFFFFFFFFu;  // bit n-1 set = satellite n enabled
  int pulseMode = 0;            // 0 one pulse a second, 1 100 a second; not stored

  // Missing values take the defaults. The local-time option holds only on
  // the "Motorola Binary" interface.
  void Load(IProfile& profile, int interfaceType);
  void Save(IProfile& profile) const;
  // The "@@Sc" constellation mask.
  std::uint8_t ConstellationMask() const;
};

// The CMC link code: a setting, with the receivers' usual code as default.
std::string CmcLinkPassword(IProfile& profile);

}  // namespace qor32
