#include "link/LinkThreads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <future>
#include <thread>
#include <string>
#include <vector>

#include "link/Framing.h"
#include "model/InterfaceType.h"
#include "sim/MemoryPort.h"
#include "support/FakeClock.h"
#include "support/WaitUntil.h"

namespace qor32 {
namespace {

using test::FakeClock;
using test::WaitUntil;
using namespace std::chrono_literals;

class LinkThreadsTest : public testing::Test {
 protected:
  LinkThreadsTest()
      : threads_(shared_, clock_,
                 LinkCallbacks{[this] { ++received_; }, [this] { ++ticks_; },
                               [this](int error) {
                                 ++losses_;
                                 lostError_ = error;
                               }}) {
    shared_.interfaceType = kGenericNmea;
    shared_.searchInProgress = false;
    shared_.receiveReady->Leave(1);
    shared_.ppsReady->Leave(1);
  }
  ~LinkThreadsTest() override { threads_.Stop(); }

  void Start(ModemLine ppsLine = ModemLine::Dcd) {
    shared_.ppsLine = static_cast<int>(ppsLine);
    threads_.Start(port_);
  }
  // Moves one modem line and waits until the line thread has handled it.
  void Line(ModemLine line, bool on) {
    port_.SetLine(line, on);
    ASSERT_TRUE(WaitUntil([&] { return port_.LineIdle(); }));
  }

  FakeClock clock_;
  LinkShared shared_;
  CMemoryPort port_;
  std::atomic<int> received_{0};
  std::atomic<int> ticks_{0};
  std::atomic<int> losses_{0};
  std::atomic<int> lostError_{-1};
  CLinkThreads threads_;
};

TEST_F(LinkThreadsTest, ReceivedLinesReachTheListWithOneEventInFlightAndTheOneBeyondTheLimitDropped) {
  Start();
  const int limit = static_cast<int>(kReceiveListLimit);
  std::string bytes;
  for (int i = 1; i <= limit + 1; ++i) bytes += "L" + std::to_string(i) + "\r";
  port_.PushReceived(bytes);
  ASSERT_TRUE(WaitUntil([&] { return shared_.receiveList.GetCount() == kReceiveListLimit; }));
  ASSERT_TRUE(threads_.Stop());

  EXPECT_EQ(received_, 1);  // the event stays single until the engine leaves receiveReady
  std::vector<std::string> lines;
  while (!shared_.receiveList.IsEmpty()) lines.push_back(shared_.receiveList.RemoveHead());
  ASSERT_EQ(lines.size(), kReceiveListLimit);
  EXPECT_EQ(lines.front(), "L1");
  EXPECT_EQ(lines.back(), "L" + std::to_string(limit));
}

TEST_F(LinkThreadsTest, AnotherEventIsPostedOnlyAfterTheEngineLeavesReceiveReady) {
  Start();
  port_.PushReceived("A\r");
  ASSERT_TRUE(WaitUntil([&] { return received_ == 1; }));
  port_.PushReceived("B\r");
  ASSERT_TRUE(WaitUntil([&] { return shared_.receiveList.GetCount() == 2; }));
  EXPECT_EQ(received_, 1);
  shared_.receiveList.RemoveAll();
  shared_.receiveReady->Leave(1);  // the engine has drained the list
  port_.PushReceived("C\r");
  EXPECT_TRUE(WaitUntil([&] { return received_ == 2; }));
}

TEST_F(LinkThreadsTest, ARiseFiresOnlyAfterAFallOfTheChosenLine) {
  Start(ModemLine::Dcd);
  ASSERT_TRUE(WaitUntil([&] { return port_.LineIdle(); }));
  Line(ModemLine::Dcd, true);  // the first rise after opening: no fall seen before it
  EXPECT_EQ(ticks_, 0);
  Line(ModemLine::Cts, true);  // other lines do not count
  Line(ModemLine::Cts, false);
  Line(ModemLine::Cts, true);
  EXPECT_EQ(ticks_, 0);
  Line(ModemLine::Dcd, false);
  EXPECT_EQ(ticks_, 0);
  clock_.Advance(250ms);
  Line(ModemLine::Dcd, true);
  EXPECT_EQ(ticks_, 1);
  EXPECT_EQ(shared_.ppsEdgeTimeNs.load(), clock_.RealtimeNs());
}

TEST_F(LinkThreadsTest, RisesWhileATickIsInFlightAreDroppedButStamped) {
  Start(ModemLine::Cts);
  ASSERT_TRUE(WaitUntil([&] { return port_.LineIdle(); }));
  Line(ModemLine::Cts, true);
  Line(ModemLine::Cts, false);
  Line(ModemLine::Cts, true);
  ASSERT_EQ(ticks_, 1);
  Line(ModemLine::Cts, false);
  clock_.Advance(1s);
  Line(ModemLine::Cts, true);
  EXPECT_EQ(ticks_, 1);  // ppsReady is still taken by the first tick
  EXPECT_EQ(shared_.ppsEdgeTimeNs.load(), clock_.RealtimeNs());
}

TEST_F(LinkThreadsTest, EdgesAreNotEvaluatedDuringTheSearch) {
  shared_.searchInProgress = true;
  Start(ModemLine::Dsr);
  ASSERT_TRUE(WaitUntil([&] { return port_.LineIdle(); }));
  Line(ModemLine::Dsr, false);
  Line(ModemLine::Dsr, true);
  EXPECT_EQ(ticks_, 0);
}

TEST_F(LinkThreadsTest, CommandsAreWrittenWithLineEndsUnlessTheyStartWithDle) {
  Start();
  shared_.transmitList.AddTail("$PGRMO,,3");
  shared_.transmitList.AddTail(std::string("\x10\x03", 2));
  shared_.transmitWork->Leave(1);
  ASSERT_TRUE(port_.WaitForWritten(13, 5s));
  EXPECT_EQ(port_.TakeWritten(), std::string("$PGRMO,,3\r\n\x10\x03", 13));
}

TEST_F(LinkThreadsTest, APartialWriteIsFinishedAfterItsPause) {
  port_.SetWriteLimit(4);
  Start();
  shared_.transmitList.AddTail("@@Cj");
  shared_.transmitWork->Leave(1);
  ASSERT_TRUE(port_.WaitForWritten(6, 5s));
  EXPECT_EQ(port_.TakeWritten(), "@@Cj\r\n");
}

TEST_F(LinkThreadsTest, StoppingWhileTheLineThreadWaitsForAModemChangeIsBounded) {
  Start(ModemLine::Dcd);
  ASSERT_TRUE(WaitUntil([&] { return port_.LineIdle(); }));
  EXPECT_TRUE(threads_.Stop(1000ms));
  EXPECT_FALSE(threads_.Running());
  // The stop signal stays with the section for the next start to clear.
  EXPECT_EQ(shared_.stopThreads->AvailableCount(), 1);
}

TEST_F(LinkThreadsTest, StoppingDuringAPartialWriteRetryIsBounded) {
  port_.SetWriteLimit(1);
  Start(ModemLine::None);
  shared_.transmitList.AddTail("@@Cf");
  shared_.transmitWork->Leave(1);
  ASSERT_TRUE(port_.WaitForWritten(1, 5s));
  EXPECT_TRUE(threads_.Stop(1000ms));
}

TEST_F(LinkThreadsTest, ALinkWithoutModemLinesStillStopsAndReceives) {
  CMemoryPort plain("Plain", /*hasModemLines=*/false);
  shared_.ppsLine = 1;
  threads_.Start(plain);
  plain.PushReceived("X\r");
  ASSERT_TRUE(WaitUntil([&] { return shared_.receiveList.GetCount() == 1; }));
  EXPECT_TRUE(threads_.Stop(1000ms));
}

// The receive, line and transmit threads all find a vanished device; the
// engine hears of it once, and a stop still ends them.
TEST_F(LinkThreadsTest, AVanishedLinkIsReportedOnceWhicheverThreadsFindIt) {
  Start(ModemLine::Dcd);
  ASSERT_TRUE(WaitUntil([&] { return port_.LineIdle(); }));
  port_.Fail(ENXIO);
  shared_.transmitList.AddTail("@@Cj");
  shared_.transmitWork->Leave(1);
  ASSERT_TRUE(WaitUntil([&] { return losses_ == 1; }));
  EXPECT_EQ(lostError_, ENXIO);
  EXPECT_TRUE(shared_.linkFailed.load());
  EXPECT_TRUE(threads_.Stop(1000ms));
  EXPECT_EQ(losses_, 1);
  // A stop is no loss.
  CMemoryPort next("Next");
  threads_.Start(next);
  EXPECT_FALSE(shared_.linkFailed.load());
  EXPECT_TRUE(threads_.Stop(1000ms));
  EXPECT_EQ(losses_, 1);
  EXPECT_EQ(LinkLossReason(0), "the other end closed the link");
  EXPECT_EQ(LinkLossReason(EIO), "Input/output error");
}

// What one run of the threads learnt of the edges does not reach the next:
// a fall seen before a restart arms nothing after it, and line events that
// the engine switched off are on again.
// Each thread passes the stop signal on after it has seen it, so for a moment
// one of them holds it while another looks. Here a holder keeps it nearly
// all the time, as if that moment came at every look: every thread must
// still end, the transmit thread too, which had just been woken to stop.
TEST_F(LinkThreadsTest, EveryThreadEndsWhileAnotherHoldsTheStopSignal) {
  for (const ModemLine line : {ModemLine::None, ModemLine::Dcd}) {
    Start(line);
    std::atomic<bool> stopped{false};
    std::thread holder([&] {
      while (!stopped) {
        if (shared_.stopThreads->Enter(10) != MeteredSection::kWaitObject0) continue;
        std::this_thread::sleep_for(20ms);
        shared_.stopThreads->Leave(1);
      }
    });
    auto stop = std::async(std::launch::async, [&] { return threads_.Stop(1000ms); });
    const bool ended = stop.wait_for(3s) == std::future_status::ready;
    stopped = true;
    holder.join();
    // Let a stuck thread go, so that the test ends either way.
    if (!ended) shared_.transmitWork->Leave(1);
    stop.wait();
    EXPECT_TRUE(ended) << "a thread still waited 3 s after the stop";
  }
}

TEST_F(LinkThreadsTest, EachStartBeginsWithAFreshEdgeState) {
  Start(ModemLine::Dcd);
  ASSERT_TRUE(WaitUntil([&] { return port_.LineIdle(); }));
  Line(ModemLine::Dcd, false);  // armed
  shared_.ppsEventsEnabled = false;
  ASSERT_TRUE(threads_.Stop());
  CMemoryPort next("Next");
  next.SetLine(ModemLine::Dcd, false);
  threads_.Start(next);
  EXPECT_TRUE(shared_.ppsEventsEnabled.load());
  ASSERT_TRUE(WaitUntil([&] { return next.LineIdle(); }));
  next.SetLine(ModemLine::Dcd, true);  // the first rise on this link: no fall seen
  ASSERT_TRUE(WaitUntil([&] { return next.LineIdle(); }));
  EXPECT_EQ(ticks_, 0);
  next.SetLine(ModemLine::Dcd, false);
  ASSERT_TRUE(WaitUntil([&] { return next.LineIdle(); }));
  next.SetLine(ModemLine::Dcd, true);
  ASSERT_TRUE(WaitUntil([&] { return next.LineIdle(); }));
  EXPECT_EQ(ticks_, 1);
  EXPECT_TRUE(threads_.Stop());
}

}  // namespace
}  // namespace qor32
