// Framing throughput over real receiver captures, repeated to a few MB and
// handed over in reads of the receive thread's size.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "link/Framing.h"

namespace {

using qor32::Framing;

constexpr std::size_t kStreamSize = 4 << 20;
constexpr std::size_t kReadSize = 2048;

// The receiver's bytes of a capture (after its leading "#" lines), repeated
// to kStreamSize.
std::string RepeatedCapture(const std::string& name) {
  std::ifstream file(std::string(QOR32_CAPTURES_DIR) + "/" + name, std::ios::binary);
  const std::string text{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  std::size_t pos = 0;
  while (pos < text.size() && text[pos] == '#') {
    const std::size_t lineEnd = text.find('\n', pos);
    pos = lineEnd == std::string::npos ? text.size() : lineEnd + 1;
  }
  const std::string capture = text.substr(pos);
  std::string stream;
  if (capture.empty()) return stream;
  stream.reserve(kStreamSize + capture.size());
  while (stream.size() < kStreamSize) stream += capture;
  return stream;
}

void FrameStream(benchmark::State& state, Framing framing, const std::string& name) {
  const std::string stream = RepeatedCapture(name);
  if (stream.empty()) {
    state.SkipWithError(("cannot read capture " + name).c_str());
    return;
  }
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(stream.data());
  std::size_t messages = 0;
  for (auto _ : state) {
    qor32::FramerState framer;
    framer.partialMessage.reserve(qor32::kMaxMessageLength);
    std::vector<std::string> out;
    for (std::size_t pos = 0; pos < stream.size(); pos += kReadSize) {
      out.clear();
      const std::size_t count = std::min(kReadSize, stream.size() - pos);
      qor32::FrameChunk(framing, framer, std::span(bytes + pos, count), out);
      messages += out.size();
      benchmark::DoNotOptimize(out.data());
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * stream.size()));
  state.counters["messages"] =
      benchmark::Counter(static_cast<double>(messages), benchmark::Counter::kIsRate);
}

struct Capture {
  const char* benchmark;
  Framing framing;
  const char* file;
};

const Capture kCaptures[] = {
    {"FrameOncoreMessages/oncore-m12", Framing::OncoreMessages, "oncore-m12.log"},
    {"FrameOncoreMessages/oncore-binary", Framing::OncoreMessages, "oncore-binary.log"},
    {"FrameCmcFrames/superstar2", Framing::CmcFrames, "superstar2.log"},
    {"FrameTextLines/garmin15x", Framing::TextLines, "garmin15x.log"},
    {"FrameTextLines/ublox-lea-4s", Framing::TextLines, "ublox-lea-4s.log"},
};

[[maybe_unused]] const bool kRegistered = [] {
  for (const auto& capture : kCaptures)
    benchmark::RegisterBenchmark(capture.benchmark, FrameStream, capture.framing, std::string(capture.file))
        ->Unit(benchmark::kMillisecond);
  return true;
}();

}  // namespace

BENCHMARK_MAIN();
