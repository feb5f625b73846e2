// The gpsd server's clients as protocol: requests answered, reports queued,
// queues bounded.
#include "gpsd/GpsdHub.h"

#include <algorithm>
#include <limits>
#include <utility>

#include <fmt/format.h>

#include "gpsd/GpsdJson.h"
#include "gpsd/GpsdNmea.h"

namespace qor32 {
namespace {

constexpr const char* kLineEnd = "\r\n";
// Sent output is cut off the front of a queue once this much has gone.
constexpr std::size_t kCompactAfter = 64 * 1024;

std::string HexOf(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(bytes.size() * 2);
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    hex += kDigits[byte >> 4];
    hex += kDigits[byte & 0x0F];
  }
  return hex;
}

std::string_view WithoutLineEnd(std::string_view text) {
  while (!text.empty() && (text.back() == '\r' || text.back() == '\n')) text.remove_suffix(1);
  return text;
}

// Where the request that begins at start ends: at a line end, or at the ';'
// that closes a command outside its JSON object. gpsd's own clients (libgps,
// cgps) send "?WATCH={...};" with no line end and wait for the answer.
// npos while the request is not complete yet.
std::size_t RequestEnd(std::string_view input, std::size_t start) {
  int depth = 0;
  bool inString = false;
  bool escaped = false;
  for (std::size_t i = start; i < input.size(); ++i) {
    const char c = input[i];
    if (c == '\n') return i;
    if (inString) {
      if (escaped)
        escaped = false;
      else if (c == '\\')
        escaped = true;
      else if (c == '"')
        inString = false;
    } else if (c == '"') {
      inString = true;
    } else if (c == '{') {
      ++depth;
    } else if (c == '}') {
      if (depth > 0) --depth;
    } else if (c == ';' && depth == 0) {
      return i;
    }
  }
  return std::string_view::npos;
}

bool Blank(std::string_view text) {
  return text.find_first_not_of(" \t\r\n") == std::string_view::npos;
}

}  // namespace

CGpsdHub::CGpsdHub(std::string release, std::size_t queueLimit, int maxClients)
    : release_(std::move(release)), queueLimit_(queueLimit), maxClients_(maxClients) {}

void CGpsdHub::Advance(std::int64_t steadyNs) {
  nowNs_ = steadyNs;
  for (auto& [id, client] : clients_) {
    if (client.closing || client.policy.watcher || nowNs_ - client.activeNs < kGpsdIdleNs) continue;
    Close(id, client, NoticeKind::Idle,
          fmt::format("gpsd server - client {} closed: no watch and no request for {} minutes", client.peer,
                      kGpsdIdleNs / 60'000'000'000),
          fmt::format("clients closed in the last minute: no watch and no request for {} minutes",
                      kGpsdIdleNs / 60'000'000'000));
  }
  // A minute's count is said at its end; a kind still coming counts on for
  // another minute, one that stopped is said at once when it comes again.
  for (NoticeWindow& window : windows_) {
    if (!window.open || nowNs_ < window.endNs) continue;
    if (window.counted == 0) {
      window.open = false;
      continue;
    }
    notices_.push_back(fmt::format("gpsd server - {} more {}", window.counted, window.summary));
    window.counted = 0;
    window.endNs = nowNs_ + kGpsdNoticeEveryNs;
  }
}

std::int64_t CGpsdHub::NextDeadlineNs() const {
  std::int64_t next = std::numeric_limits<std::int64_t>::max();
  for (const NoticeWindow& window : windows_)
    if (window.open) next = std::min(next, window.endNs);
  for (const auto& [id, client] : clients_)
    if (!client.closing && !client.policy.watcher) next = std::min(next, client.activeNs + kGpsdIdleNs);
  return next;
}

bool CGpsdHub::CountNotice(NoticeKind kind) {
  NoticeWindow& window = windows_[static_cast<std::size_t>(kind)];
  if (!window.open) return false;
  ++window.counted;
  return true;
}

void CGpsdHub::SayNotice(NoticeKind kind, std::string text, std::string summary) {
  NoticeWindow& window = windows_[static_cast<std::size_t>(kind)];
  notices_.push_back(std::move(text));
  window.open = true;
  window.counted = 0;
  window.endNs = nowNs_ + kGpsdNoticeEveryNs;
  window.summary = std::move(summary);
}

GpsdClientId CGpsdHub::Connect(std::string peer) {
  if (static_cast<int>(clients_.size()) >= maxClients_) {
    // A client that retries at once would fill the window: the refusals of
    // a minute are one line.
    if (!CountNotice(NoticeKind::Refused))
      SayNotice(NoticeKind::Refused,
           fmt::format("gpsd server - client {} refused: {} clients are connected already", peer, maxClients_),
           fmt::format("clients refused in the last minute: {} clients were connected already", maxClients_));
    return 0;
  }
  const GpsdClientId id = nextId_++;
  Client& client = clients_[id];
  client.peer = std::move(peer);
  client.activeNs = nowNs_;
  client.creditNs = std::int64_t{kGpsdRequestBurst} * (1'000'000'000 / kGpsdRequestsPerSecond);
  Queue(client, GpsdVersionJson(release_));
  ++work_;
  return id;
}

void CGpsdHub::Disconnect(GpsdClientId id) {
  clients_.erase(id);
  UpdateWantsMessages();
}

void CGpsdHub::Queue(Client& client, std::string_view line) {
  if (client.closing) return;
  client.output += line;
  client.output += kLineEnd;
}

void CGpsdHub::Close(GpsdClientId id, Client& client, NoticeKind kind, std::string notice, std::string summary) {
  if (client.closing) return;
  client.closing = true;
  closing_.push_back(id);
  if (!CountNotice(kind)) SayNotice(kind, std::move(notice), std::move(summary));
}

void CGpsdHub::CheckQueue(GpsdClientId id, Client& client) {
  const std::size_t waiting = client.output.size() - client.sent;
  if (waiting > queueLimit_)
    Close(id, client, NoticeKind::StoppedReading,
          fmt::format("gpsd server - client {} dropped: it stopped reading ({} bytes waiting)", client.peer,
                      waiting),
          "clients dropped in the last minute: they stopped reading");
}

bool CGpsdHub::TakeRequest(Client& client) {
  constexpr std::int64_t kCostNs = 1'000'000'000 / kGpsdRequestsPerSecond;
  constexpr std::int64_t kBurstNs = std::int64_t{kGpsdRequestBurst} * kCostNs;
  // The time since the last request earns credit, up to the burst's.
  const std::int64_t earned = std::max<std::int64_t>(nowNs_ - client.activeNs, 0);
  client.creditNs = std::min(kBurstNs, client.creditNs + std::min(earned, kBurstNs));
  client.activeNs = std::max(client.activeNs, nowNs_);
  // A client that kept quiet until its whole burst is back has ended its
  // flood: a new one gets a new ERROR.
  if (client.creditNs == kBurstNs) client.dropping = false;
  if (client.creditNs >= kCostNs) {
    client.creditNs -= kCostNs;
    return true;
  }
  // One ERROR for a flood of requests; the notice counts each one dropped.
  if (!client.dropping) {
    client.dropping = true;
    Queue(client, GpsdErrorJson(fmt::format("Too many requests: {} are answered at once, then {} a second; the "
                                            "rest are dropped",
                                            kGpsdRequestBurst, kGpsdRequestsPerSecond)));
    ++work_;
  }
  if (!CountNotice(NoticeKind::TooManyRequests))
    SayNotice(NoticeKind::TooManyRequests,
              fmt::format("gpsd server - client {}: more than {} requests at once; {} a second are answered, the "
                          "rest dropped",
                          client.peer, kGpsdRequestBurst, kGpsdRequestsPerSecond),
              fmt::format("requests dropped in the last minute: {} a second are answered", kGpsdRequestsPerSecond));
  return false;
}

void CGpsdHub::Receive(GpsdClientId id, std::string_view bytes, std::int64_t nowNs) {
  const auto found = clients_.find(id);
  if (found == clients_.end() || found->second.closing) return;
  Client& client = found->second;
  client.input.append(bytes);
  std::size_t start = 0;
  for (std::size_t end; (end = RequestEnd(client.input, start)) != std::string::npos; start = end + 1) {
    // A command keeps its ';'; a line end is not part of the request.
    const std::size_t length = end - start + (client.input[end] == ';' ? 1 : 0);
    const std::string_view line = WithoutLineEnd(std::string_view(client.input).substr(start, length));
    if (line.size() > kGpsdLineLimit) break;
    if (!Blank(line) && TakeRequest(client)) Answer(client, line, nowNs);
  }
  client.input.erase(0, start);
  // What is left is a line without its end yet, or one over the limit.
  if (WithoutLineEnd(client.input.substr(0, client.input.find('\n'))).size() > kGpsdLineLimit) {
    Queue(client, GpsdErrorJson(fmt::format("Request line longer than {} bytes: closing", kGpsdLineLimit)));
    ++work_;
    client.input.clear();
    Close(id, client, NoticeKind::LongLine,
          fmt::format("gpsd server - client {} closed: a request line longer than {} bytes", client.peer,
                      kGpsdLineLimit),
          fmt::format("clients closed in the last minute: a request line longer than {} bytes", kGpsdLineLimit));
  }
  CheckQueue(id, client);
  UpdateWantsMessages();
}

void CGpsdHub::Answer(Client& client, std::string_view line, std::int64_t nowNs) {
  for (const GpsdCommand& command : ParseGpsdRequest(line)) {
    ++work_;
    switch (command.kind) {
      case GpsdCommandKind::Version: Queue(client, GpsdVersionJson(release_)); break;
      case GpsdCommandKind::Devices: Queue(client, DevicesRecord()); break;
      case GpsdCommandKind::Device:
        Queue(client, device_ ? DeviceRecord() : GpsdErrorJson("No receiver reports yet"));
        break;
      case GpsdCommandKind::Watch: Watch(client, command.watch); break;
      case GpsdCommandKind::Poll:
        Queue(client, GpsdPollJson(nowNs / 1'000'000, device_ ? 1 : 0, lastTpv_, lastSky_));
        break;
      case GpsdCommandKind::Error: Queue(client, GpsdErrorJson(command.error)); break;
    }
  }
}

void CGpsdHub::Watch(Client& client, const GpsdWatchChange& change) {
  // Only the receiver of this program can be watched.
  if (change.device && device_ && *change.device != device_->path && change.enable.value_or(true)) {
    Queue(client, GpsdErrorJson("Invalid WATCH: no device " + *change.device + "; the receiver is on " +
                                device_->path));
    return;
  }
  client.policy = ApplyWatch(client.policy, change);
  Queue(client, DevicesRecord());
  Queue(client, GpsdWatchJson(client.policy));
}

void CGpsdHub::Second(const GpsdSecond& second) {
  const bool newDevice = !device_ || !(*device_ == second.device);
  if (!device_ || device_->path != second.device.path) activatedMs_ = second.pcTimeNs / 1'000'000;
  device_ = second.device;
  const std::string& path = second.device.path;
  lastTpv_ = GpsdTpvJson(second.fix, path);
  lastSky_ = GpsdSkyJson(second.sky, path);
  const std::string toff = second.toff ? GpsdTimeMarkJson("TOFF", *second.toff, path) : std::string();
  const std::string pps = second.pps ? GpsdTimeMarkJson("PPS", *second.pps, path) : std::string();
  const std::string device = newDevice ? DeviceRecord() : std::string();
  std::vector<std::string> sentences;
  bool sentencesBuilt = false;

  for (auto& [id, client] : clients_) {
    const GpsdPolicy& policy = client.policy;
    if (!policy.watcher || client.closing) continue;
    if (!device.empty() && (policy.json || policy.pps)) Queue(client, device);
    if (policy.json) {
      Queue(client, lastTpv_);
      Queue(client, lastSky_);
    }
    if (policy.pps) {
      if (!toff.empty()) Queue(client, toff);
      if (!pps.empty()) Queue(client, pps);
    }
    // An NMEA receiver's own sentences go out as they come (Message).
    if (policy.nmea && second.device.binary) {
      if (!sentencesBuilt) sentences = GpsdNmeaSentences(second.fix, second.sky);
      sentencesBuilt = true;
      for (const std::string& sentence : sentences) Queue(client, sentence);
    }
  }
  for (auto& [id, client] : clients_) CheckQueue(id, client);
}

void CGpsdHub::Message(const GpsdMessage& message) {
  if (!wantsMessages_) return;
  const std::string_view text = WithoutLineEnd(message.bytes);
  const bool sentence = message.nmea && !text.empty() && (text.front() == '$' || text.front() == '!');
  std::string hex;
  for (auto& [id, client] : clients_) {
    const GpsdPolicy& policy = client.policy;
    if (!policy.watcher || client.closing) continue;
    if (sentence && (policy.raw >= 1 || policy.nmea)) {
      Queue(client, text);
    } else if (!message.nmea && policy.raw >= 1) {
      if (hex.empty()) hex = HexOf(message.bytes);
      Queue(client, hex);
    }
    CheckQueue(id, client);
  }
}

std::string_view CGpsdHub::Pending(GpsdClientId id) const {
  const auto found = clients_.find(id);
  if (found == clients_.end()) return {};
  return std::string_view(found->second.output).substr(found->second.sent);
}

void CGpsdHub::Sent(GpsdClientId id, std::size_t count) {
  const auto found = clients_.find(id);
  if (found == clients_.end()) return;
  Client& client = found->second;
  client.sent = std::min(client.output.size(), client.sent + count);
  if (client.sent == client.output.size()) {
    client.output.clear();
    client.sent = 0;
  } else if (client.sent >= kCompactAfter) {
    client.output.erase(0, client.sent);
    client.sent = 0;
  }
}

std::vector<GpsdClientId> CGpsdHub::TakeClosing() { return std::exchange(closing_, {}); }

std::vector<std::string> CGpsdHub::TakeNotices() { return std::exchange(notices_, {}); }

std::optional<GpsdPolicy> CGpsdHub::PolicyOf(GpsdClientId id) const {
  const auto found = clients_.find(id);
  if (found == clients_.end()) return std::nullopt;
  return found->second.policy;
}

void CGpsdHub::UpdateWantsMessages() {
  wantsMessages_ = false;
  for (const auto& [id, client] : clients_)
    if (client.policy.watcher && (client.policy.raw >= 1 || client.policy.nmea)) wantsMessages_ = true;
}

std::string CGpsdHub::DeviceRecord() const { return GpsdDeviceJson(*device_, activatedMs_); }

std::string CGpsdHub::DevicesRecord() const {
  return GpsdDevicesJson(device_ ? &*device_ : nullptr, activatedMs_);
}

}  // namespace qor32
