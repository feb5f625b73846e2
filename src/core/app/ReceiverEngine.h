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

#include "app/EventQueue.h"
#include "app/IClock.h"
#include "app/IProfile.h"
#include "app/ILogWriter.h"
#include "app/INavigation.h"
#include "app/ISound.h"
#include "app/IUiSink.h"
#include "app/ReceiverState.h"
#include "app/StatusBar.h"
#include "link/Commands.h"
#include "link/IPort.h"
#include "link/LinkShared.h"
#include "link/LinkThreads.h"
#include "link/PortSettings.h"
#include "timing/SyncSettings.h"
#include "timing/TimingParameters.h"

namespace qor32 {

inline constexpr const char* kViewSection = "QorView";

// The engine's timers.
enum EngineTimer : int {
  kTickIndicatorTimer = 1,   // 300 ms after a tick: the indicator goes dark
  kSilenceWatchdogTimer = 3, // no position message for a minute: search again
  kDefaultsTimer = 4,        // every 70 minutes in "Motorola Binary": receiver defaults
};
inline constexpr std::uint32_t kTickIndicatorMs = 300;
inline constexpr std::uint32_t kSilenceWatchdogRetryMs = 30000;
inline constexpr std::uint32_t kDefaultsTimerMs = 4200000;

class CReceiverEngine {
 public:
  CReceiverEngine(IClock& clock, IProfile& profile, IUiSink& ui, IPortFactory& ports);
  // Stops everything and saves the options (see Shutdown).
  ~CReceiverEngine();

  // --- Threads -----------------------------------------------------------
  // Runs the event queue on the engine thread. Without it, tests run the
  // queue with Queue().ProcessPending() on their own thread.
  void StartThread();
  // Sets closing, ends the engine thread, stops the I/O threads, closes the
  // port and writes the options. Safe to call twice.
  void Shutdown();
  // Runs fn on the engine thread.
  void Post(std::function<void(CReceiverEngine&)> fn);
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
  void ApplyPortSettings(const PortSettings& settings);
  // The port dialog was accepted with these settings.
  void ReconfigureLink(const PortSettings& settings);
  void RefreshTimeZone();
  void UpdatePositionDisplay(double latitude, double longitude, double ellipsoidHeight,
                             double mslHeight);
  void ClearDisplay();
  // The "Set PC Clock" dialog was confirmed (or read at start).
  void ApplySyncSettings(const SyncSettings& settings);
  const SyncSettings& Sync() const { return syncSettings_; }
  const CSyncReport& SyncReport() const { return syncReport_; }
  // The timing parameters were confirmed (or read at start): the 1PPS
  // offsets of the time object follow them, and the receiver gets them with
  // the configuration commands of its family.
  void ApplyTimingSettings(const TimingCommandValues& values);
  const TimingCommandValues& Timing() const { return timing_; }
  // A new mode or limit counts the clock resets from 0 again.
  void ResetSyncReport() { syncReport_.Reset(); }

  bool OpenPort();
  void ConfigurePort();
  bool SetPortRate(unsigned baudRate);
  void StartReceiver();
  void SearchReceiver();
  // Completes the command with its family's checksum, queues it for the
  // transmit thread, echoes it, then pauses or drains receiveList through
  // the family's decoder.
  void SendCommand(const std::string& command);
  // Sends as SendCommand does, then waits (draining receiveList itself) for
  // the reply the command gets. False on time-out, or for a command that has
  // no reply rule (it is then not sent).
  bool SendCommandWaitReply(const std::string& command);
  // Waits on the engine thread in short slices; false when closing cut it.
  bool Pause(std::chrono::milliseconds duration);

  // --- Status bar ---------------------------------------------------------
  void SetAntennaStatus(int state);
  void SetPositionMode(int mode);
  void SetStatusMessage(std::string text);
  const std::string& GetStatusMessage() const { return statusMessage_.Get(); }
  bool AddStatusMessage(std::string_view text);
  bool RemoveStatusMessage(std::string_view text);
  void ShowTickOn();
  void ShowTickOff();
  void ShowForm();

  // --- State --------------------------------------------------------------
  ReceiverState& State() { return state_; }
  LinkShared& Link() { return link_; }
  IClock& Clock() { return clock_; }
  IProfile& Profile() { return profile_; }
  IUiSink& Ui() { return ui_; }
  const PortSettings& Settings() const { return portSettings_; }
  int InterfaceType() const { return link_.interfaceType.load(); }
  void SetInterfaceType(int type) {
    link_.interfaceType.store(type);
    PublishIdentity();
  }
  // Tells the windows the interface type and the receiver's identity.
  void PublishIdentity();
  bool SearchInProgress() const { return link_.searchInProgress.load(); }
  void SetSearchInProgress(bool on) { link_.searchInProgress.store(on); }
  bool PortOpen() const { return port_ != nullptr; }
  void SetNavigation(INavigation* navigation) { navigation_ = navigation; }
  INavigation* Navigation() { return navigation_; }
  void SetLogs(ILogWriter* logs) { logs_ = logs ? logs : &noLogs_; }
  ILogWriter& Logs() { return *logs_; }
  void SetSound(ISound* sound) { sound_ = sound ? sound : &noSound_; }

  // --- The second ---------------------------------------------------------
  // Rebuilds the clock texts from fixTime and the PC time, once a second.
  void UpdateTimeDisplay();
  // The clock routine: measures PC minus UTC at the second mark, and sets the
  // PC clock when the sync settings say so. Called by the tick, or by a
  // decoder when a time message stands in for the missing tick.
  void SyncPcClock();

  // --- Seams of the Oncore decoders (app/OncoreSeams.cpp) -----------------
  // The satellites grid: the refresh of its rows from the channel table, one
  // summary cell (rows 18 to 21), and the hand-over of the summary cells
  // written since the last refresh.
  void UpdateSatelliteTable();
  // The Az-El chart gets the satellites above the horizon of the last
  // refresh (after a change of the rows, and when the user opens it).
  void RefreshAzElChart();
  // A header button of the grid chose a sort order (0x800D): the rows are
  // refreshed in it.
  void SetSatelliteSortMode(int mode);
  void SetSatelliteCell(int row, int column, const std::string& text);
  void FlushSatelliteCells();
  // What the decoders tell the navigation engine besides the fix. Kept in
  // State().nav until the navigation engine holds them; the rules of each
  // setter (negatives ignored and so on) are the navigation engine's.
  void NavSetDops(double gdop, double pdop, double hdop, double vdop, double tdop);
  std::string NavDopText() const;
  // Stores the dimension only: the position-hold query that the navigation
  // engine sends when the dimension changes is not sent from here.
  void NavSetFixDimension(int dimension);
  int NavFixDimension() const { return state_.nav.fixDimension; }
  void NavSetTrackedSatellites(int count);
  void NavSetSpeed(double knots);
  void NavSetHeading(double degrees);
  void NavSetSolutionQuality(int code);
  // Geoid height above the ellipsoid in metres, from the source that the
  // coordinate part installs; nothing while no source is installed, and the
  // decoders then leave a missing MSL height at 0.
  void SetGeoidSource(std::function<double(double, double)> source) { geoidSource_ = std::move(source); }
  std::optional<double> GeoidSeparation(double latitude, double longitude) const;

 private:
  void PostReceived();
  void PostTick();
  void DispatchOne(const std::string& message);
  void QueueCommand(const PreparedCommand& command);
  void DrainReceived(AfterQueueing how);
  void StopLink();
  void SaveOptions();
  void OnLocalOffsetChanged();
  void PlayTickSound(bool secondZero);
  void SetClockAt(std::int64_t setNs, std::int64_t errorMs);
  void DecideLogSecond();
  // A line for the NMEA common-format log, in a logging second only.
  void WriteLogLine(const std::string& line);

  IClock& clock_;
  IProfile& profile_;
  IUiSink& ui_;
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
  CSyncReport syncReport_;
  // After a failed set the error limit no longer triggers sets until the
  // user confirms the sync settings again.
  bool syncLimitSuspended_ = false;
  int lastLatencyShown_ = 0;
  UtcSeconds lastSoundSecond_{};
  std::unique_ptr<IPort> port_;
  CLinkThreads linkThreads_;
  CEventQueue queue_;

  // Seams of the Oncore decoders.
  std::function<double(double, double)> geoidSource_;

  CColouredPane antennaPane_;
  CColouredPane positionPane_;
  CStatusMessage statusMessage_;

  std::atomic<bool> closing_{false};
  bool shutDown_ = false;
  std::thread engineThread_;
};

}  // namespace qor32
