#include "platform/posix/TimeExport.h"

#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <fmt/format.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <ctime>

namespace qor32 {
namespace {

// The record as the daemons' headers declare it on this machine; the byte
// offsets the core writes must be its offsets.
struct NativeShmTime {
  int mode;
  int count;
  time_t clockTimeStampSec;
  int clockTimeStampUSec;
  time_t receiveTimeStampSec;
  int receiveTimeStampUSec;
  int leap;
  int precision;
  int nsamples;
  int valid;
  unsigned clockTimeStampNSec;
  unsigned receiveTimeStampNSec;
  int dummy[8];
};
static_assert(sizeof(NativeShmTime) == shm::kSize);
static_assert(offsetof(NativeShmTime, count) == shm::kCount);
static_assert(offsetof(NativeShmTime, clockTimeStampSec) == shm::kClockSec);
static_assert(offsetof(NativeShmTime, receiveTimeStampSec) == shm::kReceiveSec);
static_assert(offsetof(NativeShmTime, leap) == shm::kLeap);
static_assert(offsetof(NativeShmTime, valid) == shm::kValid);
static_assert(offsetof(NativeShmTime, receiveTimeStampNSec) == shm::kReceiveNsec);
static_assert(offsetof(NativeShmTime, dummy) == shm::kDummy);

struct NativeSockSample {
  timeval tv;
  double offset;
  int pulse;
  int leap;
  int pad;
  int magic;
};
static_assert(sizeof(NativeSockSample) == sock::kSize);
static_assert(offsetof(NativeSockSample, offset) == sock::kOffset);
static_assert(offsetof(NativeSockSample, pulse) == sock::kPulse);
static_assert(offsetof(NativeSockSample, magic) == sock::kMagicAt);

std::string SystemText(int error) { return std::strerror(error); }

std::string KeyText(key_t key) { return fmt::format("0x{:08x}", static_cast<std::uint32_t>(key)); }

}  // namespace

// --- Shared memory ---------------------------------------------------------------------

std::string ShmSegmentRefusal(const ShmSegmentFacts& facts, uid_t self) {
  const auto trusted = [self](uid_t user) { return user == self || user == 0; };
  if (!trusted(facts.owner) || !trusted(facts.creator))
    return fmt::format("it belongs to user {} and was made by user {}; only a segment that this user ({}) or "
                       "root owns and made is used, as its maker can always write it.",
                       facts.owner, facts.creator, self);
  if ((facts.mode & 077) != 0)
    return fmt::format("it allows access to others (mode {:03o}); only its owner may have access.",
                       facts.mode & 0777);
  if (facts.size != shm::kSize)
    return fmt::format("it exists with {} bytes, not the {}-byte record.", facts.size, shm::kSize);
  return {};
}

std::unique_ptr<CShmSegment> CShmSegment::Open(key_t key, std::string* error) {
  auto fail = [&](std::string text) {
    if (error) *error = fmt::format("shared memory segment {}: {}", KeyText(key), text);
    return nullptr;
  };
  const int id = shmget(key, shm::kSize, IPC_CREAT | 0600);
  if (id < 0) {
    const int e = errno;
    if (e == EACCES)
      return fail("permission denied; it belongs to another user (a daemon started first with wider "
                  "rights?). Remove it with ipcrm, or start this program before the daemon.");
    if (e == EINVAL) return fail("it exists with another size than the 96-byte record");
    return fail(SystemText(e));
  }
  shmid_ds info{};
  if (shmctl(id, IPC_STAT, &info) != 0) return fail(SystemText(errno));
  const ShmSegmentFacts facts{info.shm_perm.uid, info.shm_perm.cuid, info.shm_perm.mode & 0777u,
                              static_cast<std::size_t>(info.shm_segsz)};
  if (std::string refusal = ShmSegmentRefusal(facts, geteuid()); !refusal.empty()) {
    refusal += fmt::format(" Remove it with \"ipcrm -M {}\" and start this program before the daemon.", KeyText(key));
    return fail(std::move(refusal));
  }
  void* memory = shmat(id, nullptr, 0);
  if (memory == reinterpret_cast<void*>(-1)) return fail(SystemText(errno));
  return std::unique_ptr<CShmSegment>(new CShmSegment(id, memory));
}

CShmSegment::~CShmSegment() { shmdt(memory_); }

void CShmSegment::Write(const TimeSample& sample) {
  auto* bytes = static_cast<std::uint8_t*>(memory_);
  auto* record = static_cast<NativeShmTime*>(memory_);
  std::atomic_ref<int> count(record->count);
  std::atomic_ref<int> valid(record->valid);
  valid.store(0);
  const int before = count.fetch_add(1) + 1;  // odd: a reader now finds a clash
  std::atomic_thread_fence(std::memory_order_seq_cst);
  const ShmRecord encoded = EncodeShmRecord(sample, before);
  // Everything but count and valid.
  std::memcpy(bytes + shm::kMode, encoded.data() + shm::kMode, shm::kCount - shm::kMode);
  std::memcpy(bytes + shm::kClockSec, encoded.data() + shm::kClockSec, shm::kValid - shm::kClockSec);
  std::memcpy(bytes + shm::kClockNsec, encoded.data() + shm::kClockNsec, shm::kSize - shm::kClockNsec);
  std::atomic_thread_fence(std::memory_order_seq_cst);
  count.fetch_add(1);
  valid.store(1);
}

// --- The socket --------------------------------------------------------------------------

std::unique_ptr<CSockSender> CSockSender::Open(const std::string& path, std::string* error) {
  if (std::string problem = SocketPathProblem(path); !problem.empty()) {
    if (error) *error = problem;
    return nullptr;
  }
  const int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    if (error) *error = "cannot make a datagram socket: " + SystemText(errno);
    return nullptr;
  }
  return std::unique_ptr<CSockSender>(new CSockSender(path, fd));
}

CSockSender::~CSockSender() { close(fd_); }

int CSockSender::Send(const TimeSample& sample) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path_.data(), path_.size());
  const SockDatagram datagram = EncodeSockSample(sample);
  const ssize_t sent = sendto(fd_, datagram.data(), datagram.size(), MSG_DONTWAIT | MSG_NOSIGNAL,
                              reinterpret_cast<const sockaddr*>(&address), sizeof address);
  if (sent < 0) return errno;
  return sent == static_cast<ssize_t>(datagram.size()) ? 0 : EMSGSIZE;
}

// --- The exporter ---------------------------------------------------------------------

CPosixTimeExport::~CPosixTimeExport() = default;

std::vector<std::string> CPosixTimeExport::Configure(const TimeExportSettings& settings) {
  std::vector<std::string> problems;
  const bool shmChanged = settings.shmEnabled != settings_.shmEnabled || settings.shmUnit != settings_.shmUnit;
  if (!settings.shmEnabled) {
    shm_.reset();
  } else if (shmChanged || !shm_) {
    shm_.reset();
    std::string error;
    shm_ = CShmSegment::Open(static_cast<key_t>(keyBase_ + static_cast<std::uint32_t>(settings.shmUnit)), &error);
    if (!shm_) problems.push_back(fmt::format("SHM unit {}, {}", settings.shmUnit, error));
  }
  if (!settings.socketEnabled) {
    sock_.reset();
  } else if (!sock_ || sock_->Path() != settings.socketPath) {
    sock_.reset();
    std::string error;
    sock_ = CSockSender::Open(settings.socketPath, &error);
    if (!sock_) problems.push_back("socket " + settings.socketPath + ": " + error);
  }
  sockProblem_.clear();
  settings_ = settings;
  return problems;
}

TimeExportReport CPosixTimeExport::Export(const TimeSample& sample) {
  TimeExportReport report;
  if (shm_) {
    shm_->Write(sample);
    shmExported_.fetch_add(1, std::memory_order_relaxed);
  }
  if (sock_) {
    const int error = sock_->Send(sample);
    if (error == 0) sockExported_.fetch_add(1, std::memory_order_relaxed);
    std::string problem;
    if (error != 0) {
      problem = "cannot send to " + sock_->Path() + ": " + SystemText(error);
      if (error == ENOENT || error == ECONNREFUSED) problem += " (is the daemon running with its SOCK reference clock?)";
    }
    if (problem != sockProblem_)
      report.changes.push_back(problem.empty() ? "sending to " + sock_->Path() + " works again" : problem);
    sockProblem_ = std::move(problem);
    report.failing = !sockProblem_.empty();
  }
  return report;
}

}  // namespace qor32
