// The receiver modes dialog's rules: which controls each receiver family
// greys and holds, what the default buttons load, the start-up mode, and
// the moves among the activation grid's cells.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "model/InterfaceType.h"
#include "protocols/oncore/OncoreModels.h"
#include "receiver/RxModeRules.h"
#include "support/MemoryProfile.h"

namespace qor32 {
namespace {

using enum RxControl;

std::vector<RxControl> Greyed(const RxModeControls& controls) {
  std::vector<RxControl> out;
  for (int i = 0; i < kRxControlCount; ++i)
    if (!controls.enabled[i]) out.push_back(static_cast<RxControl>(i));
  return out;
}

std::string Names(const std::vector<RxControl>& controls) {
  static const char* const kNames[] = {
      "Mode3d",    "Mode2d",          "Mode0d",         "PositionFix", "SatelliteSelection",
      "Geometry",  "Iono",            "Tropo",          "ElevationMask", "ApplicationType",
      "DgpsActivate", "DgpsRate",     "AlignMessages",  "SixChannel",  "LocalTime",
      "Pulse",     "ActivationGrid",  "Constellations", "DgpsOutputDefaults", "Ok"};
  std::string out;
  for (RxControl c : controls) out += std::string(out.empty() ? "" : " ") + kNames[static_cast<int>(c)];
  return out;
}

// Settings far from every forced value, so that a held control shows.
RxModeSettings Unusual() {
  RxModeSettings s;
  s.gpsMode = kGpsModeTiming;
  s.positionFixMode = 1;
  s.satelliteSelection = 1;
  s.geometry = 4;
  s.ionosphericDelay = 1;
  s.troposphericDelay = 0;
  s.elevationMask = 20;
  s.applicationType = 0;
  s.dgpsActivate = true;
  s.alignMessages = true;
  s.emulatePvt6 = true;
  s.gpsRxInLocalTime = true;
  s.pulseMode = 1;
  s.satEnableMask = 0x5;
  s.satGlonass = true;
  return s;
}

TEST(RxModeRules, EachFamilyGreysItsControls) {
  struct Case {
    const char* name;
    RxReceiver receiver;
    std::vector<RxControl> greyed;
  };
  const Case cases[] = {
      {"Garmin", {kGarminNmea, kModelGarmin, 0, false},
       {Mode0d, PositionFix, SatelliteSelection, Geometry, Iono, Tropo, ElevationMask, ApplicationType,
        DgpsActivate, DgpsRate, AlignMessages, SixChannel, LocalTime, Pulse, ActivationGrid, Constellations,
        DgpsOutputDefaults}},
      {"generic NMEA", {kGenericNmea, 0, 0, false},
       {Mode0d, PositionFix, SatelliteSelection, Geometry, Iono, Tropo, ElevationMask, ApplicationType,
        DgpsActivate, DgpsRate, AlignMessages, SixChannel, LocalTime, Pulse, ActivationGrid, Constellations,
        DgpsOutputDefaults, Ok}},
      {"CMC", {kCmcAllstar, kModelCmcAllstar, 0, false},
       {Mode2d, PositionFix, SatelliteSelection, Geometry, Iono, ApplicationType, DgpsActivate, DgpsRate,
        AlignMessages, SixChannel, LocalTime, ActivationGrid, Constellations, DgpsOutputDefaults}},
      {"GT 1.5", {kMotorolaBinary, kModelGt, 1.5f, false},
       {Mode2d, Mode0d, PositionFix, SatelliteSelection, Geometry, Iono, Tropo, ElevationMask,
        ApplicationType, DgpsActivate, DgpsRate, AlignMessages, SixChannel, Pulse, ActivationGrid,
        Constellations, DgpsOutputDefaults}},
      {"GT+ 2.0", {kMotorolaBinary, kModelGtPlus, 2.0f, false},
       {Mode0d, PositionFix, SatelliteSelection, Geometry, ApplicationType, DgpsActivate, DgpsRate,
        AlignMessages, SixChannel, Pulse, ActivationGrid, Constellations, DgpsOutputDefaults}},
      {"UT 1.9", {kMotorolaBinary, kModelUt, 1.9f, false},
       {Mode2d, PositionFix, SatelliteSelection, Geometry, Iono, Tropo, ElevationMask, ApplicationType,
        DgpsActivate, DgpsRate, AlignMessages, SixChannel, Pulse, ActivationGrid, Constellations,
        DgpsOutputDefaults}},
      {"UT+ 3.1", {kMotorolaBinary, kModelUtPlus, 3.1f, false},
       {Mode2d, PositionFix, SatelliteSelection, Geometry, ApplicationType, DgpsActivate, DgpsRate,
        AlignMessages, SixChannel, ActivationGrid, Constellations, DgpsOutputDefaults}},
      {"CNXT 2.0", {kMotorolaBinary, kModelCnxt, 2.0f, false},
       {Mode2d, PositionFix, SatelliteSelection, Geometry, ApplicationType, DgpsActivate, DgpsRate,
        AlignMessages, SixChannel, Pulse, ActivationGrid, Constellations, DgpsOutputDefaults}},
      {"M12+", {kMotorolaBinary, kModelM12Plus, 2.1f, false},
       {PositionFix, SatelliteSelection, Geometry, ApplicationType, DgpsActivate, DgpsRate, AlignMessages,
        SixChannel, Constellations, DgpsOutputDefaults}},
      {"VP 10 with DGPS", {kMotorolaBinary, kModelVp, 10.0f, true}, {Pulse, Constellations}},
      {"VP 8.5", {kMotorolaBinary, kModelVp, 8.5f, false},
       {Tropo, DgpsActivate, DgpsRate, AlignMessages, Pulse, Constellations, DgpsOutputDefaults}},
      {"PVT6 7.0 listened to in NMEA", {kMotorolaNmea, kModelPvt6, 7.0f, true},
       {Tropo, DgpsActivate, DgpsRate, AlignMessages, SixChannel, LocalTime, Pulse, Constellations,
        DgpsOutputDefaults}},
      {"SSR-6Tf", {kMotorolaBinary, kModelSsr6Tf, 1.0f, false},
       {PositionFix, SatelliteSelection, Geometry, DgpsActivate, DgpsRate, AlignMessages, SixChannel,
        LocalTime, Constellations, DgpsOutputDefaults}},
      {"SSR-M8F", {kMotorolaBinary, kModelSsrM8F, 1.0f, false},
       {PositionFix, SatelliteSelection, Geometry, DgpsActivate, DgpsRate, AlignMessages, SixChannel,
        LocalTime, Pulse, DgpsOutputDefaults}},
      {"SSR-M8T", {kMotorolaBinary, kModelSsrM8T, 1.0f, false},
       {PositionFix, SatelliteSelection, Geometry, DgpsActivate, DgpsRate, AlignMessages, SixChannel,
        LocalTime, DgpsOutputDefaults}},
      {"unknown model", {kMotorolaBinary, kModelUnknown, 0, false}, {DgpsOutputDefaults}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Names(Greyed(OpenRxModes(RxModeSettings{}, c.receiver).controls)), Names(c.greyed)) << c.name;
}

TEST(RxModeRules, GreyedControlsAreHeldAtTheirValues) {
  const RxModeSettings nmea = OpenRxModes(Unusual(), {kGarminNmea, kModelGarmin, 0, false}).settings;
  EXPECT_EQ(nmea.gpsMode, kGpsMode3d);  // 0-D is greyed: 3-D instead
  EXPECT_EQ(nmea.positionFixMode, 0);
  EXPECT_EQ(nmea.satelliteSelection, 0);
  EXPECT_EQ(nmea.geometry, 1);          // PDOP
  EXPECT_EQ(nmea.ionosphericDelay, 0);  // enabled
  EXPECT_EQ(nmea.troposphericDelay, 1); // disabled
  EXPECT_EQ(nmea.elevationMask, 5);
  EXPECT_EQ(nmea.applicationType, 2);   // land
  EXPECT_FALSE(nmea.dgpsActivate);
  EXPECT_FALSE(nmea.alignMessages);
  EXPECT_FALSE(nmea.emulatePvt6);
  EXPECT_FALSE(nmea.gpsRxInLocalTime);
  EXPECT_EQ(nmea.pulseMode, 0);
  EXPECT_EQ(nmea.satEnableMask, 0xFFFFFFFFu);
  EXPECT_EQ(nmea.ConstellationMask(), 0x01);

  // 0-D stays on a CMC receiver, 2-D does not.
  EXPECT_EQ(OpenRxModes(Unusual(), {kCmcAllstar, kModelCmcAllstar}).settings.gpsMode, kGpsModeTiming);
  RxModeSettings twoD = Unusual();
  twoD.gpsMode = kGpsMode2d;
  EXPECT_EQ(OpenRxModes(twoD, {kCmcAllstar, kModelCmcAllstar}).settings.gpsMode, kGpsMode3d);

  const RxModeSettings gt = OpenRxModes(twoD, {kMotorolaBinary, kModelGt, 1.5f, false}).settings;
  EXPECT_EQ(gt.gpsMode, kGpsMode3d);
  EXPECT_EQ(gt.elevationMask, 10);
  EXPECT_EQ(gt.ionosphericDelay, 1);
  EXPECT_EQ(gt.troposphericDelay, 1);
  EXPECT_EQ(gt.positionFixMode, 1);  // greyed but kept
  EXPECT_EQ(gt.geometry, 1);

  // A 12-channel receiver keeps what it takes: 0-D, the mask, the
  // activation mask, the pulse mode and local time.
  const RxModeSettings m12 = OpenRxModes(Unusual(), {kMotorolaBinary, kModelM12Plus, 2.1f, false}).settings;
  EXPECT_EQ(m12.gpsMode, kGpsModeTiming);
  EXPECT_EQ(m12.elevationMask, 20);
  EXPECT_EQ(m12.satEnableMask, 0x5u);
  EXPECT_EQ(m12.pulseMode, 1);
  EXPECT_TRUE(m12.gpsRxInLocalTime);
  EXPECT_TRUE(m12.dgpsActivate);  // greyed, kept
  // A 6-channel emulation left from another receiver is switched off where
  // the box is greyed: the receiver would otherwise be told the wrong
  // generation's commands with no way to undo it.
  EXPECT_FALSE(m12.emulatePvt6);
  EXPECT_EQ(m12.ConstellationMask(), 0x01);

  // Local time only on "Motorola Binary".
  EXPECT_FALSE(OpenRxModes(Unusual(), {kMotorolaNmea, kModelM12Plus, 2.1f, false}).settings.gpsRxInLocalTime);

  const RxModeSettings vp = OpenRxModes(Unusual(), {kMotorolaBinary, kModelVp, 8.5f, false}).settings;
  EXPECT_TRUE(vp.emulatePvt6);  // 8.0 or later may emulate
  EXPECT_FALSE(vp.dgpsActivate);
  EXPECT_FALSE(vp.alignMessages);
  EXPECT_EQ(vp.troposphericDelay, 1);
  EXPECT_EQ(vp.pulseMode, 0);
}

TEST(RxModeRules, TheRateEditFollowsActivate) {
  RxModeSettings s;
  const RxModeControls vp = OpenRxModes(s, {kMotorolaBinary, kModelVp, 10.0f, true}).controls;
  EXPECT_FALSE(vp.DgpsRateEditable(s));
  s.dgpsActivate = true;
  EXPECT_TRUE(vp.DgpsRateEditable(s));
  EXPECT_FALSE(OpenRxModes(s, {kMotorolaBinary, kModelM12, 2.0f, false}).controls.DgpsRateEditable(s));
}

TEST(RxModeRules, DefaultButtonsLoadEachFamilysSettings) {
  struct Case {
    const char* name;
    RxReceiver receiver;
    RxDefaults which;
    int mode, mask, iono, tropo;
  };
  const Case cases[] = {
      {"UT 1.9 timing", {kMotorolaBinary, kModelUt, 1.9f}, RxDefaults::PrecisionTiming, 2, 10, 1, 1},
      {"UT+ 3.1 navigation", {kMotorolaBinary, kModelUtPlus, 3.1f}, RxDefaults::Navigation, 0, 5, 0, 0},
      {"UT+ 3.1 DGPS", {kMotorolaBinary, kModelUtPlus, 3.1f}, RxDefaults::DgpsOutput, 2, 5, 1, 1},
      {"GT 1.5 navigation", {kMotorolaBinary, kModelGt, 1.5f}, RxDefaults::Navigation, 0, 10, 1, 1},
      {"GT 1.7 timing", {kMotorolaBinary, kModelGt, 1.7f}, RxDefaults::PrecisionTiming, 0, 10, 0, 1},
      {"GT+ 2.0 timing", {kMotorolaBinary, kModelGtPlus, 2.0f}, RxDefaults::PrecisionTiming, 1, 10, 0, 0},
      {"GT+ 2.0 DGPS", {kMotorolaBinary, kModelGtPlus, 2.0f}, RxDefaults::DgpsOutput, 1, 5, 1, 1},
      {"CNXT 1.0 DGPS", {kMotorolaBinary, kModelCnxt, 1.0f}, RxDefaults::DgpsOutput, 2, 10, 1, 1},
      {"M12+ timing", {kMotorolaBinary, kModelM12Plus, 2.1f}, RxDefaults::PrecisionTiming, 2, 5, 0, 0},
      {"M12+ navigation", {kMotorolaBinary, kModelM12Plus, 2.1f}, RxDefaults::Navigation, 0, 5, 0, 0},
      {"VP 8.5 timing", {kMotorolaBinary, kModelVp, 8.5f}, RxDefaults::PrecisionTiming, 2, 10, 0, 1},
      {"VP 10 timing", {kMotorolaBinary, kModelVp, 10.0f}, RxDefaults::PrecisionTiming, 2, 10, 0, 0},
      {"VP 10 DGPS", {kMotorolaBinary, kModelVp, 10.0f}, RxDefaults::DgpsOutput, 2, 10, 1, 1},
      {"Garmin timing", {kGarminNmea, kModelGarmin}, RxDefaults::PrecisionTiming, 1, 20, 0, 1},
      {"Garmin navigation", {kGarminNmea, kModelGarmin}, RxDefaults::Navigation, 0, 20, 0, 1},
      {"CMC follows its model", {kCmcAllstar, kModelCmcAllstar}, RxDefaults::PrecisionTiming, 2, 10, 0, 1},
      {"maker 9 timing", {9, kModelUnknown}, RxDefaults::PrecisionTiming, 2, 5, 0, 0},
      {"maker 9 DGPS", {9, kModelUnknown}, RxDefaults::DgpsOutput, 2, 10, 1, 1},
  };
  for (const Case& c : cases) {
    const RxModeSettings s = ApplyRxDefaults(Unusual(), c.receiver, c.which);
    EXPECT_EQ(s.gpsMode, c.mode) << c.name;
    EXPECT_EQ(s.elevationMask, c.mask) << c.name;
    EXPECT_EQ(s.ionosphericDelay, c.iono) << c.name;
    EXPECT_EQ(s.troposphericDelay, c.tropo) << c.name;
  }
}

TEST(RxModeRules, TheSetsOfTheDefaultButtons) {
  const RxReceiver m12{kMotorolaBinary, kModelM12Plus, 2.1f};
  const RxModeSettings navigation = ApplyRxDefaults(Unusual(), m12, RxDefaults::Navigation);
  EXPECT_EQ(navigation.positionFixMode, 0);
  EXPECT_EQ(navigation.satelliteSelection, 0);
  EXPECT_EQ(navigation.geometry, 0);
  EXPECT_EQ(navigation.applicationType, 2);
  EXPECT_FALSE(navigation.dgpsActivate);
  EXPECT_EQ(navigation.satEnableMask, 0xFFFFFFFFu);
  EXPECT_EQ(navigation.pulseMode, 1);  // not theirs to change
  EXPECT_TRUE(navigation.satGlonass);

  const RxModeSettings timing = ApplyRxDefaults(Unusual(), m12, RxDefaults::PrecisionTiming);
  EXPECT_EQ(timing.positionFixMode, 0);     // all in view
  EXPECT_EQ(timing.satelliteSelection, 1);  // highest in the sky
  EXPECT_EQ(timing.geometry, 4);            // TDOP
  EXPECT_EQ(timing.applicationType, 2);     // land
  EXPECT_FALSE(timing.dgpsActivate);
  EXPECT_EQ(timing.satEnableMask, 0xFFFFFFFFu);

  const RxModeSettings dgps = ApplyRxDefaults(Unusual(), m12, RxDefaults::DgpsOutput);
  EXPECT_TRUE(dgps.dgpsActivate);
  EXPECT_EQ(dgps.satelliteSelection, 0);
  EXPECT_EQ(dgps.geometry, 0);

  const RxReceiver ssr6{kMotorolaBinary, kModelSsr6Tr, 1.0f};
  EXPECT_EQ(ApplyRxDefaults(Unusual(), ssr6, RxDefaults::PrecisionTiming).applicationType, 4);  // static

  const RxReceiver m8{kMotorolaBinary, kModelSsrM8T, 1.0f};
  EXPECT_EQ(ApplyRxDefaults(Unusual(), m8, RxDefaults::Navigation).ConstellationMask(), 0x81);
  EXPECT_EQ(ApplyRxDefaults(Unusual(), m8, RxDefaults::PrecisionTiming).ConstellationMask(), 0x01);
  EXPECT_EQ(ApplyRxDefaults(Unusual(), m8, RxDefaults::DgpsOutput).ConstellationMask(), 0x03);  // kept

  // The UT group loads only the mode, the mask and the corrections.
  const RxModeSettings ut = ApplyRxDefaults(Unusual(), {kMotorolaBinary, kModelUt, 1.9f}, RxDefaults::PrecisionTiming);
  EXPECT_EQ(ut.geometry, 4);
  EXPECT_EQ(ut.satEnableMask, 0x5u);
}

TEST(RxModeRules, ATimingModeTheReceiverLacksBecomes2dAtStart) {
  struct Case {
    RxReceiver receiver;
    int stored, expected;
  };
  const Case cases[] = {
      {{kGarminNmea, 0}, 2, 1},
      {{kGenericNmea, 0}, 2, 1},
      {{kMotorolaBinary, kModelGtPlus}, 2, 1},
      {{kMotorolaBinary, kModelM12Plus}, 2, 2},
      {{kCmcAllstar, 0}, 2, 2},
      {{kGarminNmea, 0}, 0, 0},
  };
  for (const Case& c : cases) {
    test::MemoryProfile profile;
    profile.WriteInt(kRxSettingsSection, "GPS Mode", c.stored);
    EXPECT_EQ(LoadRxModesAtStart(profile, c.receiver).gpsMode, c.expected) << c.receiver.interfaceType;
    EXPECT_EQ(profile.GetInt(kRxSettingsSection, "GPS Mode", -1), c.expected);
  }
}

TEST(RxModeRules, ReceiverParametersAreGreyedWhereNothingCanBeSent) {
  for (int type : {kMotorolaLoran, kMotorolaNmea, kMotorolaBinary, kGarminNmea, kUnnamedType, kCmcAllstar})
    EXPECT_TRUE(ReceiverParametersEnabled(type)) << type;
  for (int type : {kMotorolaBinaryRxOnly, kGenericNmea, kCmcRxOnly, kSearch})
    EXPECT_FALSE(ReceiverParametersEnabled(type)) << type;
}

TEST(RxModeRules, TheActivationCellsAndTheArrowKeys) {
  EXPECT_EQ(ActivationCellOf(1), (ActivationCell{2, 1}));
  EXPECT_EQ(ActivationCellOf(16), (ActivationCell{2, 16}));
  EXPECT_EQ(ActivationCellOf(17), (ActivationCell{4, 1}));
  EXPECT_EQ(ActivationCellOf(32), (ActivationCell{4, 16}));
  for (int satellite = 1; satellite <= 32; ++satellite) {
    const ActivationCell cell = ActivationCellOf(satellite);
    EXPECT_EQ(ActivationSatelliteAt(cell.row, cell.column), satellite);
  }
  // Headers, the label column and anything outside are no satellite.
  for (auto [row, column] : {std::pair{1, 3}, {3, 3}, {2, 0}, {4, 17}, {0, 1}, {5, 1}})
    EXPECT_EQ(ActivationSatelliteAt(row, column), 0) << row << "," << column;

  struct Move {
    int from;
    CellMove move;
    int to;
  };
  const Move moves[] = {
      {1, CellMove::Left, 32},  {16, CellMove::Right, 17}, {32, CellMove::Right, 1},
      {17, CellMove::Left, 16}, {5, CellMove::Right, 6},   {6, CellMove::Left, 5},
      {5, CellMove::Up, 21},    {5, CellMove::Down, 21},   {21, CellMove::Up, 5},
      {32, CellMove::Down, 16},
  };
  for (const Move& m : moves) EXPECT_EQ(ActivationSatelliteAfter(m.from, m.move), m.to) << m.from;

  EXPECT_EQ(SatelliteBit(1), 1u);
  EXPECT_EQ(SatelliteBit(32), 0x80000000u);
  EXPECT_EQ(SatelliteBit(33), 0u);  // SBAS and the other constellations mark nothing
  EXPECT_EQ(SatelliteBit(0), 0u);
}

}  // namespace
}  // namespace qor32
