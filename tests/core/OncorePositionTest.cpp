// "@@Ha", "@@Ea", "@@Ba", "@@Hb" and "@@Hr": the time label for the next
// 1PPS edge, the position, the status tables, the channel conversion and
// the PVT lines exactly as they are formatted.
#include <gtest/gtest.h>

#include <limits>

#include <fmt/format.h>
#include <fmt/printf.h>

#include "OncoreTestSupport.h"
#include "protocols/oncore/OncoreModels.h"
#include "model/SatelliteRows.h"

namespace qor32 {
namespace {

using namespace std::chrono_literals;
using test::OncoreEngineTest;
using test::OncoreMessage;
using test::OncoreRig;
using test::Utc;

// Builds the runs of identical empty-channel fields that fill the unused channels of the expected
// lines.
std::string Repeat(const std::string& text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

// --- Time -------------------------------------------------------------------

struct TimeCase {
  const char* name;
  unsigned hour, minute, second;
  std::uint32_t ns;
  bool localTime;
  int offsetMinutes;
  bool tickConsumed;
  // For the tick case this stays empty, because the display refresh is never called.
  UtcSeconds atSecondCall;  // fixTime when the clock routine and display ran
  // The label the next edge marks: one second after the rounded label.
  UtcSeconds after;
};

TEST(OncoreFixTime, TheLabelNamesTheSecondThatTheNextEdgeMarks) {
  const UtcSeconds noCall{};
  // Nanoseconds of 0.5 s or more round the label up to the next second. For example, 12:00:00.6 is
  // shown as 12:00:01, and the next edge is 12:00:02. With local time set, an offset of -60 turns
  // 13:00 into 12:00 UTC.
  const TimeCase cases[] = {
      {"rounded up", 12, 0, 0, 600'000'000, false, 0, false, Utc(2026, 1, 21, 12, 0, 1), Utc(2026, 1, 21, 12, 0, 2)},
      {"kept", 12, 0, 0, 400'000'000, false, 0, false, Utc(2026, 1, 21, 12, 0, 0), Utc(2026, 1, 21, 12, 0, 1)},
      {"half rounds up", 12, 0, 0, 500'000'000, false, 0, false, Utc(2026, 1, 21, 12, 0, 1), Utc(2026, 1, 21, 12, 0, 2)},
      {"local time", 13, 0, 0, 0, true, -60, false, Utc(2026, 1, 21, 12, 0, 0), Utc(2026, 1, 21, 12, 0, 1)},
      {"offset unused", 13, 0, 0, 0, false, -60, false, Utc(2026, 1, 21, 13, 0, 0), Utc(2026, 1, 21, 13, 0, 1)},
      {"tick took it", 12, 0, 0, 0, false, 0, true, noCall, Utc(2026, 1, 21, 12, 0, 1)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    OncoreRig rig;
    rig.State().gpsRxInLocalTime = c.localTime;
    rig.State().localOffsetMinutes = c.offsetMinutes;
    rig.State().tickConsumed = c.tickConsumed;
    // The displayed time before decoding, used to show that a consumed tick skips the refresh.
    const UtcSeconds shownBefore = rig.State().gpsTime.Time();
    OncoreMessage ha("@@Ha");
    ha.Time(2026, 1, 21, c.hour, c.minute, c.second, c.ns);
    rig.Decode(ha);
    EXPECT_EQ(rig.State().fixTime, c.after);
    // Every case ends with the tick flag cleared, whether or not it was set.
    EXPECT_FALSE(rig.State().tickConsumed);
    // The message drives the second only when no tick has already taken the label.
    EXPECT_EQ(rig.State().messageDriven, !c.tickConsumed);
    // The display refresh shows the label it was called with.
    EXPECT_EQ(rig.State().gpsTime.Time(), c.tickConsumed ? shownBefore : c.atSecondCall);
    EXPECT_FLOAT_EQ(rig.State().fixFraction, c.ns * 1e-9f);
    EXPECT_FLOAT_EQ(rig.State().fixSeconds, c.second + c.ns * 1e-9f);
  }
}

// Each invalid date (month 13 or 0, day 32, year 1899 or 2262) leaves the decoded label unused.
// The previous fixTime simply moves on by one second, and the -60 minute local offset is not
// applied to it.
TEST_F(OncoreEngineTest, ADateOutOfRangeKeepsTheLabelAndAdvancesItWithoutTheLocalOffset) {
  State().fixTime = Utc(2026, 1, 21, 12, 0, 1);
  State().gpsRxInLocalTime = true;
  State().localOffsetMinutes = -60;
  // 2262 and later: beyond what the engine's nanosecond times can hold.
  for (auto [year, month, day] : {std::tuple{2026u, 13u, 1u}, {2026u, 0u, 1u}, {2262u, 1u, 1u},
                                  {1899u, 1u, 1u}, {2026u, 1u, 32u}}) {
    OncoreMessage ha("@@Ha");
    ha.Time(year, month, day, 12, 0, 1).S32(15, 190477129);
    const UtcSeconds before = State().fixTime;
    Decode(ha);
    EXPECT_EQ(State().fixTime, before + 1s) << year << "-" << month << "-" << day;
  }
  // Five fixes for five messages: only the time label is skipped.
  EXPECT_EQ(navigation.fixes.size(), 5u);  // the rest of each message is decoded
}

// --- Position -----------------------------------------------------------------

TEST_F(OncoreEngineTest, ThePositionGoesToTheNavigationEngineInDegreesAndMetres) {
  OncoreMessage ha("@@Ha");
  // The angles are in units of 1/3,600,000 degree: 190477129 / 3.6e6 = 52.910313611. Heights are
  // in centimetres.
  ha.Time(2026, 1, 21, 7, 33, 30).S32(15, 190477129).S32(19, -24720144).S32(23, 5591).S32(27, -1245);
  ha.U16(47, 1000).U16(51, 2345).U8(55, 9).U8(56, 7);
  Decode(ha);
  ASSERT_EQ(navigation.fixes.size(), 1u);
  EXPECT_NEAR(navigation.fixes[0].latitude, 52.910313611, 1e-9);
  EXPECT_NEAR(navigation.fixes[0].longitude, -6.866706667, 1e-9);
  EXPECT_DOUBLE_EQ(navigation.fixes[0].ellipsoidHeight, 5591 * 0.01);
  EXPECT_DOUBLE_EQ(navigation.fixes[0].mslHeight, -1245 * 0.01);
  // Speed is a 16-bit field scaled by 0.019425 to knots. The heading is in tenths of a degree, so
  // 2345 gives 234.5.
  EXPECT_DOUBLE_EQ(engine.Nav().speedKnots, 1000 * 0.019425);
  EXPECT_DOUBLE_EQ(engine.Nav().headingDegrees, 234.5);
  EXPECT_EQ(engine.Nav().trackedSatellites, 7);
  // Bytes 55 and 56 hold the visible and tracked counts shown in the count row.
  EXPECT_EQ(Cell(kCountRow, kVisibleColumn), "9 Visible");
  EXPECT_EQ(Cell(kCountRow, kTrackedColumn), "7 Tracked");
}

struct GeoidCase {
  const char* id;
  int model;
  std::int32_t mslCm;
  bool geoidSource;
  double expectedMsl;
};

// When MSL height is 0, the listed models get it from the geoid as ellipsoid height minus
// separation. These are GT on "@@Ea", M12 on "@@Ha" and SsrM8F on "@@Ba". A sent height, another
// model, or no geoid source leaves it as decoded.
TEST(OncoreGeoidFill, AMissingMslHeightComesFromTheGeoidForTheModelsThatOmitIt) {
  const GeoidCase cases[] = {
      {"@@Ea", kModelGt, 0, true, 100.0 - 22},    // lat 0, lon -180: separation 22
      {"@@Ea", kModelM12, 0, true, 0.0},          // not an 8-channel model that omits it
      {"@@Ea", kModelGt, 1234, true, 12.34},      // sent: kept
      {"@@Ha", kModelM12, 0, true, 100.0 - 22},
      {"@@Ba", kModelSsrM8F, 0, true, 100.0 - 22},
      {"@@Ba", kModelVp, 0, true, 0.0},
      {"@@Ea", kModelGt, 0, false, 0.0},          // no geoid yet: left at 0
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.id) + " model " + std::to_string(c.model));
    OncoreRig rig;
    rig.State().receiverModel = c.model;
    std::vector<std::pair<double, double>> asked;
    if (c.geoidSource)
      rig.engine.SetGeoidSource([&](double lat, double lon) {
        asked.emplace_back(lat, lon);
        // Returning 99 anywhere but (0, -180) makes a wrong latitude or longitude show as a
        // different height.
        return lat == 0.0 && lon == -180.0 ? 22.0 : 99.0;
      });
    OncoreMessage message(c.id);
    // -180 * 3,600,000 is -180 degrees in the message's units, and 10000 cm is the 100 m ellipsoid
    // height.
    message.Time(2026, 1, 21, 7, 33, 30).S32(15, 0).S32(19, -180 * 3'600'000).S32(23, 10000).S32(27, c.mslCm);
    rig.Decode(message);
    ASSERT_EQ(rig.navigation.fixes.size(), 1u);
    EXPECT_DOUBLE_EQ(rig.navigation.fixes[0].mslHeight, c.expectedMsl);
  }
}

// With the UT model, the arrival time is stamped from the clock when the message is decoded.
// Status byte 37 at 0x80 gives antenna state 2.
TEST_F(OncoreEngineTest, TheEightChannelModelsThatStampArrivalShowTheirAntennaState) {
  State().receiverModel = kModelUt;
  clock.Advance(123ms);
  OncoreMessage ea("@@Ea");
  ea.Time(2026, 1, 21, 7, 33, 30).U8(37, 0x80);
  Decode(ea);
  EXPECT_EQ(State().positionArrivalNs, clock.RealtimeNs());
  EXPECT_EQ(State().antennaState, 2);
  EXPECT_EQ(LastPane(StatusPane::Antenna), AntennaLook(2));

  // A default rig keeps the unset values: arrival -1 and antenna state 0.
  OncoreRig other;  // any other model leaves both alone
  other.Decode(ea);
  EXPECT_EQ(other.State().positionArrivalNs, -1);
  EXPECT_EQ(other.State().antennaState, 0);
}

// --- Status -------------------------------------------------------------------

struct StatusCase {
  const char* id;
  // Bytes 72 ("@@Ea") and 64 ("@@Ba") hold the receiver status.
  std::uint8_t status;  // "@@Ea"/"@@Ba" status byte, or "@@Ha" byte 129
  std::uint8_t flags;   // byte 37 ("@@Ea"/"@@Ba") or byte 130 ("@@Ha")
  std::string statusCell;
  std::string dopCell;
  int positionMode;
  // The expected fix dimension; where the status gives none, the expected value is 0.
  int dimension;  // 0: left as it was (0)
  int quality;
};

// The DOP is set to 25, which shows as 2.5. The cell names it HDOP only for a 2-D fix, and the
// status bits also set the position mode pane, fix dimension and quality. For "@@Ba" the DOP cell
// comes from the navigation engine's DOPs seeded below, not from the message.
TEST(OncoreStatus, StatusBitsGiveTextPositionModeFixDimensionAndQuality) {
  const StatusCase cases[] = {
      {"@@Ea", 0x20, 0x00, "3-D Fix: PDOP =  2.5", "", 0, 3, 2},
      {"@@Ea", 0x24, 0x00, "3-D Fix, DGPS: PDOP =  2.5", "", 0, 3, 3},
      {"@@Ea", 0x10, 0x01, "Altitude Hold (2-D Fix): HDOP =  2.5", "", 0, 2, 0},
      {"@@Ea", 0x08, 0x00, "Acquiring Satellites or Position Hold: PDOP =  2.5", "", 1, 1, 1},
      {"@@Ea", 0x48, 0x00, "Poor Geometry (DOP>20), Acquiring Satellites or Position Hold: PDOP =  2.5", "", 1, 1, 1},
      {"@@Ea", 0x80, 0x00, "Position Propagate Mode: PDOP =  2.5", "", 0, 0, 4},
      {"@@Ea", 0x03, 0x00, "Bad Almanac: PDOP =  2.5", "", -1, 0, 0},
      {"@@Ea", 0x02, 0x00, "Insufficient Satellites (<3): PDOP =  2.5", "", -1, 0, 0},
      {"@@Ea", 0x30, 0x00, "3-D Fix, Altitude Hold (2-D Fix): PDOP =  2.5", "", 0, 2, 2},
      // Site survey and antenna bits do not turn the PDOP into an HDOP.
      {"@@Ea", 0x20, 0x60, "3-D Fix: PDOP =  2.5", "", 2, 3, 2},
      {"@@Ea", 0x00, 0x00, "PDOP =  2.5", "", -1, 0, 0},
      {"@@Ba", 0x20, 0x00, "3-D Fix", "DOPs: G=3.0 P=2.0 ", 0, 3, 2},
      {"@@Ba", 0x10, 0x00, "Altitude Hold (2-D Fix)", "", 0, 2, 0},
      {"@@Ha", 0xE0, 0x00, "3-D Fix", "PDOP =  2.5", 0, 3, 2},
      {"@@Ha", 0xE0, 0x20, "3-D Fix", "PDOP =  2.5", 1, 3, 3},
      {"@@Ha", 0xE0, 0x10, "3-D Fix", "PDOP =  2.5", 2, 3, 2},
      {"@@Ha", 0xC0, 0x40, "Altitude Hold (2-D Fix), DGPS", "HDOP =  2.5", 0, 2, 0},
      {"@@Ha", 0x80, 0x00, "Position Hold", "", 1, 1, 1},
      {"@@Ha", 0xA0, 0x00, "Position Propagate Mode", "", 0, 0, 4},
      {"@@Ha", 0x60, 0x88, "Acquiring Satellites, Cold Start or Bad Almanac", "", 1, 1, 0},
      {"@@Ha", 0x40, 0x08, "Poor Geometry, Insufficient Satellites (<3)", "", 1, 0, 0},
      {"@@Ha", 0x00, 0x48, "Insufficient Satellites (<3), DGPS", "", -1, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.id) + fmt::format(" 0x{:02x} 0x{:02x}", c.status, c.flags));
    OncoreRig rig;
    // Seeds G=3.0 and P=2.0, which the "@@Ba" 3-D case shows in its DOP cell.
    rig.engine.NavSetDops(3, 2, 0, 0, 0);
    OncoreMessage message(c.id);
    message.Time(2026, 1, 21, 7, 33, 30);
    if (std::string(c.id) == "@@Ha") {
      // "@@Ha" keeps its DOP at byte 53, while "@@Ea" and "@@Ba" keep theirs at byte 35.
      message.U8(129, c.status).U8(130, c.flags).U16(53, 25);
    } else {
      message.U8(std::string(c.id) == "@@Ea" ? 72 : 64, c.status).U8(37, c.flags).U16(35, 25);
    }
    rig.Decode(message);
    EXPECT_EQ(rig.Cell(kReceiverStatusRow, kSummaryColumn), c.statusCell);
    EXPECT_EQ(rig.Cell(kDopRow, kSummaryColumn), c.dopCell);
    EXPECT_EQ(rig.LastPane(StatusPane::PositionMode), PositionModeLook(c.positionMode));
    EXPECT_EQ(rig.engine.Nav().fixDimension, c.dimension);
    EXPECT_EQ(rig.engine.Nav().solutionQuality, c.quality);
  }
}

TEST_F(OncoreEngineTest, HaShowsTheAntennaStateOfItsStatusByte) {
  OncoreMessage ha("@@Ha");
  // Bits of status byte 130 give antenna state 3 here.
  ha.Time(2026, 1, 21, 7, 33, 30).U8(130, 0x06);
  Decode(ha);
  EXPECT_EQ(State().antennaState, 3);
  EXPECT_EQ(LastPane(StatusPane::Antenna), AntennaLook(3));
}

// For VP, the DOP cell shows the navigation engine's P and H values. The message's own DOP byte of
// 25 does not appear.
TEST_F(OncoreEngineTest, TheSixAndEightChannelVpGroupTakesItsDopsFromTheDopMessages) {
  State().receiverModel = kModelVp;
  engine.NavSetDops(0, 2.5, 1.5, 0, 0);
  OncoreMessage ea("@@Ea");
  ea.Time(2026, 1, 21, 7, 33, 30).U8(72, 0x20).U16(35, 25);
  Decode(ea);
  EXPECT_EQ(Cell(kReceiverStatusRow, kSummaryColumn), "3-D Fix");
  EXPECT_EQ(Cell(kDopRow, kSummaryColumn), "DOPs: P=2.5 H=1.5 ");
}

// --- Channels -----------------------------------------------------------------

struct HaChannelCase {
  std::uint8_t high, low, raw;
  std::uint8_t status;
  int used;
  int signal;
};

// "@@Ha" channel 0 sits at bytes 57 to 62 (svid, mode, raw signal, and status high and low). The
// two status bytes become one status and a used flag. Raw signals of 40 and 45 show as 20 and 25,
// and 19 shows as 0.
TEST(OncoreChannels, TwelveChannelStatusIsNormalised) {
  const HaChannelCase cases[] = {
      {0x01, 0x97, 40, 0x99, 1, 20},  // used, unhealthy, URA 7, parity
      {0x00, 0xA6, 45, 0xA0, 1, 25},  // URA below 7
      {0x08, 0x80, 19, 0x80, 1, 0},   // weak signal shows 0
      {0x08, 0x00, 60, 0x00, 1, 0},   // used by the high byte, not for the fix: no signal
      {0x00, 0x0F, 50, 0x08, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(fmt::format("H 0x{:02x} L 0x{:02x}", c.high, c.low));
    OncoreRig rig;
    OncoreMessage ha("@@Ha");
    ha.Time(2026, 1, 21, 7, 33, 30).U8(57, 14).U8(58, 8).U8(59, c.raw).U8(61, c.high).U8(62, c.low);
    rig.Decode(ha);
    const ChannelRecord& channel = rig.State().channels[0];
    EXPECT_EQ(channel.svid, 14);
    EXPECT_EQ(channel.mode, 8);
    EXPECT_EQ(channel.status, c.status);
    EXPECT_EQ(channel.used, c.used);
    EXPECT_EQ(channel.signal, c.signal);
  }
}

struct SignalCase {
  const char* id;
  int model;
  std::uint8_t svid, raw;
  int expectedSvid, expectedSignal;
};

// For VP, 20 log10(raw) + 4.6 - 17 + 0.5 is truncated toward zero: raw 100 gives 28.1, so 28, and
// raw 1 gives -11.9, so -11. The svid is zeroed above 32 for UT, and for SsrM8T on "@@Ba" only,
// while SsrM8F keeps it.
TEST(OncoreChannels, SignalScaleAndSatelliteNumbersFollowTheModel) {
  const SignalCase cases[] = {
      {"@@Ea", kModelVp, 5, 100, 5, 28},  // 20 log10(100) + 4.6 - 17 + 0.5, truncated
      {"@@Ea", kModelVp, 5, 1, 5, -11},
      {"@@Ea", kModelVp, 5, 0, 5, 0},     // no logarithm: 0
      {"@@Ba", kModelPvt6, 5, 200, 5, 0}, // negative as a signed byte: 0
      {"@@Ea", kModelUt, 5, 45, 5, 25},
      {"@@Ea", kModelUt, 5, 19, 5, 0},
      {"@@Ea", kModelUt, 40, 45, 0, 25},  // above 32: not a GPS satellite
      {"@@Ea", kModelSsrM8T, 200, 45, 200, 25},
      {"@@Ha", kModelSsrM8F, 255, 45, 255, 25},
      {"@@Ba", kModelSsrM8T, 40, 45, 0, 25},
      {"@@Ba", kModelSsrM8F, 40, 45, 40, 25},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.id) + " model " + std::to_string(c.model) + " raw " + std::to_string(c.raw));
    OncoreRig rig;
    rig.State().receiverModel = c.model;
    OncoreMessage message(c.id);
    message.Time(2026, 1, 21, 7, 33, 30);
    if (std::string(c.id) == "@@Ha")
      message.U8(57, c.svid).U8(58, 8).U8(59, c.raw).U8(62, 0x80);
    else
      message.U8(40, c.svid).U8(41, 8).U8(42, c.raw).U8(43, 0x80);
    rig.Decode(message);
    EXPECT_EQ(rig.State().channels[0].svid, c.expectedSvid);
    EXPECT_EQ(rig.State().channels[0].signal, c.expectedSignal);
    EXPECT_EQ(rig.State().channels[0].used, 1);
  }
}

TEST_F(OncoreEngineTest, ChannelsKeepTheElevationOfTheirOwnSatellite) {
  ChannelTable& channels = State().channels;
  // The first three fields are svid, elevation and azimuth; elevation and azimuth must follow the
  // satellite when it moves to another channel.
  channels[0] = {5, 30, 100, 0, 0, 8, 0x80, 1};
  channels[1] = {7, 45, 200, 0, 0, 8, 0x80, -1};
  channels[2] = {3, 60, 300, 0, 0, 8, 0x80, 1};
  channels[12] = {20, 10, 10, 0, 0, 0, 0, 1};
  OncoreMessage ea("@@Ea");
  ea.Time(2026, 1, 21, 7, 33, 30);
  // The receiver now tracks 7 on channel 0, 5 on 1, and a new 9 on 2.
  ea.U8(40, 7).U8(43, 0xA2).U8(44, 5).U8(47, 0xA2).U8(48, 9).U8(51, 0xA2);
  Decode(ea);
  EXPECT_EQ((std::tuple{channels[0].svid, channels[0].elevation, channels[0].azimuth}), (std::tuple{7, 45, 200}));
  EXPECT_EQ((std::tuple{channels[1].svid, channels[1].elevation, channels[1].azimuth}), (std::tuple{5, 30, 100}));
  // A satellite new to the table has no known elevation or azimuth, so both start at 0.
  EXPECT_EQ((std::tuple{channels[2].svid, channels[2].elevation, channels[2].azimuth}), (std::tuple{9, 0, 0}));
  EXPECT_EQ(channels[3].mode, 0);  // an idle channel of the message
  // "@@Ea" fills eight channels, so every row from 8 on is cleared, including the preset row 12.
  for (std::size_t k = 8; k < channels.size(); ++k) EXPECT_EQ(channels[k], emptyChannel) << k;
}

// --- Timers -------------------------------------------------------------------

TEST_F(OncoreEngineTest, PositionMessagesFeedTheWatchdogAndDriveTheDefaultsTimer) {
  CEventQueue& queue = engine.Queue();
  OncoreMessage ha("@@Ha");
  // Both faults count as unhealthy, so this starts the defaults timer along with the silence
  // watchdog.
  ha.Time(2026, 1, 21, 7, 33, 30).U8(130, 0x08 | 0x02);  // too few satellites, antenna fault
  Decode(ha);
  EXPECT_TRUE(queue.TimerActive(kSilenceWatchdogTimer));
  EXPECT_TRUE(queue.TimerActive(kDefaultsTimer));
  // Every later message leaves the running timer to run out.
  clock.Advance(std::chrono::milliseconds(kDefaultsTimerMs - 1000));
  Decode(ha);
  // The second decode must not restart the timer. If it did, only 2 s would have passed and the
  // timer would not fire.
  clock.Advance(2s);
  bool fired = false;
  queue.SetTimerHandler([&](int id) { fired |= id == kDefaultsTimer; });
  queue.ProcessPending();
  EXPECT_TRUE(fired);

  OncoreMessage healthy("@@Ha");
  healthy.Time(2026, 1, 21, 7, 33, 31).U8(130, 0x02);
  // A status without the too-few-satellites bit stops the timer.
  Decode(healthy);
  EXPECT_FALSE(queue.TimerActive(kDefaultsTimer));

  // "@@Ea" keeps the timer running for status 0x01 or 0x02 and stops it for 0x20. With "@@Ha"
  // fresh, status 0x01 also ends with the timer stopped.
  for (auto [status, haFresh, running] : {std::tuple{0x01, 0, true}, {0x02, 0, true}, {0x20, 0, false},
                                          {0x01, 3, false}}) {
    queue.SetTimer(kDefaultsTimer, kDefaultsTimerMs);
    State().haFresh = haFresh;
    OncoreMessage ea("@@Ea");
    ea.Time(2026, 1, 21, 7, 33, 30).U8(72, static_cast<unsigned>(status));
    Decode(ea);
    EXPECT_EQ(queue.TimerActive(kDefaultsTimer), running) << status << " fresh " << haFresh;
  }
}

// --- Lines ----------------------------------------------------------------------

TEST_F(OncoreEngineTest, HaLineCarriesEveryFieldAsFormatted) {
  OncoreMessage ha("@@Ha");
  // The 399688 ns appear as nine fraction digits. Angles are printed raw in exponent form, and the
  // two speeds at bytes 47 and 49 are in hundredths.
  ha.Time(2026, 1, 21, 7, 33, 30, 399688).S32(15, 190477129).S32(19, 24720144).S32(23, 5591).S32(27, 1245);
  ha.U16(47, 123).U16(49, 45).U16(51, 2345).U16(53, 31).U8(55, 9).U8(56, 7);
  ha.U8(57, 14).U8(58, 8).U8(59, 49).U8(60, 42).U8(61, 0x08).U8(62, 0xA0);
  ha.U8(63, 40).U8(64, 8).U8(65, 10).U8(66, 1).U8(67, 0x01).U8(68, 0x97);
  // Bytes 129 and 130 show together as 0xe002. 0xFFF8 is printed signed as -8, and 0xFFF1 is -15
  // half degrees, so -7.5.
  ha.U8(129, 0xE0).U8(130, 0x02).U8(131, 1).U8(132, 2).U16(133, 0xFFF8).U32(135, 99859);
  ha.U16(139, 0xFFF1).U8(141, 0xD2).U24(142, 0x010203).Text(145, "JX0189");
  const std::string line =
      "01/21/2026, 07:33:30.000399688, 1.90477129e+08,2.47201440e+07,55.91,12.45,1.23,0.45,234.5,"
      "PDOP,3.1,9,7,0xe002,\"JX0189\",14,8,49,42,0x08a0,40,8,10,1,0x0197," +
      Repeat("0,0,0,0,0x0000,", 10) + "1,2,-8,99859,-7.5,0xd2,0x010203";
  // The PVT log gets the same line without the id prefix and the line end.
  EXPECT_EQ(Decode(ha), "@@Ha " + line + "\n");
  EXPECT_EQ(logs.pvt, std::vector<std::string>{line});
}

// The numbers of a position line as its printf format writes them, at the
// edges of their fields: zero, negative heights of a centimetre, angles of
// ten digits (a corrupt message), the largest speeds, odd negative
// temperatures in halves of a degree.
TEST_F(OncoreEngineTest, PositionLineNumbersAreWrittenAsTheirPrintfFormat) {
  // With the status byte left at 0 these lines show HDOP. Each field must match its printf
  // conversion exactly, even for values that overflow the field width.
  struct Case {
    std::int32_t latitude, longitude, ellipsoid, msl;
    std::uint16_t speed, heading, dop;
    std::int16_t temperature;
  };
  constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
  constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
  const Case cases[] = {
      {0, 0, 0, 0, 0, 0, 0, 0},
      {-1, 1, -1, -99, 1, 1, 1, -1},
      {-648000000, 648000000, -100, 100, 65535, 65535, 65535, -32768},
      {999999999, -999999999, kMax, kMin, 9, 10, 99, 32767},
      {1000000000, -1000000001, 12345, -5, 100, 3599, 25, 7},
      {kMax, kMin, 5, -50, 101, 999, 999, -7},
      {1234567895, -1234567895, -2000, 1999999, 12, 3600, 10, -2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.latitude << " " << c.ellipsoid << " " << c.temperature);
    OncoreMessage ha("@@Ha");
    ha.Time(2026, 1, 21, 7, 33, 30).S32(15, c.latitude).S32(19, c.longitude).S32(23, c.ellipsoid).S32(27, c.msl);
    ha.U16(47, c.speed).U16(49, c.speed).U16(51, c.heading).U16(53, c.dop);
    ha.U16(139, static_cast<std::uint16_t>(c.temperature));
    const std::string text = Decode(ha);
    const std::string fields =
        fmt::sprintf(", %#10.8e,%#10.8e,%4.2f,%4.2f,%4.2f,%4.2f,%3.1f,HDOP,%3.1f,", static_cast<double>(c.latitude),
                     static_cast<double>(c.longitude), c.ellipsoid * 0.01, c.msl * 0.01, c.speed * 0.01,
                     c.speed * 0.01, c.heading * 0.1, c.dop * 0.1);
    EXPECT_NE(text.find(fields), std::string::npos) << text << "\nlacks " << fields;
    const std::string temperature = fmt::sprintf(",%3.1f,0x", c.temperature * 0.5);
    EXPECT_NE(text.find(temperature), std::string::npos) << text << "\nlacks " << temperature;
  }
}

// The date and time that open the line are written from the integers: the
// same bytes as the format that took the seconds as a double.
TEST_F(OncoreEngineTest, PositionLineClockIsWrittenAsItsPrintfFormat) {
  struct Case {
    std::uint8_t month, day;
    std::uint16_t year;
    std::uint8_t hours, minutes, seconds;
    std::uint32_t nanoseconds;
  };
  const Case cases[] = {
      {1, 21, 2026, 7, 33, 29, 336301},     {12, 31, 1999, 23, 59, 59, 999999999},
      {6, 30, 2015, 23, 59, 60, 500000000}, {0, 0, 0, 0, 0, 0, 0},
      {255, 255, 65535, 255, 255, 255, 4294967295u},
      {9, 9, 999, 9, 9, 9, 999999999},      {10, 10, 10000, 10, 10, 99, 1000000000},
      {2, 3, 4, 5, 6, 99, 999999999},       {1, 1, 2000, 0, 0, 0, 1},
  };
  for (const Case& c : cases) {
    OncoreMessage ha("@@Ha");
    ha.U8(4, c.month).U8(5, c.day).U16(6, c.year).U8(8, c.hours).U8(9, c.minutes).U8(10, c.seconds);
    ha.U32(11, c.nanoseconds);
    // The line is built from the integer fields, so out-of-range values (255, 65535, a nanosecond
    // count of a second or more) must still come out as the double-seconds format writes them.
    const std::string expected = fmt::sprintf("@@Ha %0.2u/%0.2u/%0.4u, %0.2u:%0.2u:%012.9f, ", c.month, c.day,
                                              c.year, c.hours, c.minutes, c.seconds + c.nanoseconds * 1e-9);
    EXPECT_EQ(Decode(ha).substr(0, expected.size()), expected);
  }
}

TEST_F(OncoreEngineTest, EaAndBaLinesCarryTheirChannels) {
  OncoreMessage ea("@@Ea");
  ea.Time(2000, 8, 25, 4, 50, 0, 353244).S32(15, 207766190).S32(19, 43281325).S32(23, 8644);
  ea.U16(31, 16).U16(33, 320).U8(37, 0x20).U16(35, 35).U8(38, 13).U8(39, 4).U8(72, 0x20);
  ea.U8(40, 9).U8(41, 8).U8(42, 36).U8(43, 0xA2).U8(44, 7).U8(45, 8).U8(46, 56).U8(47, 0xA2);
  const std::string eaLine =
      "08/25/2000, 04:50:00.000353244, 2.07766190e+08,4.32813250e+07,86.44,0.00,0.16,32.0,PDOP,3.5,"
      "13,4,0x20,9,8,36,0xa2,7,8,56,0xa2" +
      Repeat(",0,0,0,0x00", 6);
  // "@@Ea" and "@@Ba" lines follow the id with a comma, unlike "@@Ha". Each channel is svid, mode,
  // raw signal and status, and "@@Ea" fills eight channels.
  EXPECT_EQ(Decode(ea), "@@Ea," + eaLine + "\n");

  OncoreMessage ba("@@Ba");
  // Byte 37 at 1 makes the DOP show as HDOP, 12 gives 1.2, and "@@Ba" fills six channels.
  ba.Time(2000, 8, 25, 4, 50, 1).U8(37, 1).U16(35, 12).U8(64, 0x08).U8(40, 3).U8(42, 250);
  const std::string baLine =
      "08/25/2000, 04:50:01.000000000, 0.00000000e+00,0.00000000e+00,0.00,0.00,0.00,0.0,HDOP,1.2,"
      "0,0,0x08,3,0,250,0x00" +
      Repeat(",0,0,0,0x00", 5);
  EXPECT_EQ(Decode(ba), "@@Ba," + baLine + "\n");
  EXPECT_EQ(logs.pvt, (std::vector<std::string>{eaLine, baLine}));
}

// With raw data hidden and outside a logging second, each message only echoes its id and three
// dots, and no PVT line is written.
TEST_F(OncoreEngineTest, WithoutReaderThePositionMessagesBuildNoLine) {
  State().rawDataShown = false;
  State().logSecond = false;
  for (const char* id : {"@@Ha", "@@Ea", "@@Ba", "@@Hb", "@@Hr", "@@Bg", "@@Eg"}) {
    OncoreMessage message(id);
    if (message.str().size() > 15) message.Time(2026, 1, 21, 7, 33, 30);
    EXPECT_EQ(Decode(message), std::string(id) + " ...\n");
  }
  EXPECT_TRUE(logs.pvt.empty());
  // In a logging second (decided by the tick that consumed the label).
  State().logSecond = true;
  State().tickConsumed = true;
  OncoreMessage ha("@@Ha");
  ha.Time(2026, 1, 21, 7, 33, 31);
  Decode(ha);
  EXPECT_EQ(logs.pvt.size(), 1u);
}

TEST_F(OncoreEngineTest, HbBuildsItsLineAndLeavesTheTimeLabelToHa) {
  State().fixTime = Utc(2026, 1, 21, 7, 33, 31);
  State().tickConsumed = true;
  OncoreMessage hb("@@Hb");
  hb.Time(2026, 1, 21, 9, 0, 17, 250'000'000).S32(15, 190477129).S32(19, 24720144).S32(23, 5591).S32(27, 1245);
  hb.U16(31, 5).U16(33, 4).U16(35, 900).U16(37, 12).U8(39, 8).U8(40, 6).U8(41, 0xC0).U8(42, 0x04);
  // The text field stops at its NUL byte, so only "AB" appears in the line.
  hb.Text(45, std::string("AB\0CDE", 6));
  const std::string line =
      "01/21/2026, 09:00:17.250000000, 1.90477129e+08,2.47201440e+07,55.91,12.45,0.05,0.04,90.0,"
      "HDOP,1.2,8,6,0xc004,\"AB\"";
  EXPECT_EQ(Decode(hb), "@@Hb " + line + "\n");
  // "@@Hb" leaves the label, tick flag, fractions, fixes, freshness and watchdog untouched. It
  // still sets antenna state 2 and refreshes the display.
  EXPECT_EQ(State().fixTime, Utc(2026, 1, 21, 7, 33, 31));
  EXPECT_TRUE(State().tickConsumed);
  EXPECT_FLOAT_EQ(State().fixSeconds, 0);
  EXPECT_FLOAT_EQ(State().fixFraction, 0);
  EXPECT_EQ(State().antennaState, 2);
  EXPECT_TRUE(navigation.fixes.empty());
  EXPECT_EQ(State().haFresh, 0);
  EXPECT_FALSE(engine.Queue().TimerActive(kSilenceWatchdogTimer));
  ASSERT_FALSE(ui.updates.empty());
  EXPECT_TRUE(ui.updates.back().refreshed);
}

TEST_F(OncoreEngineTest, AClosingEngineRefreshesNoSatelliteRows) {
  engine.SetClosing();
  OncoreMessage ha("@@Ha");
  ha.Time(2026, 1, 21, 7, 33, 30).U8(57, 14).U8(59, 49).U8(62, 0x80);
  Decode(ha);
  for (const auto& update : ui.updates) EXPECT_FALSE(update.refreshed);
  // No update is marked refreshed, and the shown channel rows stay empty.
  EXPECT_EQ(State().channelsShown[0], emptyChannel);
}

TEST_F(OncoreEngineTest, HrIsOnlyALine) {
  OncoreMessage hr("@@Hr");
  // "@@Hr" carries week 2397 and time of week 290000 instead of a fraction of a second.
  hr.U8(4, 1).U8(5, 21).U16(6, 2026).U8(8, 7).U8(9, 33).U8(10, 30).U16(11, 2397).U32(13, 290000);
  hr.S32(17, 190477129).S32(21, 24720144).S32(25, 5591).U16(29, 12).U16(31, 2345).U16(33, 0xABCD);
  hr.U16(35, 15).U8(37, 0x01).U8(38, 7).U16(39, 0x1234).Text(161, "ID\x01TAG");
  const std::string line =
      "01/21/2026, 07:33:30, 2397,290000,1.90477129e+08,2.47201440e+07,55.91,0.12,234.5,HDOP,1.5,"
      "7,0x1234,0xabcd,\"ID.TAG\" ";
  const UtcSeconds before = State().fixTime;
  EXPECT_EQ(Decode(hr), "@@Hr " + line + "\n");
  EXPECT_EQ(logs.pvt, std::vector<std::string>{line});
  // The label and the navigation engine are left alone.
  EXPECT_EQ(State().fixTime, before);
  EXPECT_TRUE(navigation.fixes.empty());
}

}  // namespace
}  // namespace qor32
