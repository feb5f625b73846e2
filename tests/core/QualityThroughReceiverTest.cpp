// The time quality samples end to end: the 12-channel virtual receiver with
// a jittering 1PPS that now and then misses an edge, a PC clock that runs
// 2 ppm fast and is stepped back every minute, the engine's second, and
// what the recorder keeps of it.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/ReceiverEngine.h"
#include "nav/GpsNav.h"
#include "quality/PhaseSeries.h"
#include "quality/QualityRecorder.h"
#include "receiver/CommandBytes.h"
#include "sim/OncoreReceiver.h"

#include "SimulatedReceiverTest.h"

namespace qor32::sim {
namespace {

using namespace std::chrono_literals;

class QualityThroughReceiver : public test::SimulatedReceiverTest {
 protected:
  ~QualityThroughReceiver() override {
    if (engine_) engine_->Shutdown();
  }
  CGpsNav navigation_{profile_};
  CQualityRecorder recorder_;
};

TEST_F(QualityThroughReceiver, EverySecondIsRecordedWithItsMarkItsStepAndTheReceiversOwnError) {
  SimulatorOptions options;
  options.ppsJitter = 3us;
  Attach(std::make_unique<COncoreReceiver>(), Link{"Motorola Binary"}, options, &navigation_);
  const SimPosition site;
  navigation_.SetReferenceLocation({site.latitudeDeg, site.longitudeDeg, site.heightM, site.MslHeightM()}, false);
  engine_->SetQualitySink(&recorder_);
  SyncSettings sync;
  sync.mode = kSyncEveryMinute;
  engine_->ApplySyncSettings(sync);
  engine_->BeginInitialization();
  RunSeconds(60, 0ns);
  // The T-RAIM status, with the sawtooth, every second.
  engine_->SendCommand(CommandBytes::Oncore("Hn").U8(1));
  const std::uint64_t before = recorder_.Recorded();

  // Each tick moves the PC clock on by 2 us for each second since the last
  // one; one second in 29 has no edge.
  std::int64_t lastNudge = port_->TrueUtcNs();
  for (int second = 0; second < 600; ++second) {
    SimFaults faults;
    faults.missingPps = second % 29 == 7;
    port_->SetFaults(faults);
    RunSeconds(1, 0ns, [&] {
      const std::int64_t now = port_->TrueUtcNs();
      clock_.SetRealtimeNs(clock_.RealtimeNs() + (now - lastNudge) * 2 / 1'000'000);
      lastNudge = now;
    });
  }

  const std::vector<QualitySample> seconds = recorder_.SecondsAfter(before);
  ASSERT_GE(seconds.size(), 595u);
  int edges = 0, messageDriven = 0, steps = 0, withError = 0, withDistance = 0;
  for (std::size_t i = 1; i < seconds.size(); ++i) EXPECT_EQ(seconds[i].utcSecond, seconds[i - 1].utcSecond + 1);
  for (const QualitySample& s : seconds) {
    EXPECT_TRUE(s.LinkUp());
    if (s.Edge()) {
      ++edges;
      // The edge stamp: 20 us of line wake-up, 3 us of jitter, and up to a
      // minute of drift at 2 ppm, give or take the latency correction.
      EXPECT_LT(std::abs(s.pcMinusUtcNs), 4'000'000) << s.utcSecond;
    } else {
      ++messageDriven;
      // The time message's arrival, well after the second.
      EXPECT_GT(s.pcMinusUtcNs, 100'000'000) << s.utcSecond;
    }
    if (s.ClockSet()) {
      ++steps;
      EXPECT_LT(std::abs(s.clockStepNs), 4'000'000) << s.utcSecond;
      EXPECT_NE(s.clockStepNs, 0);
    }
    if (std::isfinite(s.receiverErrorNs)) {
      ++withError;
      EXPECT_LE(std::abs(s.receiverErrorNs), 40);
      EXPECT_TRUE(std::isfinite(s.receiverAccuracyNs));
    }
    if (std::isfinite(s.referenceDistanceM)) {
      ++withDistance;
      EXPECT_LT(s.referenceDistanceM, 100);
    }
    EXPECT_EQ(s.fixDimension, 3);
    EXPECT_GE(s.satellitesUsed, 4);
  }
  EXPECT_GE(messageDriven, 10);
  EXPECT_GE(edges, 560);
  EXPECT_GE(steps, 9);
  EXPECT_LE(steps, 11);
  EXPECT_GE(withError, 550);
  EXPECT_GE(withDistance, 550);

  // With the steps taken out, the phase is the clock's own: 2 ppm and the
  // edge's jitter, nothing of the minute's sawtooth.
  const PhaseSeries phase = SecondsPhase(seconds, seconds.front().utcSecond, seconds.back().utcSecond);
  const int factors[] = {1, 10};
  const std::vector<DeviationPoint> points = DeviationsOf(phase, factors);
  ASSERT_EQ(points.size(), 2u);
  EXPECT_GT(points[0].adev, 1.5e-6);
  EXPECT_LT(points[0].adev, 6e-6);
  EXPECT_LT(points[1].adev, 1e-6);
  double first = kNoValue, last = kNoValue;
  std::size_t firstAt = 0, lastAt = 0;
  for (std::size_t i = 0; i < phase.x.size(); ++i)
    if (std::isfinite(phase.x[i])) {
      if (!std::isfinite(first)) first = phase.x[i], firstAt = i;
      last = phase.x[i], lastAt = i;
    }
  EXPECT_NEAR((last - first) / static_cast<double>(lastAt - firstAt), 2e-6, 0.05e-6);

  // The minutes agree with the seconds.
  const std::vector<MinuteAggregate> minutes = recorder_.Minutes(seconds.front().utcSecond, seconds.back().utcSecond);
  ASSERT_GE(minutes.size(), 10u);
  int stepsInMinutes = 0;
  for (const MinuteAggregate& m : minutes) stepsInMinutes += m.stepCount;
  EXPECT_EQ(stepsInMinutes, steps);
  std::printf("%zu seconds: %d edges, %d message-driven, %d steps; ADEV(1 s) %.3g, ADEV(10 s) %.3g\n",
              seconds.size(), edges, messageDriven, steps, points[0].adev, points[1].adev);
}

}  // namespace
}  // namespace qor32::sim
