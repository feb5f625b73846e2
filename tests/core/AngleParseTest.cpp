// Angles and altitudes as users type them.
#include <gtest/gtest.h>

#include "nav/AngleParse.h"
#include "nav/PositionFormat.h"

namespace qor32 {
namespace {

constexpr AngleKind kLat = AngleKind::Latitude;
constexpr AngleKind kLon = AngleKind::Longitude;

struct AcceptedAngle {
  const char* text;
  AngleKind kind;
  double value;
};

TEST(ParseAngle, AcceptsDegreesMinutesSecondsMarksAndHemispheres) {
  const AcceptedAngle cases[] = {
      {"39.0903321", kLat, 39.0903321},
      {"-76.6041208", kLon, -76.6041208},
      {"76 36.2472 W", kLon, -(76 + 36.2472 / 60)},
      {"39° 05' 25.2\"", kLat, 39 + 5 / 60.0 + 25.2 / 3600},
      {"-0 30", kLat, -0.5},
      {"0 30 W", kLon, -0.5},
      {"  39 5 n", kLat, 39 + 5 / 60.0},
      {"39 05.5'", kLat, 39 + 5.5 / 60},
      {"12 s", kLat, -12},
      {"+12°", kLat, 12},
      {"90", kLat, 90},
      {"-180", kLon, -180},
      {"180 E", kLon, 180},
      {"-39 5 25", kLat, -(39 + 5 / 60.0 + 25 / 3600.0)},
  };
  for (const auto& c : cases) {
    const ParsedValue parsed = ParseAngle(c.text, c.kind);
    ASSERT_TRUE(parsed.Ok()) << c.text << ": " << parsed.message;
    EXPECT_NEAR(*parsed.value, c.value, 1e-12) << c.text;
    EXPECT_EQ(parsed.message, "") << c.text;
  }
}

TEST(ParseAngle, ReadsBackEveryTextTheDialogWrites) {
  for (double angle : {39.0903321, -76.6041208, -0.5, 0.0, 89.99999, -179.5})
    for (int format : {0, 1, 2}) {
      const std::string shown = DialogAngleText(angle, format);
      const ParsedValue parsed = ParseAngle(shown, kLon);
      ASSERT_TRUE(parsed.Ok()) << shown << ": " << parsed.message;
      EXPECT_NEAR(*parsed.value, angle, 1e-6) << shown;
    }
}

struct RefusedAngle {
  const char* text;
  AngleKind kind;
  const char* message;
};

TEST(ParseAngle, RefusesWithTheReasonAndAnEmptyTextSilently) {
  const RefusedAngle cases[] = {
      {"", kLat, ""},
      {"   ", kLat, ""},
      {"39 5.5 25", kLat, "Only the last field may have a fractional part."},
      {"39.5 30", kLat, "Only the last field may have a fractional part."},
      {"39° 5' 25\" N", kLat, "Unknown characters at end of field."},
      {"39 5 abc", kLat, "Unknown characters at end of field."},
      {"39 E", kLat, "Unknown characters at end of field."},
      {"76 N", kLon, "Unknown characters at end of field."},
      {"-76 36.2472 W", kLon, "Do not use both the \"-\" sign and N, S, E, or W indicators."},
      {"-0 30 S", kLat, "Do not use both the \"-\" sign and N, S, E, or W indicators."},
      {"181", kLon, "Degrees field out of range."},
      {"-180.5", kLon, "Degrees field out of range."},
      {"91", kLat, "Degrees field out of range."},
      {"-90 30", kLat, "Degrees field out of range."},  // -90.5 in all
      {"89 60", kLat, "Minutes field out of range."},
      {"89 59 60", kLat, "Seconds field out of range."},
      {"39 x 5", kLat, "Unknown characters in field."},
      {"39-05", kLat, "Unknown characters in field."},  // not one number
      {"N", kLat, "Unknown characters in field."},
  };
  for (const auto& c : cases) {
    const ParsedValue parsed = ParseAngle(c.text, c.kind);
    EXPECT_FALSE(parsed.Ok()) << c.text;
    EXPECT_EQ(parsed.message, c.message) << c.text;
  }
}

struct AltitudeCase {
  const char* text;
  double value;  // when accepted
  const char* message;
};

TEST(ParseAltitude, RoundsToCentimetresAndRefusesWhatIsNotOneAltitude) {
  const AltitudeCase cases[] = {
      {"54.98", 54.98, ""},
      {" 54.98 m", 54.98, ""},
      {"-1000", -1000, ""},
      {"16000.004", 16000, ""},
      {"12.345", 12.35, ""},  // halves away from zero
      {"-12.345", -12.35, ""},
      {"", 0, ""},
      {"16000.01", 0, "Altitude field out of range."},
      {"-1000.01", 0, "Altitude field out of range."},
      {"12 m 3", 0, "Extraineous numbers in Altitude."},
      {"1-2", 0, "Extraineous numbers in Altitude."},
      {"m", 0, "Altitude field is not a number."},
  };
  for (const auto& c : cases) {
    const ParsedValue parsed = ParseAltitude(c.text);
    EXPECT_EQ(parsed.message, c.message) << c.text;
    if (std::string(c.message).empty() && std::string(c.text).size() > 0) {
      ASSERT_TRUE(parsed.Ok()) << c.text;
      EXPECT_NEAR(*parsed.value, c.value, 1e-9) << c.text;
    } else {
      EXPECT_FALSE(parsed.Ok()) << c.text;
    }
  }
}

TEST(LeadingNumbers, TakesRunsFromTheFrontAndZeroForWhatIsMissing) {
  EXPECT_EQ(LeadingNumbers("  1.5 -2  +3.25 junk 7", 5), (std::vector<double>{1.5, -2, 3.25, 0, 0}));
  EXPECT_EQ(LeadingNumbers("", 3), (std::vector<double>{0, 0, 0}));
  EXPECT_EQ(LeadingNumbers("1.2.3 4", 2), (std::vector<double>{0, 4}));
}

}  // namespace
}  // namespace qor32
