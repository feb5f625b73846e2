// The exporter against the 12-channel virtual receiver with a PC clock that
// is off: a reader of the shared-memory segment written from the daemons'
// documented layout, and a socket bound where the daemon's would be, each
// find one valid sample a second with the PC clock's error. Then what is
// refused or fails, and that a failure is told once.
#include <gtest/gtest.h>

#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <optional>

#include "engine/ReceiverEngine.h"
#include "nav/GpsNav.h"
#include "platform/posix/TimeExport.h"
#include "sim/OncoreReceiver.h"

#include "core/SimulatedReceiverTest.h"

namespace qor32 {
namespace {

using namespace std::chrono_literals;

// The reference clock segment as the daemons' documentation declares it.
struct ShmTime {
  int mode;
  volatile int count;
  time_t clockTimeStampSec;
  int clockTimeStampUSec;
  time_t receiveTimeStampSec;
  int receiveTimeStampUSec;
  int leap;
  int precision;
  int nsamples;
  volatile int valid;
  unsigned clockTimeStampNSec;
  unsigned receiveTimeStampNSec;
  int dummy[8];
};

struct ShmReading {
  std::int64_t clockNs;
  std::int64_t receiveNs;
  int leap;
  int precision;
};

// Reads as a daemon does in mode 1: only a valid record whose count did not
// change during the read; valid is then cleared.
std::optional<ShmReading> ReadShm(ShmTime* shm) {
  if (shm->valid == 0) return std::nullopt;
  const int count = shm->count;
  std::atomic_thread_fence(std::memory_order_seq_cst);
  ShmReading r{std::int64_t{shm->clockTimeStampSec} * 1'000'000'000 + shm->clockTimeStampNSec,
               std::int64_t{shm->receiveTimeStampSec} * 1'000'000'000 + shm->receiveTimeStampNSec, shm->leap,
               shm->precision};
  const bool usecAgrees = shm->clockTimeStampUSec == static_cast<int>(shm->clockTimeStampNSec / 1000) &&
                          shm->receiveTimeStampUSec == static_cast<int>(shm->receiveTimeStampNSec / 1000);
  std::atomic_thread_fence(std::memory_order_seq_cst);
  if (shm->count != count || shm->mode != 1 || !usecAgrees) return std::nullopt;
  shm->valid = 0;
  return r;
}

struct SockSample {
  timeval tv;
  double offset;
  int pulse;
  int leap;
  int pad;
  int magic;
};

// Keys of our own, far from the daemons' 0x4E545030 + unit.
std::uint32_t TestKeyBase() { return 0x7A000000u + (static_cast<std::uint32_t>(getpid()) & 0xFFFFu) * 16u; }

void RemoveSegment(std::uint32_t key) {
  const int id = shmget(static_cast<key_t>(key), 0, 0);
  if (id >= 0) shmctl(id, IPC_RMID, nullptr);
}

class DaemonSocket {
 public:
  explicit DaemonSocket(std::string path) : path_(std::move(path)) {
    fd_ = socket(AF_UNIX, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path_.c_str(), sizeof address.sun_path - 1);
    unlink(path_.c_str());
    bound_ = bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  }
  ~DaemonSocket() {
    close(fd_);
    unlink(path_.c_str());
  }
  bool Bound() const { return bound_; }
  // Every datagram waiting, with the size each had.
  std::vector<std::pair<ssize_t, SockSample>> Take() {
    std::vector<std::pair<ssize_t, SockSample>> out;
    for (;;) {
      SockSample s{};
      const ssize_t n = recv(fd_, &s, sizeof s, 0);
      if (n < 0) return out;
      out.emplace_back(n, s);
    }
  }

 private:
  std::string path_;
  int fd_ = -1;
  bool bound_ = false;
};

class TempDir {
 public:
  TempDir() {
    char name[] = "/tmp/qor32-export-XXXXXX";
    path_ = mkdtemp(name);
  }
  ~TempDir() { std::filesystem::remove_all(path_); }
  std::string operator/(const std::string& leaf) const { return path_ + "/" + leaf; }

 private:
  std::string path_;
};

class TimeExportToDaemons : public sim::test::SimulatedReceiverTest {
 protected:
  void Start(std::chrono::nanoseconds pcAhead, const TimeExportSettings& exporting) {
    sim::SimulatorOptions options;
    options.utcMinusPc = -pcAhead;
    Attach(std::make_unique<sim::COncoreReceiver>(), Link{"Motorola Binary"}, options, &navigation_);
    engine_->SetTimeExport(&export_);
    engine_->ApplyTimeExportSettings(exporting);
    engine_->BeginInitialization();
  }
  ~TimeExportToDaemons() override {
    if (engine_) engine_->Shutdown();
    engine_.reset();
    for (int unit = 0; unit < 4; ++unit) RemoveSegment(keyBase_ + static_cast<std::uint32_t>(unit));
  }

  std::uint32_t keyBase_ = TestKeyBase();
  CGpsNav navigation_{profile_};
  CPosixTimeExport export_{keyBase_};
  TempDir dir_;
};

TEST_F(TimeExportToDaemons, TheSegmentAndTheSocketEachGetOneValidSampleASecondWithThePcClocksError) {
  constexpr std::int64_t kPcAheadNs = 2'345'678'912;
  DaemonSocket daemon(dir_ / "refclock.sock");
  ASSERT_TRUE(daemon.Bound());
  TimeExportSettings exporting{true, 2, true, dir_ / "refclock.sock"};
  Start(std::chrono::nanoseconds(kPcAheadNs), exporting);
  ASSERT_GE(export_.ShmId(), 0);
  shmid_ds info{};
  ASSERT_EQ(shmctl(export_.ShmId(), IPC_STAT, &info), 0);
  EXPECT_EQ(info.shm_perm.mode & 0777, 0600u);
  EXPECT_EQ(info.shm_segsz, sizeof(ShmTime));
  auto* shm = static_cast<ShmTime*>(shmat(export_.ShmId(), nullptr, 0));
  ASSERT_NE(shm, reinterpret_cast<ShmTime*>(-1));

  const double expectedPcMinusUtc = static_cast<double>(kPcAheadNs + sim::test::CSimLinkBridge::kLineWakeUpNs);
  int ticks = 0, shmSamples = 0, sockSamples = 0, extraDatagrams = 0;
  std::int64_t lastClockNs = 0;
  int lastPrecision = 0;
  RunSeconds(180, 1ms, [&] {
    ++ticks;
    if (auto r = ReadShm(shm)) {
      ++shmSamples;
      EXPECT_NEAR(static_cast<double>(r->receiveNs - r->clockNs), expectedPcMinusUtc, 1'000);
      // The labelled second, less the receiver's own delay it shifts its
      // edge by (tens of ns).
      const std::int64_t intoSecond = (r->clockNs + 500'000'000) % 1'000'000'000 - 500'000'000;
      EXPECT_LT(std::abs(intoSecond), 1'000) << r->clockNs;
      if (lastClockNs != 0) {
        EXPECT_EQ(r->clockNs - lastClockNs, 1'000'000'000);
      }
      lastClockNs = r->clockNs;
      EXPECT_EQ(r->leap, 0);
      // Unmeasured at first, then the smoothed jitter of the stamps.
      EXPECT_LE(r->precision, kUnmeasuredEdgePrecision);
      EXPECT_GE(r->precision, kMinPrecision);
      lastPrecision = r->precision;
    }
    const auto datagrams = daemon.Take();
    if (datagrams.size() > 1) extraDatagrams += static_cast<int>(datagrams.size()) - 1;
    for (const auto& [size, s] : datagrams) {
      ++sockSamples;
      EXPECT_EQ(size, 40);
      EXPECT_EQ(static_cast<unsigned>(s.magic), 0x534f434bu);
      EXPECT_EQ(s.pulse, 0);
      EXPECT_NEAR(-s.offset * 1e9, expectedPcMinusUtc, 1'000);
      // The PC's reading is the edge stamp, the true time that plus offset.
      const double trueTime = static_cast<double>(s.tv.tv_sec) + s.tv.tv_usec * 1e-6 + s.offset;
      EXPECT_NEAR(trueTime - std::round(trueTime), 0.0, 1e-6);
    }
  });
  shmdt(shm);
  EXPECT_GT(shmSamples, 170);
  EXPECT_EQ(sockSamples, shmSamples);
  EXPECT_EQ(extraDatagrams, 0);
  EXPECT_EQ(clock_.Sets(), 0);
  EXPECT_LE(lastPrecision, -22);  // the simulated edges wander by tens of nanoseconds
  std::printf("%d ticks: %d segment samples, %d datagrams, precision at the end %d\n", ticks, shmSamples,
              sockSamples, lastPrecision);
}

TEST_F(TimeExportToDaemons, ASegmentOthersCouldWriteOrOfAnotherSizeIsRefused) {
  struct Case {
    std::size_t size;
    int mode;
    const char* why;
  };
  const Case cases[] = {
      {sizeof(ShmTime), 0666, "allows access to others (mode 666)"},
      {sizeof(ShmTime), 0620, "allows access to others (mode 620)"},
      {128, 0600, "with 128 bytes"},
      {16, 0600, "another size"},
  };
  for (const Case& c : cases) {
    const std::uint32_t key = keyBase_ + 3;
    RemoveSegment(key);
    ASSERT_GE(shmget(static_cast<key_t>(key), c.size, IPC_CREAT | IPC_EXCL | c.mode), 0);
    CPosixTimeExport exporter(keyBase_);
    const auto problems = exporter.Configure(TimeExportSettings{true, 3, false, "/run/x.sock"});
    ASSERT_EQ(problems.size(), 1u) << c.why;
    EXPECT_NE(problems[0].find(c.why), std::string::npos) << problems[0];
    EXPECT_EQ(exporter.ShmId(), -1);
    RemoveSegment(key);
  }
}

TEST_F(TimeExportToDaemons, ASocketWithoutADaemonIsToldOnceAndItsReturnOnce) {
  const std::string path = dir_ / "later.sock";
  CPosixTimeExport exporter(keyBase_);
  ASSERT_TRUE(exporter.Configure(TimeExportSettings{false, 0, true, path}).empty());
  TimeSample sample;
  sample.pcTimeNs = sample.utcTimeNs = 1'796'040'000'000'000'000LL;
  const TimeExportReport first = exporter.Export(sample);
  ASSERT_EQ(first.changes.size(), 1u);
  EXPECT_NE(first.changes[0].find("cannot send to " + path + ": No such file or directory"), std::string::npos);
  EXPECT_TRUE(first.failing);
  for (int i = 0; i < 5; ++i) {
    const TimeExportReport again = exporter.Export(sample);
    EXPECT_TRUE(again.changes.empty());
    EXPECT_TRUE(again.failing);
  }
  DaemonSocket daemon(path);
  ASSERT_TRUE(daemon.Bound());
  const TimeExportReport back = exporter.Export(sample);
  ASSERT_EQ(back.changes.size(), 1u);
  EXPECT_EQ(back.changes[0], "sending to " + path + " works again");
  EXPECT_FALSE(back.failing);
  EXPECT_EQ(daemon.Take().size(), 1u);

  // A path that is not absolute is refused before any socket is made.
  const auto problems = exporter.Configure(TimeExportSettings{false, 0, true, "relative.sock"});
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_NE(problems[0].find("must be absolute"), std::string::npos);
  EXPECT_TRUE(exporter.Export(sample).changes.empty());
}

}  // namespace
}  // namespace qor32
