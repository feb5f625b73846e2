#include "engine/ReceiverEngine.h"

#include <algorithm>
#include <cctype>

#include <fmt/format.h>

#include "protocols/Decoders.h"
#include "sats/SatelliteTable.h"
#include "timing/WeekRollover.h"

namespace qor32 {
namespace {

constexpr std::chrono::milliseconds kPauseSlice{50};
// How long the end of the run waits for queued commands to be written.
constexpr std::int64_t kTransmitAtExitLimitNs = 1'000'000'000;

bool IsAsciiAlnum(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

std::string TrimWhite(const std::string& text) {
  auto white = [](unsigned char c) { return std::isspace(c) != 0; };
  auto begin = std::find_if_not(text.begin(), text.end(), white);
  auto end = std::find_if_not(text.rbegin(), std::string::const_reverse_iterator(begin), white).base();
  return std::string(begin, end);
}

UtcSeconds WholeSecondsOf(std::int64_t utcNs) {
  CGpsTime time;
  time.SetUtcNs(utcNs);
  return time.WholeSeconds();
}

}  // namespace

CReceiverEngine::CReceiverEngine(IClock& clock, IProfile& profile, IUiSink& ui, IPortFactory& ports)
    : clock_(clock),
      profile_(profile),
      ui_(ui),
      displayTexts_(ui.ShowsDisplayTexts()),
      ports_(ports),
      linkThreads_(link_, clock,
                   LinkCallbacks{[this] { PostReceived(); }, [this] { PostTick(); },
                                 [this](int error) { ReportLinkLost(error); }}),
      queue_(clock) {
  link_.searchInProgress.store(profile_.GetInt(kGpsInterfaceSection, "NoGpsInit", 0) == 0);
  const std::int64_t now = clock_.RealtimeNs();
  state_.gpsTime.SetUtcNs(now);
  state_.fixTime = WholeSecondsOf(now);
  state_.pcTime = state_.fixTime;
  state_.fixSeconds = static_cast<float>((now / 1'000'000) % 60'000) / 1000.0f;
  link_.ppsEdgeTimeNs.store(now);
  markNs_ = now;
  queue_.SetTimerHandler([this](int id) { OnTimer(id); });
  RefreshTimeZone();
}

CReceiverEngine::~CReceiverEngine() { Shutdown(); }

// --- Threads ----------------------------------------------------------------

void CReceiverEngine::StartThread() {
  engineThread_ = std::thread([this] {
    while (queue_.RunOne()) {
    }
  });
}

void CReceiverEngine::Shutdown() {
  if (shutDown_) return;
  shutDown_ = true;
  closing_.store(true);
  queue_.Quit();
  if (engineThread_.joinable()) engineThread_.join();
  // The engine thread has ended: from here on this thread owns the state.
  // The data logs close while the link still runs, so that the commands
  // ending what a log asked of the receiver reach it.
  if (logs_->CloseLogs()) LetTransmitListEmpty();
  StopLink();
  SaveOptions();
}

void CReceiverEngine::LetTransmitListEmpty() {
  if (!port_) return;
  const std::int64_t end = clock_.MonotonicNs() + kTransmitAtExitLimitNs;
  while (!link_.transmitList.IsEmpty() && clock_.MonotonicNs() < end) clock_.SleepFor(kPauseSlice);
  // The command taken last may still be on its way into the port.
  clock_.SleepFor(kPauseSlice);
}

void CReceiverEngine::Post(std::function<void(CReceiverEngine&)> fn) {
  queue_.Post([this, fn = std::move(fn)] { fn(*this); });
}

void CReceiverEngine::EchoWhenIdle(std::string line) {
  queue_.PostWhenIdle([this, line = std::move(line)] { EchoRawData(line); });
}

void CReceiverEngine::PostReceived() { queue_.Post([this] { DispatchReceived(); }); }
void CReceiverEngine::PostTick() { queue_.Post([this] { OnPpsTick(); }); }

bool CReceiverEngine::Pause(std::chrono::milliseconds duration) {
  // Real pauses are cut into slices so that closing the program never waits
  // for a long one to end.
  const std::int64_t end = clock_.MonotonicNs() + duration.count() * 1'000'000;
  for (;;) {
    if (closing_.load()) return false;
    const std::int64_t left = end - clock_.MonotonicNs();
    if (left <= 0) return true;
    clock_.SleepFor(std::min<std::chrono::nanoseconds>(std::chrono::nanoseconds(left), kPauseSlice));
  }
}

// --- Start-up ---------------------------------------------------------------

void CReceiverEngine::InitialUpdate() {
  RefreshTimeZone();
  state_.navFormat = profile_.GetInt(kViewSection, "Data", 0);
  state_.satelliteSortMode = profile_.GetInt(kViewSection, "Satellite Sort Mode", kSortUnsorted);
  if (ValidSortMode(state_.satelliteSortMode) != state_.satelliteSortMode) {
    state_.satelliteSortMode = kSortUnsorted;
    profile_.WriteInt(kViewSection, "Satellite Sort Mode", kSortUnsorted);
  }
  state_.tickSound = profile_.GetInt(kViewSection, "Sound", 1) != 0;
  state_.oolSound = profile_.GetInt(kViewSection, "Sound OOL", 1) != 0;
  state_.clockDisplayMode = profile_.GetInt(kViewSection, "Clock Display Mode Enum", 0);
  // The PC clock mode starts on the PC's time; no time message has labelled
  // a second yet, so the panels wait for the first one.
  if (state_.clockDisplayMode == 1) {
    const std::int64_t now = clock_.RealtimeNs();
    state_.form.bigClockText =
        FormatTime(WholeSecondsOf(now), "%H:%M:%S.") + fmt::format("{:03d}", now / 1'000'000 % 1000);
    state_.fixTime = UtcSeconds{};
    state_.fixSeconds = 0;
  } else {
    state_.form.bigClockText.clear();
  }

  portSettings_.Load(profile_, [this] { return ports_.ProbePorts(); });
  ApplyPortSettings(portSettings_);
  SetInterfaceType(portSettings_.InterfaceType());

  SyncSettings sync;
  sync.Load(profile_);
  ApplySyncSettings(sync);
  TimeExportSettings exportSettings;
  exportSettings.Load(profile_);
  ApplyTimeExportSettings(exportSettings);
  TimingParameters timing;
  timing.Load(profile_);
  // Stored only: the receiver gets the values once it is set up, and the
  // time object carries them from then on.
  timing_ = CommandValuesOf(timing);
  LoadRxModes();
  correctRollover_ = WeekRolloverCorrectionOn(profile_);
  ApplyRolloverReference();

  if (navigation_) {
    const Position reference = navigation_->GetReferenceLocation();
    state_.gpsTime.SetReferencePosition(reference.latitude, reference.longitude);
    PublishNavigation();
  }
  ShowForm();
  // The first "received" and the first tick may now be posted.
  link_.receiveReady->Leave(1);
  link_.ppsReady->Leave(1);
}

void CReceiverEngine::BeginInitialization() {
  state_.form.bigClockText = "Initializing...";
  ui_.SetBigClockText(state_.form.bigClockText, BigClockColour::DarkBlue);
  SetStatusMessage("Initialization");
  if (!closing_.load()) OpenPort();
  StartAfterOpen(false);
}

void CReceiverEngine::StartAfterOpen(bool quiet) {
  const std::int64_t stampBefore = link_.ppsEdgeTimeNs.load();
  if (!closing_.load()) StartReceiver(quiet);
  const std::int64_t now = clock_.RealtimeNs();
  // An edge stamped during the set-up keeps its stamp: its tick may be
  // waiting, and would otherwise measure the PC clock at this moment as if
  // it were the edge.
  std::int64_t unchanged = stampBefore;
  link_.ppsEdgeTimeNs.compare_exchange_strong(unchanged, now);
  markNs_ = now;
  state_.pcTime = WholeSecondsOf(now);
  if (linkDown_) return;  // the clock says so until the link is back
  state_.form.bigClockText = "waiting...";
  ui_.SetBigClockText(state_.form.bigClockText, BigClockColour::DarkBlue);
}

// --- Received messages ------------------------------------------------------

void CReceiverEngine::DispatchReceived() {
  if (closing_.load()) return;
  // The search reads receiveList itself and leaves receiveReady when done.
  if (SearchInProgress()) return;
  if (InterfaceTypeInfoOf(InterfaceType()).decoder == Decoder::None) return;
  while (!link_.receiveList.IsEmpty()) {
    DispatchOne(link_.receiveList.RemoveHead());
    if (closing_.load()) return;
  }
  link_.receiveReady->Leave(1);
}

void CReceiverEngine::DispatchOne(const std::string& message) {
  switch (InterfaceTypeInfoOf(InterfaceType()).decoder) {
    case Decoder::LoranCheck: {
      const std::string line = TrimWhite(message);
      const bool alphanumeric = std::all_of(line.begin(), line.end(), IsAsciiAlnum);
      EchoRawData((alphanumeric ? "-> " : "?  ") + line);
      break;
    }
    case Decoder::Oncore:
      if (std::string text = DecodeOncoreMessage(*this, message); !text.empty())
        EchoRawData("-> " + text);
      break;
    case Decoder::Cmc:
      if (std::string text = DecodeCmcMessage(*this, message); !text.empty())
        EchoRawData("-> " + text);
      break;
    case Decoder::Nmea:
      if (!message.empty() && message[0] == '$' && DecodeNmeaSentence(*this, message))
        EchoRawData("-> " + message);
      else
        EchoRawData("?  " + message);
      break;
    case Decoder::None:
      break;
  }
  if (gpsdFeed_ != nullptr) FeedGpsdMessage(message);
}

void CReceiverEngine::EchoRawData(std::string text) {
  while (!text.empty() && (text.back() == '\r' || text.back() == '\n')) text.pop_back();
  logs_->WriteRawLine(text);
  ui_.AppendRawData(text);
}

// --- The 1PPS tick and the timers ---------------------------------------------

void CReceiverEngine::OnTimer(int timerId) {
  if (closing_.load()) return;
  switch (timerId) {
    case kTickIndicatorTimer:
      queue_.KillTimer(kTickIndicatorTimer);
      ShowTickOff();
      break;
    case kSilenceWatchdogTimer:
      if (!portSettings_.autoRestart || linkDown_) break;
      // As at a start: the receiver modes as stored, for the receiver in force.
      LoadRxModes();
      state_.receiverNotFound = false;
      SearchReceiver();
      queue_.SetTimer(kSilenceWatchdogTimer, kSilenceWatchdogRetryMs);
      break;
    case kDefaultsTimer:
      if (!portSettings_.autoRestart || linkDown_) break;
      SendCommand("@@Cf");
      queue_.KillTimer(kDefaultsTimer);
      break;
    case kReconnectTimer:
      TryReconnect();
      break;
    case kLinkDownTimer:
      ShowLinkDownSecond();
      break;
  }
}

// --- Link -----------------------------------------------------------------------

void CReceiverEngine::ApplyPortSettings(const PortSettings& settings) {
  portSettings_ = settings;
  if (state_.devicePath.empty()) state_.devicePath = DevicePathForPort(settings.portName);
  link_.ppsLine.store(settings.ppsLineIndex);
  SerialSettings& serial = state_.serial;
  serial.baudRate = settings.BaudRate();
  serial.dataBits = settings.dataBitsIndex == 1 ? 8 : 7;
  // Dialog order None, Odd, Even, Space, Mark; driver codes 0 none, 1 odd,
  // 2 even, 3 mark, 4 space.
  static constexpr int kParityCodes[] = {0, 1, 2, 4, 3};
  const int parityIndex = std::clamp(settings.parityIndex, 0, 4);
  serial.parityEnabled = parityIndex != 0;
  serial.parity = kParityCodes[parityIndex];
  serial.stopBits = settings.stopBitsIndex == 1 ? 2 : 0;
  serial.handshake = std::clamp(settings.handshakeIndex, 0, 3);
  state_.minimizeInit = settings.minimizeInit;
}

void CReceiverEngine::ReconfigureLink(const PortSettings& settings) {
  const int newType = settings.InterfaceType();
  if (newType == kMotorolaBinary && !linkDown_) SendCommandWaitReply(std::string("@@Wb\x00\x00", 6));
  // Anything that names another link (or another PPS device, which the
  // line thread takes its edges from) opens it anew; so does a link that
  // is down, at once rather than at its next try.
  const bool reopen = !SameLink(settings, portSettings_) || linkDown_ || !port_;
  ApplyPortSettings(settings);
  if (reopen) {
    state_.devicePath = DevicePathForPort(settings.portName);
    OpenPort();
  } else {
    ConfigurePort();
  }
  SetSearchInProgress(!settings.minimizeInit);
  SetInterfaceType(newType);
  ConfigurePort();
  StartReceiver();
  ClearDisplay();
  if (newType == kMotorolaBinary)
    queue_.SetTimer(kDefaultsTimer, kDefaultsTimerMs);
  else
    queue_.KillTimer(kDefaultsTimer);
}

void CReceiverEngine::StopLink() {
  linkThreads_.Stop();
  link_.receiveList.RemoveAll();
  link_.transmitList.RemoveAll();
}

void CReceiverEngine::CloseLink() {
  StopLink();
  port_.reset();
  ppsSource_.reset();
}

bool CReceiverEngine::OpenPort() {
  CloseLink();
  std::string error;
  if (!OpenLink(&error, false)) {
    const std::string text = "ERROR: while opening GPS port " + PortDescription(portSettings_) + " - " + error;
    ui_.ShowMessage(MessageIcon::Warning, text);
    EchoRawData(text);
    EnterLinkDown();
    return false;
  }
  linkDown_ = false;
  queue_.KillTimer(kReconnectTimer);
  queue_.KillTimer(kLinkDownTimer);
  return true;
}

bool CReceiverEngine::OpenLink(std::string* error, bool quiet) {
  port_ = ports_.Open(portSettings_, error);
  if (!port_) return false;
  ++linkGeneration_;
  ConfigurePort();
  ApplyRolloverReference();
  // Without its PPS device the link still runs: the seconds are then
  // message-driven.
  if (portSettings_.ppsLineIndex == kPpsDeviceLine) {
    std::string ppsError;
    ppsSource_ = ports_.OpenPpsDevice(portSettings_.ppsDevice, &ppsError);
    if (!ppsSource_) {
      const std::string text = "ERROR: while opening the 1PPS device " + portSettings_.ppsDevice + " - " + ppsError;
      if (!quiet) ui_.ShowMessage(MessageIcon::Warning, text);
      EchoRawData(text);
    }
  }
  // The edge state starts fresh with the threads; what was in flight for
  // the link before is forgotten.
  state_.pulseCounter = 0;
  link_.linkFailed.store(false);
  ReleaseReceiveSide();
  if (!manualLink_) linkThreads_.Start(*port_, ppsSource_.get());
  return true;
}

void CReceiverEngine::ApplyWeekRolloverCorrection(bool on) {
  correctRollover_ = on;
  ApplyRolloverReference();
}

// A capture played back is dated by its own note, as qor32-decode dates it;
// a live receiver by the day this program was built.
void CReceiverEngine::ApplyRolloverReference() {
  state_.rolloverReference.reset();
  if (!correctRollover_) return;
  const std::optional<std::chrono::sys_days> recorded = port_ ? port_->RecordedOn() : std::nullopt;
  state_.rolloverReference = UtcSeconds(recorded.value_or(BuildDate()));
}

void CReceiverEngine::ReleaseReceiveSide() {
  link_.receiveReady->Leave(1);  // fails harmlessly when already released
  link_.ppsReady->Leave(1);
}

void CReceiverEngine::ConfigurePort() {
  if (!port_) return;
  std::string error;
  if (!port_->Configure(state_.serial, &error))
    EchoRawData("ERROR: while configuring GPS port " + PortDescription(portSettings_) + " - " + error);
}

bool CReceiverEngine::SetPortRate(unsigned baudRate) {
  if (!port_ || !port_->SetRate(baudRate)) return false;
  state_.serial.baudRate = baudRate;
  Pause(std::chrono::milliseconds(250));
  return true;
}

// --- Time zone, position, display -------------------------------------------------

void CReceiverEngine::RefreshTimeZone() {
  const std::int64_t nowSeconds = clock_.RealtimeNs() / 1'000'000'000;
  state_.timeZone = clock_.LocalZone(nowSeconds);
  // UTC = local time + offset.
  const int offset = -state_.timeZone.gmtOffsetSeconds / 60;
  const bool changed = offset != state_.localOffsetMinutes;
  state_.localOffsetMinutes = offset;
  if (changed) OnLocalOffsetChanged();
}

// A receiver kept in local time is told the new zone.
void CReceiverEngine::OnLocalOffsetChanged() {
  if (InterfaceType() == kMotorolaBinary && state_.gpsRxInLocalTime && !SearchInProgress())
    SendTimeAndZone();
}

void CReceiverEngine::UpdatePositionDisplay(double latitude, double longitude,
                                            double ellipsoidHeight, double mslHeight) {
  if (!navigation_) return;
  std::string square =
      navigation_->UpdatePosition(latitude, longitude, ellipsoidHeight, mslHeight, state_.gpsMode);
  if (square == state_.form.gridSquareText) return;
  state_.form.gridSquareText = std::move(square);
  ui_.SetGridSquareText(state_.form.gridSquareText);
}

void CReceiverEngine::ClearDisplay() {
  FormTexts& form = state_.form;
  for (std::string* text : {&form.utcPanelText, &form.pcPanelText, &form.siderealPanelText,
                            &form.latitudeText, &form.longitudeText, &form.altitudeGpsText,
                            &form.altitudeMslText})
    text->clear();
  ui_.SetSatelliteRows(state_.satelliteGrid.Clear());
  state_.channelsSpare.fill(emptyChannel);
  if (navigation_) {
    navigation_->ClearAccuracy();
    PublishNavigation();
  }
  ShowForm();
}

void CReceiverEngine::ApplySyncSettings(const SyncSettings& settings) {
  syncSettings_ = settings;
  state_.syncMode = settings.mode >= 1 && settings.mode <= 5 ? settings.mode : 0;
  state_.syncLimitOn = settings.limitOn;
  state_.syncLimitMs = settings.limitMs;
  state_.syncMaxCorrection = settings.MaxCorrection();
  syncLimitSuspended_ = false;
}

void CReceiverEngine::ShowForm() { ui_.SetFormTexts(state_.form); }

void CReceiverEngine::PublishIdentity() {
  if (navigation_) navigation_->SetReceiver(InterfaceType(), state_.receiverModel);
  ui_.SetReceiverIdentity(ReceiverIdentity{InterfaceType(), state_.receiverModel, state_.channelCount,
                                           state_.hasTraim, state_.firmwareVersion, state_.hasDgps,
                                           SearchInProgress()});
}

void CReceiverEngine::SaveOptions() {
  profile_.WriteInt(kViewSection, "Data", state_.navFormat);
  profile_.WriteInt(kViewSection, "Time Sync Mode", state_.syncMode);
  profile_.WriteInt(kViewSection, "Satellite Sort Mode", state_.satelliteSortMode);
  profile_.WriteInt(kViewSection, "Clock Display Mode Enum", state_.clockDisplayMode);
  profile_.WriteInt(kViewSection, "Sound", state_.tickSound ? 1 : 0);
  profile_.WriteInt(kViewSection, "Sound OOL", state_.oolSound ? 1 : 0);
  // The two receiver modes that a search switches off for other receivers.
  profile_.WriteInt(kRxSettingsSection, "Emulate Pvt6", rxModes_.emulatePvt6 ? 1 : 0);
  profile_.WriteInt(kRxSettingsSection, "Gps Rx On Local Time", rxModes_.gpsRxInLocalTime ? 1 : 0);
  profile_.Flush();
}

// --- Status bar -------------------------------------------------------------------

void CReceiverEngine::SetAntennaStatus(int state) {
  if (auto look = antennaPane_.Show(state, AntennaLook)) ui_.SetStatusPane(StatusPane::Antenna, *look);
}

void CReceiverEngine::SetPositionMode(int mode) {
  if (auto look = positionPane_.Show(mode, PositionModeLook))
    ui_.SetStatusPane(StatusPane::PositionMode, *look);
}

void CReceiverEngine::SetStatusMessage(std::string text) {
  statusMessage_.Set(std::move(text));
  ui_.SetStatusMessage(statusMessage_.Get());
}

bool CReceiverEngine::AddStatusMessage(std::string_view text) {
  if (!statusMessage_.Add(text)) return false;
  ui_.SetStatusMessage(statusMessage_.Get());
  return true;
}

bool CReceiverEngine::RemoveStatusMessage(std::string_view text) {
  if (!statusMessage_.Remove(text)) return false;
  ui_.SetStatusMessage(statusMessage_.Get());
  return true;
}

void CReceiverEngine::ShowTickOn() { ui_.ShowTick(true); }
void CReceiverEngine::ShowTickOff() { ui_.ShowTick(false); }

}  // namespace qor32
