#pragma once
// Positions as text: the three display formats of the main view (decimal
// degrees; degrees and minutes; degrees, minutes and seconds), the
// comma-separated form of the "$PVTQA" sentence, and the angle text of the
// reference location dialog.

#include <array>
#include <string>

#include "model/Position.h"

namespace qor32 {

inline constexpr char kDegreeSign[] = "\u00B0";

// Format 0, 1 or 2 (any other value is 2): latitude, longitude, GPS altitude
// and MSL altitude separated by tabs.
std::string FormatPosition(const Position& position, int format);

// "ddmm.mmmm,N,dddmm.mmmm,E": the comma form of latitude and longitude.
std::string FormatCommaPosition(const Position& position);

// One angle as the reference location dialog shows it: format 0 decimal
// degrees, 1 degrees and minutes, 2 (and any other) degrees, minutes and
// seconds.
std::string DialogAngleText(double angle, int format);

// The main view's position block: the current, average and reference texts
// (each as FormatPosition makes it) cut at their tabs into the latitude,
// longitude, GPS-altitude and MSL-altitude columns, one line per position.
struct PositionColumns {
  std::string latitude;
  std::string longitude;
  std::string gpsAltitude;
  std::string mslAltitude;
};
PositionColumns ColumnsOf(const std::array<std::string, 3>& lines);

}  // namespace qor32
