// The PC clock kept by the 12-channel virtual receiver, end to end: the
// receiver's 1PPS edges and time messages, the search and set-up, the tick
// and the clock routine, all on one fake clock.
#include <gtest/gtest.h>

#include "engine/ReceiverEngine.h"
#include "link/PortSettings.h"
#include "nav/GpsNav.h"
#include "sim/OncoreReceiver.h"
#include "support/MemoryProfile.h"
#include "support/RecordingUiSink.h"

#include "SimulatedReceiverTest.h"

namespace qor32::sim {
namespace {

using namespace std::chrono_literals;

class ClockThroughReceiver : public test::SimulatedReceiverTest {
 protected:
  void Start(std::chrono::nanoseconds pcAhead) {
    SimulatorOptions options;
    options.utcMinusPc = -pcAhead;
    Attach(std::make_unique<COncoreReceiver>(), Link{"Motorola Binary"}, options, &navigation_);
    SyncSettings sync;
    sync.mode = kSyncEverySecond;
    engine_->ApplySyncSettings(sync);
    engine_->BeginInitialization();
  }
  // The PC clock minus the receiver's true UTC.
  std::int64_t OffsetNs() const { return clock_.RealtimeNs() - port_->TrueUtcNs(); }
  // The engine stops before the navigation engine it holds goes.
  ~ClockThroughReceiver() override {
    if (engine_) engine_->Shutdown();
  }

  // The navigation engine decides the lock that clock setting waits for.
  CGpsNav navigation_{profile_};
};

TEST_F(ClockThroughReceiver, EverySecondSetsAClockThatIsOffAtTheFirstTickAndHoldsItForAnHour) {
  Start(3700ms);
  int ticks = 0;
  std::int64_t worstAfterFirstNs = 0;
  RunSeconds(3600, 0ns, [&] {
    ++ticks;
    if (engine_->State().clockWasSet || ticks > 1)
      worstAfterFirstNs = std::max(worstAfterFirstNs, std::abs(OffsetNs()));
  });
  EXPECT_GT(ticks, 3590);
  EXPECT_GE(engine_->SyncReport().ResetCount(), 1u);
  EXPECT_LT(worstAfterFirstNs, 1'000'000) << worstAfterFirstNs;
  std::printf("ticks %d, clock sets %u, worst offset after the first set %lld ns\n", ticks,
              engine_->SyncReport().ResetCount(), static_cast<long long>(worstAfterFirstNs));
}

TEST_F(ClockThroughReceiver, ASteadyTenMillisecondDelayIsLearntAndTheClockSettles) {
  Start(0ns);
  int ticks = 0, settledAt = -1;
  RunSeconds(120, 10ms, [&] {
    ++ticks;
    // Read right at the clock routine, 10 ms after the edge: a clock set
    // right reads the edge's UTC plus the delay.
    const std::int64_t offset = OffsetNs();
    if (settledAt < 0 && engine_->State().latencyCorrectionMs == 10 && std::abs(offset) < 1'000'000)
      settledAt = ticks;
  });
  EXPECT_EQ(engine_->State().latencyCorrectionMs, 10);
  EXPECT_GT(settledAt, 0);
  EXPECT_LE(settledAt, 15);
  std::printf("latency correction 10 ms reached and the clock within 1 ms after %d ticks\n", settledAt);
}

// What the second's status line reports (qor32d prints it): PC minus UTC at
// the second's mark, the 1PPS edge or, without a 1PPS line, the arrival of
// the time message that stood in for it.
TEST_F(ClockThroughReceiver, EachSecondsStatusMeasuresThePcAtItsOwnMark) {
  const struct {
    int ppsLine;  // 0 none, 1 DCD
    std::chrono::nanoseconds pcAhead;
    bool fromTick;
    std::int64_t lowNs, highNs;
  } cases[] = {
      {1, 250ms, true, 250'000'000, 250'100'000},
      {0, 250ms, false, 250'000'000, 750'000'000},
  };
  for (const auto& c : cases) {
    profile_.WriteInt(kGpsInterfaceSection, "1PPS Interface", c.ppsLine);
    SimulatorOptions options;
    options.utcMinusPc = -c.pcAhead;
    Attach(std::make_unique<COncoreReceiver>(), Link{"Motorola Binary"}, options, &navigation_);
    engine_->BeginInitialization();
    RunSeconds(40, 0ns);
    ui_.seconds.clear();
    RunSeconds(20, 0ns);
    ASSERT_GE(ui_.seconds.size(), 15u) << c.ppsLine;
    for (const SecondStatus& second : ui_.seconds) {
      EXPECT_EQ(second.fromTick, c.fromTick);
      EXPECT_GE(second.pcMinusUtcNs, c.lowNs) << c.ppsLine;
      EXPECT_LE(second.pcMinusUtcNs, c.highNs) << c.ppsLine;
    }
  }
}

// Without a 1PPS line and with both checks overridden, the time message
// sets the clock; the same seconds played back from a capture set nothing.
TEST_F(ClockThroughReceiver, APlayedBackCaptureNeverSetsTheClock) {
  for (const char* port : {"ttyS0", "Replay"}) {
    profile_.WriteInt(kGpsInterfaceSection, "1PPS Interface", 0);
    SimulatorOptions options;
    options.utcMinusPc = -3s;
    Link link{"Motorola Binary"};
    link.port = port;
    Attach(std::make_unique<COncoreReceiver>(), link, options, &navigation_);
    SyncSettings sync;
    sync.mode = kSyncEverySecond;
    sync.overrideTraim = sync.overrideIntegrity = true;
    engine_->ApplySyncSettings(sync);
    engine_->BeginInitialization();
    const int setsBefore = clock_.Sets();
    ui_.seconds.clear();
    RunSeconds(60, 0ns);
    EXPECT_GE(ui_.seconds.size(), 40u) << port << ": the seconds ran, message-driven";
    if (std::string(port) == "Replay")
      EXPECT_EQ(clock_.Sets(), setsBefore);
    else
      EXPECT_GT(clock_.Sets(), setsBefore);
  }
}

}  // namespace
}  // namespace qor32::sim
