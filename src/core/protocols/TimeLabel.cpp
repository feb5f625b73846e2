#include "protocols/TimeLabel.h"

#include <chrono>

#include "timing/LeapSecond.h"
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

void AdvanceLabel(ReceiverState& s) {
  const TimeLabel next = NextLabel({s.fixTime, s.fixIsLeapSecond}, s.leapPending, s.leapDay);
  const bool inserted = s.fixIsLeapSecond && s.leapPending == kLeapInsert;
  const bool deleted = s.leapPending == kLeapDelete && next.time - s.fixTime == std::chrono::seconds(2);
  if (inserted || deleted) {
    if (s.gpsUtcOffset > 0) s.gpsUtcOffset += inserted ? 1 : -1;
    s.leapPending = 0;
    s.leapDay.reset();
  }
  s.fixFollowsLeapSecond = s.fixIsLeapSecond;
  s.fixTime = next.time;
  s.fixIsLeapSecond = next.leapSecond;
}

void StepSecond(IDecoderHost& host, bool ReceiverState::*tickSince, bool preferredSource) {
  ReceiverState& s = host.State();
  if (!(s.*tickSince)) {
    host.SyncPcClock();
    s.messageDriven = true;
    host.UpdateTimeDisplay();
  }
  s.tickConsumed = false;
  s.*tickSince = false;
  if (preferredSource) s.timeMsgSinceTick = true;
  AdvanceLabel(s);
}

}  // namespace qor32
