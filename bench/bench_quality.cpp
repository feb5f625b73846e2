// The time quality recording and statistics: what a second's sample costs
// the engine thread (the sample with its distance, the recorder, a minute's
// batch handed over every sixtieth second), reading a history file that
// holds a full year, the deviations over the longest spans the window
// shows, and the dashboard figures. Read the medians.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

#include "platform/posix/QualityHistoryFile.h"
#include "quality/PhaseSeries.h"
#include "quality/QualityRecorder.h"

namespace {

using namespace qor32;

constexpr std::int64_t kStart = 1'796'040'000;

class DiscardingStore : public IQualityStore {
 public:
  void Append(std::vector<std::uint8_t> records) override { bytes += records.size(); }
  std::size_t bytes = 0;
};

QualitySample Sample(std::int64_t utc, std::mt19937_64& random) {
  std::normal_distribution<double> jitter(0, 2000);
  QualitySample s;
  s.utcSecond = utc;
  s.pcMinusUtcNs = 20'000 + static_cast<std::int64_t>(jitter(random));
  s.flags = QualitySample::kEdge | QualitySample::kLinkUp;
  s.receiverErrorNs = static_cast<float>(jitter(random) / 100);
  s.receiverAccuracyNs = 25;
  s.satellitesUsed = 9;
  s.fixDimension = 3;
  return s;
}

// What the engine thread does each second: the sample (with the distance
// of the fix from the reference) and the recorder's Record.
void BM_RecordSecond(benchmark::State& state) {
  DiscardingStore store;
  CQualityRecorder recorder;
  recorder.SetStore(&store);
  std::mt19937_64 random(1);
  std::vector<QualitySample> samples;
  for (int i = 0; i < 3600; ++i) samples.push_back(Sample(kStart + i, random));
  std::int64_t utc = kStart;
  std::size_t i = 0;
  for (auto _ : state) {
    QualitySample s = samples[i];
    s.utcSecond = utc++;
    s.referenceDistanceM =
        static_cast<float>(DistanceMetres(40.015 + 1e-7 * static_cast<double>(i), -105.2705, 1638.1, 40.015, -105.2705, 1638.1));
    recorder.Record(s);
    i = (i + 1) % samples.size();
  }
  benchmark::DoNotOptimize(store.bytes);
}
BENCHMARK(BM_RecordSecond)->Repetitions(9)->ReportAggregatesOnly(true)->Unit(benchmark::kNanosecond);

// A history of a year: every minute of 366 days and the last 48 hours of
// seconds, in the order a run writes them.
std::string YearFile() {
  static std::string path;
  if (!path.empty()) return path;
  char pattern[] = "/tmp/qor32-bench-history-XXXXXX";
  const int fd = ::mkstemp(pattern);
  if (fd < 0) return {};
  ::close(fd);
  path = pattern;
  std::FILE* out = std::fopen(path.c_str(), "wb");
  const HistoryRecord header = EncodeHistoryHeader(kStart);
  std::fwrite(header.data(), 1, header.size(), out);
  std::mt19937_64 random(2);
  const std::int64_t minutes = 366 * 1440;
  const std::int64_t secondsFrom = minutes - 48 * 60;
  CMinuteBuilder builder;
  for (std::int64_t m = 0; m < minutes; ++m) {
    builder.Start(kStart + 60 * m);
    for (int s = 0; s < 60; ++s) {
      const QualitySample sample = Sample(kStart + 60 * m + s, random);
      builder.Add(sample);
      if (m >= secondsFrom) {
        const HistoryRecord r = EncodeSecondRecord(sample);
        std::fwrite(r.data(), 1, r.size(), out);
      }
    }
    const HistoryRecord r = EncodeMinuteRecord(builder.Finish());
    std::fwrite(r.data(), 1, r.size(), out);
  }
  std::fclose(out);
  std::atexit([] { ::unlink(path.c_str()); });
  return path;
}

// The program's start: the file read and checked, the recorder filled.
void BM_LoadYearOfHistory(benchmark::State& state) {
  const std::string path = YearFile();
  std::size_t seconds = 0;
  for (auto _ : state) {
    CQualityHistoryFile file(path);
    HistoryContents contents;
    std::string problem;
    if (!file.Open(&contents, &problem)) {
      state.SkipWithError(problem.c_str());
      return;
    }
    CQualityRecorder recorder;
    recorder.Restore(contents);
    seconds = contents.seconds.size();
    file.Close();
  }
  state.counters["seconds"] = static_cast<double>(seconds);
}
BENCHMARK(BM_LoadYearOfHistory)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);

CQualityRecorder& FullRecorder() {
  static CQualityRecorder* recorder = [] {
    auto* r = new CQualityRecorder;
    std::mt19937_64 random(3);
    // 31 days: the minutes of all of them, the seconds of the last two.
    const std::int64_t seconds = 31 * 86400;
    for (std::int64_t s = 0; s < seconds; ++s) r->Record(Sample(kStart + s, random));
    return r;
  }();
  return *recorder;
}

// The window's deviations from the history: 24 hours and 48 hours of
// seconds, 30 days of minutes, each with the octaves up to a third.
void BM_DeviationsFromHistory(benchmark::State& state) {
  const CQualityRecorder& recorder = FullRecorder();
  const std::int64_t span = state.range(0);
  const std::int64_t last = recorder.Latest()->utcSecond;
  std::size_t points = 0;
  for (auto _ : state) {
    PhaseSeries series;
    if (span <= 2 * 86400)
      series = SecondsPhase(recorder.Seconds(last - span + 1, last), last - span + 1, last);
    else
      series = MinutesPhase(recorder.Minutes(last - span + 1, last), last - span + 1, last);
    const std::vector<DeviationPoint> deviations = DeviationsOf(series);
    points = deviations.size();
    benchmark::DoNotOptimize(deviations.data());
  }
  state.counters["taus"] = static_cast<double>(points);
}
BENCHMARK(BM_DeviationsFromHistory)
    ->Arg(86400)
    ->Arg(2 * 86400)
    ->Arg(30 * 86400)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);

// One write of the statistics file's figures (without the file).
void BM_DashboardFigures(benchmark::State& state) {
  const CQualityRecorder& recorder = FullRecorder();
  for (auto _ : state) {
    const QualityFigures f = recorder.Figures(0);
    benchmark::DoNotOptimize(f.adev);
  }
}
BENCHMARK(BM_DashboardFigures)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
