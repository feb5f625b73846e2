// One second of the receiver's messages in the running program, with the raw
// data window open and a data log running: the engine takes each message
// from the receive list as the receive thread leaves it there, decodes it,
// echoes its line to the window and to the raw traffic log or writes the
// PVT log's line. The seconds are those of the Oncore M12 capture (one
// "@@Ha" each, with what the receiver sent after it), played in a loop.
#include <benchmark/benchmark.h>

#include <cerrno>
#include <fstream>
#include <iterator>
#include <span>
#include <string>
#include <vector>

#include "engine/CaptureReplay.h"
#include "engine/ReceiverEngine.h"
#include "link/Framing.h"
#include "logging/DataLogs.h"
#include "model/MemoryProfile.h"
#include "sim/MemoryPort.h"

namespace {

using namespace qor32;

class CBenchClock : public IClock {
 public:
  std::int64_t MonotonicNs() const override { return 0; }
  std::int64_t RealtimeNs() const override { return 1'796'040'000'000'000'000LL; }
  int SetRealtimeNs(std::int64_t) override { return EPERM; }
  void SleepFor(std::chrono::nanoseconds) override {}
  ZoneInfo LocalZone(std::int64_t) const override { return {0, 0, "UTC"}; }
};

// The raw data window: it keeps each line, as the window's model does.
struct CRawWindow : CNullUiSink {
  void AppendRawData(const std::string& line) override {
    lines.push_back(line);
    if (lines.size() > 1000) lines.clear();
  }
  std::vector<std::string> lines;
};

// Log files in memory, emptied now and then so that they do not grow.
class CMemoryLogFiles : public ILogFileSystem {
 public:
  std::unique_ptr<ILogFile> Open(const std::string&, LogOpenMode, int*) override {
    return std::make_unique<File>(*this);
  }
  std::size_t written = 0;

 private:
  struct File : ILogFile {
    explicit File(CMemoryLogFiles& files) : files(files) {}
    int Write(std::string_view bytes) override {
      bytes_ += bytes;
      files.written += bytes.size();
      if (bytes_.size() > (1 << 20)) bytes_.clear();
      return 0;
    }
    int Sync() override { return 0; }
    CMemoryLogFiles& files;
    std::string bytes_;
  };
};

// The capture's messages, one list per second.
std::vector<std::vector<std::string>> SecondsOfCapture(const std::string& name) {
  std::ifstream file(std::string(QOR32_CAPTURES_DIR) + "/" + name, std::ios::binary);
  const std::string text{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  const std::string_view bytes = CaptureBytes(text);
  FramerState framer;
  std::vector<std::string> messages;
  FrameChunk(Framing::OncoreMessages, framer,
             std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), messages);
  std::vector<std::vector<std::string>> seconds;
  for (auto& message : messages) {
    if (seconds.empty() || message.starts_with("@@Ha")) seconds.emplace_back();
    seconds.back().push_back(std::move(message));
  }
  return seconds;
}

void LiveSecond(benchmark::State& state, int logKind) {
  const auto seconds = SecondsOfCapture("oncore-m12.log");
  if (seconds.empty()) {
    state.SkipWithError("cannot read capture oncore-m12.log");
    return;
  }
  CBenchClock clock;
  CMemoryProfile profile;
  CRawWindow window;
  CMemoryPortFactory ports;
  CReceiverEngine engine(clock, profile, window, ports);
  engine.SetSearchInProgress(false);
  engine.SetInterfaceType(kMotorolaBinaryRxOnly);
  engine.State().channelCount = 12;
  engine.State().rawDataShown = true;
  CMemoryLogFiles files;
  CDataLogs logs(engine, files, "Version bench");
  engine.SetLogs(&logs);
  LogTypeSettings settings;
  settings.logType = logKind;
  if (!logs.OpenLog(logKind, true, "/logs/bench", settings)) {
    engine.SetLogs(nullptr);
    state.SkipWithError("the log did not open");
    return;
  }

  std::size_t next = 0;
  std::size_t messages = 0;
  for (auto _ : state) {
    for (const auto& message : seconds[next]) engine.Link().receiveList.AddTail(message);
    messages += seconds[next].size();
    engine.DispatchReceived();
    next = (next + 1) % seconds.size();
  }
  state.counters["messages_per_second"] =
      benchmark::Counter(static_cast<double>(messages) / static_cast<double>(state.iterations()));
  state.counters["log_bytes_per_second"] =
      benchmark::Counter(static_cast<double>(files.written) / static_cast<double>(state.iterations()));
  logs.CloseLogs();
  engine.SetLogs(nullptr);
}

BENCHMARK_CAPTURE(LiveSecond, RawDataLog, static_cast<int>(kLogRaw))->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(LiveSecond, PvtLog, static_cast<int>(kLogPvt))->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
