#include "sim/ReplayPort.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <new>

#include "protocols/oncore/OncoreCatalogue.h"

namespace qor32::sim {
namespace {

constexpr std::int64_t kSecondNs = 1'000'000'000;
// A capture beyond this is refused rather than held in memory.
constexpr std::uintmax_t kLargestCapture = 256u * 1024 * 1024;

// Offsets where a well-formed position message starts.
std::vector<std::size_t> OncoreCycleStarts(std::string_view bytes) {
  std::vector<std::size_t> starts;
  for (std::size_t at = bytes.find("@@"); at != std::string_view::npos; at = bytes.find("@@", at + 1)) {
    if (at + 4 > bytes.size()) break;
    const char id = bytes[at + 2], letter = bytes[at + 3];
    if (letter != 'a' || (id != 'H' && id != 'E' && id != 'B')) continue;
    const int length = OncoreMessageLength(id, letter);
    if (length < 0 || at + static_cast<std::size_t>(length) > bytes.size()) continue;
    if (IsValidOncoreMessage(bytes.substr(at, static_cast<std::size_t>(length)))) starts.push_back(at);
  }
  return starts;
}

std::vector<std::size_t> CmcCycleStarts(std::string_view bytes) {
  std::vector<std::size_t> starts;
  std::size_t at = 0;
  while (at + 6 <= bytes.size()) {
    const auto id = static_cast<std::uint8_t>(bytes[at + 1]);
    const std::size_t length = 4 + static_cast<std::uint8_t>(bytes[at + 3]) + 2;
    const bool header = bytes[at] == '\x01' && static_cast<std::uint8_t>(bytes[at + 2]) == static_cast<std::uint8_t>(~id);
    if (!header || at + length > bytes.size()) {
      ++at;
      continue;
    }
    std::uint16_t sum = 0;
    for (std::size_t i = at; i < at + length - 2; ++i) sum = static_cast<std::uint16_t>(sum + static_cast<std::uint8_t>(bytes[i]));
    const bool good = static_cast<std::uint8_t>(bytes[at + length - 2]) == (sum & 0xFF) &&
                      static_cast<std::uint8_t>(bytes[at + length - 1]) == (sum >> 8);
    if (!good) {
      ++at;
      continue;
    }
    if (id == 20) starts.push_back(at);
    at += length;
  }
  return starts;
}

// The time of day a sentence carries, or nothing.
std::optional<std::string> SentenceTime(std::string_view line) {
  if (line.size() < 7 || line[0] != '$') return std::nullopt;
  const std::string_view kind = line.substr(3, 3);
  int field = 0;
  if (kind == "GGA" || kind == "RMC" || kind == "ZDA" || kind == "GNS") field = 1;
  else if (kind == "GLL") field = 5;
  else return std::nullopt;
  std::size_t at = 0;
  for (int i = 0; i < field; ++i) {
    at = line.find(',', at);
    if (at == std::string_view::npos) return std::nullopt;
    ++at;
  }
  const std::string_view value = line.substr(at, 6);
  if (value.size() < 6 || !std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return std::nullopt;
  return std::string(value);
}

std::vector<std::size_t> NmeaCycleStarts(std::string_view bytes) {
  std::vector<std::size_t> starts;
  std::optional<std::string> current;
  std::size_t at = 0;
  while (at < bytes.size()) {
    std::size_t end = bytes.find('\n', at);
    if (end == std::string_view::npos) end = bytes.size();
    const std::string_view line = bytes.substr(at, end - at);
    if (const auto time = SentenceTime(line); time && time != current) {
      starts.push_back(at);
      current = time;
    }
    at = end + 1;
  }
  return starts;
}

}  // namespace

std::vector<std::string> CaptureCycles(std::string_view bytes, CaptureType type) {
  std::vector<std::size_t> starts = type == CaptureType::Oncore ? OncoreCycleStarts(bytes)
                                    : type == CaptureType::Cmc  ? CmcCycleStarts(bytes)
                                                                : NmeaCycleStarts(bytes);
  if (starts.empty() || starts.front() != 0) starts.insert(starts.begin(), 0);
  std::vector<std::string> cycles;
  for (std::size_t i = 0; i < starts.size(); ++i) {
    const std::size_t end = i + 1 < starts.size() ? starts[i + 1] : bytes.size();
    if (end > starts[i]) cycles.emplace_back(bytes.substr(starts[i], end - starts[i]));
  }
  return cycles;
}

std::string_view ReceiverTypeForCapture(CaptureType type) {
  switch (type) {
    case CaptureType::Oncore: return "Motorola Binary Rx Only";
    case CaptureType::Cmc: return "CMC Superstar Rx Only";
    case CaptureType::Nmea: break;
  }
  return "Generic NMEA";
}

std::optional<CaptureFile> ReadCaptureFile(const std::string& path, std::string* error) {
  auto fail = [&](const std::string& why) -> std::optional<CaptureFile> {
    if (error) *error = why;
    return std::nullopt;
  };
  if (path.empty()) return fail("no capture file is chosen");
  // A directory opens as a stream and then fails to read, with an exception
  // of the library's own: it is named for what it is first.
  std::error_code code;
  if (std::filesystem::is_directory(path, code)) return fail("cannot use the capture " + path + ": it is a directory");
  std::ifstream in(path, std::ios::binary);
  if (!in) return fail("cannot open the capture " + path + ": " + std::strerror(errno));
  in.seekg(0, std::ios::end);
  const auto size = static_cast<std::uintmax_t>(std::max<std::streamoff>(in.tellg(), 0));
  if (size > kLargestCapture) return fail("the capture " + path + " is larger than 256 MB");
  in.seekg(0);
  // Memory that runs out (a capture near the limit on a small machine) is
  // said as the capture's failure, never thrown out of the program.
  try {
    std::string file(static_cast<std::size_t>(size), '\0');
    if (!in.read(file.data(), static_cast<std::streamsize>(size))) return fail("cannot read the capture " + path);
    CaptureFile capture;
    capture.bytes = std::string(CaptureBytes(file));
    if (capture.bytes.empty()) return fail("the capture " + path + " holds no receiver bytes");
    capture.type = GuessCaptureType(capture.bytes);
    capture.recordedOn = CaptureRecordedDate(file);
    return capture;
  } catch (const std::bad_alloc&) {
    return fail("the capture " + path + " does not fit in memory");
  }
}

CReplayPort::CReplayPort(IClock& clock, std::string_view bytes, CaptureType type, ReplayOptions options)
    : clock_(clock), options_(std::move(options)), cycles_(CaptureCycles(bytes, type)) {
  const std::int64_t now = clock_.MonotonicNs();
  if (options_.fast) {
    startNs_ = now;
  } else {
    // The cycles follow the seconds of the PC clock, a moment after each.
    const std::int64_t into = ((clock_.RealtimeNs() % kSecondNs) + kSecondNs) % kSecondNs;
    startNs_ = now + (kSecondNs - into) + options_.messageDelay.count();
  }
}

CReplayPort::~CReplayPort() { Interrupt(); }

std::int64_t CReplayPort::DueNs(std::size_t cycle) const {
  const std::int64_t step = options_.fast ? options_.fastGap.count() : kSecondNs;
  return startNs_ + static_cast<std::int64_t>(cycle) * step;
}

std::size_t CReplayPort::CyclesPlayed() const {
  std::lock_guard lock(mutex_);
  return next_;
}

bool CReplayPort::Configure(const SerialSettings&, std::string*) { return true; }
bool CReplayPort::SetRate(unsigned) { return true; }

IoResult CReplayPort::Read(std::span<std::uint8_t> buffer) {
  std::unique_lock lock(mutex_);
  for (;;) {
    if (interrupted_) return {IoStatus::Interrupted};
    if (next_ >= cycles_.size()) {
      changed_.wait(lock, [this] { return interrupted_; });
      continue;
    }
    const std::int64_t wait = DueNs(next_) - clock_.MonotonicNs();
    if (wait > 0) {
      changed_.wait_for(lock, std::min(std::chrono::nanoseconds(wait), options_.poll));
      continue;
    }
    const std::string& cycle = cycles_[next_];
    const std::size_t n = std::min(buffer.size(), cycle.size() - offset_);
    std::memcpy(buffer.data(), cycle.data() + offset_, n);
    offset_ += n;
    if (offset_ == cycle.size()) {
      ++next_;
      offset_ = 0;
    }
    return {IoStatus::Ok, n};
  }
}

IoResult CReplayPort::Write(std::span<const std::uint8_t> bytes) {
  std::lock_guard lock(mutex_);
  if (interrupted_) return {IoStatus::Interrupted};
  return {IoStatus::Ok, bytes.size()};
}

LineWaitResult CReplayPort::WaitForLineChange(ModemLine) { return {IoStatus::Unsupported}; }

void CReplayPort::Interrupt() {
  {
    std::lock_guard lock(mutex_);
    interrupted_ = true;
  }
  changed_.notify_all();
}

}  // namespace qor32::sim
