#include "timing/TimeDisplay.h"

#include <gtest/gtest.h>

namespace qor32 {
namespace {

using namespace std::chrono;

UtcSeconds At(int y, unsigned m, unsigned d, int hh = 0, int mm = 0, int ss = 0) {
  return sys_days{year{y} / month{m} / day{d}} + hours{hh} + minutes{mm} + seconds{ss};
}

std::int64_t NsOf(UtcSeconds t, int ms) {
  return t.time_since_epoch().count() * 1'000'000'000 + ms * 1'000'000LL;
}

// A receiver with its edge on the second, GPS-UTC known, the PC in UTC.
TimeDisplayInput InputAt(UtcSeconds fixTime, int epochOffsetMs = 0) {
  TimeDisplayInput input;
  input.fixTime = fixTime;
  input.pcTime = fixTime;
  input.pcZone = ZoneInfo{0, 0, "UTC"};
  input.ppsEdgeTimeNs = NsOf(fixTime, 7);
  input.gpsUtcOffset = 18;
  input.leapPending = 0;
  // Receivers are given offsets of 0..999 ms; 500 and above fold to negative.
  input.gpsTime.SetCoarseOffsetMs(epochOffsetMs < 0 ? epochOffsetMs + 1000 : epochOffsetMs);
  EXPECT_EQ(input.gpsTime.EpochOffsetMs(), epochOffsetMs);
  return input;
}

TimeDisplayTexts Compose(const TimeDisplayInput& input) {
  const auto texts = ComposeTimeDisplay(input);
  EXPECT_TRUE(texts.has_value());
  return texts.value_or(TimeDisplayTexts{});
}

TEST(TimeDisplay, WorkedExampleOfTheUtcAndSiderealPanels) {
  TimeDisplayInput input = InputAt(At(2023, 2, 14, 12, 34, 56));
  input.gpsTime.SetReferencePosition(52.5, 13.4);
  const TimeDisplayTexts texts = Compose(input);
  EXPECT_EQ(texts.bigClockText, "12:34:56.000");
  EXPECT_EQ(texts.utcPanelText,
            "UTC Day #045  12:34:56.000\r\nTuesday, 14 Feb 2023\r\nGPS Week = 2249\r\nUTC = GPS - 18 seconds");
  EXPECT_EQ(texts.siderealPanelText, "23:05:38.36\r\n22:12:02.36\r\n59989.52426");
  EXPECT_EQ(texts.pcPanelText, "12:34:56.007\r\nUTC");
}

// A negative epoch offset moves only the time of day back a second; the
// date, day number, MJD and sidereal times stay those of the label.
TEST(TimeDisplay, EpochOffsetPlacesTheEdgeInTheRightSecond) {
  struct Case {
    UtcSeconds label;
    int epochOffsetMs;
    const char* bigClock;
    const char* utcPanelStart;
  };
  const Case cases[] = {
      {At(2023, 6, 30, 23, 59, 59), 0, "23:59:59.000", "UTC Day #181  23:59:59.000\r\nFriday, 30 Jun 2023\r\n"},
      {At(2023, 6, 30, 12), 499, "12:00:00.499", "UTC Day #181  12:00:00.499\r\n"},
      {At(2023, 6, 30, 12), -1, "11:59:59.999", "UTC Day #181  11:59:59.999\r\n"},
      {At(2023, 1, 1), -500, "23:59:59.500", "UTC Day #001  23:59:59.500\r\nSunday, 01 Jan 2023\r\nGPS Week = 2243"},
  };
  for (const Case& c : cases) {
    const TimeDisplayTexts texts = Compose(InputAt(c.label, c.epochOffsetMs));
    EXPECT_EQ(texts.bigClockText, c.bigClock);
    EXPECT_EQ(texts.utcPanelText.rfind(c.utcPanelStart, 0), 0u) << texts.utcPanelText;
  }
  const TimeDisplayTexts newYear = Compose(InputAt(At(2023, 1, 1), -500));
  EXPECT_EQ(newYear.siderealPanelText, Compose(InputAt(At(2023, 1, 1))).siderealPanelText);
  EXPECT_EQ(newYear.siderealPanelText.substr(newYear.siderealPanelText.rfind('\n') + 1), "59945.00000");
}

TEST(TimeDisplay, LastDayOfALeapYearIsDay366) {
  const TimeDisplayTexts texts = Compose(InputAt(At(2024, 12, 31, 8)));
  EXPECT_EQ(texts.utcPanelText.rfind("UTC Day #366  08:00:00.000\r\nTuesday, 31 Dec 2024\r\n", 0), 0u)
      << texts.utcPanelText;
}

TEST(TimeDisplay, GpsUtcOffsetAndLeapLinesAppearOnlyWhenKnown) {
  struct Case {
    int gpsUtcOffset;
    int leapPending;
    const char* tail;
  };
  const Case cases[] = {
      {0, -1, "GPS Week = 2249"},
      {0, 0, "GPS Week = 2249"},
      {-2, 3, "GPS Week = 2249"},
      {18, -1, "GPS Week = 2249\r\nUTC = GPS - 18 seconds"},
      {18, 1, "GPS Week = 2249\r\nUTC = GPS - 18 seconds\r\n+1 leap second is pending"},
      {0, 2, "GPS Week = 2249\r\n-1 leap second is pending"},
  };
  for (const Case& c : cases) {
    TimeDisplayInput input = InputAt(At(2023, 2, 14, 12, 34, 56));
    input.gpsUtcOffset = c.gpsUtcOffset;
    input.leapPending = c.leapPending;
    const std::string panel = Compose(input).utcPanelText;
    const std::string tail = c.tail;
    ASSERT_GE(panel.size(), tail.size());
    EXPECT_EQ(panel.substr(panel.size() - tail.size()), tail) << c.gpsUtcOffset << " " << c.leapPending;
    EXPECT_EQ(panel.find("GPS Week"), panel.rfind("GPS Week"));
  }
}

TEST(TimeDisplay, BigClockFollowsTheDisplayMode) {
  struct Case {
    int mode;
    std::int64_t pcUtcErrorMs;
    const char* bigClock;
  };
  const Case cases[] = {
      {0, 0, "12:34:55.750"},
      {1, 0, "13:34:57.042"},  // PC time in its own zone, with the edge's milliseconds
      {2, 0, "23:05:38.36"},
      {3, 0, "22:12:02.36"},
      {4, 0, "59989.52426"},
      {5, -3, "-0.003 s"},
      {5, 12, "0.012 s"},
      {5, 0, "0.000 s"},
      {5, 5'000'000'000'000LL, "5000000000.000 s"},  // beyond 32 bits
      {6, 0, "12:34:55.750"},
      {-1, 0, "12:34:55.750"},
  };
  for (const Case& c : cases) {
    TimeDisplayInput input = InputAt(At(2023, 2, 14, 12, 34, 56), -250);
    input.gpsTime.SetReferencePosition(0.0, 13.4);
    input.pcTime = At(2023, 2, 14, 12, 34, 57);
    input.pcZone = ZoneInfo{3600, 0, "CET"};
    input.ppsEdgeTimeNs = NsOf(input.pcTime, 42);
    input.clockDisplayMode = c.mode;
    input.pcUtcErrorMs = c.pcUtcErrorMs;
    EXPECT_EQ(Compose(input).bigClockText, c.bigClock) << "mode " << c.mode;
  }
}

TEST(TimeDisplay, PcPanelShowsLocalTimeAndTheZoneAbbreviation) {
  struct Case {
    ZoneInfo zone;
    std::int64_t edgeNs;
    const char* panel;
  };
  const UtcSeconds pc = At(2023, 2, 14, 2, 30);
  const Case cases[] = {
      {ZoneInfo{3600, 0, "CET"}, NsOf(pc, 123), "03:30:00.123\r\nCET"},
      {ZoneInfo{-5 * 3600, 0, "EST"}, NsOf(pc, 0), "21:30:00.000\r\nEST"},  // the day before
      {ZoneInfo{-4 * 3600, 1, "EDT"}, NsOf(pc, 999), "22:30:00.999\r\nEDT"},
      {ZoneInfo{19800, -1, ""}, NsOf(pc, 5), "08:00:00.005\r\nUnknown Time Zone"},
      {ZoneInfo{0, 0, "UTC"}, -1'000'000, "02:30:00.999\r\nUTC"},  // an edge stamp before 1970
  };
  for (const Case& c : cases) {
    TimeDisplayInput input = InputAt(At(2023, 2, 14, 2, 30));
    input.pcTime = pc;
    input.pcZone = c.zone;
    input.ppsEdgeTimeNs = c.edgeNs;
    EXPECT_EQ(Compose(input).pcPanelText, c.panel);
  }
}

// The PC clock mode writes the epoch itself as its "no time yet" marker.
TEST(TimeDisplay, NoTextsUntilTheReceiverTimeIsAfterTheEpoch) {
  EXPECT_FALSE(ComposeTimeDisplay(InputAt(UtcSeconds{})).has_value());
  EXPECT_FALSE(ComposeTimeDisplay(InputAt(UtcSeconds{} - seconds{1})).has_value());
  EXPECT_FALSE(ComposeTimeDisplay(InputAt(At(1969, 7, 20, 20, 17))).has_value());
  const auto first = ComposeTimeDisplay(InputAt(UtcSeconds{} + seconds{1}));
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(first->bigClockText, "00:00:01.000");
}

TEST(TimeDisplay, BigClockColour) {
  struct Case {
    bool outOfLock;
    bool tickConsumed;
    int ppsLine;
    bool messageDriven;
    ClockTextColour colour;
  };
  const Case cases[] = {
      {true, true, 1, false, ClockTextColour::Red},
      {true, false, 0, true, ClockTextColour::Red},
      {false, false, 1, false, ClockTextColour::Red},      // edge expected but missing
      {false, false, 0, false, ClockTextColour::DarkBlue}, // no 1PPS line
      {false, false, 0, true, ClockTextColour::DarkBlue},
      {false, true, 1, true, ClockTextColour::DarkBlue},
      {false, true, 1, false, ClockTextColour::Default},
      {false, true, 0, false, ClockTextColour::Default},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(BigClockColourFor(c.outOfLock, c.tickConsumed, c.ppsLine, c.messageDriven), c.colour)
        << c.outOfLock << c.tickConsumed << c.ppsLine << c.messageDriven;
  }
}

TEST(TimeDisplay, NamesOutsideTheirRangeSayIllegal) {
  EXPECT_EQ(WeekdayName(1), "Sunday");
  EXPECT_EQ(WeekdayName(7), "Saturday");
  EXPECT_EQ(WeekdayName(0), "Illegal day");
  EXPECT_EQ(WeekdayName(8), "Illegal day");
  EXPECT_EQ(MonthAbbreviation(1), "Jan");
  EXPECT_EQ(MonthAbbreviation(12), "Dec");
  EXPECT_EQ(MonthAbbreviation(0), "Illegal month");
  EXPECT_EQ(MonthAbbreviation(13), "Illegal month");
}

}  // namespace
}  // namespace qor32
