#pragma once
// The choices of the log-type dialog, and the texts that go with each kind.

#include <array>
#include <string>
#include <string_view>

namespace qor32 {

enum LogKind : int {
  kLogRaw = 0,
  kLogBinary = 1,
  kLogPvt = 2,
  kLogNmeaCommon = 3,
  kLogRinex = 4,
};
inline constexpr int kLogKindCount = 5;

enum LogOffset : int { kZeroOffset = 0, kPlusOneSecond = 1, kMinusOneSecond = 2 };

struct LogEveryItem {
  std::string_view text;
  int seconds;
};
inline constexpr std::array<LogEveryItem, 12> kLogEveryItems{{
    {"Second", 1},      {"2 Seconds", 2},   {"3 Seconds", 3},   {"4 Seconds", 4},
    {"5 Seconds", 5},   {"6 Seconds", 6},   {"10 Seconds", 10}, {"12 Seconds", 12},
    {"15 Seconds", 15}, {"20 Seconds", 20}, {"30 Seconds", 30}, {"60 Seconds", 60},
}};
inline constexpr std::array<std::string_view, kLogKindCount> kLogKindTexts{
    "Raw Data", "Binary Data", "Time, Position, Velocity, Etc.", "NMEA Common Format PVT", "Rinex Data"};
inline constexpr std::array<std::string_view, 3> kLogOffsetTexts{"Zero offset", "+1 Sec offset",
                                                                 "-1 Sec offset"};

// What the log-type dialog holds for the run (not stored).
struct LogTypeSettings {
  int logType = kLogRaw;
  int comboIndex = 0;
  int useGpsSeconds = 0;
  int offsetChoice = kZeroOffset;
  int periodSeconds = 1;
  std::string caption = "New File Type";
};

// The period of a "Log Every" item; 1 for an index out of the list.
int LogPeriodOfIndex(int comboIndex);
bool IsBinaryKind(int logType);
// "txt" or "bin".
std::string_view DefaultExtensionOf(int logType);
// The file dialog's title for New or Open of a kind.
std::string_view LogFileDialogTitle(int logType, bool isNew);
// Which kinds the dialog lets the user choose with this interface type.
bool LogKindAllowed(int logType, int interfaceType);

}  // namespace qor32
