#include "sim/SimSolver.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "sim/SimRandom.h"

namespace qor32::sim {
namespace {

// Below this a satellite's signal is lost in the ground clutter.
constexpr double kTrackingFloorDeg = 1.0;
// With this fault only the highest satellites get through.
constexpr std::size_t kObstructedSatellites = 3;

}  // namespace

void CSimSolver::Reset() {
  assigned_.fill(0);
  havePosition_ = false;
}

SimSolution CSimSolver::Solve(const SimMoment& moment, const SolverSettings& settings) {
  const SkyView& sky = *moment.sky;
  const SimFaults& faults = *moment.faults;
  const auto channelCount = static_cast<std::size_t>(std::clamp(settings.channelCount, 1, kMaxSimChannels));
  SimSolution s;
  s.utcSecond = moment.utcSecond;
  s.clock = moment.clock;
  s.channelCount = static_cast<int>(channelCount);
  s.visible = static_cast<int>(std::min(sky.satellites.size(), channelCount));

  auto find = [&](int prn) -> const SimSatellite* {
    for (const auto& sat : sky.satellites)
      if (sat.prn == prn) return &sat;
    return nullptr;
  };
  // A satellite keeps its channel while it is up; a rising one takes a free
  // channel, the highest first.
  for (std::size_t ch = 0; ch < assigned_.size(); ++ch)
    if (ch >= channelCount || (assigned_[ch] != 0 && find(assigned_[ch]) == nullptr)) assigned_[ch] = 0;
  std::vector<const SimSatellite*> byElevation;
  for (const auto& sat : sky.satellites) byElevation.push_back(&sat);
  std::stable_sort(byElevation.begin(), byElevation.end(),
                   [](const SimSatellite* a, const SimSatellite* b) { return a->elevationDeg > b->elevationDeg; });
  const auto channelsEnd = assigned_.begin() + static_cast<std::ptrdiff_t>(channelCount);
  for (const SimSatellite* sat : byElevation) {
    if (std::find(assigned_.begin(), channelsEnd, sat->prn) != channelsEnd) continue;
    auto free = std::find(assigned_.begin(), channelsEnd, 0);
    if (free == channelsEnd) break;
    *free = sat->prn;
  }

  std::vector<int> heard;
  if (faults.antenna == AntennaFault::None) {
    for (const SimSatellite* sat : byElevation) {
      if (sat->elevationDeg < kTrackingFloorDeg) continue;
      if (faults.tooFewSatellites && heard.size() >= kObstructedSatellites) break;
      heard.push_back(sat->prn);
    }
  }

  std::vector<SimSatellite> usable;
  std::array<bool, kMaxSimChannels> usableChannel{};
  for (std::size_t ch = 0; ch < channelCount; ++ch) {
    const int prn = assigned_[ch];
    if (prn == 0) continue;
    const SimSatellite* sat = find(prn);
    SimChannel& c = s.channels[ch];
    c.prn = prn;
    c.elevationDeg = sat->elevationDeg;
    c.azimuthDeg = sat->azimuthDeg;
    c.dopplerHz = sat->dopplerHz;
    // The ephemeris changes every two hours.
    c.iode = static_cast<int>(Hash(7, {prn, moment.utcSecond / 7200}) & 0xFF);
    if (std::find(heard.begin(), heard.end(), prn) == heard.end()) continue;  // code search
    c.mode = 8;
    c.cno = static_cast<int>(std::lround(sat->cnoDbHz));
    ++s.tracked;
    const bool ignored = prn >= 1 && prn <= 32 && (settings.ignoredSatellites >> (prn - 1)) & 1U;
    if (sat->elevationDeg >= settings.elevationMaskDeg && !ignored) {
      usable.push_back(*sat);
      usableChannel[ch] = true;
    }
  }

  const int u = static_cast<int>(usable.size());
  switch (settings.control) {
    case PositionControl::Hold: s.fix = u >= 1 ? SimFix::Hold : SimFix::None; break;
    case PositionControl::AltitudeHold: s.fix = u >= 3 ? SimFix::TwoD : SimFix::None; break;
    default: s.fix = u >= 4 ? SimFix::ThreeD : SimFix::None; break;
  }
  s.dops = DilutionOfPrecision(usable);
  if (s.HasFix()) {
    for (std::size_t ch = 0; ch < channelCount; ++ch) s.channels[ch].used = usableChannel[ch];
    s.usedCount = u;
  }

  switch (s.fix) {
    case SimFix::Hold:
      s.position = settings.holdPosition.value_or(sky.site);
      break;
    case SimFix::TwoD:
      s.position = sky.measured;
      s.position.heightM = settings.altitudeHoldM.value_or(sky.site.heightM);
      break;
    case SimFix::ThreeD:
      s.position = sky.measured;
      break;
    case SimFix::None:
      s.position = havePosition_ ? lastPosition_ : sky.site;
      break;
  }
  if (s.fix == SimFix::TwoD || s.fix == SimFix::ThreeD) {
    s.speed3dCms = static_cast<int>(Between(0, 12, 11, {moment.utcSecond}));
    s.speed2dCms = s.speed3dCms * 4 / 5;
    s.headingDeci = static_cast<int>(Between(0, 3600, 12, {moment.utcSecond}));
  }
  if (s.HasFix()) {
    lastPosition_ = s.position;
    havePosition_ = true;
  }
  return s;
}

}  // namespace qor32::sim
