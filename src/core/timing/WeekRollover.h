#pragma once
// Receivers whose 10-bit GPS week counter wrapped report dates 1024 weeks
// (or a multiple of it) too early. A date far before the moment this
// program was built cannot be the receiver's present: whole week cycles are
// added back until it is no longer so.

#include <chrono>
#include <optional>
#include <string_view>

#include "model/IProfile.h"
#include "model/GpsTime.h"

namespace qor32 {

inline constexpr std::chrono::days kGpsWeekCycle{1024 * 7};
// A reported date less than this before the reference is taken as it is.
inline constexpr std::chrono::days kRolloverTolerance{365};

inline constexpr const char* kWeekRolloverValue = "Correct GPS week rollover";

// reported plus as many 1024-week cycles as it takes to bring it within
// kRolloverTolerance before reference (or after it). A correction that would
// pass the last second a label can hold (the year 2261) is not made.
UtcSeconds CorrectWeekRollover(UtcSeconds reported, UtcSeconds reference);

// "YYYY-MM-DD" at the start of text; nothing when it is no valid date.
std::optional<std::chrono::sys_days> ParseIsoDate(std::string_view text);

// The day this program was built (UTC), the reference of the correction.
std::chrono::sys_days BuildDate();

// The setting, on unless stored as 0; it lives with the receiver settings
// in "GPS Rx Settings".
bool WeekRolloverCorrectionOn(IProfile& profile);
void StoreWeekRolloverCorrection(IProfile& profile, bool on);

}  // namespace qor32
