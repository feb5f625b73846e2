// The per-second refresh of the clock texts and the clock routine.
#include "app/ReceiverEngine.h"
#include "timing/TimeDisplay.h"

namespace qor32 {
namespace {

BigClockColour ToUiColour(ClockTextColour colour) {
  switch (colour) {
    case ClockTextColour::Red: return BigClockColour::Red;
    case ClockTextColour::DarkBlue: return BigClockColour::DarkBlue;
    case ClockTextColour::Default: break;
  }
  return BigClockColour::Default;
}

}  // namespace

void CReceiverEngine::UpdateTimeDisplay() {
  if (closing_.load()) return;
  RefreshTimeZone();
  TimeDisplayInput input;
  input.fixTime = state_.fixTime;
  input.pcTime = state_.pcTime;
  input.pcZone = state_.timeZone;
  input.ppsEdgeTimeNs = link_.ppsEdgeTimeNs.load();
  input.pcUtcErrorMs = state_.pcUtcErrorMs;
  input.gpsUtcOffset = state_.gpsUtcOffset;
  input.leapPending = state_.leapPending;
  input.clockDisplayMode = state_.clockDisplayMode;
  input.gpsTime = state_.gpsTime;
  const auto texts = ComposeTimeDisplay(input);
  if (!texts) return;
  state_.gpsTime.SetTime(state_.fixTime);

  FormTexts& form = state_.form;
  form.bigClockText = texts->bigClockText;
  form.utcPanelText = texts->utcPanelText;
  form.pcPanelText = texts->pcPanelText;
  form.siderealPanelText = texts->siderealPanelText;
  if (state_.messageDriven && state_.tickSound) ShowTickOff();
  state_.clockWasSet = false;
  ShowForm();
  ui_.SetBigClockText(form.bigClockText,
                      ToUiColour(BigClockColourFor(state_.outOfLock, state_.tickConsumed,
                                                   link_.ppsLine.load(), state_.messageDriven)));
}

// Measures PC minus UTC at the second mark: the edge the line thread stamped
// for a tick, the moment of the call for a message-driven second. Setting the
// clock from the measurement comes with the sync settings.
void CReceiverEngine::SyncPcClock() {
  const std::int64_t markNs =
      state_.messageDriven ? clock_.RealtimeNs() : link_.ppsEdgeTimeNs.load();
  if (state_.messageDriven) link_.ppsEdgeTimeNs.store(markNs);
  state_.pcTime = UtcSeconds(std::chrono::seconds(markNs / 1'000'000'000));
  const std::int64_t utcNs =
      std::int64_t{state_.fixTime.time_since_epoch().count()} * 1'000'000'000 +
      std::int64_t{state_.gpsTime.EpochOffsetMs()} * 1'000'000;
  state_.pcUtcErrorMs = (markNs - utcNs) / 1'000'000;
}

}  // namespace qor32
