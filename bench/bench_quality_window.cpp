// The "Time Quality" window on the offscreen platform, once a second as it
// runs: the recorder takes one more second, the window takes it (the live
// deviations included) and redraws its charts, and the whole window is
// painted. Per span, with two days of seconds behind it. Read the medians.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>

#include <random>

#include "gui/TimeQualityDialog.h"
#include "support/MemoryProfile.h"

namespace {

using namespace qor32;

constexpr std::int64_t kStart = 1'796'040'000;

QualitySample Second(std::int64_t s, std::mt19937_64& random) {
  std::uniform_real_distribution<double> jitter(-2000, 2000);
  QualitySample sample;
  sample.utcSecond = kStart + s;
  const bool edge = s % 100 != 37;
  sample.flags = QualitySample::kLinkUp | (edge ? QualitySample::kEdge : 0);
  sample.pcMinusUtcNs = edge ? (s % 3600) * 500 + static_cast<std::int64_t>(jitter(random)) : 180'000'000;
  if (s % 3600 == 0) {
    sample.flags |= QualitySample::kClockSet;
    sample.clockStepNs = -1'800'000;
  }
  sample.receiverErrorNs = static_cast<float>(jitter(random) / 100);
  sample.receiverAccuracyNs = 20;
  sample.satellitesUsed = static_cast<std::int8_t>(6 + (s / 1000) % 5);
  sample.fixDimension = 3;
  return sample;
}

void BM_WindowSecond(benchmark::State& state) {
  test::MemoryProfile profile;
  CQualityRecorder recorder;
  std::mt19937_64 random(1);
  std::int64_t s = 0;
  for (; s < 2 * 86400; ++s) recorder.Record(Second(s, random));
  CTimeQualityDialog window(profile, recorder);
  window.resize(1100, 760);
  window.show();
  window.SetSpan(static_cast<CTimeQualityDialog::Span>(state.range(0)));
  QApplication::processEvents();
  for (auto _ : state) {
    recorder.Record(Second(s++, random));
    window.Refresh();
    // The charts that changed paint, as the event loop has them do.
    QApplication::processEvents();
  }
  state.SetLabel(state.range(0) == 0 ? "10 min" : state.range(0) == 1 ? "1 h" : state.range(0) == 2 ? "24 h" : "30 d");
}
BENCHMARK(BM_WindowSecond)->DenseRange(0, 3)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);

// The whole window painted afresh (opened, uncovered), for comparison.
void BM_WindowFullPaint(benchmark::State& state) {
  test::MemoryProfile profile;
  CQualityRecorder recorder;
  std::mt19937_64 random(1);
  for (std::int64_t s = 0; s < 2 * 86400; ++s) recorder.Record(Second(s, random));
  CTimeQualityDialog window(profile, recorder);
  window.resize(1100, 760);
  window.show();
  window.SetSpan(static_cast<CTimeQualityDialog::Span>(state.range(0)));
  QApplication::processEvents();
  QImage image(window.size(), QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    window.render(&image);
    benchmark::DoNotOptimize(image.constBits());
  }
}
BENCHMARK(BM_WindowFullPaint)->DenseRange(0, 3)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  return 0;
}
