// The 1PPS offsets the time object carries, per receiver family, end to end:
// stored timing values of 7 ms + 250 ns and a cable delay, a search and set-up
// of each virtual receiver, and the PC clock set at its edges. The time
// object holds exactly what the receiver was sent (or reported back), so
// that the clock is set to the label plus the shift the receiver really
// applies to its edge.
#include <gtest/gtest.h>

#include "engine/ReceiverEngine.h"
#include "link/PortSettings.h"
#include "receiver/OncoreIdentity.h"
#include "sim/VirtualReceivers.h"
#include "timing/TimingParameters.h"

#include "SimulatedReceiverTest.h"

namespace qor32::sim {
namespace {

using namespace std::chrono_literals;

class OffsetsSent : public test::SimulatedReceiverTest {};

TEST_F(OffsetsSent, TheTimeObjectCarriesWhatEachFamilyWasSentAndTheClockEndsOnTrueUtc) {
  // 7 ms + 250 ns after the second; antenna cable 150 ns and the receiver's
  // own 37 ns make a delay of 187 ns.
  constexpr std::uint32_t kOffsetNs = 7'000'250;
  constexpr std::uint32_t kCableNs = 187;
  const struct {
    const char* name;
    const char* receiver;
    const char* type;
    int rateIndex;
    int coarseMs;
    std::uint32_t fineNs, cableNs;
    int epochOffsetMs;
  } cases[] = {
      // "@@Ay" with the whole offset in ns, "@@Az".
      {"Oncore 12-channel", "M12+", "Motorola Binary", 4, 0, kOffsetNs, kCableNs, 7},
      {"UT+", "UT+", "Motorola Binary", 4, 0, kOffsetNs, kCableNs, 7},
      // "@@Ax" 7 ms, "@@Ay" 250 ns, "@@Az".
      {"VP", "VP", "Motorola Binary", 4, 7, 250, kCableNs, 7},
      // The cable delay and the offset in 100 ms steps: 0 here.
      {"CMC", "Superstar", "CMC Allstar/Superstar", 4, 0, 0, kCableNs, 0},
      // Never sent an offset.
      {"Garmin", "Garmin", "Garmin NMEA", 3, 0, 0, 0, 0},
      {"generic NMEA", "NMEA", "Generic NMEA", 3, 0, 0, 0, 0},
      {"Rx Only", "M12+", "Motorola Binary Rx Only", 4, 0, 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    profile_.WriteInt(kTimingSection, "Epoch", 7);
    profile_.WriteString(kTimingSection, "1pps Delay", "0.250");
    profile_.WriteString(kTimingSection, "Antenna Cable Delay", "150.0");
    StoreOncoreIdIndex(profile_, 10);  // Rx Only: an M12, as the port dialog stored it
    SimulatorOptions options;
    options.utcMinusPc = -250ms;
    Attach(MakeVirtualReceiver(*FindVirtualReceiver(c.receiver)), Link{c.type, c.rateIndex}, options);
    SyncSettings sync;
    sync.mode = kSyncEverySecond;
    sync.overrideIntegrity = true;  // no navigation engine, so no lock to wait for
    engine_->ApplySyncSettings(sync);
    Initialise();
    RunSeconds(30, 0ns);

    const CGpsTime& time = engine_->State().gpsTime;
    EXPECT_EQ(time.CoarseOffsetMs(), c.coarseMs);
    EXPECT_EQ(time.FineOffsetNs(), c.fineNs);
    EXPECT_EQ(time.CableDelayNs(), c.cableNs);
    EXPECT_EQ(time.EpochOffsetMs(), c.epochOffsetMs);
    EXPECT_EQ(engine_->State().latencyCorrectionMs, 0);
    // The clock routine's target is the label plus the epoch offset: a set
    // right at the edge leaves the PC on the receiver's own edge.
    ASSERT_GT(engine_->SyncReport().ResetCount(), 0u);
    const std::int64_t offsetNs = clock_.RealtimeNs() - port_->TrueUtcNs();
    EXPECT_LT(std::abs(offsetNs), 1'000'000) << offsetNs;
  }
}

}  // namespace
}  // namespace qor32::sim
