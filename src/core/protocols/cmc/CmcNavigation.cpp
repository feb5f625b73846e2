// Message 20, the navigation solution (position, mode, satellites used,
// DOPs, and the second's label when no message 113 gave it), and message 43,
// the DGPS status.
#include <cmath>
#include <iterator>
#include <numbers>

#include <fmt/compile.h>
#include <fmt/format.h>

#include "protocols/TimeLabel.h"
#include "protocols/cmc/CmcDecoding.h"
#include "model/SatelliteRows.h"

namespace qor32 {
namespace {

constexpr double kRadiansToDegrees = 180.0 / std::numbers::pi;
constexpr double kNavigationRounding = 0.5;
constexpr std::uint8_t kNavigationModeMask = 0x1F;
constexpr int kKeepQuality = -1;

struct NavigationMode {
  const char* text;
  int solutionQuality;  // kKeepQuality: left as it is
  int positionMode;     // 0 "Navigating", 1 "Position Hold"
};

constexpr NavigationMode kNavigationModes[] = {
    {"Initialization Required, ", 0, 1},
    {"Initialized, ", 1, 1},
    {"Nav 3-D, ", 2, 0},
    {"Altitude Hold, ", 2, 0},
    {"Precision 3-D, ", 3, 0},
    {"Precision 2-D, ", 3, 0},
    {"Dead Reckoning, ", 4, 1},
    {"Unknown mode, ", 0, 1},
};
constexpr NavigationMode kOtherMode{"", kKeepQuality, 0};

const NavigationMode& NavigationModeOf(unsigned mode) {
  return mode < std::size(kNavigationModes) ? kNavigationModes[mode] : kOtherMode;
}

constexpr std::uint8_t kDgpsEnabledBit = 0x01;

}  // namespace

void DecodeCmc20(CmcDecoding& d) {
  const CCmcReader& in = d.in;
  ReceiverState& s = d.state;
  IDecoderHost& host = d.host;

  const CmcClock sent{in.U16(16), in.U8(15), in.U8(14), in.U8(4), in.U8(5), in.F64(6)};
  const CmcTime time = PlausibleTime(sent, kNavigationRounding);
  if (!s.timeMsgSinceTick) {
    if (time.utc) {
      s.fixTime = ReceiverDate(s, *time.utc);
      s.fixIsLeapSecond = time.leapSecond;
    }
    StepSecond(host, &ReceiverState::tickSinceRmc, false);
  }

  const unsigned satellites = in.U8(71);
  host.NavSetTrackedSatellites(static_cast<int>(satellites));
  host.SetSatelliteCell(kCountRow, kTrackedColumn, fmt::format(FMT_COMPILE("{} Used"), satellites));

  const double latitude = in.F64(18) * kRadiansToDegrees;
  const double longitude = in.F64(26) * kRadiansToDegrees;
  const double ellipsoidHeight = in.F32(34);
  // A frame with a valid checksum can still carry a NaN; the averages would
  // never recover from one.
  if (std::isfinite(latitude) && std::isfinite(longitude) && std::isfinite(ellipsoidHeight)) {
    double mslHeight = 0;
    if (const auto separation = host.GeoidSeparation(latitude, longitude))
      mslHeight = ellipsoidHeight - *separation;
    if (std::isfinite(mslHeight)) host.UpdatePositionDisplay(latitude, longitude, ellipsoidHeight, mslHeight);
  }

  const NavigationMode& mode = NavigationModeOf(in.U8(70) & kNavigationModeMask);
  if (mode.solutionQuality != kKeepQuality) host.NavSetSolutionQuality(mode.solutionQuality);
  host.SetPositionMode(mode.positionMode);
  std::string modeText = mode.text;
  if (modeText.size() >= 2) modeText.resize(modeText.size() - 2);
  host.SetSatelliteCell(kReceiverStatusRow, kSummaryColumn, modeText);

  if (d.LinesWanted()) {
    d.workingText = CmcTimeText(time, kNavigationRounding);
    fmt::format_to(std::back_inserter(d.workingText), FMT_COMPILE(" ... {} sats ... "), satellites);
    d.displayText = "CMC20 " + d.workingText;
  }

  std::string dopText;
  if (host.NavFixDimension() == 3) {
    const double hdop = in.U16(66) * 0.1;
    const double vdop = in.U16(68) * 0.1;
    host.NavSetDops(-1, -1, hdop, vdop, -1);
    dopText = fmt::format(FMT_COMPILE("HDOP = {:>3.1f}, VDOP = {:>3.1f}"), hdop, vdop);
  }
  host.SetSatelliteCell(kDopRow, kSummaryColumn, dopText);
  host.ShowForm();
}

void DecodeCmc43(CmcDecoding& d) {
  d.host.SetSatelliteCell(kDgpsRow, kSummaryColumn,
                            (d.in.U8(4) & kDgpsEnabledBit) != 0 ? "DGPS Enabled" : "");
  if (d.LinesWanted()) d.displayText = "CMC43 ";
}

}  // namespace qor32
