// Decoding throughput over the real receiver captures, repeated to a few MB:
// framing in reads of the receive thread's size, then every message through
// its decoder (DecodeOncoreMessage, DecodeNmeaSentence, DecodeCmcMessage)
// with its display line and PVT line built (as with the raw data window
// open), the satellites grid model refreshed.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <iterator>
#include <string>

#include "engine/CaptureReplay.h"

namespace {

using namespace qor32;

constexpr std::size_t kStreamSize = 4 << 20;
constexpr std::size_t kReadSize = 2048;

class CBenchClock : public IClock {
 public:
  std::int64_t MonotonicNs() const override { return 0; }
  std::int64_t RealtimeNs() const override { return 1'796'040'000'000'000'000LL; }
  int SetRealtimeNs(std::int64_t) override { return EPERM; }
  void SleepFor(std::chrono::nanoseconds) override {}
  ZoneInfo LocalZone(std::int64_t) const override { return {}; }
};

struct CCounter : ICaptureListener {
  void Line(const std::string& line) override {
    ++messages;
    benchmark::DoNotOptimize(line.data());
  }
  std::size_t messages = 0;
};

std::string RepeatedCapture(const std::string& name) {
  std::ifstream file(std::string(QOR32_CAPTURES_DIR) + "/" + name, std::ios::binary);
  const std::string text{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  const std::string capture(CaptureBytes(text));
  std::string stream;
  if (capture.empty()) return stream;
  stream.reserve(kStreamSize + capture.size());
  while (stream.size() < kStreamSize) stream += capture;
  return stream;
}

void DecodeStream(benchmark::State& state, const std::string& name, CaptureType type) {
  const std::string stream = RepeatedCapture(name);
  if (stream.empty()) {
    state.SkipWithError(("cannot read capture " + name).c_str());
    return;
  }
  CBenchClock clock;
  CDefaultsProfile profile;
  std::size_t messages = 0;
  for (auto _ : state) {
    CCounter counter;
    CCaptureReplay replay(clock, profile, type, counter);
    for (std::size_t pos = 0; pos < stream.size(); pos += kReadSize)
      replay.Feed(std::string_view(stream).substr(pos, kReadSize));
    messages += counter.messages;
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * stream.size()));
  state.counters["messages"] =
      benchmark::Counter(static_cast<double>(messages), benchmark::Counter::kIsRate);
}

struct Capture {
  const char* group;
  const char* file;
  CaptureType type;
};

constexpr Capture kCaptures[] = {
    {"DecodeOncore", "oncore-m12.log", CaptureType::Oncore},
    {"DecodeOncore", "oncore-binary.log", CaptureType::Oncore},
    {"DecodeNmea", "garmin15x.log", CaptureType::Nmea},
    {"DecodeNmea", "ublox-lea-4s.log", CaptureType::Nmea},
    // Receivers of several systems: a talker per system, a GSA per system.
    {"DecodeNmea", "ublox-neo-m9n-nmea.log", CaptureType::Nmea},
    {"DecodeNmea", "quectel-l76k-nmea.log", CaptureType::Nmea},
    {"DecodeNmea", "unicore-um621.log", CaptureType::Nmea},
    {"DecodeNmea", "sirfstarv-nmea.log", CaptureType::Nmea},
    {"DecodeCmc", "superstar2.log", CaptureType::Cmc},
};

[[maybe_unused]] const bool kRegistered = [] {
  for (const auto& capture : kCaptures)
    benchmark::RegisterBenchmark((std::string(capture.group) + "/" + capture.file).c_str(), DecodeStream,
                                 std::string(capture.file), capture.type)
        ->Unit(benchmark::kMillisecond);
  return true;
}();

}  // namespace

BENCHMARK_MAIN();
