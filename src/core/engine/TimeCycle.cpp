// The second: the 1PPS tick, the clock routine that sets the PC clock at the
// mark, and the refresh of the clock texts.
#include <chrono>
#include <cstring>

#include <fmt/printf.h>

#include "engine/ReceiverEngine.h"
#include "link/PortChoices.h"
#include "nav/PositionFormat.h"
#include "timing/ClockSync.h"
#include "timing/LeapSecond.h"
#include "timing/TimeDisplay.h"

namespace qor32 {
namespace {

using namespace std::chrono_literals;

// A tick handled this long after its edge would set the clock late by the
// whole delay, which the millisecond-a-second latency correction cannot
// follow: such a second sets nothing.
constexpr std::int64_t kMaxTickAgeNs = 100'000'000;

// In the status bar while a time export channel fails.
constexpr const char* kTimeExportFailedText = ", Time Export Failed";
// In the status bar while the seconds neither set the clock nor reach a daemon.
constexpr const char* kClockSettingOffText = ", PC Clock Setting Disabled";

// Models whose position message the decoder stamps on arrival.
constexpr int kStampedModels[] = {8, 9, 17};
// The 12-channel class that answers the "@@Gj" leap second query.
constexpr int kLeapQueryModels[] = {3, 4, 5, 18, 20, 21, 22, 23, 24};

template <std::size_t N>
bool OneOf(const int (&set)[N], int value) {
  for (int v : set)
    if (v == value) return true;
  return false;
}

// After 1970, and before 2262, where nanoseconds since 1970 pass 64 bits.
bool Valid(UtcSeconds t) {
  constexpr std::int64_t kLastSecond = 9'214'646'399;  // 2261-12-31 23:59:59
  return t.time_since_epoch().count() > 0 && t.time_since_epoch().count() <= kLastSecond;
}

int SecondOf(UtcSeconds t) {
  return static_cast<int>(((t.time_since_epoch().count() % 60) + 60) % 60);
}

BigClockColour ToUiColour(ClockTextColour colour) {
  switch (colour) {
    case ClockTextColour::Red: return BigClockColour::Red;
    case ClockTextColour::DarkBlue: return BigClockColour::DarkBlue;
    case ClockTextColour::Default: break;
  }
  return BigClockColour::Default;
}

UtcSeconds SecondsOfNs(std::int64_t ns) {
  return UtcSeconds(std::chrono::seconds(ns >= 0 ? ns / 1'000'000'000 : -((-ns + 999'999'999) / 1'000'000'000)));
}

}  // namespace

void CReceiverEngine::OnPpsTick() {
  clock_.SetTimeCritical(true);
  if (closing_.load()) {
    clock_.SetTimeCritical(false);
    return;
  }
  // An edge of a link that is gone marks nothing.
  if (linkDown_) {
    link_.ppsReady->Leave(1);
    clock_.SetTimeCritical(false);
    return;
  }
  // A 100 PPS output spends its label on the first pulse of a second; a
  // third further pulse switches edge reporting off.
  if (state_.pulseMode100 && state_.pulseCounter <= 2 && state_.tickConsumed) ++state_.pulseCounter;
  if (state_.pulseCounter > 2) {
    link_.ppsEventsEnabled.store(false);
    link_.ppsReady->Leave(1);
    clock_.SetTimeCritical(false);
    return;
  }
  for (int* countdown : {&state_.haFresh, &state_.eaFresh, &state_.baFresh})
    if (*countdown > 0) --*countdown;

  if (!state_.tickConsumed && InterfaceType() != kMotorolaLoran && Valid(state_.pcTime)) {
    state_.tickConsumed = state_.tickSinceZda = state_.tickSinceRmc = true;
    state_.timeMsgSinceTick = state_.messageDriven = false;
    SyncPcClock();
    clock_.SetTimeCritical(false);
    UpdateTimeDisplay();
    const int second = SecondOf(state_.fixTime);
    if (InterfaceType() == kMotorolaBinary) {
      if (second == 20)
        SendCommand(OneOf(kLeapQueryModels, state_.receiverModel) ? std::string("@@Gj")
                                                                  : std::string("@@Bj\x00", 5));
      if (second == 21) SendCommand(std::string("@@Bo\x00", 5));
    }
    ShowTickOn();
    queue_.SetTimer(kTickIndicatorTimer, kTickIndicatorMs);
    PlayTickSound(second == 0);
    if (second == 0) logs_->Flush();
    link_.ppsReady->Leave(1);
    return;
  }

  // The label was used already (or there is none): the second only blinks.
  const LogSchedule schedule = logs_->Schedule();
  state_.logSecond = schedule.everySeconds == 1;
  ShowTickOn();
  queue_.SetTimer(kTickIndicatorTimer, kTickIndicatorMs);
  if (state_.tickSound)
    sound_->Play(Sound::SecondTick);
  else if (state_.oolSound && state_.outOfLock)
    sound_->Play(Sound::WarningTick);
  state_.form.utcPanelText.clear();
  ShowForm();
  link_.ppsReady->Leave(1);
  clock_.SetTimeCritical(false);
}

// "Out of Lock Only" (tick sounds off, out-of-lock sound on) plays the
// warning tick while out of lock and nothing else.
void CReceiverEngine::PlayTickSound(bool secondZero) {
  const bool warn = state_.outOfLock && state_.oolSound;
  if (!state_.tickSound) {
    if (warn) sound_->Play(Sound::WarningTick);
    return;
  }
  if (secondZero)
    sound_->Play(Sound::MinuteTick);
  else
    sound_->Play(warn ? Sound::WarningTick : Sound::SecondTick);
}

void CReceiverEngine::SyncPcClock() {
  // While the link is down there is no second to measure: nothing is set
  // and nothing exported, so a daemon sees the source go away.
  if (linkDown_ || !Valid(state_.fixTime)) {
    secondGate_ = linkDown_ ? SecondGate::LinkDown : secondGate_;
    return;
  }
  const bool fromTick = state_.tickConsumed;
  const std::int64_t nowNs = clock_.RealtimeNs();
  // The mark is the edge the line thread stamped; a message-driven second
  // has no edge and is measured now. The line thread's stamp is left alone
  // then: an edge stamped meanwhile has its tick still to come.
  const std::int64_t markNs = fromTick ? link_.ppsEdgeTimeNs.load() : nowNs;
  markNs_ = markNs;
  state_.pcTime = SecondsOfNs(markNs);
  if (fromTick) state_.lastTickLatencyNs = nowNs - markNs;

  const int epochOffset = state_.gpsTime.EpochOffsetMs();
  // The inserted second 23:59:60 is measured and set as the PC clock of a
  // kernel that inserts it reads it, 23:59:59 once more; an edge that falls
  // before it (a negative epoch offset) belongs to the first 23:59:59.
  const bool leapSecond = state_.fixIsLeapSecond;
  const UtcSeconds label = leapSecond && epochOffset < 0 ? state_.fixTime + 1s : state_.fixTime;
  const std::int64_t errorMs = PcUtcErrorMs(markNs, label, epochOffset);
  state_.pcUtcErrorMs = errorMs;
  // A second a receiver labelled across a leap second it never announced is
  // a whole second off, and no measure of the PC clock.
  const bool unannouncedLeap = UnannouncedLeapStep(label, errorMs);
  // Nor is the leap second itself a measure of the latency: its error says
  // whether the kernel inserted the second.
  if (state_.syncThisSecond && !leapSecond && !unannouncedLeap)
    state_.latencyCorrectionMs = NextLatencyCorrection(state_.latencyCorrectionMs, errorMs);

  state_.syncThisSecond =
      DecideSync(syncSettings_, state_.syncMode, state_.syncLimitOn && !syncLimitSuspended_,
                 fromTick, state_.fixTime, errorMs) &&
      !unannouncedLeap;

  const int total = epochOffset + state_.latencyCorrectionMs;
  std::int64_t setNs = TimeToSetNs(label, total);
  // The receivers that stamp their position message: when the mark's
  // millisecond lies within half a second after that arrival, the label
  // belongs to the second before.
  if (OneOf(kStampedModels, state_.receiverModel) && epochOffset > 0 && epochOffset < 500 &&
      total >= 0 && total < 1000 && state_.positionArrivalNs >= 0) {
    const std::int64_t sinceArrival =
        (nowNs / 1'000'000) % 1000 - (state_.positionArrivalNs / 1'000'000) % 1000;
    if (sinceArrival >= 0 && sinceArrival < 500) setNs -= 1'000'000'000;
  }
  const bool beyondMaximum = BeyondMaximumCorrection(state_.syncMaxCorrection, errorMs);
  if (beyondMaximum) state_.syncThisSecond = false;

  SecondFacts facts;
  // A recorded capture played back is no time source: its seconds neither
  // set the clock nor reach a daemon, whatever the clock settings say.
  facts.live = portSettings_.portName != kReplayPortName;
  facts.fromTick = fromTick;
  facts.outOfLock = state_.outOfLock;
  facts.overrideTraim = syncSettings_.overrideTraim;
  facts.overrideIntegrity = syncSettings_.overrideIntegrity;
  facts.lateEdge = fromTick && nowNs - markNs > kMaxTickAgeNs;
  facts.leapSecond = leapSecond;
  facts.unannouncedLeap = unannouncedLeap;
  facts.beyondMaximum = beyondMaximum;
  const SecondGate setGate = SetGate(facts);
  const SecondGate exportGate = ExportGate(facts);
  handOff_ = ClockSettingOn()  ? ClockHandOff::Set
             : ExportingOn()   ? ClockHandOff::Export
                               : ClockHandOff::Off;
  secondGate_ = handOff_ == ClockHandOff::Set      ? setGate
                : handOff_ == ClockHandOff::Export ? exportGate
                                                   : SecondGate::None;
  // The edge to the nanosecond for the daemon: the receiver's offsets as it
  // was sent them, not rounded to the millisecond the clock is set in.
  const std::int64_t markUtcNs =
      label.time_since_epoch().count() * 1'000'000'000 + state_.gpsTime.EpochOffsetNs();
  const bool measurable = !leapSecond && !unannouncedLeap;
  if (fromTick && measurable) edgeJitter_.Add(markNs - markUtcNs);
  // The daemon gets the seconds the clock could be set in: edges of a locked
  // receiver, and seconds without an edge only when the user overrides both
  // checks. The sample is the reading before any set of this second.
  if (exportGate == SecondGate::None) ExportSample(markNs, markUtcNs, fromTick);
  if (state_.syncThisSecond && setGate == SecondGate::None)
    SetClockAt(setNs, errorMs, leapSecond && total >= 0 && total < 1000);

  if (state_.latencyCorrectionMs != lastLatencyShown_) {
    lastLatencyShown_ = state_.latencyCorrectionMs;
    state_.form.latencyText = fmt::sprintf("%1.1i", state_.latencyCorrectionMs);
  }
  DecideLogSecond();
  if (state_.logSecond && logs_->Schedule().nmeaOpen && navigation_ != nullptr) {
    if (auto fields = navigation_->PvtqaFields())
      WriteLogLine("$PVTQA," + FormatTime(state_.fixTime - 1s, "%Y%m%d,%H%M") +
                   fmt::sprintf("%05.2f", state_.fixSeconds) + "," + *fields);
  }
}

bool CReceiverEngine::ClockSettingOn() const {
  return state_.syncMode != kSyncDisable || (state_.syncLimitOn && !syncLimitSuspended_);
}

bool CReceiverEngine::ExportingOn() const {
  return timeExport_ != nullptr && timeExportSettings_.AnyEnabled();
}

// The message pane says why the PC clock is not kept: setting and export
// both off, or the gate that kept the last second from them. Added again
// after a set-up message replaced the pane's text.
void CReceiverEngine::ShowClockNote() {
  std::string note;
  // The set-up's own message says enough while it runs.
  if (!SearchInProgress()) {
    if (handOff_ == ClockHandOff::Off)
      note = kClockSettingOffText;
    else if (secondGate_ != SecondGate::None)
      note = fmt::format(", Second Not Used: {}", SecondGateText(secondGate_));
  }
  if (note != clockNote_) {
    if (!clockNote_.empty()) RemoveStatusMessage(clockNote_);
    clockNote_ = note;
  }
  if (!clockNote_.empty()) AddStatusMessage(clockNote_);
}

void CReceiverEngine::ApplyTimeExportSettings(const TimeExportSettings& settings) {
  timeExportSettings_ = settings;
  if (timeExport_ == nullptr) return;
  for (const std::string& problem : timeExport_->Configure(settings)) {
    EchoRawData("ERROR: Time export - " + problem);
    ui_.ShowMessage(MessageIcon::Warning, "Time export: " + problem);
  }
  RemoveStatusMessage(kTimeExportFailedText);
}

void CReceiverEngine::ExportSample(std::int64_t markNs, std::int64_t markUtcNs, bool fromTick) {
  if (timeExport_ == nullptr || !timeExportSettings_.AnyEnabled()) return;
  TimeSample sample;
  sample.pcTimeNs = markNs;
  sample.utcTimeNs = markUtcNs;
  sample.pulse = fromTick;
  sample.leap = LeapIndicatorFor(state_.leapPending, state_.fixTime, state_.leapDay);
  sample.precision = fromTick ? edgeJitter_.Precision() : kMessageDrivenPrecision;
  const TimeExportReport report = timeExport_->Export(sample);
  for (const std::string& change : report.changes) EchoRawData("Time export - " + change);
  if (report.failing)
    AddStatusMessage(kTimeExportFailedText);
  else
    RemoveStatusMessage(kTimeExportFailedText);
}

void CReceiverEngine::SetClockAt(std::int64_t setNs, std::int64_t errorMs, bool inLeapSecond) {
  const std::int64_t beforeNs = clock_.RealtimeNs();
  const int error = clock_.SetRealtimeNs(setNs);
  const UtcSeconds setSecond = SecondsOfNs(setNs);
  if (error == 0) {
    state_.clockWasSet = true;
    clockStepNs_ = setNs - beforeNs;
    if (state_.syncMode == kSyncOneTime) state_.syncMode = kSyncDisable;
    const auto ms = static_cast<unsigned>(((setNs / 1'000'000) % 1000 + 1000) % 1000);
    // The time written in the leap second is its own, 23:59:60.
    WriteLogLine("$PVTQT," + FormatTime(setSecond, inLeapSecond ? "%Y%m%d,%H%M60" : "%Y%m%d,%H%M%S") +
                 fmt::sprintf(".%03u,%i", ms, errorMs));
    return;
  }
  // The warning shows once: the mode falls back to "Disable" and the error
  // limit stops triggering until the user confirms the settings again.
  state_.syncMode = kSyncDisable;
  syncLimitSuspended_ = true;
  ui_.ShowMessage(MessageIcon::Warning,
                  "Error while trying to set System Time\nValue = \"" +
                      FormatTime(setSecond, "%a %b %d %H:%M:%S %Y") + " UTC\"\nSysErr: " +
                      std::strerror(error) +
                      "\nWARNING - Disabling system clock synchronization."
                      "\n\t use Set PC Clock on main menu to re-enable.");
}

void CReceiverEngine::DecideLogSecond() {
  state_.logSecond = false;
  const LogSchedule schedule = logs_->Schedule();
  if (!schedule.open || schedule.everySeconds <= 0) return;
  int s = SecondOf(state_.fixTime);
  if (schedule.useGpsSecond) s += state_.gpsUtcOffset;
  s += schedule.secondShift;
  state_.logSecond = (((s + 60) % 60 + 60) % 60) % schedule.everySeconds == 0;
}

void CReceiverEngine::WriteLogLine(const std::string& line) {
  if (line.empty() || !state_.logSecond || !logs_->Schedule().nmeaOpen) return;
  logs_->WriteNmeaLine(line);
}

void CReceiverEngine::UpdateTimeDisplay() {
  if (closing_.load()) return;
  RefreshTimeZone();
  TimeDisplayInput input;
  input.fixTime = state_.fixTime;
  input.pcTime = state_.pcTime;
  input.pcZone = state_.timeZone;
  input.ppsEdgeTimeNs = markNs_;
  input.pcUtcErrorMs = state_.pcUtcErrorMs;
  input.gpsUtcOffset = state_.gpsUtcOffset;
  input.leapPending = state_.leapPending;
  input.leapSecond = state_.fixIsLeapSecond;
  input.followsLeapSecond = state_.fixFollowsLeapSecond;
  input.clockDisplayMode = state_.clockDisplayMode;
  input.gpsTime = state_.gpsTime;
  // Without display texts the panels are not composed, but for the report of
  // a clock just set, which keeps the UTC panel's text.
  FormTexts& form = state_.form;
  const bool composeTexts = displayTexts_ || state_.clockWasSet;
  if (composeTexts) {
    const auto texts = ComposeTimeDisplay(input);
    if (!texts) return;
    form.bigClockText = texts->bigClockText;
    form.utcPanelText = texts->utcPanelText;
    form.pcPanelText = texts->pcPanelText;
    form.siderealPanelText = texts->siderealPanelText;
  } else if (!HasDisplayTime(input.fixTime)) {
    return;
  }
  state_.gpsTime.SetTime(state_.fixTime);

  if (state_.messageDriven && state_.tickSound) {
    ShowTickOff();
    // Once per second of the label.
    if (state_.fixTime != lastSoundSecond_) {
      lastSoundSecond_ = state_.fixTime;
      const bool ppsConfigured = link_.ppsLine.load() > 0;
      Sound sound = ppsConfigured ? Sound::WarningTick : Sound::SecondTick;
      if (syncSettings_.overrideTraim) {
        const bool warn = (state_.outOfLock && state_.oolSound) ||
                          (!state_.tickConsumed && state_.oolSound && ppsConfigured);
        sound = warn ? Sound::WarningTick : Sound::SecondTick;
      }
      if (SecondOf(state_.fixTime) == 0) sound = Sound::MinuteTick;
      sound_->Play(sound);
    }
  }
  if (state_.clockWasSet) {
    syncReport_.ClockWasSet(form.utcPanelText);
    ui_.SetLastSync(syncReport_.LastSyncText(), syncReport_.ResetCountText());
    state_.clockWasSet = false;
  }
  if (navigation_ != nullptr) {
    if (displayTexts_) {
      const PositionColumns columns = ColumnsOf(navigation_->FormattedPositions(state_.navFormat));
      form.latitudeText = columns.latitude;
      form.longitudeText = columns.longitude;
      form.altitudeGpsText = columns.gpsAltitude;
      form.altitudeMslText = columns.mslAltitude;
    }
    state_.outOfLock = !navigation_->UpdateLockState(state_.gpsMode, state_.fixTime);
    PublishNavigation();
  }
  // "Out of Lock Only" warns in a second without an edge as the tick does at
  // an edge, once the lock of this second is known.
  if (state_.messageDriven && !state_.tickSound && state_.oolSound && state_.outOfLock &&
      state_.fixTime != lastSoundSecond_) {
    lastSoundSecond_ = state_.fixTime;
    sound_->Play(Sound::WarningTick);
  }
  ShowForm();
  ui_.SetBigClockText(form.bigClockText,
                      ToUiColour(BigClockColourFor(state_.outOfLock, state_.tickConsumed,
                                                   link_.ppsLine.load(), state_.messageDriven)));
  // The clock routine left the second's mark: the edge, or the arrival of
  // the time message that stood in for it.
  SecondStatus second;
  second.label = state_.fixTime;
  second.leapSecond = state_.fixIsLeapSecond;
  second.pcMinusUtcNs = markNs_ -
                        std::int64_t{state_.fixTime.time_since_epoch().count()} * 1'000'000'000 -
                        state_.gpsTime.EpochOffsetNs();
  second.fromTick = !state_.messageDriven;
  second.fixDimension = Nav().fixDimension;
  second.satellitesUsed = Nav().trackedSatellites;
  second.locked = !state_.outOfLock;
  second.handOff = handOff_;
  second.gate = secondGate_;
  ui_.SetSecondStatus(second);
  ShowClockNote();
  if (gpsdFeed_ != nullptr) NoteGpsdEdge();
  RecordQualitySample(second);
}

}  // namespace qor32
