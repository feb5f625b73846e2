// From the 1PPS edge stamp on the line thread to the moment the clock routine
// reads the PC clock on the engine thread, with the real threads and clock.
// Reports the median and the 99th percentile over 10,000 edges, once on a
// quiet machine and once beside a thread that keeps a core busy.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <future>
#include <thread>
#include <vector>

#include "engine/ReceiverEngine.h"
#include "platform/posix/SystemClock.h"
#include "sim/MemoryPort.h"
#include "model/MemoryProfile.h"

namespace qor32 {
namespace {

std::vector<double> MeasureEdges(int edges) {
  CSystemClock clock;
  CMemoryProfile profile;
  profile.WriteInt(kGpsInterfaceSection, "NoGpsInit", 1);
  profile.WriteInt(kGpsInterfaceSection, "1PPS Interface", 1);
  CNullUiSink ui;
  CMemoryPortFactory ports;
  CReceiverEngine engine(clock, profile, ui, ports);
  engine.InitialUpdate();
  engine.StartThread();
  std::promise<void> opened;
  engine.Post([&](CReceiverEngine& e) {
    e.BeginInitialization();
    e.SetInterfaceType(kMotorolaBinary);
    opened.set_value();
  });
  opened.get_future().wait();
  CMemoryPort& port = *ports.Last();

  std::vector<double> latenciesUs;
  latenciesUs.reserve(static_cast<std::size_t>(edges));
  for (int i = 0; i < edges; ++i) {
    std::promise<void> labelled;
    engine.Post([&](CReceiverEngine& e) {
      // The decoder's work: a fresh label for the coming edge.
      e.State().fixTime = UtcSeconds(std::chrono::seconds(clock.RealtimeNs() / 1'000'000'000));
      e.State().tickConsumed = false;
      labelled.set_value();
    });
    labelled.get_future().wait();
    port.SetLine(ModemLine::Dcd, false);
    port.SetLine(ModemLine::Dcd, true);
    // The tick has run once ppsReady is back and the engine answers.
    while (engine.Link().ppsReady->AvailableCount() == 0) std::this_thread::yield();
    std::promise<double> latency;
    engine.Post([&](CReceiverEngine& e) { latency.set_value(e.State().lastTickLatencyNs / 1000.0); });
    latenciesUs.push_back(latency.get_future().get());
  }
  engine.Shutdown();
  return latenciesUs;
}

void Report(benchmark::State& state, std::vector<double> latencies) {
  std::sort(latencies.begin(), latencies.end());
  state.counters["median_us"] = latencies[latencies.size() / 2];
  state.counters["p99_us"] = latencies[latencies.size() * 99 / 100];
  state.counters["max_us"] = latencies.back();
}

void BM_TickLatency(benchmark::State& state) {
  for (auto _ : state) Report(state, MeasureEdges(10'000));
}
BENCHMARK(BM_TickLatency)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_TickLatencyBesideABusyCore(benchmark::State& state) {
  std::atomic<bool> stop{false};
  std::thread busy([&] {
    volatile std::uint64_t spin = 0;
    while (!stop.load(std::memory_order_relaxed)) ++spin;
  });
  for (auto _ : state) Report(state, MeasureEdges(10'000));
  stop = true;
  busy.join();
}
BENCHMARK(BM_TickLatencyBesideABusyCore)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace qor32

BENCHMARK_MAIN();
