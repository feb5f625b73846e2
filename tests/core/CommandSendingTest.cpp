#include <gtest/gtest.h>

#include "engine/ReceiverEngine.h"
#include "sim/MemoryPort.h"
#include "support/FakeClock.h"
#include "support/MemoryProfile.h"
#include "support/RecordingUiSink.h"

namespace qor32 {
namespace {

using namespace std::chrono_literals;
using namespace std::string_literals;

// Sending runs on the engine thread; here the test is that thread. The port
// is not opened: commands stay in transmitList, where the test reads them.
class CommandSendingTest : public testing::Test {
 protected:
  CommandSendingTest() : engine_(clock_, profile_, ui_, ports_) { engine_.SetSearchInProgress(true); }

  std::int64_t ElapsedMsOf(const std::function<void()>& step) {
    const std::int64_t start = clock_.MonotonicNs();
    step();
    return (clock_.MonotonicNs() - start) / 1'000'000;
  }
  void Receive(std::initializer_list<std::string> messages) {
    for (const auto& m : messages) engine_.Link().receiveList.AddTail(m);
  }

  test::FakeClock clock_;
  test::MemoryProfile profile_;
  test::RecordingUiSink ui_;
  CMemoryPortFactory ports_;
  CReceiverEngine engine_;
};

TEST_F(CommandSendingTest, AMotorolaNmeaCommandIsQueuedEchoedAndFollowedByAPause) {
  EXPECT_EQ(ElapsedMsOf([&] { engine_.SendCommand("$PMOTG,GGA,0001"); }), 250);
  EXPECT_EQ(engine_.Link().transmitList.RemoveHead(), "$PMOTG,GGA,0001*01");
  EXPECT_EQ(engine_.Link().transmitWork->AvailableCount(), 1);
  EXPECT_EQ(ui_.Raw().back(), "<- $PMOTG,GGA,0001*01");
}

TEST_F(CommandSendingTest, SwitchingToNmeaPausesWithoutDrainingTheReceivedMessages) {
  Receive({"@@Ha..."});
  EXPECT_EQ(ElapsedMsOf([&] { engine_.SendCommand("@@Ci\x01"s); }), 500);
  EXPECT_EQ(engine_.Link().receiveList.GetCount(), 1u);
}

TEST_F(CommandSendingTest, OtherCommandsDrainTheReceivedMessagesWithoutEchoingThem) {
  Receive({"$GPGGA,1", "x"});
  engine_.SendCommand("$PGRMO,,2");
  EXPECT_TRUE(engine_.Link().receiveList.IsEmpty());
  Receive({"A", "B"});
  const std::size_t echoes = ui_.Raw().size();
  engine_.SendCommand("XYZ");  // a plain text: discarded messages, no echo
  EXPECT_TRUE(engine_.Link().receiveList.IsEmpty());
  EXPECT_EQ(ui_.Raw().size(), echoes);
  EXPECT_EQ(engine_.Link().transmitList.GetCount(), 2u);
}

TEST_F(CommandSendingTest, AMotorolaNmeaProbeAcceptsTheMatchingSentence) {
  Receive({"$GPGGA,123", "$GPZDA,123519,13,12,2026,00,00"});
  EXPECT_TRUE(engine_.SendCommandWaitReply("$PMOTG,ZDA,0001"));
  EXPECT_TRUE(engine_.Link().receiveList.IsEmpty());
}

TEST_F(CommandSendingTest, AProbeWithoutAnswerTimesOutAfterItsLimit) {
  Receive({"$GPGGA,123"});
  std::int64_t elapsed = ElapsedMsOf([&] { EXPECT_FALSE(engine_.SendCommandWaitReply("$PGRMO,,2")); });
  EXPECT_GE(elapsed, 3000);
  EXPECT_LT(elapsed, 3100);
  elapsed = ElapsedMsOf([&] { EXPECT_FALSE(engine_.SendCommandWaitReply("T0")); });
  EXPECT_GE(elapsed, 2000);
  EXPECT_LT(elapsed, 2100);
}

TEST_F(CommandSendingTest, GarminAndLoranProbesAcceptTheirReplies) {
  Receive({"$PGRMO,GPGGA,1"});
  EXPECT_TRUE(engine_.SendCommandWaitReply("$PGRMO,GPGGA,1"));
  Receive({"", " \t", "not alnum!", "  A12 "});  // an empty line is no answer
  EXPECT_TRUE(engine_.SendCommandWaitReply("T0"));
  EXPECT_TRUE(engine_.Link().receiveList.IsEmpty());
  Receive({"", "\r"});
  EXPECT_FALSE(engine_.SendCommandWaitReply("T0"));
  EXPECT_EQ(engine_.Link().transmitList.RemoveHead(), "$PGRMO,GPGGA,1*20");
  EXPECT_EQ(engine_.Link().transmitList.RemoveHead(), "T0");  // no checksum
  EXPECT_EQ(engine_.Link().transmitList.RemoveHead(), "T0");
}

TEST_F(CommandSendingTest, ATimedOutIdentificationProbeWritesItsReceiverIdLine) {
  struct Recorder : test::RecordingUiSink {
    void AppendReceiverId(const std::string& line) override { lines.push_back(line); }
    std::vector<std::string> lines;
  } ui;
  CReceiverEngine engine(clock_, profile_, ui, ports_);
  engine.State().hasTraim = true;
  EXPECT_FALSE(engine.SendCommandWaitReply("@@Hn\x00"s));
  EXPECT_FALSE(engine.State().hasTraim);
  EXPECT_FALSE(engine.SendCommandWaitReply("@@Cj"));
  EXPECT_EQ(ui.lines, (std::vector<std::string>{"@@Hn Timeout - must not have T-RAIM",
                                                "@@Cj Timeout - no valid version number!"}));
}

TEST_F(CommandSendingTest, CommandsWithoutAReplyRuleAreNotSent) {
  EXPECT_FALSE(engine_.SendCommandWaitReply("$GPXYZ,1"));
  EXPECT_TRUE(engine_.Link().transmitList.IsEmpty());
  EXPECT_TRUE(engine_.SendCommandWaitReply("BIN"));
  EXPECT_EQ(engine_.Link().transmitList.RemoveHead(), "BIN");
}

}  // namespace
}  // namespace qor32
