#pragma once
// The engine half of the main view: it owns the receiver state, the port and
// the I/O threads, runs on its own thread one event at a time, and tells the
// windows what to show through IUiSink.

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "engine/EventQueue.h"
#include "model/IClock.h"
#include "model/IProfile.h"
#include "model/ILogWriter.h"
#include "model/INavigation.h"
#include "model/ISound.h"
#include "model/IUiSink.h"
#include "model/ReceiverState.h"
#include "model/StatusBar.h"
#include "gpsd/GpsdFeed.h"
#include "link/Commands.h"
#include "model/IPort.h"
#include "model/IPpsSource.h"
#include "link/LinkShared.h"
#include "link/LinkThreads.h"
#include "link/PortSettings.h"
#include "logging/ILogHost.h"
#include "protocols/IDecoderHost.h"
#include "receiver/AdvancedCommands.h"
#include "receiver/RxModeSettings.h"
#include "timing/SyncSettings.h"
#include "timing/TimeExport.h"
#include "timing/TimingParameters.h"

namespace qor32 {

class IQualitySink;

inline constexpr const char* kViewSection = "QorView";

inline constexpr std::uint32_t kTickIndicatorMs = 300;
// The tries to open a lost link again come 1, 2, 4, ... seconds apart, at
// most this far apart.
inline constexpr std::uint32_t kReconnectFirstMs = 1000;
inline constexpr std::uint32_t kReconnectLongestMs = 30000;
inline constexpr std::uint32_t kLinkDownStatusMs = 1000;
inline constexpr std::uint32_t kSilenceWatchdogRetryMs = 30000;

// It is the decoders' host (protocols/IDecoderHost.h: all a decoder may do)
// and the data logs' (logging/ILogHost.h).
class CReceiverEngine : public IDecoderHost, public ILogHost {
 public:
  CReceiverEngine(IClock& clock, IProfile& profile, IUiSink& ui, IPortFactory& ports);
  // Stops everything and saves the options (see Shutdown).
  ~CReceiverEngine() override;

  // --- Threads -----------------------------------------------------------
  // Runs the event queue on the engine thread. Without it, tests run the
  // queue with Queue().ProcessPending() on their own thread.
  void StartThread();
  // Sets closing, ends the engine thread, stops the I/O threads, closes the
  // port and writes the options. Safe to call twice.
  void Shutdown();
  // Runs fn on the engine thread.
  void Post(std::function<void(CReceiverEngine&)> fn);
  // A line for the raw data window from another part of the program (the
  // gpsd server), echoed on the engine thread once no receiver event waits:
  // however many come, a second's events never queue behind them.
  void EchoWhenIdle(std::string line);
  CEventQueue& Queue() { return queue_; }
  bool Closing() const { return closing_.load(); }
  void SetClosing() { closing_.store(true); }

  // --- Window messages, on the engine thread -----------------------------
  void InitialUpdate();
  void BeginInitialization();   // 0x8013
  void DispatchReceived();      // 0x800A
  void OnPpsTick();             // 0x800C
  void OnTimer(int timerId);

  // --- Operations other parts call --------------------------------------
  void EchoRawData(std::string text);
  // The raw data window opened (or closed): the decoders build their full
  // lines only while someone reads them.
  void SetRawDataShown(bool shown) { state_.rawDataShown = shown; }
  void ApplyPortSettings(const PortSettings& settings);
  // The port dialog was accepted with these settings.
  void ReconfigureLink(const PortSettings& settings);
  void RefreshTimeZone();
  void UpdatePositionDisplay(double latitude, double longitude, double ellipsoidHeight,
                             double mslHeight) override;
  void ClearDisplay();
  // The "Set PC Clock" dialog was confirmed (or read at start).
  void ApplySyncSettings(const SyncSettings& settings);
  const SyncSettings& Sync() const { return syncSettings_; }
  const CSyncReport& SyncReport() const { return syncReport_; }
  // The timing parameters were confirmed: the 1PPS offsets of the time
  // object follow them, and the follow-up of the interface type runs.
  void ApplyTimingSettings(const TimingCommandValues& values);
  // Sends the timing values last confirmed.
  void ApplyTimingSettings();
  const TimingCommandValues& Timing() const { return timing_; }
  // The exporter that hands each second to an NTP daemon; it must outlive
  // the engine thread. Without one nothing is exported.
  void SetTimeExport(ITimeExport* exporter) { timeExport_ = exporter; }
  // The "Time Export" settings were confirmed (or read at start): the
  // exporter opens its channels, and what it cannot open is shown.
  void ApplyTimeExportSettings(const TimeExportSettings& settings);
  // "Correct GPS week rollover", as the port dialog stored it.
  void ApplyWeekRolloverCorrection(bool on);
  const TimeExportSettings& TimeExportConfig() const { return timeExportSettings_; }
  // The gpsd server that gets each second and each received message; it
  // must outlive the engine thread. Without one nothing is built for it.
  void SetGpsdFeed(IGpsdFeed* feed) { gpsdFeed_ = feed; }
  // The time quality recorder that takes each second's sample; it must
  // outlive the engine thread. Without one nothing is recorded.
  void SetQualitySink(IQualitySink* sink) { qualitySink_ = sink; }
  // The jitter of the edge stamps that the exported precision comes from.
  const CEdgeJitter& EdgeJitter() const { return edgeJitter_; }
  // A new mode or limit counts the clock resets from 0 again.
  void ResetSyncReport() { syncReport_.Reset(); }

  // Opens the port of the settings and starts the I/O threads. When it
  // cannot be opened, a box says why and the link is down: it is tried again
  // as after a loss.
  bool OpenPort();
  void ConfigurePort();
  // --- A lost link (engine/LinkRecovery.cpp) -----------------------------------
  // An I/O thread found the link gone (errno of the failed call, 0 for end
  // of file): posted to the engine thread. Any thread.
  void ReportLinkLost(int error);
  // On the engine thread: said once, the port closed, the link down; it is
  // then tried again 1, 2, 4, ... (at most 30) seconds apart. A loss of a
  // link already replaced is ignored.
  void OnLinkLost(std::uint64_t generation, int error);
  // Whether the link is down (lost, or not opened): no ticks, no clock
  // setting, no export, and a status second each second.
  bool LinkDown() const { return linkDown_; }
  // Counts the opens of the link; a loss names the one it ended.
  std::uint64_t LinkGeneration() const { return linkGeneration_.load(); }
  bool SetPortRate(unsigned baudRate);
  // Tests drive the port themselves: the I/O threads are not started.
  void SetManualLink(bool manual) { manualLink_ = manual; }
  IPort* Port() { return port_.get(); }
  // The kernel PPS device the edges come from, or null.
  IPpsSource* PpsDevice() { return ppsSource_.get(); }

  // --- Finding and setting up the receiver (engine/ReceiverSetup.cpp) --------
  // Reloads the receiver settings, searches; shows the not-found box when
  // the search fails (unless quiet, or the program is closing).
  void StartReceiver(bool quiet = false);
  // Finds the receiver, runs its family's set-up; true when it answered.
  bool SearchReceiver();
  // What a probe found: the receiver's type and the rate it answered at.
  struct FoundReceiver {
    int type;
    unsigned rate;
  };
  // The search hands on what it found: the set-up runs at that rate, and
  // the port settings keep it with the type.
  std::optional<FoundReceiver> AutoSearch();
  std::optional<FoundReceiver> ProbeMotorola();
  std::optional<FoundReceiver> ProbeGarmin();
  std::optional<FoundReceiver> ProbeCmc();
  bool ProbeType(int type);
  // The status-bar description of an Oncore receiver.
  std::string ReceiverDescription(bool nmea, bool rxOnly) const;

  // --- Configuration command sets (engine/ConfigurationCommands.cpp) --------
  const RxModeSettings& RxModes() const { return rxModes_; }
  void SetRxModes(const RxModeSettings& settings);
  // Reads "GPS Rx Settings" anew for the receiver in force (a 0-D mode that
  // it lacks becomes 2-D, in the store too); the pulse mode is kept.
  void LoadRxModes();
  // The receiver modes dialog was confirmed: the settings are kept (the
  // dialog stores them) and the follow-up of the interface type runs.
  void ApplyRxModes(const RxModeSettings& settings);
  // What a confirmed settings dialog leads to, by interface type: the
  // family's command set, the whole search again, or nothing.
  enum class SettingsFollowUp { ReferenceLocation, Timing, ReceiverModes };
  void AfterSettingsDialog(SettingsFollowUp which);
  void ApplyReceiverModes();
  // --- Advanced receiver commands (engine/AdvancedCommandSending.cpp) ---------
  // Confirmed by the user: each does nothing unless the interface is
  // "Motorola Binary".
  void StartSelfTest();
  void StartSelfSurvey();
  // Sends the confirmed channel assignments (after the satellite selection
  // in force) and clears the satellite and position displays.
  void SendManualSatSelect(const ManualSatChannels& channels);
  void SendTimeAndZone();
  void SendReferencePosition();
  void SetMeasurementOutput(bool on) override;
  std::string BuildTraimCommand(int channels) const;
  // Completes the command with its family's checksum, queues it for the
  // transmit thread, echoes it, then pauses or drains receiveList through
  // the family's decoder.
  void SendCommand(const std::string& command) override;
  // Sends as SendCommand does, then waits (draining receiveList itself) for
  // the reply the command gets. False on time-out, or for a command that has
  // no reply rule (it is then not sent).
  bool SendCommandWaitReply(const std::string& command);
  // Waits on the engine thread in short slices; false when closing cut it.
  bool Pause(std::chrono::milliseconds duration);

  // --- Status bar ---------------------------------------------------------
  void SetAntennaStatus(int state) override;
  void SetPositionMode(int mode) override;
  void SetStatusMessage(std::string text) override;
  const std::string& GetStatusMessage() const { return statusMessage_.Get(); }
  bool AddStatusMessage(std::string_view text);
  bool RemoveStatusMessage(std::string_view text);
  void ShowTickOn();
  void ShowTickOff();
  void ShowForm() override;
  void SetReceiverIdText(const std::string& text) override { ui_.SetReceiverIdText(text); }
  void AppendReceiverId(const std::string& line) override { ui_.AppendReceiverId(line); }
  void SetPpsEventsEnabled(bool enabled) override { link_.ppsEventsEnabled.store(enabled); }
  void SetTimer(int timerId, std::uint32_t intervalMs) override { queue_.SetTimer(timerId, intervalMs); }
  void KillTimer(int timerId) override { queue_.KillTimer(timerId); }
  bool TimerActive(int timerId) const override { return queue_.TimerActive(timerId); }

  // --- State --------------------------------------------------------------
  ReceiverState& State() override { return state_; }
  const ReceiverState& State() const override { return state_; }
  LinkShared& Link() { return link_; }
  IClock& Clock() { return clock_; }
  std::int64_t RealtimeNs() const override { return clock_.RealtimeNs(); }
  IProfile& Profile() { return profile_; }
  IUiSink& Ui() override { return ui_; }
  const PortSettings& Settings() const { return portSettings_; }
  int InterfaceType() const override { return link_.interfaceType.load(); }
  void SetInterfaceType(int type) {
    link_.interfaceType.store(type);
    PublishIdentity();
  }
  // Tells the windows the interface type and the receiver's identity.
  void PublishIdentity() override;
  bool SearchInProgress() const { return link_.searchInProgress.load(); }
  void SetSearchInProgress(bool on) { link_.searchInProgress.store(on); }
  bool PortOpen() const { return port_ != nullptr; }
  // The navigation engine that takes the fixes; it must outlive the engine
  // thread. Without one the decoders' values stay in State().nav.
  void SetNavigation(INavigation* navigation);
  INavigation* Navigation() { return navigation_; }
  void SetLogs(ILogWriter* logs) { logs_ = logs ? logs : &noLogs_; }
  ILogWriter& Logs() override { return *logs_; }
  void SetSound(ISound* sound) { sound_ = sound ? sound : &noSound_; }

  // --- The second ---------------------------------------------------------
  // Rebuilds the clock texts from fixTime and the PC time, once a second.
  void UpdateTimeDisplay() override;
  // The clock routine: measures PC minus UTC at the second mark, and sets the
  // PC clock when the sync settings say so. Called by the tick, or by a
  // decoder when a time message stands in for the missing tick.
  void SyncPcClock() override;

  // --- Seams of the Oncore decoders (engine/OncoreSeams.cpp) -----------------
  // The satellites grid: the refresh of its rows from the channel table, one
  // summary cell (rows 18 to 21), and the hand-over of the summary cells
  // written since the last refresh.
  void UpdateSatelliteTable() override;
  // The Az-El chart gets the satellites above the horizon of the last
  // refresh (after a change of the rows, and when the user opens it).
  void RefreshAzElChart();
  // A header button of the grid chose a sort order (0x800D): the rows are
  // refreshed in it.
  void SetSatelliteSortMode(int mode);
  void SetSatelliteCell(int row, int column, const std::string& text) override;
  void FlushSatelliteCells() override;
  // What the decoders tell the navigation engine besides the fix, kept by
  // the installed navigation engine (State().nav without one); the rules of
  // each setter (negatives ignored and so on) are NavigationInputs'.
  NavigationInputs& Nav() { return navigation_ ? navigation_->Inputs() : state_.nav; }
  const NavigationInputs& Nav() const { return navigation_ ? navigation_->Inputs() : state_.nav; }
  void NavSetDops(double gdop, double pdop, double hdop, double vdop, double tdop) override;
  std::string NavDopText() const override { return Nav().DopText(); }
  // A new dimension queries a "Motorola Binary" receiver's position-hold
  // state, once the message being decoded is done.
  void NavSetFixDimension(int dimension) override;
  int NavFixDimension() const override { return Nav().fixDimension; }
  void NavSetTrackedSatellites(int count) override;
  void NavSetSpeed(double knots) override;
  void NavSetHeading(double degrees) override;
  void NavSetSolutionQuality(int code) override;
  // Geoid height above the ellipsoid in metres, from the source that the
  // coordinate part installs; nothing while no source is installed, and the
  // decoders then leave a missing MSL height at 0.
  void SetGeoidSource(std::function<double(double, double)> source) { geoidSource_ = std::move(source); }
  std::optional<double> GeoidSeparation(double latitude, double longitude) const override;

  // --- The reference location (engine/NavigationSeams.cpp) --------------------
  // Stores it in the navigation engine, gives it to the sidereal time and
  // then to the receiver: sent to "Motorola Binary" and "Garmin NMEA"
  // receivers, nothing for the "Rx Only" types, a new search for the others.
  void SetReferenceLocation(const Position& reference, bool loadOnStart);
  // "from Average" and "from Current": false (and a message) when there is no
  // position to take yet.
  bool ReferenceFromAverage();
  bool ReferenceFromCurrent();
  // Hands the windows the navigation engine's report when it changed.
  void PublishNavigation();

 private:
  void PostReceived();
  void PostTick();
  void DispatchOne(const std::string& message);
  void QueueCommand(const PreparedCommand& command);
  void DrainReceived(AfterQueueing how);
  void StopLink();
  // At the end of the run: lets the transmit side write what is queued
  // (the data logs' off commands) before the link stops.
  void LetTransmitListEmpty();
  // Stops the threads and closes the port and the PPS device.
  void CloseLink();
  // Opens the port and the PPS device and starts the threads; false with
  // the port's reason. Quiet: a PPS device that does not open is not shown
  // in a box.
  bool OpenLink(std::string* error, bool quiet);
  void EnterLinkDown();
  void TryReconnect();
  void ShowLinkDownSecond();
  // What follows an open: the set-up of the receiver, then "waiting...".
  void StartAfterOpen(bool quiet);
  // Receive and tick posts may go again.
  void ReleaseReceiveSide();
  void SaveOptions();
  void OnLocalOffsetChanged();
  void PlayTickSound(bool secondZero);
  // inLeapSecond: the time set is the inserted second, which the log names 60.
  void SetClockAt(std::int64_t setNs, std::int64_t errorMs, bool inLeapSecond);
  void ExportSample(std::int64_t markNs, std::int64_t markUtcNs, bool fromTick);
  // Whether the settings have the clock set, or the seconds exported.
  bool ClockSettingOn() const;
  bool ExportingOn() const;
  // The message pane's word on the clock: setting off, or why the last
  // second was not used.
  void ShowClockNote();
  void DecideLogSecond();
  // The second's time quality sample, to the recorder (engine/QualitySeams.cpp).
  void RecordQualitySample(const SecondStatus& second);
  // The family set-ups of the search; each ends in SetupSucceeded or
  // SetupFailed.
  bool SetUpMotorola(int found);
  bool SetUpGarmin();
  bool SetUpCmc(int type);
  bool SetUpRxOnly(int type);
  bool SetUpGenericNmea();
  bool SetupSucceeded(int found, bool result);
  bool SetupFailed(const std::string& error);
  void ResetIdentity(int model);
  void TakeHandChosenIdentity();
  void SendCmcRequests();
  void DrainThrough(Decoder decoder);
  bool ApplyRate(unsigned rate);
  // The rate a probe found becomes the link's, for the set-up and in the
  // stored port settings (with the type, when storeType).
  void AdoptFound(const FoundReceiver& found, bool storeType);
  // A Garmin command, after the pause that keeps commands apart; a
  // Garmin's success is a sentence that the enabled list turns on.
  void SendGarminCommand(const std::string& command);
  bool WaitForNmeaSentence(std::string_view formatter, std::chrono::milliseconds limit);
  // The CMC probe at one rate: the binary identification, or a unit in
  // NMEA mode switched to binary.
  bool ProbeCmcAt(unsigned rate);
  // A line for the NMEA common-format log, in a logging second only.
  void WriteLogLine(const std::string& line);
  // The gpsd server's seam (engine/GpsdSeams.cpp): after each decoded message;
  // and after each second's clock texts, where a tick's edge is noted.
  void FeedGpsdMessage(const std::string& message);
  void NoteGpsdEdge();
  void SendGpsdSecond(std::int64_t arrivalNs);
  GpsdDevice GpsdDeviceNow() const;

  IClock& clock_;
  IProfile& profile_;
  IUiSink& ui_;
  // Whether the sink reads the panels' and the grid's texts (asked once).
  const bool displayTexts_;
  IPortFactory& ports_;

  ReceiverState state_;
  LinkShared link_;
  PortSettings portSettings_;
  INavigation* navigation_ = nullptr;
  CNoLogs noLogs_;
  ILogWriter* logs_ = &noLogs_;
  CNoSound noSound_;
  ISound* sound_ = &noSound_;
  SyncSettings syncSettings_;
  TimingCommandValues timing_;
  RxModeSettings rxModes_;
  bool manualLink_ = false;
  bool linkDown_ = false;
  std::uint32_t reconnectDelayMs_ = kReconnectFirstMs;
  std::atomic<std::uint64_t> linkGeneration_{0};
  // The rate the port settings ask for, remembered while the probes try
  // others.
  unsigned configuredRate_ = 9600;
  // The rate a receiver in NMEA or LORAN mode answered at: it is switched
  // to binary there and back to its mode there.
  unsigned textModeRate_ = 9600;
  CSyncReport syncReport_;
  // The PC's reading at the last second mark, for the clock texts: the edge
  // stamp of a tick, or the moment a message stood in for it. Kept apart
  // from the line thread's stamp, which a waiting tick still needs.
  std::int64_t markNs_ = 0;
  ITimeExport* timeExport_ = nullptr;
  IGpsdFeed* gpsdFeed_ = nullptr;
  // The label the last time message set, and the last 1PPS edge with its
  // label.
  UtcSeconds gpsdLabel_{};
  UtcSeconds gpsdEdgeLabel_{};
  GpsdTimeMark gpsdEdge_;
  IQualitySink* qualitySink_ = nullptr;
  // The step of the PC clock made in this second, for its quality sample.
  std::optional<std::int64_t> clockStepNs_;
  TimeExportSettings timeExportSettings_;
  CEdgeJitter edgeJitter_;
  // After a failed set the error limit no longer triggers sets until the
  // user confirms the sync settings again.
  bool syncLimitSuspended_ = false;
  // The hand-off the settings ask for, and what kept the last second from it.
  ClockHandOff handOff_ = ClockHandOff::Off;
  SecondGate secondGate_ = SecondGate::None;
  std::string clockNote_;
  // The week-rollover correction measures dates against the day a capture
  // played back was recorded, else the day the program was built.
  bool correctRollover_ = true;
  void ApplyRolloverReference();
  int lastLatencyShown_ = 0;
  UtcSeconds lastSoundSecond_{};
  std::unique_ptr<IPort> port_;
  std::unique_ptr<IPpsSource> ppsSource_;
  CLinkThreads linkThreads_;
  CEventQueue queue_;

  // Seams of the Oncore decoders.
  std::function<double(double, double)> geoidSource_;
  std::optional<NavigationReport> lastNavigationReport_;

  CColouredPane antennaPane_;
  CColouredPane positionPane_;
  CStatusMessage statusMessage_;

  std::atomic<bool> closing_{false};
  bool shutDown_ = false;
  std::thread engineThread_;
};

}  // namespace qor32
