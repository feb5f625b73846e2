// The navigation engine: averaging, error terms, time accuracy, lock, and
// what it keeps between runs.
#include "nav/GpsNav.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <regex>
#include <string>

#include <fmt/printf.h>

#include "model/InterfaceType.h"
#include "protocols/oncore/OncoreModels.h"
#include "support/MemoryProfile.h"

namespace qor32 {
namespace {

using test::MemoryProfile;
using namespace std::chrono;

UtcSeconds At(int second) { return sys_days(year(2026) / 11 / 30) + hours(12) + seconds(second); }

// The engine over a store prepared with the settings a test wants.
struct NavRig {
  explicit NavRig(MemoryProfile& store, bool continueOnRestart = false) : profile(store) {
    profile.WriteInt(kAveragingSection, "Restart Averages On Startup", continueOnRestart ? 1 : 0);
    nav = std::make_unique<CGpsNav>(profile);
    nav->SetReceiver(kGenericNmea, kModelGenericNmea);
  }
  void Lock(int tracked = 8, int second = 0) {
    nav->Inputs().SetTrackedSatellites(tracked);
    nav->UpdateLockState(0, At(second));
  }
  void Fix(const Position& p, int dimension = 3, double hdop = 1.5, double vdop = 2.0) {
    nav->Inputs().SetFixDimension(dimension);
    nav->Inputs().SetDops(-1, -1, hdop, vdop, -1);
    nav->UpdatePosition(p.latitude, p.longitude, p.gpsAltitude, p.mslAltitude, 0);
  }
  MemoryProfile& profile;
  std::unique_ptr<CGpsNav> nav;
};

// The averaging written out once more, plainly, to check the engine against.
struct ReferenceModel {
  double positionLimit, rmsLimit, hdopWeight, vdopWeight;
  Position reference;
  double lonScale = 111111.1 * std::cos(reference.latitude * 0.0174533);
  double positions = 0, altitudes = 0, rmsCount = 0;
  bool seedPending = true, previousFix = false;
  Position average;
  double terms[3][5] = {}, squares[3][5] = {};

  static void Step(double& c, double limit) { c = std::min(c < limit ? c + 1 : limit, 999999.0); }
  static double Weight(double setting, double dop) { return dop > 0 ? std::pow(setting / dop, 2) : 1; }
  // The mean of n samples after one more of weight w (all of it above n).
  static double Mean(double n, double w, double old, double sample) {
    w = std::min(w, n);
    return ((n - w) * old + w * sample) / n;
  }

  void Fix(const Position& c, int dimension, double hdop, double vdop) {
    if (seedPending) average = c, seedPending = false;
    const bool full = dimension == 2 || dimension == 3;
    if (!previousFix && !full) return;
    Step(positions, positionLimit);
    if (dimension == 3) Step(altitudes, positionLimit);
    Step(rmsCount, rmsLimit);
    const double wh = std::min(Weight(hdopWeight, hdop), positions);
    average.latitude = Mean(positions, wh, average.latitude, c.latitude);
    average.longitude = Mean(positions, wh, average.longitude, c.longitude);
    const Position* from[3] = {&reference, &average, &reference};
    const Position* to[3] = {&average, &c, &c};
    for (int p = 0; p < 3; ++p) {
      terms[p][0] = (from[p]->latitude - to[p]->latitude) * 111111.1;
      terms[p][1] = (from[p]->longitude - to[p]->longitude) * lonScale;
      terms[p][2] = std::sqrt(terms[p][0] * terms[p][0] + terms[p][1] * terms[p][1]);
      for (int k : {0, 1}) squares[p][k] = Mean(rmsCount, wh, squares[p][k], terms[p][k] * terms[p][k]);
      squares[p][2] = Mean(rmsCount, 1, squares[p][2], terms[p][2] * terms[p][2]);
    }
    if (dimension == 3) {
      const double wv = std::min(Weight(vdopWeight, vdop), altitudes);
      average.gpsAltitude = Mean(altitudes, wv, average.gpsAltitude, c.gpsAltitude);
      average.mslAltitude = Mean(altitudes, wv, average.mslAltitude, c.mslAltitude);
      for (int p = 0; p < 3; ++p) {
        terms[p][3] = from[p]->gpsAltitude - to[p]->gpsAltitude;
        terms[p][4] = from[p]->mslAltitude - to[p]->mslAltitude;
        for (int k : {3, 4}) squares[p][k] = Mean(rmsCount, wv, squares[p][k], terms[p][k] * terms[p][k]);
      }
    }
    previousFix = full;
  }
};

void ExpectClose(double actual, double expected, const std::string& what) {
  EXPECT_NEAR(actual, expected, 1e-9 * std::max(1.0, std::fabs(expected))) << what;
}

TEST(GpsNav, AScriptedRunGivesTheMeansAndRmsOfTheFormulas) {
  MemoryProfile profile;
  profile.WriteString(kAveragingSection, "Position Weight Limit", "40");
  profile.WriteString(kAveragingSection, "RMS Weight Limit", "60");
  NavRig rig(profile);
  CGpsNav& nav = *rig.nav;
  const Position reference{52.91, 6.8667, 80, 40};
  nav.SetReferenceLocation(reference, true);
  ReferenceModel model{40, 60, 1.5, 2.0, reference};
  rig.Lock();

  // A constant point, a random walk with changing DOPs and some 2-D and
  // acquiring fixes, then a jump of about 110 m north.
  std::uint32_t seed = 12345;
  auto next = [&seed] { return (seed = seed * 1664525u + 1013904223u) >> 8; };
  Position walk{52.9103, 6.8667, 85.5, 45.5};
  const double hdops[] = {0.9, 1.5, 3.0, 0};
  const double vdops[] = {1.2, 2.0, 4.0};
  for (int i = 0; i < 260; ++i) {
    int dimension = 3;
    double hdop = 1.5, vdop = 2.0;
    if (i >= 10) {
      walk.latitude += (static_cast<int>(next() % 201) - 100) * 1e-8;
      walk.longitude += (static_cast<int>(next() % 201) - 100) * 1e-8;
      walk.gpsAltitude += (static_cast<int>(next() % 21) - 10) * 0.05;
      walk.mslAltitude = walk.gpsAltitude - 40;
      hdop = hdops[next() % 4];
      vdop = vdops[next() % 3];
      dimension = i % 7 == 0 ? 2 : i % 23 == 0 ? 1 : 3;
    }
    if (i == 200) walk.latitude += 0.001;
    rig.Fix(walk, dimension, hdop, vdop);
    model.Fix(walk, dimension, hdop, vdop);

    const std::string at = "fix " + std::to_string(i);
    ExpectClose(nav.PositionCount(), model.positions, at + " position count");
    ExpectClose(nav.AltitudeCount(), model.altitudes, at + " altitude count");
    ExpectClose(nav.RmsCount(), model.rmsCount, at + " RMS count");
    ExpectClose(nav.Average().latitude, model.average.latitude, at + " latitude");
    ExpectClose(nav.Average().longitude, model.average.longitude, at + " longitude");
    ExpectClose(nav.Average().gpsAltitude, model.average.gpsAltitude, at + " GPS altitude");
    ExpectClose(nav.Average().mslAltitude, model.average.mslAltitude, at + " MSL altitude");
    for (int p = 0; p < 3; ++p)
      for (int k = 0; k < 5; ++k) {
        const std::string cell = at + " term " + std::to_string(p) + "," + std::to_string(k);
        EXPECT_NEAR(nav.Terms()[p][k], model.terms[p][k], 1e-6) << cell;
        EXPECT_NEAR(nav.MeanSquares()[p][k], model.squares[p][k], 1e-6) << cell;
        EXPECT_NEAR(nav.Rms()[p][k], std::sqrt(model.squares[p][k]), 1e-6) << cell;
      }
    if (i == 9) {
      // The constant point: the average is the point, the current fix lies
      // on it.
      EXPECT_NEAR(nav.Average().latitude, walk.latitude, 1e-12);
      EXPECT_NEAR(nav.Average().gpsAltitude, walk.gpsAltitude, 1e-12);
      EXPECT_NEAR(nav.Terms()[kAvgCur][kTwoDTerm], 0, 1e-6);
    }
  }
  // The limits were reached: the means are exponential filters now.
  EXPECT_EQ(nav.PositionCount(), 40);
  EXPECT_EQ(nav.RmsCount(), 60);
  // The jump shows in the current distance at once and in the average slowly.
  EXPECT_GT(nav.Terms()[kRefCur][kLatitudeTerm], -200);
  EXPECT_LT(nav.Terms()[kRefCur][kLatitudeTerm], -100);
}

TEST(GpsNav, TwoDimensionalFixesAdvanceOnlyThePositionCount) {
  MemoryProfile profile;
  NavRig rig(profile);
  rig.Lock();
  const Position p{10, 20, 30, 40};
  for (int i = 0; i < 3; ++i) rig.Fix(p, 3);
  for (int i = 0; i < 2; ++i) rig.Fix({10, 20, 99, 99}, 2);
  EXPECT_EQ(rig.nav->MakeReport().positionCountText, "5/3");
  EXPECT_EQ(rig.nav->Average().gpsAltitude, 30);  // 2-D fixes leave the altitudes alone
  rig.nav->ResetPositionCount();
  EXPECT_EQ(rig.nav->MakeReport().positionCountText, "0");
  EXPECT_EQ(rig.nav->Average(), (Position{10, 20, 99, 99}));  // the current fix
}

TEST(GpsNav, UnlockRestartsTheAveragesOnceAndTheNextLockedFixSeedsThem) {
  MemoryProfile profile;
  NavRig rig(profile);
  CGpsNav& nav = *rig.nav;
  rig.Lock(8, 0);
  EXPECT_TRUE(nav.Locked());
  EXPECT_EQ(nav.LockedSinceText(), "30Nov26 12:00:00 UTC");
  for (int i = 0; i < 5; ++i) rig.Fix({50 + i * 1e-5, 10, 100, 50});
  EXPECT_EQ(nav.PositionCount(), 5);

  rig.Lock(2, 1);  // too few satellites
  EXPECT_FALSE(nav.Locked());
  EXPECT_EQ(nav.LockedSinceText(), "");
  EXPECT_EQ(nav.UnlockCount(), 1);
  const Position whileUnlocked{51, 11, 101, 51};
  rig.Fix(whileUnlocked);  // restarts the averages, once
  EXPECT_EQ(nav.PositionCount(), 0);
  EXPECT_EQ(nav.Average(), whileUnlocked);
  EXPECT_EQ(nav.UnlockCount(), 0);
  EXPECT_EQ(nav.TsigmaText(), kNoTimingSolutionText);
  rig.Lock(2, 2);
  rig.Fix({52, 12, 102, 52});  // no second restart: the counter keeps counting
  EXPECT_EQ(nav.UnlockCount(), 1);
  EXPECT_EQ(nav.Average(), whileUnlocked);  // an unlocked fix never moves the average

  rig.Lock(8, 3);
  EXPECT_EQ(nav.LockedSinceText(), "30Nov26 12:00:03 UTC");
  const Position seed{53, 13, 103, 53};
  rig.Fix(seed, 3, 6.0, 8.0);  // a poor fix, weight 1/16, still seeds the averages
  EXPECT_EQ(nav.Average(), seed);
  EXPECT_EQ(nav.PositionCount(), 1);
  EXPECT_EQ(nav.AltitudeCount(), 1);
}

TEST(GpsNav, WithoutRestartOnUnlockTheAveragesSurviveALossOfLock) {
  MemoryProfile profile;
  profile.WriteInt(kAveragingSection, "Restart Averages On Unlock", 0);
  NavRig rig(profile);
  rig.Lock();
  rig.Fix({50, 10, 100, 50});
  rig.Lock(0, 1);
  rig.Fix({51, 11, 101, 51});
  EXPECT_EQ(rig.nav->PositionCount(), 1);
  EXPECT_EQ(rig.nav->Average(), (Position{50, 10, 100, 50}));
}

struct TsigmaCase {
  int gpsMode;
  int tracked;
  double a, b;
  const char* text;
};

TEST(GpsNav, TheTimeAccuracyFollowsTheTrackedSatellitesAndTheErrorTerms) {
  const TsigmaCase cases[] = {
      {0, 8, 500, 500, "Tsigma 667 nsec (max 667, average 667, min 667)"},
      {0, 4, 500, 500, "Tsigma 2000 nsec (max 2000, average 2000, min 2000)"},  // not more than k
      {0, 8, 10, 100, "Tsigma 095 nsec (max  95, average  95, min  95)"},
      {1, 4, 500, 500, "Tsigma 1000 nsec (max 1000, average 1000, min 1000)"},  // k = 3
      {2, 1, 10, 500, "Tsigma 707 nsec (max 707, average 707, min 707)"},     // k = 1, one satellite
      {0, 0, 500, 500, ""},
  };
  for (const auto& c : cases) {
    MemoryProfile profile;
    NavRig rig(profile);
    rig.nav->SetTimingErrorTerms(c.a, c.b);
    rig.Lock(8);
    rig.nav->Inputs().SetTrackedSatellites(c.tracked);
    rig.nav->UpdatePosition(1, 2, 3, 4, c.gpsMode);
    EXPECT_EQ(rig.nav->TsigmaText(), c.text) << c.tracked << " satellites, mode " << c.gpsMode;
  }

  // The statistics run over the seconds; the timing reset starts them from now.
  MemoryProfile profile;
  NavRig rig(profile);
  rig.Lock(8);
  rig.nav->UpdatePosition(1, 2, 3, 4, 0);
  rig.nav->Inputs().SetTrackedSatellites(4);
  rig.nav->UpdatePosition(1, 2, 3, 4, 0);
  EXPECT_EQ(rig.nav->TsigmaText(), "Tsigma 2000 nsec (max 2000, average 1333, min 667)");
  rig.nav->ResetTimingCount();
  EXPECT_EQ(rig.nav->TimingCount(), 0);
  EXPECT_EQ(rig.nav->Tsigma().minimum, 2000);
  EXPECT_EQ(rig.nav->Tsigma().average, 2000);
}

TEST(GpsNav, CountersStopAtTheirLimitAndNeverPass999999) {
  double c = 0;
  StepCounter(c, 1);
  EXPECT_EQ(c, 1);
  StepCounter(c, 1);
  EXPECT_EQ(c, 1);
  c = 3;
  StepCounter(c, 2.5);
  EXPECT_EQ(c, 2.5);
  c = 999999;
  StepCounter(c, 5e6);
  EXPECT_EQ(c, 999999);
}

TEST(GpsNav, TheAveragesSurviveARestartInTheirExactTexts) {
  MemoryProfile profile;
  ErrorTable squares;
  {
    NavRig rig(profile, true);
    rig.Lock();
    for (int i = 0; i < 3; ++i) rig.Fix({52.5, 13.25, 100.5, 60.25});
    rig.Fix({52.5001, 13.2502, 101.5, 61.25});
    squares = rig.nav->MeanSquares();
  }  // the engine saves its averages as it ends
  const auto stored = [&](const char* name) { return profile.GetString(kAveragingSection, name, ""); };
  EXPECT_EQ(stored("Averages - Weights"), "4.0000000000000000 4.0000000000000000 4.0000000000000000");
  // The Ref-Avg, Avg-Cur and Ref-Cur mean squares of each column, "%018.16f".
  const std::regex threeDoubles(R"(-?\d+\.\d{16} -?\d+\.\d{16} -?\d+\.\d{16})");
  for (const char* name : {"Averages - RMS Lat", "Averages - RMS Lng", "Averages - RMS 2D",
                           "Averages - RMS Msl", "Averages - RMS Alt"})
    EXPECT_TRUE(std::regex_match(stored(name), threeDoubles)) << name << ": " << stored(name);
  // "Alt" is the GPS altitude, "Msl" the MSL altitude.
  for (auto [name, column] : {std::pair{"Averages - RMS Lat", kLatitudeTerm},
                              std::pair{"Averages - RMS Lng", kLongitudeTerm},
                              std::pair{"Averages - RMS 2D", kTwoDTerm},
                              std::pair{"Averages - RMS Msl", kMslAltitudeTerm},
                              std::pair{"Averages - RMS Alt", kGpsAltitudeTerm}})
    EXPECT_EQ(stored(name), fmt::sprintf("%018.16f %018.16f %018.16f", squares[kRefAvg][column],
                                         squares[kAvgCur][column], squares[kRefCur][column]))
        << name;

  NavRig again(profile, true);
  CGpsNav& nav = *again.nav;
  EXPECT_EQ(stored("Averages - Position"),
            fmt::sprintf("%018.16f %018.16f %018.16f %018.16f", nav.Average().latitude,
                         nav.Average().longitude, nav.Average().gpsAltitude, nav.Average().mslAltitude));
  EXPECT_NEAR(nav.Average().latitude, 52.500025, 1e-12);
  EXPECT_EQ(nav.PositionCount(), 4);
  EXPECT_EQ(nav.AltitudeCount(), 4);
  EXPECT_EQ(nav.RmsCount(), 4);
  for (int p = 0; p < 3; ++p)
    for (int k = 0; k < 5; ++k) EXPECT_NEAR(nav.MeanSquares()[p][k], squares[p][k], 1e-12) << p << "," << k;
  // The counts go on from where they were; the first fix does not seed.
  again.Lock();
  again.Fix({52.5, 13.25, 100.5, 60.25});
  EXPECT_EQ(nav.PositionCount(), 5);
  EXPECT_NEAR(nav.Average().latitude, (4 * 52.500025 + 52.5) / 5, 1e-12);
  EXPECT_NEAR(nav.Rms()[kRefCur][kGpsAltitudeTerm], std::sqrt(nav.MeanSquares()[kRefCur][kGpsAltitudeTerm]), 1e-12);
}

TEST(GpsNav, ContinuingWithNothingStoredSeedsFromTheFirstFix) {
  MemoryProfile profile;
  NavRig rig(profile, true);
  rig.Lock();
  rig.Fix({52.5, 13.25, 100.5, 60.25}, 3, 6.0, 8.0);  // weight 1/16
  EXPECT_EQ(rig.nav->Average(), (Position{52.5, 13.25, 100.5, 60.25}));
}

TEST(GpsNav, WithoutContinueEveryLoadRestartsTheAverages) {
  MemoryProfile profile;
  NavRig rig(profile);
  rig.Lock();
  rig.Fix({52.5, 13.25, 100.5, 60.25});
  rig.nav->SaveAverages();
  rig.nav->LoadAverages();
  EXPECT_EQ(rig.nav->PositionCount(), 0);
  EXPECT_FALSE(profile.GetString(kAveragingSection, "Averages - Position", "").empty());
}

struct StoredSetting {
  const char* name;
  const char* stored;
  double AveragingSettings::*field;
  double value;
  const char* afterLoad;  // the text in the store after loading
};

TEST(GpsNav, SettingsOutOfRangeGetTheirDefaultWrittenBackInTheirFormat) {
  const StoredSetting cases[] = {
      {"Position Weight Limit", "1234.5", &AveragingSettings::positionLimit, 1234.5, "1234.5"},
      {"Position Weight Limit", "abc", &AveragingSettings::positionLimit, 28800, "028800.0"},
      {"Position Weight Limit", "12 34", &AveragingSettings::positionLimit, 28800, "028800.0"},
      // A limit of 0 would leave a count of 0 to divide by.
      {"Position Weight Limit", "0", &AveragingSettings::positionLimit, 28800, "028800.0"},
      {"RMS Weight Limit", "-5", &AveragingSettings::rmsLimit, 86400, "086400.0"},
      {"Timing Weight Limit", "1000000", &AveragingSettings::timingLimit, 28800, "028800.0"},
      {"HDOP Weight", "99", &AveragingSettings::hdopWeight, 99, "99"},
      {"VDOP Weight", "100", &AveragingSettings::vdopWeight, 2.0, "02.0"},
      {"TDOP Weight", "", &AveragingSettings::tdopWeight, 1.5, "01.5"},
  };
  for (const auto& c : cases) {
    MemoryProfile profile;
    profile.WriteString(kAveragingSection, c.name, c.stored);
    AveragingSettings settings;
    settings.Load(profile);
    EXPECT_EQ(settings.*c.field, c.value) << c.name << " \"" << c.stored << "\"";
    EXPECT_EQ(profile.GetString(kAveragingSection, c.name, "?"), c.afterLoad) << c.name;
  }
  // Missing values read as their defaults and are not written.
  MemoryProfile empty;
  AveragingSettings defaults;
  defaults.Load(empty);
  EXPECT_EQ(defaults, AveragingSettings{});
  EXPECT_FALSE(empty.Has(kAveragingSection, "Position Weight Limit"));

  // The dialog's OK writes all nine in their formats.
  AveragingSettings chosen;
  chosen.positionLimit = 3600;
  chosen.useDopWeighting = false;
  chosen.hdopWeight = 2.5;
  chosen.continueOnRestart = true;
  MemoryProfile written;
  NavRig rig(written);
  rig.nav->ApplySettings(chosen);
  EXPECT_EQ(written.GetString(kAveragingSection, "Position Weight Limit", ""), "003600.0");
  EXPECT_EQ(written.GetString(kAveragingSection, "HDOP Weight", ""), "02.5");
  EXPECT_EQ(written.GetInt(kAveragingSection, "Use DOP Weighting", -1), 0);
  EXPECT_EQ(written.GetInt(kAveragingSection, "Restart Averages On Startup", -1), 1);
  // A limit below 1 never reaches the engine.
  chosen.rmsLimit = 0;
  rig.nav->ApplySettings(chosen);
  EXPECT_EQ(rig.nav->Settings().rmsLimit, 86400);
}

TEST(GpsNav, TheReferenceLocationIsCheckedAtLoadAndWrittenWhenSet) {
  MemoryProfile profile;
  {
    CGpsNav nav(profile);
    EXPECT_EQ(nav.GetReferenceLocation(), (Position{39.0903321, -76.6041208, 20.87, 54.98}));
    EXPECT_EQ(nav.GetReferenceLocation(), kDefaultReferenceLocation);
    EXPECT_TRUE(nav.LoadReferenceOnStart());
    // Nobody chose the default: it is not sent to a receiver to hold.
    EXPECT_FALSE(nav.ReferenceChosen());
    EXPECT_NEAR(nav.MetresPerDegreeLongitude(), 111111.1 * std::cos(39.0903321 * 0.0174533), 1e-9);
  }
  profile.WriteString(kRefLocationSection, "Latitude", "95");
  profile.WriteString(kRefLocationSection, "Longitude", "-180");
  profile.WriteString(kRefLocationSection, "GPS Altitude", "x");
  profile.WriteString(kRefLocationSection, "MSL Altitude", "-1000");
  {
    CGpsNav nav(profile);
    EXPECT_EQ(nav.GetReferenceLocation(), (Position{0, -180, 0, -1000}));
    EXPECT_EQ(profile.GetString(kRefLocationSection, "Latitude", ""), "0.0000000000000000");
    EXPECT_EQ(profile.GetString(kRefLocationSection, "GPS Altitude", ""), "0.0000000000000000");
    EXPECT_EQ(profile.GetString(kRefLocationSection, "Longitude", ""), "-180");
    EXPECT_FALSE(nav.ReferenceChosen());  // damaged values are nobody's choice
    nav.SetReferenceLocation({52.9103, 6.8667, 80.5, 40.25}, false);
    EXPECT_TRUE(nav.ReferenceChosen());
  }
  EXPECT_EQ(profile.GetString(kRefLocationSection, "Latitude", ""), "52.9102999999999994");
  EXPECT_EQ(profile.GetString(kRefLocationSection, "MSL Altitude", ""), "40.2500000000000000");
  EXPECT_EQ(profile.GetInt(kRefLocationSection, "Ref_Loc_On_Start", -1), 0);
  CGpsNav nav(profile);
  EXPECT_EQ(nav.GetReferenceLocation(), (Position{52.9103, 6.8667, 80.5, 40.25}));
  EXPECT_FALSE(nav.LoadReferenceOnStart());
  EXPECT_TRUE(nav.ReferenceChosen());
}

TEST(GpsNav, OncoreBinaryDopsOtherThanTheVpsDoNotWeight) {
  MemoryProfile profile;
  NavRig rig(profile);
  CGpsNav& nav = *rig.nav;
  EXPECT_TRUE(nav.Settings().useDopWeighting);
  nav.SetReceiver(kMotorolaBinary, kModelVp);
  EXPECT_TRUE(nav.Settings().useDopWeighting);
  EXPECT_FALSE(nav.MakeReport().dopWeightingLocked);
  nav.SetReceiver(kMotorolaBinaryRxOnly, kModelM12Plus);
  EXPECT_FALSE(nav.Settings().useDopWeighting);
  EXPECT_TRUE(nav.MakeReport().dopWeightingLocked);
  // Every fix now weighs 1: a poor HDOP moves the average as much as a good one.
  rig.Lock();
  rig.Fix({10, 10, 0, 0}, 3, 1.5, 2.0);
  rig.Fix({10.0001, 10, 0, 0}, 3, 6.0, 2.0);
  EXPECT_NEAR(nav.Average().latitude, 10.00005, 1e-12);
}

TEST(GpsNav, ThePvtqaFieldsAndTheDisplayTexts) {
  MemoryProfile profile;
  NavRig rig(profile);
  CGpsNav& nav = *rig.nav;
  EXPECT_EQ(nav.PvtqaFields(), ",,,,,N,,,");  // no position yet: empty fields
  nav.UpdatePosition(39.0903321, -76.6041208, 20.87, 54.98, 0);
  EXPECT_EQ(nav.PvtqaFields(), "3905.4199,N,07636.2472,W,,N,,,");
  nav.Inputs().SetSpeed(12.5);
  nav.Inputs().SetHeading(90);
  nav.Inputs().SetTrackedSatellites(7);
  nav.Inputs().SetSolutionQuality(1);
  EXPECT_EQ(nav.PvtqaFields(), "3905.4199,N,07636.2472,W,012.5,N,090.0,07,1");
  EXPECT_EQ(nav.GetGridSquare(), "FM19qc.71");
  EXPECT_NEAR(nav.GetGeoidDifference(), 20.87 - 54.98, 1e-12);
  // A fix that is not a number is left out.
  EXPECT_EQ(nav.UpdatePosition(std::nan(""), 0, 0, 0, 0), "FM19qc.71");
  EXPECT_EQ(nav.Current().latitude, 39.0903321);

  EXPECT_EQ(nav.ErrorTermsText(),
            "\t\tLatitude\tLongitude\t    - 2D -\tAlt(GPS)\tAlt(MSL)\r\n"
            "Ref-Avg:\t   0.00 m\t   0.00 m\t    0.00 m\t    0.0 m\t    0.0 m\r\n"
            "\tRMS:\t   0.00\t   0.00\t    0.00\t    0.0\t    0.0\r\n"
            "Avg-Cur:\t   0.00 m\t   0.00 m\t    0.00 m\t    0.0 m\t    0.0 m\r\n"
            "\tRMS:\t   0.00\t   0.00\t    0.00\t    0.0\t    0.0\r\n"
            "Ref-Cur:\t   0.00 m\t   0.00 m\t    0.00 m\t    0.0 m\t    0.0 m\r\n"
            "\tRMS:\t   0.00\t   0.00\t    0.00\t    0.0\t    0.0");
}

}  // namespace
}  // namespace qor32
