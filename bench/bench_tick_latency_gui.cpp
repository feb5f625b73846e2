// From the 1PPS edge stamp on the line thread to the clock routine's reading
// on the engine thread, with the desktop program's windows running on the
// offscreen platform: the main window (whose clock texts each tick
// refreshes), the raw data window open, the Az-El chart open, and both
// windows repainted whole once a second besides. Real threads, the real
// clock (which this program never sets: its sets are refused).
//
// Edges come every 10 ms rather than once a second, so that 10,000 take
// 100 s: each edge gets a fresh label first (the decoder's work), and the
// next edge waits until the tick before it has run. The windows see a
// hundred clock refreshes a second where the program sees one, which loads
// the GUI thread more than a receiver ever does. Counters: median, 99th
// percentile and maximum in us.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <future>
#include <thread>
#include <vector>

#include "model/MemoryProfile.h"
#include "engine/ReceiverEngine.h"
#include "gui/MainFrame.h"
#include "gui/Qor32Doc.h"
#include "gui/Qor32View.h"
#include "gui/SatelliteViewChart.h"
#include "nav/GpsNav.h"
#include "platform/posix/SystemClock.h"
#include "sim/MemoryPort.h"

namespace qor32 {
namespace {

// The system clock, read only.
class CReadOnlyClock : public CSystemClock {
 public:
  int SetRealtimeNs(std::int64_t) override { return EPERM; }
};

std::vector<double> MeasureEdgesWithWindows(int edges, std::chrono::microseconds spacing) {
  QTemporaryDir dir;
  CReadOnlyClock clock;
  CMemoryProfile profile;
  profile.WriteInt(kGpsInterfaceSection, "NoGpsInit", 1);
  profile.WriteInt(kGpsInterfaceSection, "1PPS Interface", 1);
  CMemoryPortFactory ports;
  CQor32Doc document(dir.filePath("Qor32.qor"));
  CGpsNav navigation(profile);
  CMainFrame frame(document);
  CReceiverEngine engine(clock, profile, *frame.View(), ports);
  frame.SetEngine(&engine);
  frame.AttachSettings(profile, {});
  engine.SetNavigation(&navigation);
  frame.AttachNavigation(navigation);
  engine.InitialUpdate();
  engine.StartThread();
  frame.resize(900, 700);
  frame.show();
  frame.OnViewRawData();
  frame.OnViewAzElChart();

  QTimer repaint;
  QObject::connect(&repaint, &QTimer::timeout, &frame, [&frame] {
    frame.repaint();
    if (auto* chart = frame.AzElChart()) chart->repaint();
  });
  repaint.start(1000);

  std::vector<double> latenciesUs;
  latenciesUs.reserve(static_cast<std::size_t>(edges));
  std::thread driver([&] {
    std::promise<void> opened;
    engine.Post([&](CReceiverEngine& e) {
      e.BeginInitialization();
      e.SetInterfaceType(kMotorolaBinary);
      opened.set_value();
    });
    opened.get_future().wait();
    CMemoryPort& port = *ports.Last();
    for (int i = 0; i < edges; ++i) {
      const auto next = std::chrono::steady_clock::now() + spacing;
      std::promise<void> labelled;
      engine.Post([&](CReceiverEngine& e) {
        e.State().fixTime = UtcSeconds(std::chrono::seconds(clock.RealtimeNs() / 1'000'000'000));
        e.State().tickConsumed = false;
        labelled.set_value();
      });
      labelled.get_future().wait();
      port.SetLine(ModemLine::Dcd, false);
      port.SetLine(ModemLine::Dcd, true);
      while (engine.Link().ppsReady->AvailableCount() == 0) std::this_thread::yield();
      std::promise<double> latency;
      engine.Post([&](CReceiverEngine& e) { latency.set_value(e.State().lastTickLatencyNs / 1000.0); });
      latenciesUs.push_back(latency.get_future().get());
      std::this_thread::sleep_until(next);
    }
    QMetaObject::invokeMethod(qApp, [] { QApplication::quit(); }, Qt::QueuedConnection);
  });
  QApplication::exec();
  driver.join();
  repaint.stop();
  engine.Shutdown();
  return latenciesUs;
}

void BM_TickLatencyWithWindows(benchmark::State& state) {
  for (auto _ : state) {
    std::vector<double> us = MeasureEdgesWithWindows(static_cast<int>(state.range(0)), std::chrono::milliseconds(10));
    std::sort(us.begin(), us.end());
    state.counters["edges"] = static_cast<double>(us.size());
    state.counters["median_us"] = us[us.size() / 2];
    state.counters["p99_us"] = us[us.size() * 99 / 100];
    state.counters["max_us"] = us.back();
  }
}
BENCHMARK(BM_TickLatencyWithWindows)->Arg(10'000)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
}  // namespace qor32

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
