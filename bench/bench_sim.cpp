// How fast the virtual receivers run ahead of real time: simulated seconds
// (each with its 1PPS edge and its output window) per second of CPU, per
// model. Tests run hours of receiver time on this.
#include <benchmark/benchmark.h>

#include <atomic>

#include "sim/SimulatorPort.h"
#include "sim/VirtualReceivers.h"

namespace {

using namespace qor32;

class CStepClock : public IClock {
 public:
  std::int64_t MonotonicNs() const override { return monotonic_; }
  std::int64_t RealtimeNs() const override { return 1'796'040'000'000'000'000LL + monotonic_; }
  int SetRealtimeNs(std::int64_t) override { return EPERM; }
  void SleepFor(std::chrono::nanoseconds d) override { monotonic_ += d.count(); }
  ZoneInfo LocalZone(std::int64_t) const override { return {0, 0, "UTC"}; }
  void AdvanceTo(std::int64_t ns) { monotonic_ = ns; }

 private:
  std::int64_t monotonic_ = 1'000'000'000;
};

void SimulateSeconds(benchmark::State& state) {
  const auto& model = sim::kVirtualReceiverModels[static_cast<std::size_t>(state.range(0))];
  state.SetLabel(std::string(model.name));
  constexpr std::int64_t kSeconds = 600;
  std::size_t bytes = 0;
  for (auto _ : state) {
    CStepClock clock;
    sim::CSimulatorPort port(clock, {}, model.make());
    const std::int64_t end = clock.MonotonicNs() + kSeconds * 1'000'000'000;
    port.Pump();
    for (std::int64_t next = port.NextEventNs(); next <= end; next = port.NextEventNs()) {
      clock.AdvanceTo(next);
      port.Pump();
      bytes += port.TakeReceived().size();
    }
  }
  state.SetItemsProcessed(state.iterations() * kSeconds);
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}

BENCHMARK(SimulateSeconds)->DenseRange(0, std::size(sim::kVirtualReceiverModels) - 1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
