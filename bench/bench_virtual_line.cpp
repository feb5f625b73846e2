// What the PC-minus-UTC of an edge of a virtual receiver is made of, on the
// real clock and threads: the simulator's thread raises the 1PPS line some
// time after the planned edge (the simulator's own timing), and the line
// thread takes its stamp some time after that (the wake-up a modem-line wait
// costs). The stamp is what a daemon is handed for the edge: the export adds
// nothing after it. Edges come once a second, so a run takes its edges in
// seconds; the counters are medians, 95th percentiles and maxima in us.
// Both threads ask for real-time priority; the second run refuses them it,
// as a system without CAP_SYS_NICE or an rtprio limit does.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "link/LinkShared.h"
#include "link/LinkThreads.h"
#include "platform/posix/SystemClock.h"
#include "sim/OncoreReceiver.h"
#include "sim/SimulatorPort.h"

namespace qor32 {
namespace {

struct Edge {
  std::int64_t plannedNs = 0;  // monotonic
  std::int64_t raisedNs = 0;   // monotonic, on the simulator's thread
  std::int64_t stampNs = 0;    // realtime, on the line thread
};

// The system clock, with the real-time priority the threads ask for or not.
class CPriorityClock : public CSystemClock {
 public:
  explicit CPriorityClock(bool allowed) : allowed_(allowed) {}
  void SetTimeCritical(bool on) override {
    if (allowed_) CSystemClock::SetTimeCritical(on);
  }

 private:
  bool allowed_;
};

std::vector<Edge> MeasureEdges(int edges, bool realTimeAllowed) {
  CPriorityClock clock(realTimeAllowed);
  const std::int64_t realtimeMinusMonotonic = clock.RealtimeNs() - clock.MonotonicNs();
  sim::CSimulatorPort port(clock, {}, std::make_unique<sim::COncoreReceiver>());
  LinkShared shared;
  shared.ppsLine = 1;  // DCD
  shared.searchInProgress = false;

  std::mutex mutex;
  std::condition_variable done;
  std::vector<Edge> measured;
  Edge pending;
  port.SetObserver([&](const sim::SimEvent& e) {
    if (e.kind != sim::SimEvent::Kind::LineRise) return;
    std::lock_guard lock(mutex);
    pending.plannedNs = e.monotonicNs;
    pending.raisedNs = clock.MonotonicNs();
  });
  LinkCallbacks callbacks;
  callbacks.postReceived = [&] {
    shared.receiveList.RemoveAll();
    shared.receiveReady->Leave(1);
  };
  callbacks.postTick = [&] {
    {
      std::lock_guard lock(mutex);
      pending.stampNs = shared.ppsEdgeTimeNs.load();
      measured.push_back(pending);
    }
    done.notify_all();
    shared.ppsReady->Leave(1);
  };
  CLinkThreads threads(shared, clock, callbacks);
  shared.receiveReady->Leave(1);
  shared.ppsReady->Leave(1);
  threads.Start(port);
  port.StartThread();
  {
    std::unique_lock lock(mutex);
    done.wait(lock, [&] { return static_cast<int>(measured.size()) > edges; });
  }
  threads.Stop();
  port.Interrupt();
  // The first edge may have come before the line thread waited.
  measured.erase(measured.begin());
  for (Edge& e : measured) e.stampNs -= realtimeMinusMonotonic;
  return measured;
}

void Count(benchmark::State& state, const std::string& name, std::vector<double> us) {
  std::sort(us.begin(), us.end());
  state.counters[name + "_median_us"] = us[us.size() / 2];
  state.counters[name + "_p95_us"] = us[std::min(us.size() - 1, us.size() * 95 / 100)];
  state.counters[name + "_max_us"] = us.back();
}

void BM_VirtualLineEdges(benchmark::State& state) {
  for (auto _ : state) {
    const std::vector<Edge> edges = MeasureEdges(static_cast<int>(state.range(0)), state.range(1) != 0);
    std::vector<double> simulator, line, total;
    for (const Edge& e : edges) {
      simulator.push_back(static_cast<double>(e.raisedNs - e.plannedNs) / 1e3);
      line.push_back(static_cast<double>(e.stampNs - e.raisedNs) / 1e3);
      total.push_back(static_cast<double>(e.stampNs - e.plannedNs) / 1e3);
    }
    Count(state, "simulator", simulator);
    Count(state, "line", line);
    Count(state, "stamp", total);
    state.counters["edges"] = static_cast<double>(edges.size());
  }
}
BENCHMARK(BM_VirtualLineEdges)
    ->ArgNames({"edges", "realtime"})
    ->Args({60, 1})
    ->Args({60, 0})
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

}  // namespace
}  // namespace qor32

BENCHMARK_MAIN();
