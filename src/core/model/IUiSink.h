#pragma once
// What the engine tells the windows. Every call carries copies of values and
// returns at once: the real sink queues the call to the GUI thread, the test
// sink records it. The engine never waits for a window.

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "model/SecondUse.h"
#include "model/StatusBar.h"
#include "model/NavigationReport.h"
#include "model/SatelliteRows.h"

namespace qor32 {

// The receiver modes (receiver/RxModeSettings.h) and one satellite of the
// Az-El chart (sats/SkyPlot.h), passed through to the windows.
struct RxModeSettings;
struct SkySatellite;

// The texts of the main form.
struct FormTexts {
  std::string bigClockText;
  std::string utcPanelText;
  std::string pcPanelText;
  std::string siderealPanelText;
  std::string gridSquareText;
  std::string ticText;
  std::string latitudeText;   // three lines: Cur, Avg, Ref
  std::string longitudeText;
  std::string altitudeGpsText;
  std::string altitudeMslText;
  std::string latencyText = "0";
  friend bool operator==(const FormTexts&, const FormTexts&) = default;
};

// What the menus need to know of the receiver to enable their commands.
struct ReceiverIdentity {
  int interfaceType = 11;
  int receiverModel = 0;
  int channelCount = 0;
  bool hasTraim = false;
  // The receiver modes dialog fits its controls to these too.
  float firmwareVersion = 0;
  bool hasDgps = false;
  // A search or set-up is running: the type may be a probe's.
  bool settingUp = false;
  friend bool operator==(const ReceiverIdentity&, const ReceiverIdentity&) = default;
};

enum class BigClockColour { Default, DarkBlue, Red };

// The second the clock texts were just refreshed for, as values: for front
// ends that report each second as a line of text.
struct SecondStatus {
  std::chrono::sys_seconds label{};  // UTC of the second the display shows
  bool leapSecond = false;           // the label is the inserted 23:59:60 (label holds 23:59:59)
  std::int64_t pcMinusUtcNs = 0;     // PC time at that second's mark minus its UTC
  bool fromTick = false;             // marked by a 1PPS edge, not by a time message
  int fixDimension = 0;              // 0 none, 1 acquiring or position hold, 2 2-D, 3 3-D
  int satellitesUsed = -1;           // as the receiver reports it; -1 not reported
  bool locked = false;               // the lock state of the averaging engine
  ClockHandOff handOff = ClockHandOff::Off;  // what the settings do with the seconds
  SecondGate gate = SecondGate::None;        // what kept this second from it
  // The link to the receiver is down: the label is the PC's own second and
  // the fields above say nothing.
  bool linkLost = false;
  friend bool operator==(const SecondStatus&, const SecondStatus&) = default;
};
enum class MessageIcon { Information, Warning };

class IUiSink {
 public:
  virtual ~IUiSink() = default;

  // The whole form at once.
  virtual void SetFormTexts(const FormTexts& texts) = 0;
  // Only the big clock line, shown at once.
  virtual void SetBigClockText(const std::string& text, BigClockColour colour) = 0;
  // Only the grid square box.
  virtual void SetGridSquareText(const std::string& text) = 0;

  // One line for the raw data window.
  virtual void AppendRawData(const std::string& line) = 0;
  // The receiver ID window: one more line, or the whole text anew.
  virtual void AppendReceiverId(const std::string& line) { (void)line; }
  virtual void SetReceiverIdText(const std::string& text) { (void)text; }

  virtual void SetStatusPane(StatusPane pane, const PaneLook& look) = 0;
  virtual void SetStatusMessage(const std::string& text) = 0;
  virtual void ShowTick(bool lit) = 0;

  // A message box; the engine does not wait for it to be dismissed.
  virtual void ShowMessage(MessageIcon icon, const std::string& text) = 0;
  // The link to the receiver was lost or came back: said once each time
  // ("Receiver link lost: ...", "Receiver link restored"). The raw data
  // window and the status bar have the line already; a front end without
  // them (qor32d) says it here.
  virtual void ReportLink(const std::string& text) { (void)text; }
  // "Time of last sync" and "Clock Resets" of the Set PC Clock dialog.
  virtual void SetLastSync(const std::string& lastSyncText, const std::string& resetCountText) {
    (void)lastSyncText;
    (void)resetCountText;
  }
  // Once a second, after the clock texts of that second.
  virtual void SetSecondStatus(const SecondStatus& status) { (void)status; }
  // The interface type or the identified receiver changed.
  virtual void SetReceiverIdentity(const ReceiverIdentity& identity) { (void)identity; }
  // The receiver modes in force (the engine keeps the one copy); the modes
  // dialog opens on the last ones told.
  virtual void SetReceiverModes(const RxModeSettings& modes) { (void)modes; }
  // The wait cursor over the main window while the engine probes.
  virtual void SetBusy(bool busy) = 0;

  // Whether the texts of the clock panels, the position boxes and the
  // satellites grid's cells are read at all. A front end without them (the
  // replay of a capture) answers no, and the engine spares composing them; the
  // state behind them (the second's label, the shown channels) is kept either
  // way. The engine asks once, when it is made: the answer holds for the
  // sink's whole life.
  virtual bool ShowsDisplayTexts() const { return true; }

  // The satellites grid: the cells and bar captions that changed, and after a
  // refresh of its rows the in-view mask and the Az-El chart's records.
  // Without display texts only the refresh's mark and in-view mask come.
  virtual void SetSatelliteRows(const SatelliteRows& rows) { (void)rows; }

  // The navigation engine's counters, estimates and positions changed.
  virtual void SetNavigationReport(const NavigationReport& report) { (void)report; }
  // The Az-El chart: its satellites anew (the chart clears its points, then
  // adds each of these).
  virtual void SetSkySatellites(const std::vector<SkySatellite>& satellites) { (void)satellites; }
};

// A sink that shows nothing: for tools, fuzzers and benchmarks that run the
// engine without windows.
class CNullUiSink : public IUiSink {
 public:
  void SetFormTexts(const FormTexts&) override {}
  void SetBigClockText(const std::string&, BigClockColour) override {}
  void SetGridSquareText(const std::string&) override {}
  void AppendRawData(const std::string&) override {}
  void SetStatusPane(StatusPane, const PaneLook&) override {}
  void SetStatusMessage(const std::string&) override {}
  void ShowTick(bool) override {}
  void ShowMessage(MessageIcon, const std::string&) override {}
  void SetBusy(bool) override {}
};

}  // namespace qor32
