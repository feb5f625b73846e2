// Leap seconds apart from the engine: the label after a second across the
// event, the day whose end a leap falls on, the indicator an NTP daemon is
// given, and the seconds that a leap nobody announced puts a second off.
#include <gtest/gtest.h>

#include "timing/LeapSecond.h"
#include "timing/TimeDisplay.h"

namespace qor32 {
namespace {

using namespace std::chrono;

UtcSeconds At(int y, unsigned m, unsigned d, int hh = 12, int mm = 0, int ss = 0) {
  return sys_days{year{y} / month{m} / day{d}} + hours{hh} + minutes{mm} + seconds{ss};
}
UtcDay Day(int y, unsigned m, unsigned d) { return sys_days{year{y} / month{m} / day{d}}; }

TEST(LeapSecondLabels, TheSecondsAcrossAnInsertedAndADeletedLeap) {
  const std::optional<UtcDay> none;
  const struct {
    const char* name;
    TimeLabel from;
    int leapPending;
    std::optional<UtcDay> leapDay;
    TimeLabel next;
  } cases[] = {
      {"insert: 23:59:59 then 23:59:60", {At(2016, 12, 31, 23, 59, 59)}, 1, none, {At(2016, 12, 31, 23, 59, 59), true}},
      {"insert: 23:59:60 then 00:00:00", {At(2016, 12, 31, 23, 59, 59), true}, 1, none, {At(2017, 1, 1, 0, 0, 0)}},
      {"insert on the day the receiver named", {At(2015, 6, 30, 23, 59, 59)}, 1, Day(2015, 6, 30),
       {At(2015, 6, 30, 23, 59, 59), true}},
      {"announced for another day", {At(2016, 6, 30, 23, 59, 59)}, 1, Day(2016, 12, 31), {At(2016, 7, 1, 0, 0, 0)}},
      {"not the end of June or December", {At(2016, 11, 30, 23, 59, 59)}, 1, none, {At(2016, 12, 1, 0, 0, 0)}},
      {"nothing pending", {At(2016, 12, 31, 23, 59, 59)}, 0, none, {At(2017, 1, 1, 0, 0, 0)}},
      {"no status yet", {At(2016, 12, 31, 23, 59, 59)}, -1, none, {At(2017, 1, 1, 0, 0, 0)}},
      {"earlier seconds of the day", {At(2016, 12, 31, 23, 59, 58)}, 1, none, {At(2016, 12, 31, 23, 59, 59)}},
      {"delete: 23:59:58 then 00:00:00", {At(2016, 12, 31, 23, 59, 58)}, 2, none, {At(2017, 1, 1, 0, 0, 0)}},
      {"a label that says 60 unannounced", {At(2016, 12, 31, 23, 59, 59), true}, 0, none, {At(2017, 1, 1, 0, 0, 0)}},
  };
  for (const auto& c : cases) EXPECT_EQ(NextLabel(c.from, c.leapPending, c.leapDay), c.next) << c.name;
}

TEST(LeapSecondIndicator, OnlyOnTheUtcDayThatEndsWithTheLeap) {
  const std::optional<UtcDay> none;
  const struct {
    const char* name;
    int leapPending;
    UtcSeconds t;
    std::optional<UtcDay> leapDay;
    int indicator;
  } cases[] = {
      {"announced months ahead", 1, At(2016, 7, 15), none, 0},
      {"the day before", 1, At(2016, 12, 30, 23, 59, 59), none, 0},
      {"31 December, first second", 1, At(2016, 12, 31, 0, 0, 0), none, 1},
      {"31 December, last second", 1, At(2016, 12, 31, 23, 59, 59), none, 1},
      {"30 June", 1, At(2015, 6, 30), none, 1},
      {"after it", 1, At(2017, 1, 1, 0, 0, 0), none, 0},
      {"the end of another month", 1, At(2016, 11, 30), none, 0},
      {"the day the receiver named", 1, At(2016, 12, 31), Day(2016, 12, 31), 1},
      {"a day the receiver did not name", 1, At(2016, 6, 30), Day(2016, 12, 31), 0},
      {"a named day that is no month end", 1, At(2016, 3, 31), Day(2016, 3, 31), 1},
      {"a deleted second", 2, At(2016, 12, 31), none, 2},
      {"nothing pending", 0, At(2016, 12, 31), none, 0},
      {"no status yet", -1, At(2016, 12, 31), none, 0},
      {"a status byte out of range", 3, At(2016, 12, 31), none, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(LeapIndicatorFor(c.leapPending, c.t, c.leapDay), c.indicator) << c.name;
}

TEST(LeapSecondIndicator, AWholeSecondBehindAroundAPossibleLeapIsAnUnannouncedLeap) {
  EXPECT_TRUE(UnannouncedLeapStep(At(2017, 1, 1, 0, 0, 0), -1000));
  EXPECT_TRUE(UnannouncedLeapStep(At(2017, 1, 1, 0, 0, 1), -1003));
  EXPECT_TRUE(UnannouncedLeapStep(At(2016, 12, 31, 23, 59, 59), -998));
  EXPECT_TRUE(UnannouncedLeapStep(At(2015, 7, 1, 0, 0, 0), -1000));
  // A PC a second ahead is a PC to correct; other seconds and days, other
  // errors, are what they are.
  EXPECT_FALSE(UnannouncedLeapStep(At(2017, 1, 1, 0, 0, 0), 1000));
  EXPECT_FALSE(UnannouncedLeapStep(At(2017, 1, 1, 0, 0, 2), -1000));
  EXPECT_FALSE(UnannouncedLeapStep(At(2016, 12, 1, 0, 0, 0), -1000));
  EXPECT_FALSE(UnannouncedLeapStep(At(2017, 1, 1, 0, 0, 0), -850));
  EXPECT_FALSE(UnannouncedLeapStep(At(2017, 1, 1, 0, 0, 0), 0));
}

TEST(LeapSecondDisplay, TheInsertedSecondShowsAs60) {
  const struct {
    UtcSeconds label;
    bool leapSecond, followsLeapSecond;
    int epochOffsetMs;
    const char* bigClock;
  } cases[] = {
      {At(2016, 12, 31, 23, 59, 59), false, false, 0, "23:59:59.000"},
      {At(2016, 12, 31, 23, 59, 59), true, false, 0, "23:59:60.000"},
      {At(2017, 1, 1, 0, 0, 0), false, true, 0, "00:00:00.000"},
      // An edge before its label falls in the second before it.
      {At(2016, 12, 31, 23, 59, 59), true, false, -1, "23:59:59.999"},
      {At(2017, 1, 1, 0, 0, 0), false, true, -1, "23:59:60.999"},
      {At(2017, 1, 1, 0, 0, 1), false, false, -1, "00:00:00.999"},
  };
  for (const auto& c : cases) {
    TimeDisplayInput input;
    input.fixTime = c.label;
    input.leapSecond = c.leapSecond;
    input.followsLeapSecond = c.followsLeapSecond;
    input.gpsTime.SetCoarseOffsetMs(c.epochOffsetMs < 0 ? c.epochOffsetMs + 1000 : c.epochOffsetMs);
    const auto texts = ComposeTimeDisplay(input);
    ASSERT_TRUE(texts);
    EXPECT_EQ(texts->bigClockText, c.bigClock);
    EXPECT_NE(texts->utcPanelText.find(c.bigClock), std::string::npos) << texts->utcPanelText;
  }
}

}  // namespace
}  // namespace qor32
