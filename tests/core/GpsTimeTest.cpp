#include "model/GpsTime.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <limits>

extern "C" {
#include <erfa.h>
#include <erfam.h>
}

namespace qor32 {
namespace {

using namespace std::chrono;

UtcSeconds At(int y, unsigned m, unsigned d, int hh = 0, int mm = 0, int ss = 0) {
  return sys_days{year{y} / month{m} / day{d}} + hours{hh} + minutes{mm} + seconds{ss};
}

CGpsTime TimeAt(UtcSeconds t, double lonDeg = 0.0) {
  CGpsTime time;
  time.SetReferencePosition(0.0, lonDeg);
  time.SetTime(t);
  return time;
}

TEST(GpsTime, CalendarFieldsMjdAndGpsWeek) {
  struct Case {
    UtcSeconds t;
    int year, month, day, hour, minute, second, dayOfWeek, dayOfYear, mjd;
    unsigned gpsWeek;
  };
  const Case cases[] = {
      {At(1980, 1, 6), 1980, 1, 6, 0, 0, 0, 1, 6, 44244, 0},
      {At(1980, 1, 12, 23, 59, 59), 1980, 1, 12, 23, 59, 59, 7, 12, 44250, 0},
      {At(1980, 1, 13), 1980, 1, 13, 0, 0, 0, 1, 13, 44251, 1},
      {At(2000, 1, 1), 2000, 1, 1, 0, 0, 0, 7, 1, 51544, 1042},
      {At(2019, 4, 6, 23, 59, 59), 2019, 4, 6, 23, 59, 59, 7, 96, 58579, 2047},
      {At(2019, 4, 7), 2019, 4, 7, 0, 0, 0, 1, 97, 58580, 2048},  // no 1024-week rollover
      {At(2023, 2, 14, 12, 34, 56), 2023, 2, 14, 12, 34, 56, 3, 45, 59989, 2249},
      {At(2024, 12, 31, 23, 59, 59), 2024, 12, 31, 23, 59, 59, 3, 366, 60675, 2347},
      {At(2100, 3, 1), 2100, 3, 1, 0, 0, 0, 2, 60, 88128, 6269},
  };
  for (const Case& c : cases) {
    const CGpsTime time = TimeAt(c.t);
    SCOPED_TRACE(time.Format("%Y-%m-%d %H:%M:%S"));
    EXPECT_EQ(time.Year(), c.year);
    EXPECT_EQ(time.Month(), c.month);
    EXPECT_EQ(time.Day(), c.day);
    EXPECT_EQ(time.Hour(), c.hour);
    EXPECT_EQ(time.Minute(), c.minute);
    EXPECT_EQ(time.Second(), c.second);
    EXPECT_EQ(time.DayOfWeek(), c.dayOfWeek);
    EXPECT_EQ(time.DayOfYear(), c.dayOfYear);
    EXPECT_EQ(time.Mjd(), c.mjd);
    EXPECT_EQ(time.GpsWeek(), c.gpsWeek);
  }
}

// The calendar shortcut DayOfYear + 15384 + trunc((Year - 1901) * 365.25) is
// the documented rule; it must give the same day number wherever it holds,
// and the stored day number must stay right where it no longer does.
TEST(GpsTime, MjdFollowsTheCalendarShortcutFrom1901Through2100AndStaysExactBeyond) {
  EXPECT_EQ(TimeAt(At(1901, 1, 1)).Mjd(), 15385);
  int mismatches = 0;
  for (sys_days d = sys_days{year{1901} / 1 / 1}; d <= sys_days{year{2100} / 12 / 31}; d += days{1}) {
    const CGpsTime time = TimeAt(d + hours{12});
    const int shortcut =
        time.DayOfYear() + 15384 + static_cast<int>((time.Year() - 1901) * 365.25);
    if (time.Mjd() != shortcut) ++mismatches;
  }
  EXPECT_EQ(mismatches, 0);
  EXPECT_EQ(TimeAt(At(2101, 1, 1)).Mjd(), 88434);  // the shortcut says 88435
  EXPECT_EQ(TimeAt(At(1900, 3, 1)).Mjd(), 15079);
}

TEST(GpsTime, DayFractionAndMjdWithFraction) {
  EXPECT_EQ(TimeAt(At(2000, 1, 1)).DayFraction(), 0.0);
  EXPECT_EQ(TimeAt(At(2000, 1, 1, 12)).DayFraction(), 0.5);
  const double last = TimeAt(At(2000, 1, 1, 23, 59, 59)).DayFraction();
  EXPECT_LT(last, 1.0);
  EXPECT_NEAR(last, 86399.0 / 86400.0, 1e-15);
  EXPECT_NEAR(TimeAt(At(2023, 2, 14, 12, 34, 56)).MjdWithFraction(), 59989.524259259, 1e-9);
}

TEST(GpsTime, SiderealTimeTexts) {
  struct Case {
    UtcSeconds t;
    double lonDeg;
    const char* gmst;
    const char* lmst;
  };
  const Case cases[] = {
      {At(2000, 1, 1, 12), 0.0, "18:41:50.54", "18:41:50.54"},
      {At(2000, 1, 1), 0.0, "06:39:52.27", "06:39:52.27"},
      {At(2024, 3, 20), -75.0, "11:52:04.49", "06:52:04.49"},
      {At(2023, 2, 14, 12, 34, 56), 13.4, "22:12:02.36", "23:05:38.36"},
      // Local time wraps through midnight either way.
      {At(2000, 1, 1), -180.0, "06:39:52.27", "18:39:52.27"},
      {At(2000, 1, 1, 12), 90.0, "18:41:50.54", "00:41:50.54"},
  };
  for (const Case& c : cases) {
    const CGpsTime time = TimeAt(c.t, c.lonDeg);
    SCOPED_TRACE(time.Format("%Y-%m-%d %H:%M:%S"));
    EXPECT_EQ(time.SiderealTimeText(false), c.gmst);
    EXPECT_EQ(time.SiderealTimeText(true), c.lmst);
  }
}

TEST(GpsTime, SiderealTimeTextStaysWellFormedForAbsurdLongitudes) {
  for (double lon : {1e9, -1e9, std::numeric_limits<double>::quiet_NaN(),
                     std::numeric_limits<double>::infinity()}) {
    const std::string text = TimeAt(At(2023, 2, 14, 12, 34, 56), lon).SiderealTimeText(true);
    unsigned h = 99, m = 99, s = 99, cs = 999;
    ASSERT_EQ(std::sscanf(text.c_str(), "%2u:%2u:%2u.%2u", &h, &m, &s, &cs), 4) << text;
    EXPECT_EQ(text.size(), 11u) << text;
    EXPECT_LT(h, 24u);
  }
}

TEST(GpsTime, FormatUsesEnglishNamesAndTheStoredUtcFields) {
  const CGpsTime time = TimeAt(At(2023, 2, 4, 7, 8, 9));
  struct Case {
    const char* pattern;
    const char* text;
  };
  const Case cases[] = {
      {"%H:%M:%S.", "07:08:09."},
      {"%a %b %d %H:%M:%S %Y", "Sat Feb 04 07:08:09 2023"},
      {"%d%b%y %H:%M:%S", "04Feb23 07:08:09"},
      {"%A %B %m %j", "Saturday February 02 035"},
      {"100%% at %Q", "100% at %Q"},
      {"end %", "end %"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(time.Format(c.pattern), c.text) << c.pattern;
  EXPECT_EQ(TimeAt(At(2009, 12, 31)).Format("%y"), "09");
}

TEST(GpsTime, MinusSecondsCrossesDayAndYearAndKeepsTheOffsets) {
  CGpsTime time = TimeAt(At(2000, 1, 1), 13.4);
  time.SetCoarseOffsetMs(-5);
  time.SetCableDelayNs(100);
  const CGpsTime earlier = time.MinusSeconds(1);
  EXPECT_EQ(earlier.Format("%Y-%m-%d %H:%M:%S"), "1999-12-31 23:59:59");
  EXPECT_EQ(earlier.Mjd(), 51543);
  EXPECT_EQ(earlier.DayOfYear(), 365);
  EXPECT_EQ(earlier.EpochOffsetMs(), -4);
  EXPECT_EQ(earlier.RefLongitude(), 13.4);
  EXPECT_EQ(earlier.CableDelayNs(), 100u);
  EXPECT_EQ(time.Format("%Y-%m-%d %H:%M:%S"), "2000-01-01 00:00:00");  // unchanged
}

TEST(GpsTime, EpochOffsetRoundsToTheMillisecondAndFoldsIntoMinus500To499) {
  struct Case {
    int coarseMs;
    std::uint32_t fineNs;
    std::uint32_t cableNs;
    int epochOffsetMs;
  };
  const Case cases[] = {
      {0, 0, 0, 0},
      {499, 0, 0, 499},
      {500, 0, 0, -500},
      {999, 0, 0, -1},
      {0, 499'499'999, 0, 499},
      {0, 499'500'000, 0, -500},
      {0, 999'999'999, 0, 0},        // 1000 ms folds back to 0
      {12, 340'000, 0, 12},
      {0, 0, 600'000, 0},            // -0.1 ms truncates toward zero
      {0, 0, 1'600'000, -1},
      {0, 250'000'000, 1'000'000, 249},
      {-700, 0, 0, -699},            // the remainder keeps the dividend's sign
      {-1500, 0, 0, -499},
      {0, UINT32_MAX, 0, 295},       // 4294.967295 ms
      {0, 0, UINT32_MAX, -294},
      {INT_MAX, 0, 0, -353},
      {INT_MIN, 0, 0, -647},
      {INT_MAX, UINT32_MAX, 0, -58},  // beyond int before the remainder
  };
  for (const Case& c : cases) {
    CGpsTime time;
    time.SetCoarseOffsetMs(c.coarseMs);
    time.SetFineOffsetNs(c.fineNs);
    time.SetCableDelayNs(c.cableNs);
    SCOPED_TRACE(testing::Message() << c.coarseMs << " ms + " << c.fineNs << " ns - " << c.cableNs << " ns");
    EXPECT_EQ(time.EpochOffsetMs(), c.epochOffsetMs);
    EXPECT_EQ(time.CoarseOffsetMs(), c.coarseMs);
    EXPECT_EQ(time.FineOffsetNs(), c.fineNs);
    EXPECT_EQ(time.CableDelayNs(), c.cableNs);
  }
}

TEST(GpsTime, EachOffsetSetterRecomputesTheEpochOffset) {
  CGpsTime time;
  time.SetFineOffsetNs(3'000'000);
  EXPECT_EQ(time.EpochOffsetMs(), 3);
  time.SetCableDelayNs(1'000'000);
  EXPECT_EQ(time.EpochOffsetMs(), 2);
  time.SetCoarseOffsetMs(600);
  EXPECT_EQ(time.EpochOffsetMs(), -398);
}

TEST(GpsTime, UtcNsKeepsNanosecondsAndTheCalendarFollowsTheWholeSecondBefore) {
  struct Case {
    std::int64_t utcNs;
    std::int64_t wholeSeconds;
  };
  const Case cases[] = {{1'500'000'000, 1}, {0, 0}, {-1, -1}, {-1'000'000'000, -1}, {-1'000'000'001, -2}};
  for (const Case& c : cases) {
    CGpsTime time;
    time.SetUtcNs(c.utcNs);
    EXPECT_EQ(time.UtcNs(), c.utcNs);
    EXPECT_EQ(time.WholeSeconds().time_since_epoch().count(), c.wholeSeconds) << c.utcNs;
  }
  CGpsTime time;
  time.SetUtcNs(1'676'378'096'789'000'000);  // 2023-02-14 12:34:56.789
  EXPECT_EQ(time.Format("%Y-%m-%d %H:%M:%S"), "2023-02-14 12:34:56");
  EXPECT_EQ(time.Mjd(), 59989);
  time.SetTime(At(2000, 1, 1));
  EXPECT_EQ(time.UtcNs(), 946'684'800'000'000'000);
}

// Seconds of a "hh:mm:ss.cc" text.
double SecondsOfText(const std::string& text) {
  unsigned h = 0, m = 0, s = 0, cs = 0;
  EXPECT_EQ(std::sscanf(text.c_str(), "%u:%u:%u.%u", &h, &m, &s, &cs), 4) << text;
  return h * 3600.0 + m * 60.0 + s + cs / 100.0;
}

// Difference in seconds of time between the shown text and a reference angle,
// taking the shorter way around the day.
double DifferenceSeconds(const std::string& text, double referenceRadians) {
  const double reference = referenceRadians / ERFA_D2PI * 86400.0;
  double diff = std::fmod(SecondsOfText(text) - reference, 86400.0);
  if (diff > 43200.0) diff -= 86400.0;
  if (diff < -43200.0) diff += 86400.0;
  return diff;
}

// Every day of 1980-2100 at several times of day, UT1 taken as UTC and TT as
// UTC + 69.184 s. The acceptance reference is the IAU 2006 GMST (eraGmst06),
// the current model. The constants themselves come from the 1982 GMST
// (eraGmst82) with its T^2 term dropped; that term reaches 0.093 s by 2100, and
// the text truncates to hundredths on top, so against the 1982 model the text
// drifts past 0.1 s from mid-2096 (0.109 s at the end of 2100).
TEST(GpsTimeErfa, MeanSiderealTimeAgreesWithTheIauReferenceFrom1980Through2100) {
  const int secondsOfDay[] = {0, 1, 6 * 3600 + 15 * 60 + 7, 12 * 3600, 18 * 3600 + 33, 86399};
  double worst82 = 0, worst06 = 0;
  std::string worst82At, worst06At;
  for (sys_days d = sys_days{year{1980} / 1 / 1}; d <= sys_days{year{2100} / 12 / 31}; d += days{1}) {
    for (int s : secondsOfDay) {
      const CGpsTime time = TimeAt(d + seconds{s});
      const std::string gmst = time.SiderealTimeText(false);
      const double mjd = time.Mjd();
      const double fraction = s / 86400.0;
      const double diff82 = DifferenceSeconds(gmst, eraGmst82(ERFA_DJM0 + mjd, fraction));
      const double diff06 = DifferenceSeconds(
          gmst, eraGmst06(ERFA_DJM0 + mjd, fraction, ERFA_DJM0 + mjd, fraction + 69.184 / 86400.0));
      if (std::abs(diff82) > std::abs(worst82)) {
        worst82 = diff82;
        worst82At = time.Format("%Y-%m-%d %H:%M:%S");
      }
      if (std::abs(diff06) > std::abs(worst06)) {
        worst06 = diff06;
        worst06At = time.Format("%Y-%m-%d %H:%M:%S");
      }
    }
  }
  std::printf("largest GMST difference: %+.4f s against eraGmst82 at %s, %+.4f s against eraGmst06 at %s\n",
              worst82, worst82At.c_str(), worst06, worst06At.c_str());
  RecordProperty("worstGmst82Seconds", std::to_string(worst82));
  RecordProperty("worstGmst06Seconds", std::to_string(worst06));
  EXPECT_LT(std::abs(worst82), 0.11) << worst82At;
  EXPECT_LT(std::abs(worst06), 0.1) << worst06At;
}

}  // namespace
}  // namespace qor32
