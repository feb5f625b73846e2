#pragma once
// The two channels to a running NTP daemon: the System V shared-memory
// segment of its SHM reference clock, and a datagram to the UNIX socket of a
// SOCK reference clock; and the exporter that runs them for the engine.

#include <sys/types.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "timing/TimeExport.h"

namespace qor32 {

// What the system says of a segment that exists.
struct ShmSegmentFacts {
  uid_t owner = 0;    // shm_perm.uid
  uid_t creator = 0;  // shm_perm.cuid
  unsigned mode = 0;  // the permission bits
  std::size_t size = 0;
};

// Why a segment that exists must not carry this user's samples, or empty
// when it may. Linux gives a segment's creator the owner's rights for good,
// even after the segment was handed to another user: so both its owner and
// its creator must be this user or root, no one else may have any access,
// and it must be the record's size. Anyone else who could write it could
// feed the daemon a false time.
std::string ShmSegmentRefusal(const ShmSegmentFacts& facts, uid_t self);

// One attached shared-memory segment of the 96-byte record.
class CShmSegment {
 public:
  // Attaches the segment of key, creating it owner-only (0600) when it does
  // not exist. A segment that exists is used only when ShmSegmentRefusal
  // finds nothing against it. Null, with a readable reason that names the
  // key, owner and creator in error, otherwise.
  static std::unique_ptr<CShmSegment> Open(key_t key, std::string* error);
  ~CShmSegment();  // detaches; the segment stays for the daemon

  // Writes the sample in mode 1: valid cleared, count made odd, the record,
  // count made even, valid set.
  void Write(const TimeSample& sample);
  int Id() const { return id_; }

 private:
  CShmSegment(int id, void* memory) : id_(id), memory_(memory) {}
  int id_;
  void* memory_;
};

// A non-blocking datagram socket that sends to one path.
class CSockSender {
 public:
  // Null with the reason for a path that cannot be a socket address or a
  // socket that cannot be made.
  static std::unique_ptr<CSockSender> Open(const std::string& path, std::string* error);
  ~CSockSender();
  // Sends one sample. Returns 0 or the errno: the daemon not listening
  // (ENOENT, ECONNREFUSED) or behind (EAGAIN) loses that second, no more.
  int Send(const TimeSample& sample);
  const std::string& Path() const { return path_; }

 private:
  CSockSender(std::string path, int fd) : path_(std::move(path)), fd_(fd) {}
  std::string path_;
  int fd_;
};

// The engine's exporter: the channels the settings enable, each failure told
// once and its end told once.
class CPosixTimeExport : public ITimeExport {
 public:
  // keyBase: the first unit's key; tests use their own so as never to meet a
  // daemon's segment.
  explicit CPosixTimeExport(std::uint32_t keyBase = shm::kKeyBase) : keyBase_(keyBase) {}
  ~CPosixTimeExport() override;

  std::vector<std::string> Configure(const TimeExportSettings& settings) override;
  TimeExportReport Export(const TimeSample& sample) override;

  // The segment in use, or -1.
  int ShmId() const { return shm_ ? shm_->Id() : -1; }
  // Seconds handed over since the start, by channel; from any thread.
  std::uint64_t ShmExported() const { return shmExported_.load(); }
  std::uint64_t SockExported() const { return sockExported_.load(); }

 private:
  TimeExportSettings settings_;
  std::uint32_t keyBase_;
  std::unique_ptr<CShmSegment> shm_;
  std::unique_ptr<CSockSender> sock_;
  std::string sockProblem_;  // the failure last told, empty while it works
  std::atomic<std::uint64_t> shmExported_{0};
  std::atomic<std::uint64_t> sockExported_{0};
};

}  // namespace qor32
