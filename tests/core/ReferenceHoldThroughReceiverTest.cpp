// The place a receiver is told to hold: only a reference the user chose
// goes out at the set-up, never the first start's default location.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "SimulatedReceiverTest.h"
#include "nav/GpsNav.h"
#include "sim/VirtualReceivers.h"

namespace qor32::sim::test {
namespace {

class ReferenceHoldThroughReceiver : public SimulatedReceiverTest {
 protected:
  bool Sent(std::string_view prefix) const {
    return std::any_of(ui_.raw.begin(), ui_.raw.end(),
                       [&](const std::string& line) { return line.starts_with(prefix); });
  }
};

TEST_F(ReferenceHoldThroughReceiver, OnlyAReferenceTheUserChoseIsSentToHold) {
  // A first start, then a start after the user set the reference.
  for (const bool chosen : {false, true}) {
    if (chosen) {
      CGpsNav earlier(profile_);
      earlier.SetReferenceLocation({52.9103, 6.8667, 80.5, 40.25}, true);
    }
    CGpsNav navigation(profile_);
    ASSERT_EQ(navigation.ReferenceChosen(), chosen);
    ASSERT_TRUE(navigation.LoadReferenceOnStart());
    ui_.raw.clear();
    Attach(MakeVirtualReceiver(*FindVirtualReceiver("M12+")), Link{"Motorola Binary"}, {}, &navigation);
    Initialise();
    EXPECT_EQ(Sent("<- @@Ga"), chosen);
    EXPECT_EQ(Sent("<- @@As"), chosen);
    engine_->Shutdown();
    bridge_.reset();
    engine_.reset();
  }
}

}  // namespace
}  // namespace qor32::sim::test
