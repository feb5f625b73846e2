#include "timing/WeekRollover.h"

#include <charconv>

#include "receiver/RxModeSettings.h"

#ifndef QOR32_BUILD_DATE
#define QOR32_BUILD_DATE "2026-01-01"
#endif

namespace qor32 {

UtcSeconds CorrectWeekRollover(UtcSeconds reported, UtcSeconds reference) {
  using namespace std::chrono;
  const UtcSeconds earliest = reference - kRolloverTolerance;
  if (reported >= earliest) return reported;
  const seconds cycle = kGpsWeekCycle;
  const auto cycles = (earliest - reported + cycle - seconds(1)) / cycle;
  const UtcSeconds corrected = reported + cycles * cycle;
  constexpr UtcSeconds kLastLabel = sys_days(year(2261) / December / 31) + hours(23) + minutes(59) + seconds(59);
  return corrected > kLastLabel ? reported : corrected;
}

std::optional<std::chrono::sys_days> ParseIsoDate(std::string_view text) {
  if (text.size() < 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
  auto number = [&](std::size_t at, std::size_t length) -> std::optional<unsigned> {
    unsigned value = 0;
    const char* first = text.data() + at;
    const auto [end, error] = std::from_chars(first, first + length, value);
    if (error != std::errc() || end != first + length) return std::nullopt;
    return value;
  };
  const auto y = number(0, 4), m = number(5, 2), d = number(8, 2);
  if (!y || !m || !d) return std::nullopt;
  const std::chrono::year_month_day date{std::chrono::year(static_cast<int>(*y)), std::chrono::month(*m),
                                         std::chrono::day(*d)};
  if (!date.ok()) return std::nullopt;
  return std::chrono::sys_days(date);
}

std::chrono::sys_days BuildDate() {
  static const std::chrono::sys_days date = ParseIsoDate(QOR32_BUILD_DATE).value_or(
      std::chrono::sys_days(std::chrono::year(2026) / std::chrono::January / 1));
  return date;
}

bool WeekRolloverCorrectionOn(IProfile& profile) {
  return profile.GetInt(kRxSettingsSection, kWeekRolloverValue, 1) != 0;
}

void StoreWeekRolloverCorrection(IProfile& profile, bool on) {
  profile.WriteInt(kRxSettingsSection, kWeekRolloverValue, on ? 1 : 0);
}

}  // namespace qor32
