// The timing messages: offsets and cable delay into the time object, pulse
// mode arming the edge events, UTC offset and leap seconds, and the T-RAIM
// settings and status texts with their one-shot receiver ID report.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "OncoreTestSupport.h"

namespace qor32 {
namespace {

using test::OncoreMessage;
using test::Utc;

// Collects every line the decoder passes to the receiver ID window, so tests can check which
// replies reach it.
struct IdSink : test::SatelliteSink {
  void AppendReceiverId(const std::string& line) override { idLines.push_back(line); }
  std::vector<std::string> idLines;
};

// The decoder's text without its closing newline, and what the receiver ID
// window was given.
struct TimingRig {
  // Unlike OncoreRig, no logs or navigation seams are attached and the channel count is left at
  // its default.
  TimingRig() {
    engine.SetInterfaceType(kMotorolaBinary);
    engine.SetSearchInProgress(false);
  }
  // Drops one closing newline so the cases can hold bare text; the guard keeps empty text from
  // being popped.
  std::string Decode(const std::string& message) {
    std::string text = DecodeOncoreMessage(engine, message);
    if (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
  }
  ReceiverState& State() { return engine.State(); }

  test::FakeClock clock;
  test::MemoryProfile profile;
  IdSink ui;
  CMemoryPortFactory ports;
  CReceiverEngine engine{clock, profile, ui, ports};
};

struct TextCase {
  OncoreMessage message;
  const char* text;
  // True when the decoded text is expected as the one line given to the receiver ID window.
  bool inReceiverId;
};

TEST(OncoreTimingTexts, SelectorsAndSettingsGiveTheirWordsOrError) {
  // Values outside each selector's range give "ERROR" for the settings replies, "UNKNOWN (illegal
  // value)" for "@@St" (both 0 and 5) and "..." for "@@Bj".
  const TextCase cases[] = {
      {OncoreMessage("@@Aw").U8(4, 0), "@@Aw Time Correction Mode GPS", true},
      {OncoreMessage("@@Aw").U8(4, 1), "@@Aw Time Correction Mode UTC", true},
      {OncoreMessage("@@Aw").U8(4, 2), "@@Aw Time Correction Mode ERROR", true},
      {OncoreMessage("@@Gc").U8(4, 2), "@@Gc 1PPS signal output set to ON IF AT LEAST ONE SATELLITE TRACKED", true},
      {OncoreMessage("@@Gc").U8(4, 3), "@@Gc 1PPS signal output set to ON IF TRAIM PASSES", true},
      {OncoreMessage("@@Gc").U8(4, 4), "@@Gc 1PPS signal output set to ERROR", true},
      {OncoreMessage("@@Ge").U8(4, 1), "@@Ge TRAIM set to ENABLED", true},
      {OncoreMessage("@@Ge").U8(4, 9), "@@Ge TRAIM set to ERROR", true},
      {OncoreMessage("@@Gf").U16(4, 10000), "@@Gf - TRAIM Alarm Limit set to 10000", true},
      {OncoreMessage("@@Sp").U8(4, 18), "@@Sp GNSS Receiver current number of leap seconds = 18", false},
      {OncoreMessage("@@St").U8(4, 1), "@@St GNSS Receiver Date/Time/PPS Alignment is GPS = UTC (USNO) with no leap seconds", false},
      {OncoreMessage("@@St").U8(4, 4), "@@St GNSS Receiver Date/Time/PPS Alignment is BEIDOU = UTC (China) with leap seconds", false},
      {OncoreMessage("@@St").U8(4, 0), "@@St GNSS Receiver Date/Time/PPS Alignment is UNKNOWN (illegal value)", false},
      {OncoreMessage("@@St").U8(4, 5), "@@St GNSS Receiver Date/Time/PPS Alignment is UNKNOWN (illegal value)", false},
      {OncoreMessage("@@Bj").U8(4, 0), "@@Bj No leap second pending", false},
      {OncoreMessage("@@Bj").U8(4, 1), "@@Bj Addition of one leap second is pending", false},
      {OncoreMessage("@@Bj").U8(4, 2), "@@Bj Subtraction of one leap second is pending", false},
      {OncoreMessage("@@Bj").U8(4, 3), "@@Bj ...", false},
  };
  for (const auto& c : cases) {
    // The 4-character message ID labels any failure, so a failing row can be told apart.
    SCOPED_TRACE(c.message.str().substr(0, 4));
    // A fresh rig per case keeps idLines to that case's lines alone.
    TimingRig rig;
    EXPECT_EQ(rig.Decode(c.message), c.text);
    // Setting replies (Aw, Gc, Ge, Gf) reach the receiver ID window; the status reports Sp, St and
    // Bj do not.
    const std::vector<std::string> shown = c.inReceiverId ? std::vector<std::string>{c.text}
                                                          : std::vector<std::string>{};
    EXPECT_EQ(rig.ui.idLines, shown);
  }
}

TEST(OncoreTimingOffsets, RepliesSetTheTimeObjectAndShowWhatItHolds) {
  TimingRig rig;
  const CGpsTime& time = rig.State().gpsTime;
  // "@@Ax" holds the coarse offset in whole milliseconds as a U16.
  EXPECT_EQ(rig.Decode(OncoreMessage("@@Ax").U16(4, 3)), "@@Ax Epoch offset set to 3 msec");
  EXPECT_EQ(time.CoarseOffsetMs(), 3);
  // "@@Ay" holds nanoseconds but prints microseconds with three decimals: 1234567 shows as
  // 1234.567.
  EXPECT_EQ(rig.Decode(OncoreMessage("@@Ay").U32(4, 1'234'567)),
            "@@Ay 1pps offset set to 1234.567 microseconds");
  EXPECT_EQ(time.FineOffsetNs(), 1'234'567u);
  EXPECT_EQ(rig.Decode(OncoreMessage("@@Az").U32(4, 2'000'000)), "@@Az 1pps cable delay set to 2000000 nanoseconds");
  EXPECT_EQ(time.CableDelayNs(), 2'000'000u);
  // 3 ms + 1.234567 ms - 2 ms, rounded: the edge comes 2 ms after the second.
  EXPECT_EQ(time.EpochOffsetMs(), 2);
  // Each of the three replies reaches the receiver ID window once.
  EXPECT_EQ(rig.ui.idLines.size(), 3u);

  // The full unsigned range of the nanosecond fields.
  EXPECT_EQ(rig.Decode(OncoreMessage("@@Az").U32(4, 0xFFFFFFFF)),
            "@@Az 1pps cable delay set to 4294967295 nanoseconds");
  EXPECT_EQ(rig.Decode(OncoreMessage("@@Ay").U32(4, 0xFFFFFFFF)),
            "@@Ay 1pps offset set to 4294967.295 microseconds");
}

TEST(OncoreTimingPulseMode, OnePpsArmsTheEdgeEventsAndHundredPpsDisarmsThem) {
  TimingRig rig;
  // The edge events are read straight from the engine's link flag, which starts armed.
  auto armed = [&] { return rig.engine.Link().ppsEventsEnabled.load(); };
  ASSERT_TRUE(armed());
  EXPECT_EQ(rig.Decode(OncoreMessage("@@AP").U8(4, 1)), "@@AP Pulse Mode set to 100PPS output");
  EXPECT_FALSE(armed());
  // An unknown code shows ERROR and leaves the flag as it was: still off here, still on after code
  // 7 below.
  EXPECT_EQ(rig.Decode(OncoreMessage("@@AP").U8(4, 2)), "@@AP Pulse Mode set to ERROR output");
  EXPECT_FALSE(armed());
  // Repeating the 1PPS reply keeps the events armed.
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(rig.Decode(OncoreMessage("@@AP").U8(4, 0)), "@@AP Pulse Mode set to 1PPS output");
    EXPECT_TRUE(armed());
  }
  EXPECT_EQ(rig.Decode(OncoreMessage("@@AP").U8(4, 7)), "@@AP Pulse Mode set to ERROR output");
  EXPECT_TRUE(armed());
  // All five "@@AP" replies went to the receiver ID window.
  EXPECT_EQ(rig.ui.idLines.size(), 5u);
}

TEST(OncoreUtcOffset, TheByteIsSigned) {
  // 0xF0 reads as -16 and 0x80 as -128, so the byte is two's complement; the value is also stored
  // in gpsUtcOffset.
  for (auto [byte, seconds] : {std::pair{0xF0u, -16}, {18u, 18}, {0x80u, -128}, {0x7Fu, 127}}) {
    TimingRig rig;
    EXPECT_EQ(rig.Decode(OncoreMessage("@@Bo").U8(4, byte)),
              "@@Bo - UTC offset = " + std::to_string(seconds) + " seconds");
    EXPECT_EQ(rig.State().gpsUtcOffset, seconds);
  }
}

TEST(OncoreLeapSecond, BjStoresAnyCode) {
  // The raw code is stored even for 3 and 255, which have no text of their own.
  for (unsigned code : {0u, 1u, 2u, 3u, 255u}) {
    TimingRig rig;
    rig.Decode(OncoreMessage("@@Bj").U8(4, code));
    EXPECT_EQ(rig.State().leapPending, static_cast<int>(code));
  }
}

// now is the receiver time before decoding; present and future are the leap second counts; year,
// month and day give the date of the change; pending is the expected leapPending.
struct LeapCase {
  const char* name;
  UtcSeconds now;
  unsigned present, future, year, month, day;
  int pending;
};

TEST(OncoreLeapSecond, GjIsPendingOnlyUntilItsDateHasPassed) {
  // future above present gives 1, below gives 2, and equal gives 0; a date earlier than now's date
  // gives 0, while the same day is still pending.
  const LeapCase cases[] = {
      {"earlier day this month", Utc(2026, 12, 13), 17, 18, 2026, 12, 12, 0},
      {"the same day", Utc(2026, 12, 13), 17, 18, 2026, 12, 13, 1},
      {"later day", Utc(2026, 12, 13), 17, 18, 2026, 12, 31, 1},
      {"later month, earlier day", Utc(2026, 11, 13), 17, 18, 2026, 12, 1, 1},
      {"earlier month, later day", Utc(2026, 12, 13), 17, 18, 2026, 11, 30, 0},
      {"later year, earlier month", Utc(2026, 12, 13), 17, 18, 2027, 1, 1, 1},
      {"earlier year, later month", Utc(2026, 6, 13), 17, 18, 2025, 12, 31, 0},
      {"2016 before its date", Utc(2016, 12, 1), 17, 18, 2016, 12, 31, 1},
      {"2016 after its date", Utc(2017, 1, 1), 17, 18, 2016, 12, 31, 0},
      {"subtraction", Utc(2026, 12, 13), 18, 17, 2026, 12, 31, 2},
      {"no change", Utc(2026, 12, 13), 18, 18, 2026, 12, 31, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TimingRig rig;
    // The pending check compares against the time object, so it must be set before decoding.
    rig.State().gpsTime.SetTime(c.now);
    // -1 is not a valid result, so a case passes only if the decode writes leapPending.
    rig.State().leapPending = -1;
    rig.Decode(OncoreMessage("@@Gj").U8(4, c.present).U8(5, c.future).U16(6, c.year).U8(8, c.month).U8(9, c.day));
    EXPECT_EQ(rig.State().leapPending, c.pending);
  }
}

TEST(OncoreLeapSecond, GjShowsEveryField) {
  TimingRig rig;
  rig.State().gpsTime.SetTime(Utc(2016, 6, 1));
  OncoreMessage gj("@@Gj");
  // The hour is at offset 10 and U32 nanoseconds at offset 11, printed as 23.000000005; bytes 15
  // to 17 close the line.
  gj.U8(4, 17).U8(5, 18).Text(6, "\x07\xE0").U8(8, 12).U8(9, 31).U8(10, 23).U32(11, 5).U8(15, 1).U8(16, 2).U8(17, 3);
  EXPECT_EQ(rig.Decode(gj), "@@Gj,17,18,2016,12,31,23.000000005,1,2,3");
  // future 18 above present 17, with the date still ahead of June, so an addition is pending.
  EXPECT_EQ(rig.State().leapPending, 1);
}

struct TraimCase {
  OncoreMessage message;
  const char* text;
};

TEST(OncoreTraimStatus, TheSixAndEightChannelStatusShareOneLayout) {
  // Mode at 5, limit at 6 in hundreds of nanoseconds (10 shows as 1000, 0 as 000), pulse setting
  // at 8, accuracy U16 at 23 and a signed sawtooth byte at 25 (0xFD shows as -3.00).
  const TraimCase cases[] = {
      {OncoreMessage("@@Bn").U8(5, 1).U16(6, 0x000A).U8(8, 3).U16(23, 25).U8(25, 0xFD),
       "@@Bn RAIM (6-ch) ENABLED, limit = 1000 nsec, 1PPS is ON if T-RAIM is OK. Sawtooth = -3.00, "
       "One-Sigma Accuracy = 25"},
      {OncoreMessage("@@Bn").U8(5, 0).U16(6, 0).U8(8, 0),
       "@@Bn RAIM (6-ch) DISBLED, limit = 000 nsec, 1PPS is OFF always. Sawtooth = 00.00, "
       "One-Sigma Accuracy = 0"},
      {OncoreMessage("@@En").U8(5, 2).U16(6, 3).U8(8, 4).U16(23, 65535).U8(25, 12),
       "@@En - RAIM (8-ch) ERROR, limit = 300 nsec, 1PPS state ERROR Sawtooth = 12.00, "
       "One-Sigma Accuracy = 65535"},
      {OncoreMessage("@@En").U8(5, 1).U16(6, 100).U8(8, 2),
       "@@En - RAIM (8-ch) ENABLED, limit = 10000 nsec, 1PPS is ON if tracking 1+ satellites. "
       "Sawtooth = 00.00, One-Sigma Accuracy = 0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    TimingRig rig;
    EXPECT_EQ(rig.Decode(c.message), c.text);
  }
}

TEST(OncoreTraimStatus, TwelveChannelStatusListsEveryBlock) {
  TimingRig rig;
  OncoreMessage hn("@@Hn");
  // Bytes 4 to 7 are pulse, reference, solution status and T-RAIM status; the removed-SV mask at 8
  // prints in hex, accuracy is at 12 and the signed sawtooth at 14 (0xFB shows as -5.00).
  hn.U8(4, 1).U8(5, 0).U8(6, 1).U8(7, 1).U32(8, 0x00010004).U16(12, 42).U8(14, 0xFB);
  // Twelve 5-byte blocks start at 15, each an SV byte and U32 nanoseconds shown as seconds:
  // 123456789 shows as 0.123456789.
  hn.U8(15, 7).U32(16, 123'456'789);
  // The last block is at 15 + 5 * 11 = 70, and 0xFFFFFFFF shows as 4.294967295.
  hn.U8(70, 255).U32(71, 0xFFFFFFFF);
  std::string expected =
      "@@Hn Pulse on, 1PPS Ref to UTC, T-RAIM Solution Status ALARM, T-RAIM Status Can Detect But "
      "Not Isolate, SVIDs Removed= 0x00010004, Sawtooth -5.00, One-Sigma Accuracy 42, 7, 0.123456789";
  for (int i = 0; i < 10; ++i) expected += ", 0, 0.000000000";
  expected += ", 255, 4.294967295";
  EXPECT_EQ(rig.Decode(hn), expected);

  OncoreMessage words("@@Hn");
  words.U8(4, 0).U8(5, 9).U8(6, 2).U8(7, 2);
  const std::string text = rig.Decode(words);
  // rfind from 0 checks only the prefix; a zero sawtooth prints as 00.00.
  EXPECT_EQ(text.rfind("@@Hn Pulse off, 1PPS Ref to GPS, T-RAIM Solution Status UNKNOWN, T-RAIM "
                       "Status Can't Detect or Isolate, SVIDs Removed= 0x00000000, Sawtooth 00.00,",
                       0),
            0u)
      << text;
}

TEST(OncoreTraimStatus, ReachesTheReceiverIdWindowOncePerRequest) {
  TimingRig rig;
  // The flag starts set, so the first T-RAIM status after start-up is reported.
  ASSERT_TRUE(rig.State().traimReportPending);  // the first after start-up
  const std::string first = rig.Decode(OncoreMessage("@@Hn").U16(12, 1));
  rig.Decode(OncoreMessage("@@Hn").U16(12, 2));
  rig.Decode(OncoreMessage("@@Bn"));
  // Only the first status is shown; the second "@@Hn" and the "@@Bn" that follow it are not.
  EXPECT_EQ(rig.ui.idLines, std::vector<std::string>{first});
  EXPECT_FALSE(rig.State().traimReportPending);

  // The settings were sent again: the next status of any generation shows.
  rig.State().traimReportPending = true;
  const std::string eight = rig.Decode(OncoreMessage("@@En").U8(5, 1));
  rig.Decode(OncoreMessage("@@En"));
  EXPECT_EQ(rig.ui.idLines, (std::vector<std::string>{first, eight}));
}

}  // namespace
}  // namespace qor32
