// The geoid model: its grid points, the interpolation between them and the
// edges of the table.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "nav/GeoidTable.h"

namespace qor32 {
namespace {

TEST(Geoid, EveryGridPointIsReturnedExactly) {
  for (int row = 0; row < kGeoidRows; ++row)
    for (int column = 0; column < kGeoidColumns; ++column)
      EXPECT_EQ(GeoidSeparation(-90 + 10 * row, -180 + 10 * column), GeoidGridPoint(row, column))
          << row << "," << column;
  // A few points read off the printed table.
  EXPECT_EQ(GeoidGridPoint(9, 18), 18);     // 0 N 0 E
  EXPECT_EQ(GeoidGridPoint(9, 26), -102);   // 0 N 80 E
  EXPECT_EQ(GeoidGridPoint(15, 15), 65);    // 60 N 30 W
  EXPECT_EQ(GeoidGridPoint(1, 35), -52);    // 80 S 170 E
  EXPECT_EQ(GeoidGridPoint(17, 0), 3);      // 80 N 180 W
}

TEST(Geoid, BetweenThePointsAndAtTheEdges) {
  EXPECT_EQ(GeoidSeparation(0, 0), 18);
  EXPECT_NEAR(GeoidSeparation(39.0903321, -76.6041208), -34.11, 0.005);
  EXPECT_DOUBLE_EQ(GeoidSeparation(5, 5), (18 + 12 + 22 + 23) / 4.0);  // the middle of a cell
  for (double longitude : {-185.0, -90.0, 0.0, 45.5, 179.9, 185.0}) {
    EXPECT_EQ(GeoidSeparation(90, longitude), 13) << longitude;
    EXPECT_EQ(GeoidSeparation(99.9, longitude), 13) << longitude;
    EXPECT_EQ(GeoidSeparation(-95, longitude), -30) << longitude;
  }
  // Beyond 180 the table wraps to its other end.
  EXPECT_DOUBLE_EQ(GeoidSeparation(20, 185), GeoidSeparation(20, -175));
  EXPECT_DOUBLE_EQ(GeoidSeparation(20, -185), GeoidSeparation(20, 175));
  EXPECT_DOUBLE_EQ(GeoidSeparation(20, 180), GeoidSeparation(20, -180));
  // Outside the table: nothing.
  for (auto [latitude, longitude] : {std::pair{100.0, 0.0}, std::pair{-100.0, 0.0},
                                     std::pair{0.0, 190.0}, std::pair{0.0, -190.0},
                                     std::pair{std::nan(""), 0.0}})
    EXPECT_EQ(GeoidSeparation(latitude, longitude), 0) << latitude << "," << longitude;
}

TEST(Geoid, TheInterpolationIsContinuousOverTheWholeGlobe) {
  // A change between two samples a small step apart is bounded by the
  // largest difference between neighbouring grid points, scaled to the step.
  int largest = 0;
  for (int row = 0; row < kGeoidRows; ++row)
    for (int column = 0; column < kGeoidColumns; ++column) {
      const int here = GeoidGridPoint(row, column);
      largest = std::max(largest, std::abs(here - GeoidGridPoint(row, (column + 1) % kGeoidColumns)));
      if (row + 1 < kGeoidRows) largest = std::max(largest, std::abs(here - GeoidGridPoint(row + 1, column)));
    }
  constexpr double kStep = 0.1;  // degrees
  // Within a cell a step moves at most step/10 of each of two edges.
  const double bound = 2 * largest * kStep / 10 + 1e-9;
  for (double latitude = -90; latitude <= 90; latitude += 0.7)
    for (double longitude = -180; longitude < 180; longitude += kStep) {
      const double along = std::fabs(GeoidSeparation(latitude, longitude + kStep) -
                                     GeoidSeparation(latitude, longitude));
      ASSERT_LE(along, bound) << latitude << "," << longitude;
    }
  for (double longitude = -180; longitude <= 180; longitude += 0.7)
    for (double latitude = -90; latitude < 90; latitude += kStep) {
      const double across = std::fabs(GeoidSeparation(latitude + kStep, longitude) -
                                      GeoidSeparation(latitude, longitude));
      ASSERT_LE(across, bound) << latitude << "," << longitude;
    }
}

}  // namespace
}  // namespace qor32
