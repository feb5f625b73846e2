// The NMEA sentence decoder: field scans, the second's label from ZDA and
// RMC, GGA's position, heights and PVT record, GSA and GSV into the grid and
// channel table, the Garmin texts, and the repeat test.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DecoderTestSupport.h"
#include <fmt/format.h>

#include "protocols/nmea/NmeaFields.h"
#include "protocols/nmea/NmeaSystems.h"

namespace qor32 {
namespace {

using namespace std::chrono_literals;
using test::DecoderRig;
using test::Utc;

class NmeaTest : public testing::Test {
 protected:
  DecoderRig rig{kGenericNmea};
};

// --- Fields -----------------------------------------------------------------

TEST(NmeaFields, NextFieldCutsAtCommasWithDefaultsAndTrims) {
  std::string_view rest = "a, b ,,c";
  EXPECT_EQ(NextField(rest, "x"), "a");
  EXPECT_EQ(NextField(rest, "x"), "b");
  EXPECT_EQ(NextField(rest, "x"), "x");
  EXPECT_EQ(NextField(rest, "x"), "c");
  EXPECT_TRUE(rest.empty());
  EXPECT_EQ(NextField(rest, "0.0"), "0.0");
}

TEST(NmeaFields, ScansReadLikeScanfAndRejectWhatIsNoNumber) {
  struct Case {
    const char* field;
    bool scans;
    unsigned hours, minutes;
    double seconds;
    bool valid;
  };
  const Case cases[] = {
      {"113258", true, 11, 32, 58, true},
      {"175504.00", true, 17, 55, 4, true},
      {"235959.999", true, 23, 59, 59.999, true},
      {"250000.00", true, 25, 0, 0, false},  // hours 25
      {"126000", true, 12, 60, 0, false},
      {"1132", false, 0, 0, 0, false},       // no seconds
      {"1132nan", false, 0, 0, 0, false},    // not a number here
      {"-10000", true, 4294967295u, 0, 0, false},  // "-1": wraps, fails the range
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.field);
    const auto time = ScanTimeOfDay(c.field);
    ASSERT_EQ(time.has_value(), c.scans);
    if (!time) continue;
    EXPECT_EQ(time->hours, c.hours);
    EXPECT_EQ(time->minutes, c.minutes);
    EXPECT_DOUBLE_EQ(time->seconds, c.seconds);
    EXPECT_EQ(time->Valid(), c.valid);
  }
  EXPECT_FALSE(ScanFloat("inf"));
  EXPECT_EQ(ScanFloat(" -24.6*4D"), -24.6);
  EXPECT_EQ(ScanUnsigned("08x"), 8u);
  const auto latitude = ScanAngle("5333.7867279", 2);
  ASSERT_TRUE(latitude);
  EXPECT_EQ(latitude->degrees, 53u);
  EXPECT_NEAR(latitude->Degrees(), 53.563112132, 1e-9);
}

// --- ZDA and RMC: the second's label -------------------------------------------

TEST_F(NmeaTest, ZdaLabelsTheNextEdgeAndStandsInForAMissingTick) {
  ASSERT_TRUE(rig.Nmea("$GPZDA,175503.00,11,12,2006,00,00"));
  const ReceiverState& s = rig.State();
  EXPECT_EQ(s.fixTime, Utc(2006, 12, 11, 17, 55, 4));
  EXPECT_FLOAT_EQ(s.fixSeconds, 3.0f);
  EXPECT_TRUE(s.messageDriven);
  EXPECT_TRUE(s.timeMsgSinceTick);
  EXPECT_FALSE(s.tickSinceZda);

  // After a tick the label is the tick's: the sentence only prepares the next.
  rig.Tick();
  ASSERT_TRUE(rig.Nmea("$GPZDA,175504.00,11,12,2006,00,00"));
  EXPECT_EQ(s.fixTime, Utc(2006, 12, 11, 17, 55, 5));
  EXPECT_FALSE(s.messageDriven);
  EXPECT_FALSE(s.tickConsumed);
}

TEST(NmeaTime, SecondsRoundUpIntoTheNextMinuteNeverToSecond60) {
  struct Case {
    const char* sentence;
    UtcSeconds label;  // the next edge: the reported second plus one
  };
  const Case cases[] = {
      {"$GPZDA,120059.49,01,03,2024,00,00", Utc(2024, 3, 1, 12, 1, 0)},
      {"$GPZDA,120059.50,01,03,2024,00,00", Utc(2024, 3, 1, 12, 1, 1)},
      {"$GPZDA,235959.70,31,12,2024,00,00", Utc(2025, 1, 1, 0, 0, 1)},
      {"$GPRMC,235959.5,A,0000.0000,N,00000.0000,E,0.0,0.0,280224,,", Utc(2024, 2, 29, 0, 0, 1)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sentence);
    DecoderRig rig(kGenericNmea);
    ASSERT_TRUE(rig.Nmea(c.sentence));
    EXPECT_EQ(rig.State().fixTime, c.label);
  }
}

TEST_F(NmeaTest, ZdaWithoutADateKeepsTheLabelAndStillCountsTheSecond) {
  ReceiverState& s = rig.State();
  s.fixTime = Utc(2024, 5, 1, 10, 0, 0);
  s.gpsRxInLocalTime = true;
  rig.clock.SetZone({-7200, 0, "-02"});  // UTC = local time + 120 minutes
  rig.engine.RefreshTimeZone();
  ASSERT_TRUE(rig.Nmea("$GPZDA,080000.00,01,05,1899,00,00"));
  // The kept label is UTC already: no zone offset on top of it.
  EXPECT_EQ(s.fixTime, Utc(2024, 5, 1, 10, 0, 1));
  ASSERT_TRUE(rig.Nmea("$GPZDA,080001.00,01,05,2024,00,00"));
  EXPECT_EQ(s.fixTime, Utc(2024, 5, 1, 10, 0, 2));
}

TEST_F(NmeaTest, ARepeatedSentenceIsAcceptedAndChangesNothing) {
  ASSERT_TRUE(rig.Nmea("$GPZDA,175503.00,11,12,2006,00,00"));
  rig.Tick();
  const UtcSeconds label = rig.State().fixTime;
  EXPECT_TRUE(rig.Nmea("$GPZDA,175503.00,11,12,2006,00,00"));
  EXPECT_EQ(rig.State().fixTime, label);
  EXPECT_TRUE(rig.State().tickConsumed);
}

TEST_F(NmeaTest, ABadFieldRejectsTheZdaAndLeavesTheLabel) {
  ReceiverState& s = rig.State();
  const UtcSeconds label = s.fixTime;
  for (const char* sentence : {"$GPZDA,175503.00,32,12,2006,00,00", "$GPZDA,246000.00,11,12,2006,00,00",
                               "$GPZDA,175503.00,11,12,2006,xx,00", "$GPZDA"}) {
    SCOPED_TRACE(sentence);
    EXPECT_FALSE(rig.Nmea(sentence));
    EXPECT_EQ(s.fixTime, label);
    EXPECT_FALSE(s.timeMsgSinceTick);
  }
}

TEST_F(NmeaTest, RmcLabelsTheSecondOnlyWhenNoZdaCame) {
  ReceiverState& s = rig.State();
  const std::string rmc = "$GPRMC,113258,A,3238.9148,N,10822.4466,W,005.3,247.1,181022,009.3,E";
  ASSERT_TRUE(rig.Nmea(rmc));
  EXPECT_EQ(s.fixTime, Utc(2022, 10, 18, 11, 32, 59));
  EXPECT_FALSE(s.timeMsgSinceTick);
  EXPECT_DOUBLE_EQ(rig.engine.Nav().speedKnots, 5.3);
  EXPECT_DOUBLE_EQ(rig.engine.Nav().headingDegrees, 247.1);

  rig.Tick();
  ASSERT_TRUE(rig.Nmea("$GPZDA,113259.00,18,10,2022,00,00"));
  ASSERT_TRUE(rig.Nmea("$GPRMC,113259,A,3238.9145,N,10822.4482,W,005.0,246.3,181022,009.3,E"));
  EXPECT_EQ(s.fixTime, Utc(2022, 10, 18, 11, 33, 0));  // the ZDA's
  EXPECT_DOUBLE_EQ(rig.engine.Nav().headingDegrees, 246.3);
}

TEST_F(NmeaTest, RmcWithoutAFixIsAcceptedAndNotUsed) {
  const UtcSeconds label = rig.State().fixTime;
  EXPECT_TRUE(rig.Nmea("$GPRMC,113258,V,,,,,,,181022,,"));
  EXPECT_EQ(rig.State().fixTime, label);
  EXPECT_LT(rig.engine.Nav().speedKnots, 0);
  // The search's interim type takes no label from RMC.
  rig.engine.SetInterfaceType(kUnnamedType);
  EXPECT_TRUE(rig.Nmea("$GPRMC,113258,A,3238.9148,N,10822.4466,W,005.3,247.1,181022,009.3,E"));
  EXPECT_EQ(rig.State().fixTime, label);
}

// --- GGA ---------------------------------------------------------------------

TEST_F(NmeaTest, GgaGivesThePositionHeightsCountsAndDgpsState) {
  ASSERT_TRUE(rig.Nmea("$GPGGA,113258,3238.9148,N,10822.4466,W,2,08,1.1,1577.4,M,-24.6,M,,"));
  ASSERT_EQ(rig.navigation.fixes.size(), 1u);
  const test::Fix& fix = rig.navigation.fixes[0];
  EXPECT_NEAR(fix.latitude, 32.64858, 1e-12);
  EXPECT_NEAR(fix.longitude, -108.37411, 1e-12);
  EXPECT_NEAR(fix.ellipsoidHeight, 1552.8, 1e-9);
  EXPECT_NEAR(fix.mslHeight, 1577.4, 1e-9);
  EXPECT_EQ(rig.engine.Nav().solutionQuality, 3);
  EXPECT_EQ(rig.engine.Nav().trackedSatellites, 8);
  EXPECT_EQ(rig.Cell(kCountRow, kTrackedColumn), "8 Tracked");
  EXPECT_TRUE(rig.State().dgpsActive);
  EXPECT_EQ(rig.Cell(kDgpsRow, kSummaryColumn), "Receiving DGPS");

  ASSERT_TRUE(rig.Nmea("$GPGGA,113259,3238.9148,N,10822.4466,W,2,08,1.1,1577.4,M,-24.6,M,3.5,0042"));
  EXPECT_EQ(rig.Cell(kDgpsRow, kSummaryColumn), "Receiving DGPS, Age  3.5 sec, Station ID \"0042\"");
  ASSERT_TRUE(rig.Nmea("$GPGGA,113300,3238.9148,N,10822.4466,W,1,08,1.1,1577.4,M,-24.6,M,,"));
  EXPECT_FALSE(rig.State().dgpsActive);
  EXPECT_EQ(rig.Cell(kDgpsRow, kSummaryColumn), "");
}

TEST(NmeaGga, SolutionQualityFollowsFixQualityAndSatellites) {
  struct Case {
    const char* fields;  // fix quality, satellites
    int quality;
  };
  for (const Case c : {Case{"1,04", 2}, Case{"1,03", 1}, Case{"2,03", 3}, Case{"0,05", 1}, Case{"0,00", 0},
                       Case{"6,07", 1}}) {
    SCOPED_TRACE(c.fields);
    DecoderRig rig(kGenericNmea);
    rig.Nmea(std::string("$GPGGA,120000,5000.0000,N,00800.0000,E,") + c.fields + ",1.0,100.0,M,48.0,M,,");
    EXPECT_EQ(rig.engine.Nav().solutionQuality, c.quality);
  }
}

TEST(NmeaGga, ASatelliteCountOutOfRangeIsNoCount) {
  for (const char* count : {"-1", "100", "4294967295"}) {
    SCOPED_TRACE(count);
    DecoderRig rig(kGenericNmea);
    EXPECT_FALSE(rig.Nmea(std::string("$GPGGA,120000,5000.0000,N,00800.0000,E,1,") + count +
                          ",1.0,100.0,M,48.0,M,,"));
    EXPECT_EQ(rig.Cell(kCountRow, kTrackedColumn), "");
    EXPECT_TRUE(rig.navigation.fixes.empty());
  }
  DecoderRig rig(kGenericNmea);
  EXPECT_TRUE(rig.Nmea("$GPGGA,120000,5000.0000,N,00800.0000,E,1,99,1.0,100.0,M,48.0,M,,"));
  EXPECT_EQ(rig.Cell(kCountRow, kTrackedColumn), "99 Tracked");
}

TEST(NmeaGga, EarlyMotorolaFirmwareReportsItsHeightsItsOwnWay) {
  struct Case {
    int model;
    float firmware;
    double ellipsoid, msl;
  };
  // Altitude 100 m, separation 48 m.
  const Case cases[] = {
      {12, 0.0f, 148, 100},  {6, 0.0f, 148, 100},  {6, 9.0f, 148, 100},  {10, 8.8f, 148, 100},
      {10, 8.7f, 52, 100},   {11, 7.0f, 52, 100},  {11, 6.9f, 100, 52},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "model " << c.model << " firmware " << c.firmware);
    DecoderRig rig(kMotorolaNmea);
    rig.State().receiverModel = c.model;
    rig.State().firmwareVersion = c.firmware;
    ASSERT_TRUE(rig.Nmea("$GPGGA,120000,5000.0000,N,00800.0000,E,1,05,1.0,100.0,M,48.0,M,,"));
    ASSERT_EQ(rig.navigation.fixes.size(), 1u);
    EXPECT_DOUBLE_EQ(rig.navigation.fixes[0].ellipsoidHeight, c.ellipsoid);
    EXPECT_DOUBLE_EQ(rig.navigation.fixes[0].mslHeight, c.msl);
  }
}

TEST_F(NmeaTest, AFailedGgaKeepsWhatItStoredButGivesNoPosition) {
  // No fix yet: empty position fields.
  EXPECT_FALSE(rig.Nmea("$GPGGA,120000,,,,,0,03,,,,,,,"));
  EXPECT_TRUE(rig.navigation.fixes.empty());
  EXPECT_EQ(rig.Cell(kCountRow, kTrackedColumn), "3 Tracked");
  // A unit other than metres zeroes the height rather than failing.
  EXPECT_TRUE(rig.Nmea("$GPGGA,120001,5000.0000,N,00800.0000,E,1,05,1.0,328.1,F,48.0,M,,"));
  ASSERT_EQ(rig.navigation.fixes.size(), 1u);
  EXPECT_DOUBLE_EQ(rig.navigation.fixes[0].mslHeight, 0.0);
  // Heights that add up beyond a double never reach the averages.
  EXPECT_FALSE(rig.Nmea("$GPGGA,120002,5000.0000,N,00800.0000,E,1,05,1.0,1e308,M,1e308,M,,"));
  // Talkers never heard of and other sentences are not ours.
  for (const char* other : {"$GYGGA,120002,5000.0000,N,00800.0000,E,1,05,1.0,100.0,M,48.0,M,,",
                            "$PGRME,7.6,M,41.7,M,42.4,M", "$GP", "hello"})
    EXPECT_FALSE(rig.Nmea(other)) << other;
  EXPECT_EQ(rig.navigation.fixes.size(), 1u);
}

TEST_F(NmeaTest, ThePvtLogGetsOneRecordPerSecondFromThatSecondsGga) {
  // Ticks label the seconds, so the logging second stays one.
  ReceiverState& s = rig.State();
  rig.Tick();
  s.logSecond = true;
  const std::vector<std::string> second = {
      "$GPRMC,113258,A,3238.9148,N,10822.4466,W,005.3,247.1,181022,009.3,E",
      "$GPGGA,113258,3238.9148,N,10822.4466,W,2,08,1.1,1577.4,M,-24.6,M,,",
      "$GPGSA,A,3,02,05,11,12,18,20,25,29,,,,,1.4,1.1,0.9",
      "$GPGSV,1,1,01,02,60,319,36",
      "$GPGGA,113258,3238.9148,N,10822.4466,W,2,08,1.1,1577.4,M,-24.6,M,,",
  };
  for (const auto& sentence : second) rig.Nmea(sentence);
  EXPECT_EQ(rig.logs.pvt,
            std::vector<std::string>{"11,32,58.00,32,38.914800,N,108,22.446600,W,2,08,1.1,1577.4,M,-24.6,M,,"});

  // The next second's GGA has no position: its own time only, never the
  // record of the second before.
  rig.Tick();
  rig.Nmea("$GPRMC,113259,A,3238.9148,N,10822.4466,W,005.3,247.1,181022,009.3,E");
  rig.Nmea("$GPGGA,113259,,,,,0,00,,,,,,,");
  rig.Nmea("$GPGSA,A,1,,,,,,,,,,,,,,,");
  ASSERT_EQ(rig.logs.pvt.size(), 2u);
  EXPECT_EQ(rig.logs.pvt[1], "11,32,59.00,");

  // A GGA whose time does not scan writes nothing, nor does one that nobody
  // reads (neither a logging second nor the raw data window).
  rig.Nmea("$GPGGA,xx,3238.9148,N,10822.4466,W,2,08,1.1,1577.4,M,-24.6,M,,");
  s.logSecond = false;
  rig.Nmea("$GPGGA,113301,3238.9148,N,10822.4466,W,2,08,1.1,1577.4,M,-24.6,M,,");
  EXPECT_EQ(rig.logs.pvt.size(), 2u);
}

// A GGA cut right after its longitude's hemisphere: the fields after it are
// empty and have no storage at all, and the record ends at the hemisphere.
TEST_F(NmeaTest, APvtRecordOfAGgaThatEndsAtItsHemisphere) {
  rig.Tick();
  rig.State().logSecond = true;
  rig.Nmea("$GPGGA,113258,3238.9148,N,10822.4466,W");
  ASSERT_EQ(rig.logs.pvt.size(), 1u);
  EXPECT_EQ(rig.logs.pvt[0], "11,32,58.00,32,38.914800,N,108,22.446600,W,");
}

// --- GSA and GSV -------------------------------------------------------------

TEST(NmeaGsa, FixTypeAndDopsFromSentencesWithEmptyFields) {
  struct Case {
    const char* sentence;
    bool accepted;
    const char* fixText;
    int dimension;
    const char* dopText;
  };
  const Case cases[] = {
      {"$GPGSA,A,3,19,11,25,14,01,31,22,,,,,,1.99,1.24,1.55", true, "3-D Fix (A)", 3,
       "PDOP = 2.0, HDOP = 1.2, VDOP = 1.6"},
      {"$GPGSA,M,3,02,05,11,12,18,20,25,29,,,,,1.4,1.1,0.9*3D", true, "3-D Fix (M)", 3,
       "PDOP = 1.4, HDOP = 1.1, VDOP = 0.9"},
      {"$GPGSA,A,2,19,11,25,,,,,,,,,,2.5,1.3,", true, "2-D Fix (A)", 2, ""},
      {"$GPGSA,A,1,,,,,,,,,,,,,,,", true, "No Fix", 1, ""},
      {"$GPGSA,A,3,19,11,25,14,01,31,22,,,,,,1.99,1.24", false, "", 0, ""},
      {"$GPGSA,A,3,X9,11,25,14,01,31,22,,,,,,1.99,1.24,1.55", false, "", 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sentence);
    DecoderRig rig(kGenericNmea);
    EXPECT_EQ(rig.Nmea(c.sentence), c.accepted);
    EXPECT_EQ(rig.Cell(kReceiverStatusRow, kSummaryColumn), c.fixText);
    EXPECT_EQ(rig.engine.Nav().fixDimension, c.dimension);
    EXPECT_EQ(rig.Cell(kDopRow, kSummaryColumn), c.dopText);
  }
}

TEST_F(NmeaTest, TheLastOfThreeGsvSentencesCompletesTheTable) {
  rig.State().channels[12] = ChannelRecord{30, 1, 2, 3, 1, 8, 0x80, 0};
  ASSERT_TRUE(rig.Nmea("$GPGSV,3,1,09,01,10,100,40,02,20,110,41,03,30,120,42,04,40,130,43"));
  ASSERT_TRUE(rig.Nmea("$GPGSV,3,2,09,05,50,140,44,06,60,150,45,07,70,160,16,08,80,170,"));
  ASSERT_TRUE(rig.Nmea("$GPGSV,3,3,09,14,10,200,35"));
  const ChannelTable& t = rig.State().channels;
  EXPECT_EQ(t[0], (ChannelRecord{1, 10, 100, 23, 1, 8, 0x80, 0}));
  // Signals at or below the floor of 17 are not tracked.
  EXPECT_EQ(t[6], (ChannelRecord{7, 70, 160, 0, 0, 9, 0, 0}));
  EXPECT_EQ(t[7], (ChannelRecord{8, 80, 170, 0, 0, 9, 0, 0}));
  EXPECT_EQ(t[8], (ChannelRecord{14, 10, 200, 18, 1, 8, 0x80, 0}));
  for (std::size_t i = 9; i < t.size(); ++i) EXPECT_TRUE(t[i].IsEmpty()) << i;
  EXPECT_EQ(rig.Cell(kCountRow, kVisibleColumn), "9 Visible");
  ASSERT_FALSE(rig.ui.updates.empty());
  EXPECT_TRUE(rig.ui.updates.back().refreshed);
}

TEST(NmeaGsv, SignalsFollowTheReceiverModelsScale) {
  struct Case {
    int model;
    int signal;  // of 35 dB-Hz
  };
  for (const Case c : {Case{0, 18}, Case{12, 18}, Case{14, 18}, Case{3, 15}, Case{24, 15}, Case{6, 35},
                       Case{15, 35}}) {
    SCOPED_TRACE(c.model);
    DecoderRig rig(kGenericNmea);
    rig.State().receiverModel = c.model;
    ASSERT_TRUE(rig.Nmea("$GPGSV,1,1,01,14,10,200,35"));
    EXPECT_EQ(rig.State().channels[0].signal, c.signal);
  }
}

TEST_F(NmeaTest, AGsvGroupCutShortFailsTheSentence) {
  EXPECT_FALSE(rig.Nmea("$GPGSV,1,1,02,14,10,200,35,15,20"));
  EXPECT_TRUE(rig.State().channels[0].IsEmpty());
  // Three-digit satellite numbers fit: an SBAS satellite by its PRN.
  ASSERT_TRUE(rig.Nmea("$GPGSV,1,1,01,120,10,200,35"));
  EXPECT_EQ(rig.State().channels[0].gnss, Gnss::Sbas);
  EXPECT_EQ(rig.State().channels[0].svid, 120);
}

// --- Every talker, every system ----------------------------------------------

TEST(NmeaTalkers, EverySatelliteSystemsTalkerIsDecodedAndNoOther) {
  for (const char* talker : {"GP", "GN", "GL", "GA", "GB", "BD", "GQ", "QZ", "GI"}) {
    SCOPED_TRACE(talker);
    DecoderRig rig(kGenericNmea);
    const std::string gga = std::string("$") + talker + "GGA,120001,5000.0000,N,00800.0000,E,1,05,1.0,328.1,M,48.0,M,,";
    EXPECT_TRUE(rig.Nmea(gga));
    EXPECT_EQ(rig.navigation.fixes.size(), 1u);
    EXPECT_TRUE(rig.Nmea(std::string("$") + talker + "ZDA,120001.00,11,12,2026,00,00"));
    EXPECT_EQ(rig.State().fixTime, Utc(2026, 12, 11, 12, 0, 2));
  }
  for (const char* unknown : {"$GYGGA,120001,5000.0000,N,00800.0000,E,1,05,1.0,328.1,M,48.0,M,,",
                              "$SNRSTAT,1,2", "$XXGSV,1,1,01,14,10,200,35"}) {
    DecoderRig rig(kGenericNmea);
    EXPECT_FALSE(rig.Nmea(unknown)) << unknown;
    EXPECT_TRUE(rig.navigation.fixes.empty());
    EXPECT_TRUE(rig.State().channels[0].IsEmpty());
  }
}

TEST_F(NmeaTest, TheSameSecondFromSeveralTalkersIsOneFixAndOneLabel) {
  ASSERT_TRUE(rig.Nmea("$GPGGA,020935.000,4404.1351,N,12118.8556,W,1,08,0.9,1123.9,M,-19.6,M,,0000"));
  ASSERT_TRUE(rig.Nmea("$GLGGA,020935.000,4404.1351,N,12118.8556,W,1,02,0.9,1123.9,M,-19.6,M,,0000"));
  EXPECT_EQ(rig.navigation.fixes.size(), 1u);
  EXPECT_EQ(rig.Cell(kCountRow, kTrackedColumn), "8 Tracked");
  ASSERT_TRUE(rig.Nmea("$GPRMC,020935.000,A,4404.1351,N,12118.8556,W,0.04,359.11,050219,,,A"));
  const UtcSeconds label = rig.State().fixTime;
  ASSERT_TRUE(rig.Nmea("$GNRMC,020935.000,A,4404.1351,N,12118.8556,W,0.04,359.11,050219,,,A"));
  EXPECT_EQ(rig.State().fixTime, label);
  // The next second is one of its own again.
  ASSERT_TRUE(rig.Nmea("$GLGGA,020936.000,4404.1351,N,12118.8557,W,1,02,0.9,1123.9,M,-19.6,M,,0000"));
  ASSERT_TRUE(rig.Nmea("$GNRMC,020936.000,A,4404.1351,N,12118.8557,W,0.11,359.11,050219,,,A"));
  EXPECT_EQ(rig.navigation.fixes.size(), 2u);
  EXPECT_EQ(rig.State().fixTime, label + 1s);
}

TEST_F(NmeaTest, GnsGivesThePositionOfGgaAndItsPvtRecord) {
  rig.State().logSecond = true;
  ASSERT_TRUE(rig.Nmea("$GNGNS,112257.00,3844.24011,N,00908.43828,W,AN,03,10.5,110.3,50.1,,"));
  ASSERT_EQ(rig.navigation.fixes.size(), 1u);
  EXPECT_NEAR(rig.navigation.fixes[0].latitude, 38.7373351667, 1e-9);
  EXPECT_NEAR(rig.navigation.fixes[0].mslHeight, 110.3, 1e-9);
  EXPECT_NEAR(rig.navigation.fixes[0].ellipsoidHeight, 160.4, 1e-9);
  EXPECT_EQ(rig.Cell(kCountRow, kTrackedColumn), "3 Tracked");
  ASSERT_EQ(rig.logs.pvt.size(), 1u);
  EXPECT_EQ(rig.logs.pvt[0], "11,22,57.00,38,44.240110,N,09,8.438280,W,1,03,10.5,110.3,M,50.1,M,,");
  // Every system without a fix: no position.
  EXPECT_FALSE(rig.Nmea("$GNGNS,112258.00,,,,,NN,00,,,,,"));
  EXPECT_EQ(rig.navigation.fixes.size(), 1u);
}

TEST(NmeaSystems, ANumberNamesItsSystemByIdTalkerOrRange) {
  struct Case {
    const char* talker;
    int systemId;
    unsigned number;
    std::optional<NmeaSatellite> satellite;
  };
  const Case cases[] = {
      {"GP", 0, 12, NmeaSatellite{Gnss::Gps, 12}},      {"GP", 0, 44, NmeaSatellite{Gnss::Sbas, 131}},
      {"GN", 0, 73, NmeaSatellite{Gnss::Glonass, 9}},   {"GN", 0, 133, NmeaSatellite{Gnss::Sbas, 133}},
      {"GN", 0, 195, NmeaSatellite{Gnss::Qzss, 3}},     {"GN", 0, 209, NmeaSatellite{Gnss::BeiDou, 9}},
      {"GN", 0, 311, NmeaSatellite{Gnss::Galileo, 11}}, {"GN", 0, 420, NmeaSatellite{Gnss::BeiDou, 20}},
      {"GL", 0, 5, NmeaSatellite{Gnss::Glonass, 5}},    {"GL", 0, 69, NmeaSatellite{Gnss::Glonass, 5}},
      {"GA", 0, 5, NmeaSatellite{Gnss::Galileo, 5}},    {"GB", 0, 37, NmeaSatellite{Gnss::BeiDou, 37}},
      {"BD", 0, 13, NmeaSatellite{Gnss::BeiDou, 13}},   {"QZ", 0, 2, NmeaSatellite{Gnss::Qzss, 2}},
      {"GI", 0, 7, NmeaSatellite{Gnss::NavIc, 7}},      {"GN", 2, 82, NmeaSatellite{Gnss::Glonass, 18}},
      {"GN", 3, 5, NmeaSatellite{Gnss::Galileo, 5}},    {"GN", 4, 5, NmeaSatellite{Gnss::BeiDou, 5}},
      {"GN", 1, 51, NmeaSatellite{Gnss::Sbas, 138}},    {"GP", 0, 0, std::nullopt},
      {"GP", 0, 99, std::nullopt},                      {"GL", 0, 40, std::nullopt},
      {"GN", 0, 999, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.talker << " " << c.systemId << " " << c.number);
    EXPECT_EQ(NmeaSatelliteOf(c.talker, c.systemId, c.number), c.satellite);
  }
}

TEST_F(NmeaTest, RunsOfSeveralTalkersMakeOneTableWithTheSolutionOfEveryGsa) {
  // NMEA 4.10: one GSA per system with its id, one GSV run per talker with
  // the signal id after the last group.
  ASSERT_TRUE(rig.Nmea("$GNGSA,A,3,05,12,,,,,,,,,,,0.99,0.54,0.83,1"));
  ASSERT_TRUE(rig.Nmea("$GNGSA,A,3,82,,,,,,,,,,,,0.99,0.54,0.83,2"));
  ASSERT_TRUE(rig.Nmea("$GNGSA,A,3,05,,,,,,,,,,,,0.99,0.54,0.83,3"));
  ASSERT_TRUE(rig.Nmea("$GPGSV,1,1,03,05,40,047,35,12,29,224,30,99,10,100,30,1"));
  ASSERT_TRUE(rig.Nmea("$GLGSV,1,1,02,82,45,171,33,83,20,190,25,1"));
  ASSERT_TRUE(rig.Nmea("$GAGSV,1,1,01,05,60,310,38,7"));
  ASSERT_TRUE(rig.Nmea("$GAGSV,1,1,01,05,60,310,41,1"));  // the same satellite on another signal
  const ChannelTable& t = rig.State().channels;
  struct Expected {
    Gnss gnss;
    int svid;
    std::int8_t inSolution;
  };
  // The number 99 is in no system's range: left out.
  const Expected expected[] = {{Gnss::Gps, 5, 1}, {Gnss::Gps, 12, 1}, {Gnss::Glonass, 18, 1},
                               {Gnss::Glonass, 19, 0}, {Gnss::Galileo, 5, 1}};
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(t[i].gnss, expected[i].gnss);
    EXPECT_EQ(t[i].svid, expected[i].svid);
    EXPECT_EQ(t[i].inSolution, expected[i].inSolution);
  }
  EXPECT_EQ(t[4].signal, 41 - 17);  // the stronger of its two signals, above the grid's floor
  EXPECT_TRUE(t[5].IsEmpty());
  EXPECT_EQ(rig.Cell(kCountRow, kVisibleColumn), "5 Visible");
  // The grid names each by system and number; GPS 5 and Galileo 5 are two rows.
  std::vector<std::string> names;
  for (int row = kFirstSatelliteRow; row < kFirstSatelliteRow + 5; ++row) names.push_back(rig.Cell(row, 1));
  EXPECT_EQ(names, (std::vector<std::string>{"G05", "G12", "R18", "R19", "E05"}));
  EXPECT_EQ(rig.Cell(kFirstSatelliteRow, kSignalBarColumn), "18");

  // The next cycle: GPS's run alone refreshes the table, the other systems
  // stay from their last run; a talker that stops is dropped after a cycle.
  ASSERT_TRUE(rig.Nmea("$GNRMC,120000.00,V,,,,,,,110720,,,N,V"));
  ASSERT_TRUE(rig.Nmea("$GPGSV,1,1,01,05,41,047,35,1"));
  EXPECT_EQ(rig.Cell(kCountRow, kVisibleColumn), "4 Visible");
  EXPECT_EQ(rig.Cell(kFirstSatelliteRow + 3, 1), "E05");
  ASSERT_TRUE(rig.Nmea("$GNRMC,120001.00,V,,,,,,,110720,,,N,V"));
  ASSERT_TRUE(rig.Nmea("$GPGSV,1,1,01,05,42,047,35,1"));
  EXPECT_EQ(rig.Cell(kCountRow, kVisibleColumn), "1 Visible");
  EXPECT_EQ(rig.Cell(kFirstSatelliteRow, 1), "5");  // GPS alone: plain numbers again
}

TEST_F(NmeaTest, EverySatelliteReportedGetsARowPastTheFirstSixteen) {
  // Four systems of eight: 32 satellites, none dropped.
  for (const char* talker : {"GP", "GL", "GA", "GB"}) {
    for (int sentence = 1; sentence <= 2; ++sentence) {
      std::string gsv = fmt::format("${}GSV,2,{},08", talker, sentence);
      for (int k = 0; k < 4; ++k) gsv += fmt::format(",{:02},{:02},{:03},40", (sentence - 1) * 4 + k + 1, 10 + k, 30 * k);
      ASSERT_TRUE(rig.Nmea(gsv)) << gsv;
    }
  }
  EXPECT_EQ(rig.Cell(kCountRow, kVisibleColumn), "32 Visible");
  EXPECT_EQ(rig.Cell(kFirstSatelliteRow + 31, 1), "C08");
  EXPECT_EQ(rig.Cell(kFirstSatelliteRow + 32, 1), "");
}

// --- Garmin ------------------------------------------------------------------

TEST_F(NmeaTest, GarminSentencesWriteTheReceiverIdWindow) {
  ASSERT_TRUE(rig.Nmea("$PGRMT,GPS 15x-W software ver. 4.20,P,P,R,R,P,C,31,"));
  ASSERT_EQ(rig.ui.idTexts.size(), 1u);
  EXPECT_EQ(rig.ui.idTexts[0],
            "GPS 15x-W software ver. 4.20\n"
            "ROM checksum test (P=pass, F=fail) = P\n"
            "Receiver failure? (P=pass, F=fail) = P\n"
            "Stored Data (L=lost, R=retained) = R\n"
            "Real time clock (L=lost, R=retained) = R\n"
            "Oscillator drift (P=pass, F=fail) = P\n"
            "Data collection (C = collecting) = C\n"
            "Board temperature (degrees C) = 31\n");

  ASSERT_TRUE(rig.Nmea("$PGRMI,3238.9148,N,10822.4466,W,181022,113258,R"));
  ASSERT_TRUE(rig.Nmea("$PGRMO,GPGGA,1"));
  ASSERT_TRUE(rig.Nmea("$PGRMO"));
  EXPECT_EQ(rig.ui.idLines, (std::vector<std::string>{
                                "$PRGMI Initialization Message:\n",
                                "  Latitude = 32 deg  38.9148 min N\n",
                                "  Longitude = 108 deg  22.4466 min W\n",
                                "  Day = 18, Month = 10, Year = 22\n",
                                "  Hour = 11, Minute = 32, Second = 58\n",
                                "  Acq Reset = R\n",
                                "$PGRMO: Target Sentence = GPGGA,   Mode = 1\n",
                                "$PGRMO: Target Sentence = NONE,   Mode = \n",
                            }));
  ASSERT_TRUE(rig.Nmea("$PGRMC,A,,,,,,,,,3,,2"));
  ASSERT_EQ(rig.ui.idLines.size(), 8u + 13u);
  EXPECT_EQ(rig.ui.idLines[9], "  Fix Mode = A\n");
  EXPECT_EQ(rig.ui.idLines[18], "  Baud Rate = 3\n");
}

}  // namespace
}  // namespace qor32
