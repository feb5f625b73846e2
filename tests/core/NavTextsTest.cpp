// Positions as text: grid squares, the display formats, the comma form and
// the reference dialog's angle texts.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "nav/GridSquare.h"
#include "nav/PositionFormat.h"

namespace qor32 {
namespace {

struct SquareCase {
  const char* place;
  double latitude;
  double longitude;
  const char* square;
};

TEST(GridSquare, KnownLocatorsOnEveryContinentAndTheEdges) {
  // The first six characters are the standard locator of the place; the
  // extended digits split its subsquare in tenths.
  const SquareCase cases[] = {
      {"Emmen", 52.9103, 6.8667, "JO32kv.48"},
      {"Baltimore", 39.0903321, -76.6041208, "FM19qc.71"},
      {"Sydney", -33.8568, 151.2153, "QF56od.54"},
      {"Cape Town", -33.9249, 18.4241, "JF96fb.08"},
      {"Tokyo", 35.6895, 139.6917, "PM95uq.35"},
      {"Rio de Janeiro", -22.9068, -43.1729, "GG87jc.92"},
      {"McMurdo", -77.8419, 166.6863, "RB32id.27"},
      {"Nairobi", -1.2921, 36.8219, "KI88jq.89"},
      {"Anchorage", 61.2181, -149.9003, "BP51bf.12"},
      {"Reykjavik", 64.1466, -21.9426, "HP94ad.65"},
      {"null island", 0, 0, "JJ00aa.00"},
      {"180 east wraps to the first field", 0, 180, "AJ00aa.00"},
      {"180 west", 0, -180, "AJ00aa.00"},
      {"just west of 180 east", 10, 179.999999, "RK90xa.90"},
      {"north pole", 90, 0, "JS00aa.00"},
      {"south pole", -90, 0, "JA00aa.00"},
      {"beyond the pole is the pole", 95, 0, "JS00aa.00"},
      {"a whole turn changes nothing", 52.9103, 366.8667, "JO32kv.48"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(GridSquare(c.latitude, c.longitude), c.square) << c.place;
  EXPECT_EQ(GridSquare(std::nan(""), 0), "");
}

struct FormatCase {
  const char* what;
  Position position;
  int format;
  const char* text;
};

TEST(PositionFormat, TheThreeFormatsWithTheirRoundingHemispheresAndSigns) {
  const Position home{39.0903321, -76.6041208, 20.87, 54.98};
  const FormatCase cases[] = {
      {"decimal", home, 0, "39.0903321°\t-76.6041208°\t   20.87m\t   54.98m"},
      {"minutes", home, 1, "39°  5.41993'\t -76° 36.24725'\t   20.87m\t   54.98m"},
      // Latitude minutes "%3d", longitude minutes "%2.2d".
      {"seconds", home, 2, "39°   5' 25.1956\"\t -76° 36' 14.8349\"\t   20.87m\t   54.98m"},
      {"any other format is seconds", home, 7, "39°   5' 25.1956\"\t -76° 36' 14.8349\"\t   20.87m\t   54.98m"},
      {"below one degree south", {-0.5, 0.25, 0, 0}, 1, "-00° 30.00000'\t   0° 15.00000'\t    0.00m\t    0.00m"},
      {"below one degree west", {0.5, -0.5, 0, 0}, 2, "00°  30'  0.0000\"\t-   0° 30'  0.0000\"\t    0.00m\t    0.00m"},
      {"negative zero is north", {-0.0, -0.0, 0, 0}, 1, "00°  0.00000'\t   0°  0.00000'\t    0.00m\t    0.00m"},
      // Minutes that print as 60 carry into the degrees.
      {"minutes carry", {10.9999999999, -10.9999999999, 1, 2}, 1,
       "11°  0.00000'\t -11°  0.00000'\t    1.00m\t    2.00m"},
      {"seconds carry through the minutes", {10.99999999, -0.99999999, 0, 0}, 2,
       "11°   0'  0.0000\"\t  -1° 00'  0.0000\"\t    0.00m\t    0.00m"},
      {"just short of the carry", {10.999999, 0, 0, 0}, 1, "10° 59.99994'\t   0°  0.00000'\t    0.00m\t    0.00m"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatPosition(c.position, c.format), c.text) << c.what;
}

struct CommaCase {
  Position position;
  const char* text;
};

TEST(PositionFormat, TheCommaFormHasHemispheresAndCarriesAt60Minutes) {
  const CommaCase cases[] = {
      {{39.0903321, -76.6041208, 0, 0}, "3905.4199,N,07636.2472,W"},
      {{-33.8568, 151.2153, 0, 0}, "3351.4080,S,15112.9180,E"},
      {{-0.5, -0.0, 0, 0}, "0030.0000,S,00000.0000,E"},
      // 59.99995 minutes print as 60.0000 and carry; 59.99994 do not.
      {{10 + 59.99995 / 60, -(10 + 59.99995 / 60), 0, 0}, "1100.0000,N,01100.0000,W"},
      {{10 + 59.99994 / 60, 0, 0, 0}, "1059.9999,N,00000.0000,E"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatCommaPosition(c.position), c.text);
}

TEST(PositionFormat, TheDialogShowsAnglesWithTwoBlanksBetweenTheFields) {
  EXPECT_EQ(DialogAngleText(39.0903321, 0), "39.0903321°");
  EXPECT_EQ(DialogAngleText(39.0903321, 1), "39°   5.41993'");
  EXPECT_EQ(DialogAngleText(39.0903321, 2), "39°    5'  25.1956\"");
  EXPECT_EQ(DialogAngleText(-0.5, 1), "-00°  30.00000'");
  EXPECT_EQ(DialogAngleText(-76.5, 2), "-76°   30'   0.0000\"");
  // Thirty minutes typed come back as thirty, not 29' 59.9999".
  EXPECT_EQ(DialogAngleText(12 + 30.0 / 60, 2), "12°   30'   0.0000\"");
  EXPECT_EQ(DialogAngleText(12.999999999, 2), "13°    0'   0.0000\"");
}

TEST(PositionFormat, ThePositionBlockTakesOneLinePerPositionInEachColumn) {
  const PositionColumns columns = ColumnsOf({"a1\tb1\tc1\td1", "a2\tb2\tc2\td2", "a3\tb3"});
  EXPECT_EQ(columns.latitude, "a1\r\na2\r\na3");
  EXPECT_EQ(columns.longitude, "b1\r\nb2\r\nb3");
  EXPECT_EQ(columns.gpsAltitude, "c1\r\nc2\r\n");
  EXPECT_EQ(columns.mslAltitude, "d1\r\nd2\r\n");
}

}  // namespace
}  // namespace qor32
