// The exporter against the 12-channel virtual receiver with a PC clock that
// is off: a reader of the shared-memory segment written from the daemons'
// documented layout, and a socket bound where the daemon's would be, each
// find one valid sample a second with the PC clock's error. Then what is
// refused or fails, and that a failure is told once.
#include <gtest/gtest.h>

#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <optional>

#include <fmt/format.h>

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

TEST(ShmSegmentRefusal, OnlyASegmentThisUserOrRootOwnsAndMadeWithNoAccessForOthersAndOfTheRecordsSize) {
  constexpr uid_t kMe = 1000, kOther = 1001, kRoot = 0;
  struct Case {
    uid_t owner, creator;
    unsigned mode;
    std::size_t size;
    const char* why;  // in the refusal, or null when the segment is used
  };
  const Case cases[] = {
      {kMe, kMe, 0600, 96, nullptr},
      {kRoot, kRoot, 0600, 96, nullptr},     // a daemon running as root made it first
      {kMe, kRoot, 0600, 96, nullptr},       // root handed it to this user
      {kRoot, kMe, 0400, 96, nullptr},
      {kMe, kOther, 0600, 96, "belongs to user 1000 and was made by user 1001"},  // handed over by its maker
      {kRoot, kOther, 0600, 96, "made by user 1001"},
      {kOther, kMe, 0600, 96, "belongs to user 1001"},
      {kOther, kOther, 0600, 96, "belongs to user 1001 and was made by user 1001"},
      {kMe, kMe, 0620, 96, "(mode 620)"},
      {kMe, kMe, 0604, 96, "(mode 604)"},
      {kMe, kMe, 0640, 96, "(mode 640)"},
      {kMe, kMe, 0666, 96, "(mode 666)"},
      {kMe, kMe, 0600, 128, "with 128 bytes"},
      {kMe, kMe, 0600, 16, "with 16 bytes"},
      {kOther, kOther, 0666, 16, "belongs to user 1001"},  // the owner is said first
  };
  for (const Case& c : cases) {
    const std::string refusal = ShmSegmentRefusal({c.owner, c.creator, c.mode, c.size}, kMe);
    if (c.why == nullptr) {
      EXPECT_EQ(refusal, "") << c.owner << "/" << c.creator;
    } else {
      EXPECT_NE(refusal.find(c.why), std::string::npos) << refusal;
    }
  }
  // Root itself trusts only root.
  EXPECT_NE(ShmSegmentRefusal({kRoot, kOther, 0600, 96}, kRoot), "");
  EXPECT_EQ(ShmSegmentRefusal({kRoot, kRoot, 0600, 96}, kRoot), "");
}

// Another user makes the segment owner-only and hands it to this user, as
// an attacker who wants to write the daemon's time would: the maker keeps
// its rights, so the segment is refused with its key, owner and maker.
TEST_F(TimeExportToDaemons, ASegmentMadeByAnotherUserAndHandedOverIsRefused) {
  if (geteuid() != 0) GTEST_SKIP() << "making a segment as another user needs root (CAP_SETUID)";
  constexpr uid_t kNobody = 65534;
  const std::uint32_t key = keyBase_ + 1;
  RemoveSegment(key);
  const uid_t me = geteuid();
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Only system calls in the child of a threaded program.
    if (syscall(SYS_setresgid, kNobody, kNobody, kNobody) != 0 || syscall(SYS_setresuid, kNobody, kNobody, kNobody) != 0)
      _exit(2);
    const int id = shmget(static_cast<key_t>(key), sizeof(ShmTime), IPC_CREAT | IPC_EXCL | 0600);
    if (id < 0) _exit(3);
    shmid_ds info{};
    if (shmctl(id, IPC_STAT, &info) != 0) _exit(4);
    info.shm_perm.uid = me;
    if (shmctl(id, IPC_SET, &info) != 0) _exit(5);
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 2) GTEST_SKIP() << "this system does not let root become user 65534";
  ASSERT_EQ(WEXITSTATUS(status), 0) << "the other user's segment could not be made and handed over";
  shmid_ds info{};
  const int id = shmget(static_cast<key_t>(key), 0, 0);
  ASSERT_GE(id, 0);
  ASSERT_EQ(shmctl(id, IPC_STAT, &info), 0);
  ASSERT_EQ(info.shm_perm.uid, me);
  ASSERT_EQ(info.shm_perm.cuid, kNobody);

  CPosixTimeExport exporter(keyBase_);
  const auto problems = exporter.Configure(TimeExportSettings{true, 1, false, "/run/x.sock"});
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_NE(problems[0].find(fmt::format("segment 0x{:08x}", key)), std::string::npos) << problems[0];
  EXPECT_NE(problems[0].find(fmt::format("belongs to user {} and was made by user {}", me, kNobody)),
            std::string::npos)
      << problems[0];
  EXPECT_EQ(exporter.ShmId(), -1);
  // Nothing was written into it.
  auto* shm = static_cast<ShmTime*>(shmat(id, nullptr, SHM_RDONLY));
  ASSERT_NE(shm, reinterpret_cast<ShmTime*>(-1));
  EXPECT_EQ(shm->count, 0);
  EXPECT_EQ(shm->valid, 0);
  shmdt(shm);
  RemoveSegment(key);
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
