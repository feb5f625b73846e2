// qor32-decode's own path over a capture file repeated to 8 MB (its notes
// and all, as `cat` repeats it): the framers, the decoders with the raw data
// window's lines, and the tool's output, text or JSON, written to /dev/null
// as the tool writes its standard output. Reports MB/s of the file.
#include <benchmark/benchmark.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "model/MemoryProfile.h"
#include "tools/DecodeCapture.h"

namespace {

using namespace qor32;

constexpr std::size_t kFileSize = 8 << 20;

class CBenchClock : public IClock {
 public:
  std::int64_t MonotonicNs() const override { return 0; }
  std::int64_t RealtimeNs() const override { return 0; }
  int SetRealtimeNs(std::int64_t) override { return EPERM; }
  void SleepFor(std::chrono::nanoseconds) override {}
  ZoneInfo LocalZone(std::int64_t) const override { return {0, 0, "UTC"}; }
};

std::string RepeatedFile(const std::string& name) {
  std::ifstream file(std::string(QOR32_CAPTURES_DIR) + "/" + name, std::ios::binary);
  const std::string text{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  std::string repeated;
  if (text.empty()) return repeated;
  repeated.reserve(kFileSize + text.size());
  while (repeated.size() < kFileSize) repeated += text;
  return repeated;
}

void DecodeFile(benchmark::State& state, const std::string& name, CaptureType type, bool json) {
  const std::string file = RepeatedFile(name);
  std::FILE* out = std::fopen("/dev/null", "w");
  if (file.empty() || out == nullptr) {
    state.SkipWithError(("cannot read capture " + name + " or open /dev/null").c_str());
    if (out != nullptr) std::fclose(out);
    return;
  }
  for (auto _ : state) {
    CBenchClock clock;
    CMemoryProfile profile;
    tools::COutputBlocks blocks(out);
    tools::DecodeCapture(file, {.type = type, .json = json}, clock, profile,
                         [&blocks](const std::string& line) { blocks.Line(line); });
    blocks.Flush();
    std::fflush(out);
  }
  std::fclose(out);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file.size()));
}

struct Family {
  const char* group;
  const char* file;
  CaptureType type;
};

constexpr Family kFamilies[] = {
    {"ToolOncore", "oncore-m12.log", CaptureType::Oncore},
    {"ToolNmea", "garmin15x.log", CaptureType::Nmea},
    {"ToolCmc", "superstar2.log", CaptureType::Cmc},
};

[[maybe_unused]] const bool kRegistered = [] {
  for (const auto& family : kFamilies)
    for (const bool json : {false, true})
      benchmark::RegisterBenchmark(
          (std::string(family.group) + (json ? "/json/" : "/text/") + family.file).c_str(), DecodeFile,
          std::string(family.file), family.type, json)
          ->Unit(benchmark::kMillisecond)
          ->MinTime(2.0);
  return true;
}();

}  // namespace

BENCHMARK_MAIN();
