#include "app/TrafficText.h"

#include <gtest/gtest.h>

namespace qor32 {
namespace {

TEST(TrafficText, ThePrefixGoesInFrontOfEveryLine) {
  using Lines = std::vector<std::string>;
  EXPECT_EQ(SplitTrafficText("-> @@Cj one\ntwo\n\n"), (Lines{"-> @@Cj one", "-> two"}));
  EXPECT_EQ(SplitTrafficText("<- $PGRMO,,2*75\r\n"), (Lines{"<- $PGRMO,,2*75"}));
  EXPECT_EQ(SplitTrafficText("plain\r\ntext"), (Lines{"plain", "text"}));
  EXPECT_EQ(SplitTrafficText("a\n\nb"), (Lines{"a", "", "b"}));
  EXPECT_EQ(SplitTrafficText(""), (Lines{""}));
}

}  // namespace
}  // namespace qor32
