/*
 * These tests cover window placement text. FormatRect writes a rectangle, plus an optional
 * maximised position, as signed fields padded to four characters, and ParseRect reads back only
 * four or six integers. RestoreFramePlacement turns that text and the stored icon and max flags
 * into a show state, a normal rectangle, a restore-to-maximised flag and an activate flag.
 * SaveFramePlacement does the reverse. RestoreDialogRect and DialogSection cover dialogs, which
 * can keep their present size and are stored under a section named by number or name.
 */
#include "app/Placement.h"

#include <gtest/gtest.h>

namespace qor32 {
namespace {

TEST(Placement, RectTextRoundTrips) {
  struct Case {
    Rect rect;
    std::optional<Point> max;
    std::string text;
  };
  // A minus sign counts toward the four-character padding ("-008"), and wider values keep all
  // their digits ("10000", "-1200").
  const Case cases[] = {
      {{10, 10, 660, 500}, std::nullopt, "0010 0010 0660 0500"},
      {{-8, -8, 1928, 1088}, Point{0, 0}, "-008 -008 1928 1088 0000 0000"},
      {{10000, 20, 12000, 700}, std::nullopt, "10000 0020 12000 0700"},  // five digits
      {{-1200, 5, -100, 300}, std::nullopt, "-1200 0005 -100 0300"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FormatRect(c.rect, c.max), c.text);
    auto parsed = ParseRect(c.text);
    ASSERT_TRUE(parsed) << c.text;
    EXPECT_EQ(parsed->rect, c.rect) << c.text;
    // Six fields mean a maximised position was stored; four mean none.
    EXPECT_EQ(parsed->hasMaximisedPosition, c.max.has_value());
  }
}

TEST(Placement, MalformedTextGivesNothingAndNegativeMaximisedPositionsReadAsZero) {
  // Five or seven fields, letters and decimals are all rejected, as is empty text.
  for (const char* bad : {"", "garbage", "1 2 3", "1 2 3 4 5", "1 2 3 4 5 6 7", "1 2 3 x", "1 2 3 4.5"})
    EXPECT_FALSE(ParseRect(bad)) << bad;
  auto parsed = ParseRect("0010 0010 0660 0500 -004 -004");
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->maximisedPosition, (Point{0, 0}));
}

TEST(Placement, TheFrameRestoresItsShowStateFromIconAndMax) {
  struct Case {
    bool icon, max;
    ShowState show;
    bool restoreToMaximised, activate;
  };
  // The icon flag decides the show state over max; max alone sets restoreToMaximised; a minimised
  // frame is not activated.
  const Case cases[] = {
      {false, false, ShowState::Normal, false, true},
      {false, true, ShowState::Maximised, true, true},
      {true, false, ShowState::Minimised, false, false},
      {true, true, ShowState::Minimised, true, false},
  };
  const Rect present{0, 0, 300, 200};
  for (const auto& c : cases) {
    auto p = RestoreFramePlacement("0100 0050 0900 0650 0000 0000", c.icon, c.max, false, present);
    EXPECT_EQ(p.show, c.show);
    EXPECT_EQ(p.restoreToMaximised, c.restoreToMaximised);
    EXPECT_EQ(p.activate, c.activate);
    EXPECT_EQ(p.normal, (Rect{100, 50, 900, 650}));
  }
}

TEST(Placement, TheFrameStartsAtTheDefaultRectangleAndKeepSizeKeepsThePresentSize) {
  // Empty text and text that does not parse both fall back to kDefaultFrameRect.
  EXPECT_EQ(RestoreFramePlacement("", false, false, false, {}).normal, kDefaultFrameRect);
  EXPECT_EQ(RestoreFramePlacement("nonsense", false, false, false, {}).normal, kDefaultFrameRect);
  // With keepSize, the stored top-left (100, 50) is kept and the present 300 x 200 size is added,
  // giving 400, 250.
  EXPECT_EQ(RestoreFramePlacement("0100 0050 0900 0650", false, false, true, {0, 0, 300, 200}).normal,
            (Rect{100, 50, 400, 250}));
}

TEST(Placement, TheFrameSavesIconAndMaxFromItsState) {
  const Rect normal{1, 2, 3, 4};
  // icon is 1 only for Minimised, and max follows the bool argument; the point adds the two
  // trailing fields.
  auto s = SaveFramePlacement(normal, ShowState::Minimised, true, Point{0, 0});
  EXPECT_EQ(s.rect, "0001 0002 0003 0004 0000 0000");
  EXPECT_EQ(std::make_pair(s.icon, s.max), std::make_pair(1, 1));
  s = SaveFramePlacement(normal, ShowState::Minimised, false, std::nullopt);
  EXPECT_EQ(std::make_pair(s.icon, s.max), std::make_pair(1, 0));
  s = SaveFramePlacement(normal, ShowState::Maximised, true, std::nullopt);
  EXPECT_EQ(std::make_pair(s.icon, s.max), std::make_pair(0, 1));
  s = SaveFramePlacement(normal, ShowState::Normal, false, std::nullopt);
  EXPECT_EQ(std::make_pair(s.icon, s.max), std::make_pair(0, 0));
}

TEST(Placement, AFixedSizeDialogOnlyMovesAndSectionsFollowNumberOrName) {
  const Rect present{0, 0, 200, 100};
  // A fixed-size dialog takes only the stored top-left (300, 400) plus its present 200 x 100 size,
  // giving 500, 500.
  EXPECT_EQ(RestoreDialogRect("0300 0400 0900 0800", true, present), (Rect{300, 400, 500, 500}));
  EXPECT_EQ(RestoreDialogRect("0300 0400 0900 0800", false, present), (Rect{300, 400, 900, 800}));
  EXPECT_FALSE(RestoreDialogRect("", false, present));
  // A given name replaces the number in the section name.
  EXPECT_EQ(DialogSection(114), "Dialog 114 size");
  EXPECT_EQ(DialogSection(146, "GpsRaw"), "Dialog GpsRaw size");
}

}  // namespace
}  // namespace qor32
