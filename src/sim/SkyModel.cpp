#include "sim/SkyModel.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "sim/SimRandom.h"

namespace qor32::sim {
namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kDeg = kPi / 180.0;
constexpr double kEarthRadiusM = 6378137.0;
// Slots from this one on leave a gap between passes.
constexpr int kFirstGappedSlot = 8;

struct SlotTiming {
  double passS;    // horizon to horizon
  double periodS;  // pass and gap
  double phaseS;
};

SlotTiming TimingOf(std::uint64_t seed, int slot) {
  SlotTiming t{};
  t.passS = Between(4.5 * 3600, 6.5 * 3600, seed, {slot, 1});
  const double gap = slot >= kFirstGappedSlot ? Between(600, 3600, seed, {slot, 2}) : 0.0;
  t.periodS = t.passS + gap;
  // Spread over the period, so that the slots do not all sit low at once.
  t.phaseS = (slot + Between(0.0, 0.6, seed, {slot, 3})) / CSkyModel::kSlots * t.periodS;
  return t;
}

int PrnOf(int slot, std::int64_t pass) {
  // Disjoint pools, so that no PRN is in two slots at once.
  const int pool = slot + 25 <= 32 ? 3 : 2;
  return slot + 1 + 12 * static_cast<int>(pass % pool);
}

// North, east and up offsets in metres: slow wander and a little white noise.
std::array<double, 3> FixNoise(std::uint64_t seed, std::int64_t second) {
  static constexpr double kPeriods[] = {83.0, 317.0, 1231.0};
  static constexpr double kAmplitudes[] = {0.5, 1.1, 0.9};
  std::array<double, 3> offset{};
  for (int axis = 0; axis < 3; ++axis) {
    const double scale = axis == 2 ? 2.0 : 1.0;  // heights are worse
    double sum = 0;
    for (int i = 0; i < 3; ++i) {
      const double phase = Between(0, 2 * kPi, seed, {100 + axis, i});
      const double cycles = std::fmod(static_cast<double>(second), kPeriods[i]) / kPeriods[i];
      sum += kAmplitudes[i] * std::sin(2 * kPi * cycles + phase);
    }
    sum += Between(-0.3, 0.3, seed, {200 + axis, second});
    offset[static_cast<std::size_t>(axis)] = sum * scale;
  }
  return offset;
}

}  // namespace

CSkyModel::CSkyModel(SimPosition site, std::uint64_t seed) : site_(site), seed_(seed) {}

SkyView CSkyModel::At(std::int64_t utcSecond) const {
  SkyView view;
  view.utcSecond = utcSecond;
  const double t = static_cast<double>(utcSecond);
  for (int slot = 0; slot < kSlots; ++slot) {
    const SlotTiming timing = TimingOf(seed_, slot);
    const double since = t + timing.phaseS;
    const auto pass = static_cast<std::int64_t>(std::floor(since / timing.periodS));
    const double into = since - static_cast<double>(pass) * timing.periodS;
    if (into >= timing.passS) continue;  // between passes
    const double theta = kPi * into / timing.passS;

    // The pass: a great circle rising at riseAz and culminating at maxEl,
    // to the left or the right of its rise direction.
    const double riseAz = Between(0, 360, seed_, {slot, pass, 1}) * kDeg;
    const double maxEl = std::asin(Between(0.2, 0.999, seed_, {slot, pass, 2}));
    const double sense = Unit(seed_, {slot, pass, 3}) < 0.5 ? -1.0 : 1.0;
    const double crossAz = riseAz + sense * kPi / 2;
    // East, north, up.
    const double horizontal[3] = {std::sin(riseAz), std::cos(riseAz), 0};
    const double culmination[3] = {std::cos(maxEl) * std::sin(crossAz),
                                   std::cos(maxEl) * std::cos(crossAz), std::sin(maxEl)};
    double p[3];
    for (int i = 0; i < 3; ++i) p[i] = std::cos(theta) * horizontal[i] + std::sin(theta) * culmination[i];

    SimSatellite sat;
    sat.prn = PrnOf(slot, pass);
    sat.elevationDeg = std::clamp(std::asin(std::clamp(p[2], -1.0, 1.0)) / kDeg, 0.0, 90.0);
    double az = std::atan2(p[0], p[1]) / kDeg;
    if (az < 0) az += 360;
    sat.azimuthDeg = az >= 360 ? 0 : az;
    sat.dopplerHz = 3900.0 * std::cos(theta) * (0.8 + 0.2 * std::sin(maxEl)) +
                    Between(-80, 80, seed_, {slot, pass, 4});
    const double cno = 32.0 + 18.0 * std::sin(sat.elevationDeg * kDeg) +
                       Between(-1.5, 1.5, seed_, {slot, pass, 5}) +
                       Between(-1.0, 1.0, seed_, {sat.prn, utcSecond, 6});
    sat.cnoDbHz = std::clamp(cno, 20.0, 54.0);
    view.satellites.push_back(sat);
  }
  std::sort(view.satellites.begin(), view.satellites.end(),
            [](const SimSatellite& a, const SimSatellite& b) { return a.prn < b.prn; });

  const auto noise = FixNoise(seed_, utcSecond);
  view.site = site_;
  view.measured = site_;
  view.measured.latitudeDeg += noise[0] / (kEarthRadiusM * kDeg);
  view.measured.longitudeDeg +=
      noise[1] / (kEarthRadiusM * kDeg * std::max(0.01, std::cos(site_.latitudeDeg * kDeg)));
  view.measured.heightM += noise[2];
  return view;
}

Dops DilutionOfPrecision(const std::vector<SimSatellite>& used) {
  Dops dops;
  if (used.size() < 4) return dops;
  // Normal matrix of the line-of-sight rows (-e, -n, -u, 1), augmented with
  // the identity and inverted by Gauss-Jordan elimination.
  double m[4][8] = {};
  for (const auto& sat : used) {
    const double el = sat.elevationDeg * kDeg;
    const double az = sat.azimuthDeg * kDeg;
    const double row[4] = {-std::cos(el) * std::sin(az), -std::cos(el) * std::cos(az), -std::sin(el), 1};
    for (int i = 0; i < 4; ++i)
      for (int j = 0; j < 4; ++j) m[i][j] += row[i] * row[j];
  }
  for (int i = 0; i < 4; ++i) m[i][4 + i] = 1;
  for (int col = 0; col < 4; ++col) {
    int pivot = col;
    for (int r = col + 1; r < 4; ++r)
      if (std::abs(m[r][col]) > std::abs(m[pivot][col])) pivot = r;
    if (std::abs(m[pivot][col]) < 1e-9) return dops;
    for (int c = 0; c < 8; ++c) std::swap(m[col][c], m[pivot][c]);
    const double d = m[col][col];
    for (int c = 0; c < 8; ++c) m[col][c] /= d;
    for (int r = 0; r < 4; ++r) {
      if (r == col) continue;
      const double f = m[r][col];
      for (int c = 0; c < 8; ++c) m[r][c] -= f * m[col][c];
    }
  }
  const double qe = m[0][4], qn = m[1][5], qu = m[2][6], qt = m[3][7];
  if (qe < 0 || qn < 0 || qu < 0 || qt < 0) return dops;
  dops.gdop = std::sqrt(qe + qn + qu + qt);
  dops.pdop = std::sqrt(qe + qn + qu);
  dops.hdop = std::sqrt(qe + qn);
  dops.vdop = std::sqrt(qu);
  dops.tdop = std::sqrt(qt);
  dops.valid = true;
  return dops;
}

}  // namespace qor32::sim
