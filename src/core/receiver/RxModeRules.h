#pragma once
// How the receiver modes dialog fits the receiver in force: which controls a
// receiver family cannot use (greyed, some forced to a fixed value), the
// recommended settings of the three default buttons, the navigation mode a
// receiver without 0-D mode starts in, and the moves among the activation
// grid's cells. All of it is data read by small functions; the dialog only
// shows the result.

#include <array>
#include <cstdint>
#include <string>

#include "model/IProfile.h"
#include "receiver/RxModeSettings.h"

namespace qor32 {

// What the rules need to know of the receiver.
struct RxReceiver {
  int interfaceType = 11;  // "Search" until the receiver is known
  int receiverModel = 0;
  float firmwareVersion = 0;
  bool hasDgps = false;  // answered the DGPS probe
};

// The families the rules are written for.
enum class RxFamily { Nmea, Cmc, GtGroup, UtGroup, Cnxt, M12Group, VpGroup, Ssr6, SsrM8, Other };

// By interface for the NMEA and CMC interfaces, else by model.
RxFamily EnablingFamilyOf(const RxReceiver& receiver);
// The default buttons: by interface for NMEA, else by model (a receiver on a
// CMC interface follows its model's row).
RxFamily DefaultsFamilyOf(const RxReceiver& receiver);

// The dialog's controls, as the rules group them.
enum class RxControl : int {
  Mode3d,
  Mode2d,
  Mode0d,
  PositionFix,         // "All in view", "Best 4"
  SatelliteSelection,  // "Best Geometry -->", "Highest in the sky"
  Geometry,            // the five DOP radios
  Iono,
  Tropo,
  ElevationMask,
  ApplicationType,
  DgpsActivate,
  DgpsRate,
  AlignMessages,
  SixChannel,          // "6-channel mode"
  LocalTime,           // "GPS Rx in Local Time"
  Pulse,               // "1 PPS", "100 PPS"
  ActivationGrid,      // the check cells and "Disable"
  Constellations,
  DgpsOutputDefaults,  // the "DGPS Output" button
  Ok,
  Count,
};
inline constexpr int kRxControlCount = static_cast<int>(RxControl::Count);

struct RxModeControls {
  std::array<bool, kRxControlCount> enabled{};
  bool Enabled(RxControl control) const { return enabled[static_cast<int>(control)]; }
  // The rate edit takes input only while "Activate" is checked.
  bool DgpsRateEditable(const RxModeSettings& settings) const {
    return Enabled(RxControl::DgpsRate) && settings.dgpsActivate;
  }
};

// The dialog as it opens for a receiver: the controls it may use and the
// settings with the values the greyed controls are held at.
struct RxModeOpening {
  RxModeControls controls;
  RxModeSettings settings;
};
RxModeOpening OpenRxModes(const RxModeSettings& kept, const RxReceiver& receiver);

// The three default buttons.
enum class RxDefaults { Navigation, PrecisionTiming, DgpsOutput };
RxModeSettings ApplyRxDefaults(RxModeSettings settings, const RxReceiver& receiver, RxDefaults which);

// A receiver without a 0-D (timing) mode: a stored "GPS Mode" 2 becomes 2-D.
bool TimingModeUnavailable(const RxReceiver& receiver);
// The settings as the run starts: loaded from "GPS Rx Settings", with a 0-D
// mode the receiver cannot use turned into 2-D and written back at once.
RxModeSettings LoadRxModesAtStart(IProfile& profile, const RxReceiver& receiver);

// "Set GPS Receiver Parameters ...": greyed for the receivers that are only
// listened to, generic NMEA and a search.
bool ReceiverParametersEnabled(int interfaceType);

// The activation grid: satellites 1 to 16 are the check cells of row 2,
// satellites 17 to 32 those of row 4, in columns 1 to 16.
inline constexpr int kActivationFirstRow = 2;
inline constexpr int kActivationSecondRow = 4;
struct ActivationCell {
  int row;
  int column;
  friend bool operator==(const ActivationCell&, const ActivationCell&) = default;
};
ActivationCell ActivationCellOf(int satellite);
// The satellite of a check cell, or 0 for every other cell.
int ActivationSatelliteAt(int row, int column);
enum class CellMove { Left, Right, Up, Down };
// The arrow keys move only among the check cells: past either end of a row
// to the other end of the other row, up and down to the other row.
int ActivationSatelliteAfter(int satellite, CellMove move);
// The bit of a satellite in the 32-bit masks, 0 outside 1..32.
constexpr std::uint32_t SatelliteBit(int satellite) {
  return satellite >= 1 && satellite <= 32 ? std::uint32_t{1} << (satellite - 1) : 0;
}

// The framework's words for an integer field out of its range.
std::string IntegerRangeMessage(int low, int high);

}  // namespace qor32
