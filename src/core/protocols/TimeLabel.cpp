#include "protocols/TimeLabel.h"

#include <chrono>

#include "timing/WeekRollover.h"

namespace qor32 {

std::optional<UtcSeconds> ReportedUtc(unsigned year, unsigned month, unsigned day,
                                      std::int64_t secondsOfDay, unsigned firstYear) {
  if (day < 1 || day > 31 || month < 1 || month > 12 || year < firstYear || year > kLastLabelYear)
    return std::nullopt;
  using namespace std::chrono;
  const sys_days date =
      sys_days(std::chrono::year(static_cast<int>(year)) / std::chrono::month(month) / 1) +
      days(day - 1);
  return date + seconds(secondsOfDay);
}

UtcSeconds ReceiverDate(const ReceiverState& state, UtcSeconds reported) {
  return state.rolloverReference ? CorrectWeekRollover(reported, *state.rolloverReference) : reported;
}

void StepSecond(CReceiverEngine& engine, bool ReceiverState::*tickSince, bool preferredSource) {
  ReceiverState& s = engine.State();
  if (!(s.*tickSince)) {
    engine.SyncPcClock();
    s.messageDriven = true;
    engine.UpdateTimeDisplay();
  }
  s.tickConsumed = false;
  s.*tickSince = false;
  if (preferredSource) s.timeMsgSinceTick = true;
  s.fixTime += std::chrono::seconds(1);
}

}  // namespace qor32
