// The satellite displays on the offscreen platform: one refresh of the
// satellites grid as a live second brings it (the row model finds the
// changed cells, the grid takes them and repaints those cells), a full
// paint of the grid, and one full repaint of the Az-El chart with twelve
// satellites and learned traces. Each is repeated; read the medians.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>

#include "model/InterfaceType.h"
#include "gui/SatelliteViewChart.h"
#include "gui/SatsDataGrid.h"
#include "sats/SatelliteTable.h"

namespace {

using namespace qor32;

ChannelTable TwelveChannels() {
  ChannelTable channels;
  channels.fill(emptyChannel);
  for (int i = 0; i < 12; ++i)
    channels[static_cast<std::size_t>(i)] = {3 + 2 * i, 5 + 7 * i, (37 * i) % 360, 20 + i, 1, 8, 0x80, 0};
  return channels;
}

// A second of a live receiver: signals flicker, one satellite climbs.
void NextSecond(ChannelTable& channels, int second) {
  for (int i = 0; i < 12; ++i) {
    auto& c = channels[static_cast<std::size_t>(i)];
    if ((i + second) % 3 == 0) c.signal = 20 + (c.signal + 7) % 21;
  }
  auto& climbing = channels[static_cast<std::size_t>(second % 12)];
  climbing.elevation = 5 + (climbing.elevation + 1) % 85;
}

void BM_GridRefresh(benchmark::State& state) {
  CSatsDataGrid grid;
  grid.resize(640, 460);
  grid.show();
  QApplication::processEvents();
  ChannelTable channels = TwelveChannels(), shown, sorted, spare;
  for (auto* t : {&shown, &sorted, &spare}) t->fill(emptyChannel);
  CSatelliteGrid model;
  int second = 0;
  std::size_t cells = 0;
  for (auto _ : state) {
    NextSecond(channels, ++second);
    const SatelliteRows rows = RefreshSatelliteTable({channels, shown, sorted, spare}, kSortByElevation,
                                                     kMotorolaBinary, model);
    grid.ApplyRows(rows);
    // Paints the cells that changed, as the event loop would next.
    QApplication::processEvents();
    cells += rows.cells.size();
  }
  state.counters["cells"] = benchmark::Counter(static_cast<double>(cells), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_GridRefresh)->Repetitions(9)->ReportAggregatesOnly(true)->Unit(benchmark::kMicrosecond);

void BM_GridFullPaint(benchmark::State& state) {
  CSatsDataGrid grid;
  grid.resize(640, 460);
  ChannelTable channels = TwelveChannels(), shown, sorted, spare;
  for (auto* t : {&shown, &sorted, &spare}) t->fill(emptyChannel);
  CSatelliteGrid model;
  grid.ApplyRows(RefreshSatelliteTable({channels, shown, sorted, spare}, kSortUnsorted, kMotorolaBinary, model));
  QImage image(grid.size(), QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    grid.render(&image);
    benchmark::DoNotOptimize(image.constBits());
  }
}
BENCHMARK(BM_GridFullPaint)->Repetitions(9)->ReportAggregatesOnly(true)->Unit(benchmark::kMicrosecond);

void BM_ChartRepaint(benchmark::State& state) {
  const int side = static_cast<int>(state.range(0));
  CSatelliteViewChart chart;
  chart.resize(side, side);
  ChannelTable channels = TwelveChannels();
  for (auto& c : channels) c.direction = c.svid % 3 - 1;
  // Traces learned over a simulated day: every sector holds a point.
  for (int azimuth = 0; azimuth < 360; ++azimuth)
    chart.AddSatellite(1, azimuth, 3 + azimuth % 11, 30, 1, true);
  chart.ShowSatellites(SkySatellitesOf(channels));
  QImage image(chart.size(), QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    chart.render(&image);
    benchmark::DoNotOptimize(image.constBits());
  }
}
BENCHMARK(BM_ChartRepaint)->Arg(250)->Arg(600)->Arg(1200)->Repetitions(9)->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
