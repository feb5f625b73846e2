// The self test as a user starts it, against the virtual Oncores of each
// generation: the results reach the receiver ID window, and the receiver
// goes back to its position fixes.
#include <gtest/gtest.h>

#include <algorithm>

#include "SimulatedReceiverTest.h"
#include "sim/VirtualReceivers.h"

namespace qor32::sim::test {
namespace {

class SelfTestThroughReceiver : public SimulatedReceiverTest {};

TEST_F(SelfTestThroughReceiver, EveryGenerationReportsItsResultsAndResumes) {
  for (const char* model : {"VP", "UT+", "M12+"}) {
    Attach(MakeVirtualReceiver(*FindVirtualReceiver(model)), Link{"Motorola Binary"});
    Initialise();
    RunSeconds(5, std::chrono::milliseconds(1));
    ui_.receiverIdLines.clear();
    engine_->StartSelfTest();
    RunSeconds(5, std::chrono::milliseconds(1));
    const bool reported = std::any_of(ui_.receiverIdLines.begin(), ui_.receiverIdLines.end(), [](const std::string& l) {
      return l.find("RTC Comm & Time: PASS") != std::string::npos;
    });
    EXPECT_TRUE(reported) << model;
    // Back at work: the seconds go on.
    const std::size_t seconds = ui_.seconds.size();
    RunSeconds(5, std::chrono::milliseconds(1));
    EXPECT_GE(ui_.seconds.size(), seconds + 3) << model;
  }
}

}  // namespace
}  // namespace qor32::sim::test
