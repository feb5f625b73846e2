#pragma once
// The four clock texts of the main view, rebuilt once per second from the
// receiver's time and the PC's. Pure: the engine gathers the inputs, stores
// the texts and sets the controls.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "model/IClock.h"
#include "model/GpsTime.h"

namespace qor32 {

struct TimeDisplayInput {
  UtcSeconds fixTime{};            // label of the current second; at or before 1970 = no time yet
  UtcSeconds pcTime{};             // PC clock read by the clock routine
  ZoneInfo pcZone;                 // zone in force for pcTime
  std::int64_t ppsEdgeTimeNs = 0;  // PC time of the last 1PPS edge; only its milliseconds show
  std::int64_t pcUtcErrorMs = 0;
  int gpsUtcOffset = 0;            // 0 = not received yet
  int leapPending = -1;            // 1 add, 2 subtract, anything else none
  bool leapSecond = false;         // fixTime (23:59:59) names the inserted 23:59:60
  bool followsLeapSecond = false;  // the second before fixTime was 23:59:60
  int clockDisplayMode = 0;        // 0 UTC, 1 PC, 2 LMST, 3 GMST, 4 MJD, 5 PC-UTC
  // Supplies the epoch offset and the reference longitude; its own time is
  // not read, fixTime takes its place.
  CGpsTime gpsTime;
};

struct TimeDisplayTexts {
  std::string bigClockText;
  std::string utcPanelText;
  std::string pcPanelText;
  std::string siderealPanelText;
};

// Nothing when fixTime is not a valid time: the panels then keep what they
// show. The engine also stores fixTime in its gpsTime (SetTime) whenever
// texts come back, as other readers use that value.
std::optional<TimeDisplayTexts> ComposeTimeDisplay(const TimeDisplayInput& input);
// Whether fixTime is a time the panels show (ComposeTimeDisplay gives texts).
// The epoch itself is the marker written when the PC clock mode starts with
// no receiver time, so it is as invalid as any earlier time.
inline bool HasDisplayTime(UtcSeconds fixTime) { return fixTime > UtcSeconds{}; }

// Black digits: locked and marked by the 1PPS edge. Dark blue: time from
// messages with no 1PPS line. Red: out of lock, or an edge expected but missing.
enum class ClockTextColour { Default, DarkBlue, Red };
ClockTextColour BigClockColourFor(bool outOfLock, bool tickConsumed, int ppsLine, bool messageDriven);

// Index 1 = Sunday .. 7 = Saturday, else "Illegal day".
std::string_view WeekdayName(int dayOfWeek);
// Index 1-12, else "Illegal month".
std::string_view MonthAbbreviation(int month);

}  // namespace qor32
