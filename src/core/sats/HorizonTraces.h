#pragma once
// The two traces the Az-El chart learns from the tracked satellites over many
// hours: the horizon line (per 2 degrees of azimuth, the lowest elevation at
// which a satellite was received) and the high trace (per 10 degrees, the
// highest elevation seen below the zenith). A point holds the chart radius
// r = (90 - elevation) / 90, 0 at the zenith and 1 at the horizon, or is
// empty.
//
// The traces outlive the program in the document file. Stored form (all
// numbers little-endian):
//   "AZEL"  u16 schema
//   then per series: u32 point count, and per point one flag byte (0 empty,
//   1 a value follows) and, for a value, an IEEE 754 double (8 bytes).
// Schema 2 holds four series: horizon angles, horizon radii, high-trace
// angles, high-trace radii. Schema 1 holds only the horizon pair; the high
// trace then starts empty.

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace qor32 {

inline constexpr int kTracePoints = 180;
inline constexpr int kHorizonStepDegrees = 2;
inline constexpr int kHighStepDegrees = 10;
inline constexpr int kHighSectors = 36;  // of the 180 high-trace points, 0..35 are used

// The radius of each point of one trace; the point's angle is its index
// times the trace's step.
using TraceRadii = std::array<std::optional<double>, kTracePoints>;

class CHorizonTraces {
 public:
  static constexpr int kCurrentSchema = 2;

  CHorizonTraces() { Reset(); }

  // Both traces with every point empty.
  void Reset();
  // One satellite received at this azimuth (0..359) and radius.
  void Learn(int azimuth, double radius);

  const TraceRadii& Horizon() const { return horizon_; }
  const TraceRadii& High() const { return high_; }
  static double HorizonAngle(int point) { return double(point) * kHorizonStepDegrees; }
  static double HighAngle(int point) { return double(point) * kHighStepDegrees; }
  bool Empty() const;

  // The stored form in schema 2, or in schema 1 (horizon pair only).
  std::string Store(int schema = kCurrentSchema) const;
  // Reads either schema. Bytes that are not a whole stored form of a known
  // schema give empty traces; a trace whose two series do not both hold 180
  // points comes back empty, and so does a point whose radius is not a
  // number from 0 to 1.
  static CHorizonTraces Load(std::string_view bytes);

  friend bool operator==(const CHorizonTraces&, const CHorizonTraces&) = default;

 private:
  TraceRadii horizon_;
  TraceRadii high_;
};

}  // namespace qor32
