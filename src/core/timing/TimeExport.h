#pragma once
// Handing each second's measurement to a running NTP daemon, which then
// disciplines the clock itself (slew and frequency) instead of having it
// stepped: the sample, the seam the clock routine calls, the settings kept in
// the section "Time Export", and the two wire forms the daemons read, the
// 96-byte shared-memory record and the datagram of the socket reference
// clock, built here as bytes so that their layout is checked without the OS.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "model/IProfile.h"

namespace qor32 {

inline constexpr const char* kTimeExportSection = "Time Export";

// One second: the PC read pcTimeNs when UTC was utcTimeNs.
struct TimeSample {
  std::int64_t pcTimeNs = 0;
  std::int64_t utcTimeNs = 0;
  // True for a 1PPS edge with a fresh label; false for a second that a time
  // message stood in for, whose PC reading carries the message's delay.
  bool pulse = true;
  int leap = 0;        // 0 none, 1 a second is added, 2 a second is taken away
  int precision = -10; // log2 of the sample's uncertainty in seconds

  // UTC minus PC in nanoseconds: what the PC clock must gain.
  std::int64_t OffsetNs() const { return utcTimeNs - pcTimeNs; }
};

struct TimeExportSettings {
  static constexpr int kMaxUnit = 255;
  static constexpr const char* kDefaultSocketPath = "/run/qor32.sock";

  bool shmEnabled = false;
  int shmUnit = 0;  // the segment's key is 0x4E545030 + unit
  bool socketEnabled = false;
  std::string socketPath = kDefaultSocketPath;

  bool AnyEnabled() const { return shmEnabled || socketEnabled; }
  // An out-of-range unit becomes its default and is written back; a socket
  // path is kept as stored (SocketPathProblem says what is wrong with it).
  void Load(IProfile& profile);
  void Save(IProfile& profile) const;
  friend bool operator==(const TimeExportSettings&, const TimeExportSettings&) = default;
};

// Why a socket path cannot be used, or empty when it can: it must be
// absolute and fit a UNIX socket address.
std::string SocketPathProblem(const std::string& path);

// What a sample's export changed: a text for each channel that failed anew
// or works again, so that a failure lasting hours is told once, and whether
// any channel is failing now.
struct TimeExportReport {
  std::vector<std::string> changes;
  bool failing = false;
};

// The daemons' exporters. Both calls come from the engine thread.
class ITimeExport {
 public:
  virtual ~ITimeExport() = default;
  // Opens what the settings ask for and closes the rest. Returns the
  // problems found, one readable text each.
  virtual std::vector<std::string> Configure(const TimeExportSettings& settings) = 0;
  // Hands one sample to every open channel.
  virtual TimeExportReport Export(const TimeSample& sample) = 0;
};

// --- The shared-memory reference clock -----------------------------------------
// The record both NTP daemons read, as laid out on an LP64 Linux (64-bit
// time_t and long): offsets in bytes.
namespace shm {
inline constexpr std::uint32_t kKeyBase = 0x4E545030;  // "NTP0"
inline constexpr std::size_t kSize = 96;
inline constexpr std::size_t kMode = 0;                   // int
inline constexpr std::size_t kCount = 4;                  // int, odd while written
inline constexpr std::size_t kClockSec = 8;               // time_t, the true time
inline constexpr std::size_t kClockUsec = 16;             // int
inline constexpr std::size_t kReceiveSec = 24;            // time_t, the PC's reading
inline constexpr std::size_t kReceiveUsec = 32;           // int
inline constexpr std::size_t kLeap = 36;                  // int, NTP leap indicator
inline constexpr std::size_t kPrecision = 40;             // int, log2 seconds
inline constexpr std::size_t kNsamples = 44;              // int
inline constexpr std::size_t kValid = 48;                 // int
inline constexpr std::size_t kClockNsec = 52;             // unsigned
inline constexpr std::size_t kReceiveNsec = 56;           // unsigned
inline constexpr std::size_t kDummy = 60;                 // int[8]
// Mode 1: the reader takes the values only when count is the same before
// and after its read.
inline constexpr int kModeCountBracket = 1;
}  // namespace shm

using ShmRecord = std::array<std::uint8_t, shm::kSize>;

// The record of a sample, with mode 1, the given count and valid set. The
// writer copies everything but count and valid inside its count bracket.
ShmRecord EncodeShmRecord(const TimeSample& sample, int count);
inline std::uint32_t ShmKeyOfUnit(int unit) { return shm::kKeyBase + static_cast<std::uint32_t>(unit); }

// --- The socket reference clock ------------------------------------------------
namespace sock {
inline constexpr std::uint32_t kMagic = 0x534f434b;  // "SOCK"
inline constexpr std::size_t kSize = 40;
inline constexpr std::size_t kTvSec = 0;    // time_t, the PC's reading
inline constexpr std::size_t kTvUsec = 8;   // suseconds_t (long)
inline constexpr std::size_t kOffset = 16;  // double, true time minus the PC's, seconds
inline constexpr std::size_t kPulse = 24;   // int
inline constexpr std::size_t kLeap = 28;    // int, 0 none, 1 insert, 2 delete
inline constexpr std::size_t kPad = 32;     // int
inline constexpr std::size_t kMagicAt = 36; // int
}  // namespace sock

using SockDatagram = std::array<std::uint8_t, sock::kSize>;

// The datagram of a sample. Its pulse flag stays 0: that flag tells the
// daemon the sample knows only the fraction of the second and needs another
// source for the rest, and ours always carry the whole labelled second.
SockDatagram EncodeSockSample(const TimeSample& sample);

// --- Precision ---------------------------------------------------------------------
inline constexpr int kMinPrecision = -30;  // about a nanosecond
inline constexpr int kMaxPrecision = -1;   // half a second
// A second without an edge: a message's arrival at serial speed wanders by
// tens of milliseconds.
inline constexpr int kMessageDrivenPrecision = -4;
// Edges before the jitter is measured: a user-space wait on a modem line.
inline constexpr int kUnmeasuredEdgePrecision = -10;

// log2 of a time in seconds, rounded up so that the stated precision is
// never better than the measured one, clamped to the range above.
int PrecisionOfNs(double ns);

// The jitter of the edge stamps: the smoothed mean of the change in PC minus
// UTC from one edge to the next. A change beyond 10 ms is a step of the
// clock, not jitter, and starts the measurement anew.
class CEdgeJitter {
 public:
  static constexpr std::int64_t kStepNs = 10'000'000;
  static constexpr int kSmoothing = 16;

  void Add(std::int64_t offsetNs);
  void Reset() { seen_ = 0; }
  bool Measured() const { return seen_ >= 2; }
  double JitterNs() const { return jitterNs_; }
  int Precision() const { return Measured() ? PrecisionOfNs(jitterNs_) : kUnmeasuredEdgePrecision; }

 private:
  int seen_ = 0;
  std::int64_t lastOffsetNs_ = 0;
  double jitterNs_ = 0;
};

}  // namespace qor32
