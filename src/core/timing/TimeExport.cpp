#include "timing/TimeExport.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace qor32 {
namespace {

// sun_path of a UNIX socket address on Linux holds 108 bytes with the
// final NUL.
constexpr std::size_t kMaxSocketPath = 107;

template <typename T, std::size_t N>
void Put(std::array<std::uint8_t, N>& bytes, std::size_t at, T value) {
  static_assert(std::is_trivially_copyable_v<T>);
  std::memcpy(bytes.data() + at, &value, sizeof value);
}

std::int64_t FloorDiv(std::int64_t a, std::int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

struct SplitTime {
  std::int64_t seconds;
  std::int64_t nanoseconds;  // 0..999999999
};

SplitTime Split(std::int64_t ns) {
  const std::int64_t seconds = FloorDiv(ns, 1'000'000'000);
  return {seconds, ns - seconds * 1'000'000'000};
}

}  // namespace

void TimeExportSettings::Load(IProfile& profile) {
  const TimeExportSettings d;
  const char* s = kTimeExportSection;
  shmEnabled = profile.GetInt(s, "Shm Enabled", 0) != 0;
  shmUnit = profile.GetInt(s, "Shm Unit", d.shmUnit);
  if (shmUnit < 0 || shmUnit > kMaxUnit) {
    shmUnit = d.shmUnit;
    profile.WriteInt(s, "Shm Unit", shmUnit);
  }
  socketEnabled = profile.GetInt(s, "Socket Enabled", 0) != 0;
  // A path that cannot be used is kept as the user wrote it, not replaced
  // by another: the socket is refused with the reason when it is opened,
  // and the dialog shows it to be mended.
  socketPath = profile.GetString(s, "Socket Path", d.socketPath);
}

void TimeExportSettings::Save(IProfile& profile) const {
  const char* s = kTimeExportSection;
  profile.WriteInt(s, "Shm Enabled", shmEnabled ? 1 : 0);
  profile.WriteInt(s, "Shm Unit", shmUnit);
  profile.WriteInt(s, "Socket Enabled", socketEnabled ? 1 : 0);
  profile.WriteString(s, "Socket Path", socketPath);
}

std::string SocketPathProblem(const std::string& path) {
  if (path.empty() || path.front() != '/') return "The socket path must be absolute (begin with /).";
  if (path.find('\0') != std::string::npos) return "The socket path must not contain a NUL character.";
  if (path.size() > kMaxSocketPath)
    return "The socket path is too long (at most " + std::to_string(kMaxSocketPath) + " characters).";
  return {};
}

ShmRecord EncodeShmRecord(const TimeSample& sample, int count) {
  ShmRecord record{};
  const SplitTime clock = Split(sample.utcTimeNs);
  const SplitTime receive = Split(sample.pcTimeNs);
  Put(record, shm::kMode, std::int32_t{shm::kModeCountBracket});
  Put(record, shm::kCount, std::int32_t{count});
  Put(record, shm::kClockSec, std::int64_t{clock.seconds});
  Put(record, shm::kClockUsec, static_cast<std::int32_t>(clock.nanoseconds / 1000));
  Put(record, shm::kReceiveSec, std::int64_t{receive.seconds});
  Put(record, shm::kReceiveUsec, static_cast<std::int32_t>(receive.nanoseconds / 1000));
  Put(record, shm::kLeap, std::int32_t{sample.leap});
  Put(record, shm::kPrecision, std::int32_t{sample.precision});
  Put(record, shm::kNsamples, std::int32_t{0});
  Put(record, shm::kValid, std::int32_t{1});
  Put(record, shm::kClockNsec, static_cast<std::uint32_t>(clock.nanoseconds));
  Put(record, shm::kReceiveNsec, static_cast<std::uint32_t>(receive.nanoseconds));
  return record;
}

SockDatagram EncodeSockSample(const TimeSample& sample) {
  SockDatagram datagram{};
  const SplitTime pc = Split(sample.pcTimeNs);
  // The offset is taken whole in nanoseconds before it becomes a double, so
  // that the epoch's size costs no precision.
  const double offset = static_cast<double>(sample.OffsetNs()) / 1e9;
  Put(datagram, sock::kTvSec, std::int64_t{pc.seconds});
  Put(datagram, sock::kTvUsec, std::int64_t{pc.nanoseconds / 1000});
  // The PC reading was cut to whole microseconds: the offset takes the rest,
  // so that reading plus offset is still the true time to the nanosecond.
  Put(datagram, sock::kOffset, offset + static_cast<double>(pc.nanoseconds % 1000) / 1e9);
  Put(datagram, sock::kPulse, std::int32_t{0});
  Put(datagram, sock::kLeap, std::int32_t{sample.leap});
  Put(datagram, sock::kPad, std::int32_t{0});
  Put(datagram, sock::kMagicAt, sock::kMagic);
  return datagram;
}

int PrecisionOfNs(double ns) {
  if (!(ns > 0)) return kMinPrecision;
  const double exponent = std::ceil(std::log2(ns / 1e9));
  return static_cast<int>(std::clamp(exponent, double{kMinPrecision}, double{kMaxPrecision}));
}

void CEdgeJitter::Add(std::int64_t offsetNs) {
  const std::int64_t change = offsetNs - lastOffsetNs_;
  const std::int64_t size = change < 0 ? -change : change;
  lastOffsetNs_ = offsetNs;
  if (seen_ == 0 || size > kStepNs) {
    seen_ = 1;
    return;
  }
  if (seen_ == 1)
    jitterNs_ = static_cast<double>(size);
  else
    jitterNs_ += (static_cast<double>(size) - jitterNs_) / kSmoothing;
  seen_ = 2;
}

}  // namespace qor32
