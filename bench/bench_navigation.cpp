// The navigation engine's share of each second: one fix through the
// averages and error terms, the position block in each format, the report
// for the windows; and the parsers and models the dialogs and decoders use.
#include <benchmark/benchmark.h>

#include <chrono>

#include "model/IProfile.h"
#include "nav/AngleParse.h"
#include "nav/GeoidTable.h"
#include "nav/GpsNav.h"
#include "nav/GridSquare.h"
#include "nav/PositionFormat.h"

namespace {

using namespace qor32;

struct LockedNav {
  LockedNav() : nav(profile) {
    nav.Inputs().SetTrackedSatellites(8);
    nav.Inputs().SetFixDimension(3);
    nav.Inputs().SetDops(1.8, 1.6, 1.1, 1.4, 0.9);
    nav.UpdateLockState(0, std::chrono::sys_days(std::chrono::year(2026) / 11 / 30));
  }
  CDefaultsProfile profile;
  CGpsNav nav;
};

void BM_UpdatePosition(benchmark::State& state) {
  LockedNav locked;
  double step = 0;
  for (auto _ : state) {
    step += 1e-7;
    benchmark::DoNotOptimize(locked.nav.UpdatePosition(52.9103 + step, 6.8667 - step, 85.5, 40.0, 0));
  }
}
BENCHMARK(BM_UpdatePosition);

void BM_PositionBlock(benchmark::State& state) {
  LockedNav locked;
  locked.nav.UpdatePosition(52.9103, 6.8667, 85.5, 40.0, 0);
  const int format = static_cast<int>(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(ColumnsOf(locked.nav.FormattedPositions(format)));
}
BENCHMARK(BM_PositionBlock)->Arg(0)->Arg(1)->Arg(2);

void BM_Report(benchmark::State& state) {
  LockedNav locked;
  locked.nav.UpdatePosition(52.9103, 6.8667, 85.5, 40.0, 0);
  for (auto _ : state) benchmark::DoNotOptimize(locked.nav.MakeReport());
}
BENCHMARK(BM_Report);

void BM_GridSquare(benchmark::State& state) {
  double step = 0;
  for (auto _ : state) {
    step += 1e-6;
    benchmark::DoNotOptimize(GridSquare(52.9103 + step, 6.8667));
  }
}
BENCHMARK(BM_GridSquare);

void BM_GeoidSeparation(benchmark::State& state) {
  double step = 0;
  for (auto _ : state) {
    step += 1e-6;
    benchmark::DoNotOptimize(GeoidSeparation(39.0903321 + step, -76.6041208));
  }
}
BENCHMARK(BM_GeoidSeparation);

void BM_ParseAngle(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(ParseAngle("39° 05' 25.1956\" N", AngleKind::Latitude));
}
BENCHMARK(BM_ParseAngle);

}  // namespace

BENCHMARK_MAIN();
