// The cost of handing one second to an NTP daemon: building the two wire
// forms, writing the shared-memory record, and sending the datagram to a
// bound socket. It runs once a second on the engine thread, right after the
// clock routine measured the edge.
#include <benchmark/benchmark.h>

#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "platform/posix/TimeExport.h"
#include "timing/TimeExport.h"

namespace {

using namespace qor32;

TimeSample Sample() {
  TimeSample s;
  s.utcTimeNs = 1'796'040'007'000'000'000LL;
  s.pcTimeNs = s.utcTimeNs - 1'234'567;
  s.precision = -20;
  return s;
}

void BM_EncodeShmRecord(benchmark::State& state) {
  const TimeSample sample = Sample();
  int count = 0;
  for (auto _ : state) benchmark::DoNotOptimize(EncodeShmRecord(sample, count += 2));
}
BENCHMARK(BM_EncodeShmRecord);

void BM_EncodeSockSample(benchmark::State& state) {
  const TimeSample sample = Sample();
  for (auto _ : state) benchmark::DoNotOptimize(EncodeSockSample(sample));
}
BENCHMARK(BM_EncodeSockSample);

// A key of our own, never a daemon's; the segment is removed at the end.
void BM_ShmWrite(benchmark::State& state) {
  const key_t key = static_cast<key_t>(0x7B000000u + (static_cast<unsigned>(getpid()) & 0xFFFFu));
  std::string error;
  auto segment = CShmSegment::Open(key, &error);
  if (!segment) {
    state.SkipWithError(error.c_str());
    return;
  }
  const TimeSample sample = Sample();
  for (auto _ : state) segment->Write(sample);
  const int id = segment->Id();
  segment.reset();
  shmctl(id, IPC_RMID, nullptr);
}
BENCHMARK(BM_ShmWrite);

void BM_SockSend(benchmark::State& state) {
  char dir[] = "/tmp/qor32-bench-XXXXXX";
  const std::string path = std::string(mkdtemp(dir)) + "/daemon.sock";
  const int daemon = socket(AF_UNIX, SOCK_DGRAM | SOCK_NONBLOCK, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  bind(daemon, reinterpret_cast<sockaddr*>(&address), sizeof address);
  std::string error;
  auto sender = CSockSender::Open(path, &error);
  const TimeSample sample = Sample();
  char buffer[64];
  for (auto _ : state) {
    if (sender->Send(sample) != 0) state.SkipWithError("send failed");
    state.PauseTiming();
    while (recv(daemon, buffer, sizeof buffer, 0) > 0) {
    }
    state.ResumeTiming();
  }
  close(daemon);
  unlink(path.c_str());
  rmdir(dir);
}
BENCHMARK(BM_SockSend);

}  // namespace

BENCHMARK_MAIN();
