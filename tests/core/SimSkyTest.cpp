#include "sim/SkyModel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>

namespace qor32::sim {
namespace {

constexpr std::int64_t kStart = 1'796'040'000;  // 2026-11-30 12:00:00 UTC

double MetresBetween(const SimPosition& a, const SimPosition& b) {
  constexpr double kMetresPerDegree = 6378137.0 * 3.14159265358979 / 180.0;
  const double north = (a.latitudeDeg - b.latitudeDeg) * kMetresPerDegree;
  const double east = (a.longitudeDeg - b.longitudeDeg) * kMetresPerDegree * std::cos(a.latitudeDeg * 3.14159265358979 / 180.0);
  return std::hypot(north, east);
}

TEST(SimSky, TwoDaysOfSkyStayPlausible) {
  const CSkyModel sky;
  std::map<int, SimSatellite> last;
  std::set<int> prnsSeen;
  int risings = 0;
  double cnoHigh = 0, cnoLow = 0;
  int highCount = 0, lowCount = 0;
  double sumSquares = 0;
  int fixes = 0;
  std::set<int> counts;
  for (std::int64_t t = kStart; t < kStart + 48 * 3600; t += 5) {
    const SkyView view = sky.At(t);
    const int count = static_cast<int>(view.satellites.size());
    ASSERT_GE(count, 8) << t;
    ASSERT_LE(count, 12) << t;
    counts.insert(count);
    std::map<int, SimSatellite> now;
    for (const auto& sat : view.satellites) {
      ASSERT_GE(sat.prn, 1);
      ASSERT_LE(sat.prn, 32);
      ASSERT_TRUE(now.emplace(sat.prn, sat).second) << "PRN twice: " << sat.prn;
      ASSERT_GE(sat.elevationDeg, 0.0);
      ASSERT_LE(sat.elevationDeg, 90.0);
      ASSERT_GE(sat.azimuthDeg, 0.0);
      ASSERT_LT(sat.azimuthDeg, 360.0);
      prnsSeen.insert(sat.prn);
      if (auto before = last.find(sat.prn); before != last.end()) {
        // Slowly: well under a degree of elevation in five seconds.
        EXPECT_LT(std::abs(sat.elevationDeg - before->second.elevationDeg), 0.2) << sat.prn << " at " << t;
        double turn = std::abs(sat.azimuthDeg - before->second.azimuthDeg);
        turn = std::min(turn, 360 - turn);
        EXPECT_LT(turn, 3.0) << sat.prn << " at " << t;
      } else if (t != kStart) {
        ++risings;
        EXPECT_LT(sat.elevationDeg, 1.0) << "appeared high in the sky: " << sat.prn;
        EXPECT_GT(sat.dopplerHz, 0.0) << "a rising satellite comes closer";
      }
      if (sat.elevationDeg > 60) cnoHigh += sat.cnoDbHz, ++highCount;
      if (sat.elevationDeg < 15) cnoLow += sat.cnoDbHz, ++lowCount;
    }
    last = std::move(now);
    const double off = MetresBetween(view.measured, view.site);
    ASSERT_LT(off, 10.0) << t;
    ASSERT_LT(std::abs(view.measured.heightM - view.site.heightM), 20.0) << t;
    sumSquares += off * off;
    ++fixes;
  }
  EXPECT_GE(risings, 16);  // a dozen slots, passes of four to seven hours
  EXPECT_GE(prnsSeen.size(), 24u);
  EXPECT_GE(counts.size(), 3u) << "the count changes as satellites rise and set";
  ASSERT_GT(highCount, 0);
  ASSERT_GT(lowCount, 0);
  EXPECT_GT(cnoHigh / highCount, cnoLow / lowCount + 8.0);
  const double rms = std::sqrt(sumSquares / fixes);
  EXPECT_GT(rms, 0.5);
  EXPECT_LT(rms, 4.0);
}

TEST(SimSky, TheSeedDecidesTheSkyAndNothingElse) {
  const CSkyModel a({}, 7), b({}, 7), other({}, 8);
  const SkyView first = a.At(kStart + 1234), again = b.At(kStart + 1234), different = other.At(kStart + 1234);
  ASSERT_EQ(first.satellites.size(), again.satellites.size());
  for (std::size_t i = 0; i < first.satellites.size(); ++i) {
    EXPECT_EQ(first.satellites[i].prn, again.satellites[i].prn);
    EXPECT_EQ(first.satellites[i].azimuthDeg, again.satellites[i].azimuthDeg);
  }
  EXPECT_EQ(first.measured.latitudeDeg, again.measured.latitudeDeg);
  bool differs = first.satellites.size() != different.satellites.size();
  for (std::size_t i = 0; !differs && i < first.satellites.size(); ++i)
    differs = first.satellites[i].azimuthDeg != different.satellites[i].azimuthDeg;
  EXPECT_TRUE(differs);
}

TEST(SimSky, DilutionOfPrecisionOfKnownGeometries) {
  auto sat = [](double el, double az) {
    SimSatellite s;
    s.elevationDeg = el;
    s.azimuthDeg = az;
    return s;
  };
  // One overhead and three on the horizon, evenly round: the textbook case,
  // HDOP 2/sqrt(3) and VDOP sqrt(4/3).
  const Dops good = DilutionOfPrecision({sat(90, 0), sat(0, 0), sat(0, 120), sat(0, 240)});
  ASSERT_TRUE(good.valid);
  EXPECT_NEAR(good.hdop, 2 / std::sqrt(3.0), 1e-9);
  EXPECT_NEAR(good.pdop, std::sqrt(4.0 / 3.0 + 4.0 / 3.0), 1e-9);
  EXPECT_FALSE(DilutionOfPrecision({sat(90, 0), sat(0, 0), sat(0, 120)}).valid);
  // All four in one spot of the sky: no solution.
  EXPECT_FALSE(DilutionOfPrecision({sat(45, 10), sat(45, 10), sat(45, 10), sat(45, 10)}).valid);
}

}  // namespace
}  // namespace qor32::sim
