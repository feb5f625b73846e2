// The loader of the stored horizon traces on any bytes: it must never read
// past its input, every point it keeps must lie on the chart, and what it
// loaded must store and load again unchanged.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "sats/HorizonTraces.h"

namespace {

using namespace qor32;

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "trace loader invariant broken: %s\n", what);
  std::abort();
}

void CheckOnChart(const TraceRadii& radii) {
  for (const auto& r : radii)
    if (r && !(std::isfinite(*r) && *r >= 0.0 && *r <= 1.0)) Fail("a point off the chart");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const CHorizonTraces traces = CHorizonTraces::Load(bytes);
  CheckOnChart(traces.Horizon());
  CheckOnChart(traces.High());
  for (int i = kHighSectors; i < kTracePoints; ++i)
    if (traces.High()[static_cast<std::size_t>(i)]) Fail("a high-trace point beyond its sectors");
  if (!(CHorizonTraces::Load(traces.Store()) == traces)) Fail("store and load differ");
  return 0;
}
