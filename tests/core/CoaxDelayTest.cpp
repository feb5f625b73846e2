#include "timing/CoaxDelay.h"

#include <gtest/gtest.h>

#include "support/MemoryProfile.h"

namespace qor32 {
namespace {

TEST(CoaxDelay, VelocityTextsGiveANumberOrTheFactorOfTheirCable) {
  struct Case {
    const char* text;
    double factor;
  };
  const Case cases[] = {
      {".659  Poly", 0.659},
      {".700  RG-8X/Marine", 0.700},
      {".870  micro-cell foam ", 0.870},
      {"RG-8X/Marine", 0.70},
      {"rg-8x/marine", 0.70},
      {"RG-8X", 0.78},
      {"RG-58A/U", 0.659},
      {"", 0.66},
      {"0.66", 0.66},
      {" 0.5", 0.5},
      {"1", 1.0},
      {"0", 0.0},
      {"9913", 0.84},  // a number above 1 is tried as a name
      {"Teflon", 0.695},
      {"micro-cell foam", 0.82},
      {"microcell foam", 0.87},
      {"lmr-400", 0.85},
      {"LMR-1700", 0.89},
      {".890", 0.89},
      {"1.5", -1},
      {"-0.5", -1},
      {"RG-999", -1},
      {"RG-58A/U ", -1},
  };
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(VelocityFactorOf(c.text), c.factor) << '"' << c.text << '"';
  for (std::string_view choice : kVelocityChoices)
    EXPECT_GT(VelocityFactorOf(choice), 0.6) << choice;
}

TEST(CoaxDelay, OnlyFeetAreConverted) {
  struct Case {
    const char* unit;
    double factor;
  };
  const Case cases[] = {{"Feet", 0.3048}, {"FEET", 0.3048}, {"feet", 0.3048},
                        {"Meters", 1.0},  {"", 1.0},        {"Feet ", 1.0}};
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(UnitFactorOf(c.unit), c.factor) << c.unit;
}

TEST(CoaxDelay, TheDelayIsTheTravelTimeToATenthOfANanosecond) {
  struct Case {
    double length;
    const char* unit;
    const char* velocity;
    double delayNs;
  };
  const Case cases[] = {
      {100, "Feet", "RG-58A/U", 154.2},     // 0.3048 x 100 / (0.659 x 0.3)
      {30, "Meters", ".660  Poly", 151.5},
      {1, "Meters", "1", 3.3},
      {0.2, "Meters", "0.8", 0.8},          // 0.8333 rounds down
      {100000, "Meters", "0.66", 505050.5},
      {0, "Feet", "0.66", 0},
      {50, "Meters", "0", 0},               // no velocity, no delay
      {50, "Meters", "bogus", 0},           // not recognised: never a negative delay
  };
  for (const auto& c : cases) {
    const CoaxLine line{c.length, c.unit, c.velocity};
    EXPECT_DOUBLE_EQ(line.DelayNs(), c.delayNs) << c.length << " " << c.unit << " " << c.velocity;
  }
  CoaxCables cables;
  cables.lines[0] = {100, "Feet", "RG-58A/U"};
  cables.lines[1] = {30, "Meters", ".660  Poly"};
  EXPECT_DOUBLE_EQ(cables.TotalNs(), 305.7);
}

TEST(CoaxDelay, AFreshSectionGivesTheDefaultsAndWritesNothing) {
  test::MemoryProfile profile;
  CoaxCables cables;
  cables.lines[0].length = 7;
  cables.Load(profile, kAntennaCoaxSection);
  for (const CoaxLine& line : cables.lines) {
    EXPECT_EQ(line.length, 0);
    EXPECT_EQ(line.unitText, "Feet");
    EXPECT_EQ(line.velocityText, "0.66");
  }
  EXPECT_TRUE(profile.ValueNames(kAntennaCoaxSection).empty());
}

TEST(CoaxDelay, OldLengthsAreTakenOverAndCorruptOnesReset) {
  test::MemoryProfile profile;
  const char* s = kMeasurementCoaxSection;
  profile.WriteInt(s, "Length_1", 120);
  profile.WriteString(s, "dLength_1", "5.0");
  profile.WriteString(s, "dLength_2", "abc");
  profile.WriteString(s, "Dimension_2", "Meters");
  profile.WriteString(s, "VelocityFactor_2", "LMR-400");
  CoaxCables cables;
  cables.Load(profile, s);
  EXPECT_EQ(cables.lines[0].length, 120);
  EXPECT_EQ(profile.GetInt(s, "Length_1", 0), -1);
  // Kept at once, so that a Cancel does not lose the old length.
  EXPECT_EQ(profile.GetString(s, "dLength_1", ""), "120.0");
  EXPECT_EQ(cables.lines[1].length, 0);
  EXPECT_EQ(profile.GetString(s, "dLength_2", ""), "00.0");
  EXPECT_EQ(cables.lines[1].unitText, "Meters");
  EXPECT_DOUBLE_EQ(cables.lines[1].VelocityFactor(), 0.85);

  struct Case {
    const char* stored;
    double length;
    const char* after;
  };
  const Case cases[] = {{"12.5", 12.5, "12.5"}, {"-1.0", 0, "00.0"},  {"100000.1", 0, "00.0"},
                        {"100000", 100000, "100000"}, {"", 0, "00.0"}};
  for (const auto& c : cases) {
    test::MemoryProfile lengths;
    lengths.WriteString(kCoaxSection, "dLength_1", c.stored);
    CoaxCables loaded;
    loaded.Load(lengths, kCoaxSection);
    EXPECT_EQ(loaded.lines[0].length, c.length) << c.stored;
    EXPECT_EQ(lengths.GetString(kCoaxSection, "dLength_1", ""), c.after) << c.stored;
  }
}

TEST(CoaxDelay, SavedValuesKeepTheirFormatsAndLoadBack) {
  test::MemoryProfile profile;
  CoaxCables cables;
  cables.lines[0] = {12.34, "Meters", ".780  Foam"};
  cables.lines[1] = {5, "Feet", "RG-213"};
  cables.Save(profile, kCoaxSection);
  EXPECT_EQ(profile.GetString(kCoaxSection, "dLength_1", ""), "12.3");
  EXPECT_EQ(profile.GetString(kCoaxSection, "dLength_2", ""), "05.0");
  EXPECT_EQ(profile.GetString(kCoaxSection, "Dimension_1", ""), "Meters");
  EXPECT_EQ(profile.GetString(kCoaxSection, "VelocityFactor_1", ""), ".780  Foam");
  EXPECT_EQ(profile.GetString(kCoaxSection, "Dimension_2", ""), "Feet");
  EXPECT_EQ(profile.GetString(kCoaxSection, "VelocityFactor_2", ""), "RG-213");
  CoaxCables back;
  back.Load(profile, kCoaxSection);
  EXPECT_DOUBLE_EQ(back.lines[0].length, 12.3);
  EXPECT_EQ(back.lines[1].velocityText, "RG-213");
}

}  // namespace
}  // namespace qor32
