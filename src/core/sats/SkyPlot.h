#pragma once
// What the Az-El sky chart shows: the current satellites, one point per
// svid, and the horizon traces they teach; the geometry that places an
// azimuth and elevation on the polar chart; the hover text of a satellite.
// The window only paints what this holds.

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "model/StatusBar.h"
#include "model/ChannelRecord.h"
#include "model/Gnss.h"
#include "sats/HorizonTraces.h"

namespace qor32 {

// One satellite as the grid refresh hands it to the chart.
struct SkySatellite {
  int svid = 0;
  int azimuth = 0;
  int elevation = 0;
  int signal = 0;
  int direction = 0;  // +1 rising, -1 setting, 0 not determined
  bool tracked = false;
  Gnss gnss = Gnss::Gps;
  bool withSystem = false;  // named with its system's letter ("R05")
  friend bool operator==(const SkySatellite&, const SkySatellite&) = default;
};

// The records of the sorted channel table above the horizon (elevation
// above 0), in table order, with bit 7 of the status as the tracked flag.
std::vector<SkySatellite> SkySatellitesOf(const ChannelTable& sorted);

// Chart colours.
inline constexpr Rgb kSkyTeal{0, 128, 128};
inline constexpr Rgb kSkyBlue{0, 0, 255};
inline constexpr Rgb kSkyRed{255, 0, 0};
inline constexpr Rgb kSkyGreen{0, 128, 0};
inline constexpr Rgb kHorizonLineColour = kSkyGreen;
inline constexpr Rgb kHighTraceColour = kSkyBlue;

enum class SkySymbol { Star, Cross };

// A satellite point as it is drawn.
struct SkyPoint {
  int svid = 0;
  int azimuth = 0;      // 0..359
  double radius = 1.0;  // (90 - elevation) / 90
  int signal = 0;
  int direction = 0;
  bool tracked = false;
  Gnss gnss = Gnss::Gps;
  bool withSystem = false;

  // A star for a tracked satellite that is heard, a cross otherwise.
  SkySymbol Symbol() const { return tracked && signal > 0 ? SkySymbol::Star : SkySymbol::Cross; }
  double SymbolSize() const { return Symbol() == SkySymbol::Star ? 1.5 : 1.0; }
  // Teal while the direction is not known, blue rising, red setting.
  Rgb Colour() const { return direction > 0 ? kSkyBlue : direction < 0 ? kSkyRed : kSkyTeal; }
  // "svid,signal", the svid as the grid names it ("12,40" or "G12,40").
  std::string Label() const;
  // The slot the point has in the chart (SatelliteKey).
  int Key() const { return SatelliteKey(gnss, svid); }
  double Elevation() const { return 90.0 - 90.0 * radius; }
};

// The tooltip of a satellite point: the label split at its first comma into
// PRN and signal. Empty for an empty label.
std::string SkyTooltipText(const std::string& label, double azimuth, double radius);

class CSkyPlot {
 public:
  // Svids reach 255 with the GNSS receivers that number every system within
  // GPS's numbers, and each system has its own numbers: one slot for each
  // satellite of any system (SatelliteKey), so that GPS 5 and GLONASS 5
  // are two points.
  static constexpr int kSatelliteSlots = kSatelliteKeys;

  // Empties every satellite slot.
  void ClearSatellites();
  // Places the satellite at its slot and teaches the traces. Elevation is
  // limited to 0..90 and azimuth to 0..359. False (and nothing changes) for
  // a svid without a slot.
  bool AddSatellite(int svid, int azimuth, int elevation, int signal, int direction, bool tracked,
                    Gnss gnss = Gnss::Gps, bool withSystem = false);
  // ClearSatellites, then AddSatellite for each.
  void ShowSatellites(const std::vector<SkySatellite>& satellites);

  // The point in a slot (a GPS satellite's slot is its svid).
  const std::optional<SkyPoint>& Satellite(int key) const;
  // The occupied slots in slot order.
  std::vector<SkyPoint> Satellites() const;

  CHorizonTraces& Traces() { return traces_; }
  const CHorizonTraces& Traces() const { return traces_; }

 private:
  std::array<std::optional<SkyPoint>, kSatelliteSlots> satellites_{};
  CHorizonTraces traces_;
};

// Where the polar chart lies in a drawing area of the given size: centred,
// its radius 0.425 of the smaller side. Azimuth 0 points up and grows
// clockwise; radius 0 is the centre (zenith), 1 the circle (horizon).
struct SkyGeometry {
  double centreX = 0;
  double centreY = 0;
  double radius = 0;  // pixels

  static SkyGeometry For(double left, double top, double width, double height);
  // Nothing is drawn on a chart smaller than a pixel.
  bool Drawable() const { return radius >= 1.0; }
  struct Point {
    double x = 0;
    double y = 0;
  };
  Point At(double azimuthDegrees, double chartRadius) const;
  Point AtElevation(double azimuthDegrees, double elevationDegrees) const {
    return At(azimuthDegrees, (90.0 - elevationDegrees) / 90.0);
  }
};

}  // namespace qor32
