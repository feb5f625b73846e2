#pragma once
// What a receiver makes of its sky in one second: which satellite each
// channel follows, which it hears, which it uses, and the fix. Every family
// of virtual receivers reports from this one solution in its own messages.

#include <array>
#include <cstdint>
#include <optional>

#include "sim/SkyModel.h"
#include "sim/VirtualReceiver.h"

namespace qor32::sim {

inline constexpr int kMaxSimChannels = 12;

struct SimChannel {
  int prn = 0;             // 0: the channel is free
  int mode = 0;            // 8: tracking, available for the fix; 0: code search
  int cno = 0;             // dB-Hz, 0 while not tracking
  int iode = 0;
  bool used = false;       // in the fix
  double elevationDeg = 0;
  double azimuthDeg = 0;
  double dopplerHz = 0;
};

enum class SimFix { None, Hold, TwoD, ThreeD };

struct SimSolution {
  std::int64_t utcSecond = 0;
  SimClockReading clock;  // what the receiver's clock named the second
  int channelCount = kMaxSimChannels;
  std::array<SimChannel, kMaxSimChannels> channels{};
  int visible = 0;    // satellites above the horizon, at most the channel count
  int tracked = 0;
  int usedCount = 0;
  SimFix fix = SimFix::None;
  SimPosition position;  // as reported: the noisy site, the held position, or the last fix
  Dops dops;             // of the satellites used
  int speed3dCms = 0, speed2dCms = 0;
  int headingDeci = 0;   // 0.1 degree
  bool HasFix() const { return fix != SimFix::None; }
};

enum class PositionControl { Normal = 0, Hold = 1, AltitudeHold = 2, Survey = 3 };

struct SolverSettings {
  int channelCount = kMaxSimChannels;
  int elevationMaskDeg = 10;
  std::uint32_t ignoredSatellites = 0;  // bit n-1: PRN n
  PositionControl control = PositionControl::Normal;
  // Position hold at this place; the site itself while none was given.
  std::optional<SimPosition> holdPosition;
  // Altitude hold at this ellipsoid height; the site's while none was given.
  std::optional<double> altitudeHoldM;
};

class CSimSolver {
 public:
  SimSolution Solve(const SimMoment& moment, const SolverSettings& settings);
  void Reset();

 private:
  std::array<int, kMaxSimChannels> assigned_{};  // PRN per channel, 0 free
  SimPosition lastPosition_;
  bool havePosition_ = false;
};

}  // namespace qor32::sim
