#include "sim/SimulatorPort.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace qor32::sim {
namespace {

constexpr std::int64_t kSecondNs = 1'000'000'000;
// Late by more than this, a second is given up rather than replayed.
constexpr std::int64_t kMaxBacklogNs = 2 * kSecondNs;
// Line changes nobody waits for are kept up to this many, the oldest lost.
constexpr std::size_t kLineChangeLimit = 64;
// Writes kept for Written(); a program that runs for days keeps the later half.
constexpr std::size_t kWriteRecordLimit = 10000;

bool Later(const auto& a, const auto& b) {
  return a.monotonicNs != b.monotonicNs ? a.monotonicNs > b.monotonicNs : a.order > b.order;
}

}  // namespace

CSimulatorPort::CSimulatorPort(IClock& clock, SimulatorOptions options,
                               std::unique_ptr<IVirtualReceiver> receiver)
    : clock_(clock),
      options_(std::move(options)),
      receiver_(std::move(receiver)),
      sky_(options_.site, options_.seed),
      utcAnchor_(clock.RealtimeNs() + options_.utcMinusPc.count()),
      monoAnchor_(clock.MonotonicNs()),
      byteRandom_(Hash(options_.seed, {0x5EED})) {
  receiver_->Restart();
  settings_ = receiver_->Listening();
}

CSimulatorPort::~CSimulatorPort() { Interrupt(); }

std::int64_t CSimulatorPort::SecondOf(std::int64_t utcNs) {
  return utcNs >= 0 ? utcNs / kSecondNs : -((-utcNs + kSecondNs - 1) / kSecondNs);
}

std::int64_t CSimulatorPort::TrueUtcNs() const {
  std::lock_guard lock(mutex_);
  return UtcOf(clock_.MonotonicNs());
}

// --- The timeline ----------------------------------------------------------------

void CSimulatorPort::Schedule(std::int64_t monotonicNs, EventKind kind, std::int64_t second, std::string bytes,
                              SerialSettings link) {
  events_.push_back(Event{monotonicNs, nextOrder_++, kind, second, std::move(bytes), link});
  std::push_heap(events_.begin(), events_.end(), [](const Event& a, const Event& b) { return Later(a, b); });
}

void CSimulatorPort::Pump() {
  std::lock_guard lock(mutex_);
  PumpLocked(clock_.MonotonicNs());
}

std::int64_t CSimulatorPort::NextEventNs() const {
  std::lock_guard lock(mutex_);
  if (!started_) return clock_.MonotonicNs();
  return events_.empty() ? std::numeric_limits<std::int64_t>::max() : events_.front().monotonicNs;
}

void CSimulatorPort::PumpLocked(std::int64_t now) {
  if (!started_) {
    started_ = true;
    Schedule(now, EventKind::Plan, SecondOf(UtcOf(now)));
  }
  while (!events_.empty() && events_.front().monotonicNs <= now) {
    std::pop_heap(events_.begin(), events_.end(), [](const Event& a, const Event& b) { return Later(a, b); });
    Event event = std::move(events_.back());
    events_.pop_back();
    Handle(event, now);
  }
}

void CSimulatorPort::PlanSecond(std::int64_t second, std::int64_t now) {
  if (now - MonotonicOf((second - 1) * kSecondNs) > kMaxBacklogNs) second = SecondOf(UtcOf(now));
  const std::int64_t base = second * kSecondNs;
  const auto jitter = static_cast<std::int64_t>(std::llround(
      Between(-1.0, 1.0, options_.seed, {second, 0x1005}) * static_cast<double>(options_.ppsJitter.count())));
  const std::int64_t rise = base + options_.ppsOffset.count() + receiver_->PpsShiftNs() + jitter;
  const std::pair<std::int64_t, EventKind> planned[] = {
      {rise, EventKind::Rise},
      {rise + options_.pulseWidth.count(), EventKind::Fall},
      {base + options_.messageDelay.count(), EventKind::Messages},
  };
  // What would already lie in the past (the first second, or one after a
  // backlog) is left out rather than done late.
  for (const auto& [utc, kind] : planned)
    if (MonotonicOf(utc) >= now) Schedule(MonotonicOf(utc), kind, second);
  Schedule(MonotonicOf(base), EventKind::Plan, second + 1);
}

SimMoment CSimulatorPort::MomentLocked(std::int64_t second) {
  if (!skyCached_ || skyCache_.utcSecond != second) {
    skyCache_ = sky_.At(second);
    skyCached_ = true;
  }
  return SimMoment{second, &skyCache_, &faults_};
}

void CSimulatorPort::Handle(Event& event, std::int64_t now) {
  switch (event.kind) {
    case EventKind::Plan:
      PlanSecond(event.second, now);
      break;
    case EventKind::Rise:
      if (powered_ && !faults_.missingPps && receiver_->PpsOutput(MomentLocked(event.second)))
        SetLineLocked(true, event.monotonicNs);
      break;
    case EventKind::Fall:
      SetLineLocked(false, event.monotonicNs);
      break;
    case EventKind::Messages:
      if (!powered_) break;
      for (const auto& message : receiver_->OnSecond(MomentLocked(event.second)))
        Emit(message, event.monotonicNs);
      break;
    case EventKind::Reply:
      Emit(event.bytes, event.monotonicNs, &event.link);
      break;
  }
}

bool CSimulatorPort::LinkMatchesLocked(const SerialSettings& listen) const {
  if (options_.anyLinkSetting) return true;
  return settings_.baudRate == listen.baudRate && settings_.dataBits == listen.dataBits &&
         settings_.parityEnabled == listen.parityEnabled &&
         (!listen.parityEnabled || settings_.parity == listen.parity);
}

void CSimulatorPort::Emit(const std::string& bytes, std::int64_t at, const SerialSettings* link) {
  if (!powered_) return;
  std::string out;
  out.reserve(bytes.size());
  if (!LinkMatchesLocked(link ? *link : receiver_->Listening())) {
    // At another rate every character breaks up into framing errors: bytes
    // with the top bit set, never a line end or a message start.
    for (std::size_t i = 0; i < bytes.size(); ++i)
      out += static_cast<char>(0x80 | (byteRandom_.Next() & 0x7F));
  } else {
    for (char c : bytes) {
      if (faults_.dropOneByteIn != 0 && byteRandom_.Next() % faults_.dropOneByteIn == 0) continue;
      if (faults_.corruptOneByteIn != 0 && byteRandom_.Next() % faults_.corruptOneByteIn == 0)
        c = static_cast<char>(c ^ static_cast<char>(1 + byteRandom_.Next() % 255));
      out += c;
    }
  }
  const std::size_t room = options_.receiveLimit > received_.size() ? options_.receiveLimit - received_.size() : 0;
  if (out.size() > room) out.resize(room);
  if (out.empty()) return;
  received_.insert(received_.end(), out.begin(), out.end());
  changed_.notify_all();
  if (observer_) observer_(SimEvent{SimEvent::Kind::Bytes, at, std::move(out)});
}

void CSimulatorPort::SetLineLocked(bool on, std::int64_t at) {
  ModemStatus status = lines_;
  switch (options_.ppsLine) {
    case ModemLine::Dcd: status.dcd = on; break;
    case ModemLine::Cts: status.cts = on; break;
    case ModemLine::Dsr: status.dsr = on; break;
    case ModemLine::None: return;
  }
  if (status.Get(options_.ppsLine) == lines_.Get(options_.ppsLine)) return;
  lines_ = status;
  lineChanges_.push_back(status);
  if (lineChanges_.size() > kLineChangeLimit) lineChanges_.pop_front();
  changed_.notify_all();
  if (observer_) observer_(SimEvent{on ? SimEvent::Kind::LineRise : SimEvent::Kind::LineFall, at, {}});
}

void CSimulatorPort::StartThread() {
  std::lock_guard join(joinMutex_);
  {
    std::lock_guard lock(mutex_);
    if (interrupted_) return;
  }
  if (!thread_.joinable()) thread_ = std::thread([this] { ThreadMain(); });
}

void CSimulatorPort::ThreadMain() {
  // The receiver raises its 1PPS on the second whatever the PC is busy
  // with; the thread that plays it runs ahead of the program's where the
  // system allows it.
  clock_.SetTimeCritical(true);
  std::unique_lock lock(mutex_);
  while (!interrupted_) {
    const std::int64_t now = clock_.MonotonicNs();
    PumpLocked(now);
    std::int64_t wait = options_.threadPoll.count();
    if (!events_.empty()) wait = std::min(wait, events_.front().monotonicNs - now);
    if (wait > 0)
      wake_.wait_for(lock, std::chrono::nanoseconds(wait), [this] { return interrupted_ || kicked_; });
    kicked_ = false;
  }
}

// --- Faults and power --------------------------------------------------------------

void CSimulatorPort::SetFaults(const SimFaults& faults) {
  std::lock_guard lock(mutex_);
  faults_ = faults;
}

SimFaults CSimulatorPort::Faults() const {
  std::lock_guard lock(mutex_);
  return faults_;
}

void CSimulatorPort::PowerOff() {
  std::lock_guard lock(mutex_);
  SetLineLocked(false, clock_.MonotonicNs());
  powered_ = false;
}

void CSimulatorPort::PowerOn() {
  std::lock_guard lock(mutex_);
  if (powered_) return;
  powered_ = true;
  receiver_->Restart();
}

void CSimulatorPort::SetObserver(std::function<void(const SimEvent&)> observer) {
  std::lock_guard lock(mutex_);
  observer_ = std::move(observer);
}

std::string CSimulatorPort::TakeReceived() {
  std::lock_guard lock(mutex_);
  std::string bytes(received_.begin(), received_.end());
  received_.clear();
  return bytes;
}

std::vector<SimWrite> CSimulatorPort::Written() const {
  std::lock_guard lock(mutex_);
  return written_;
}

std::string CSimulatorPort::Heard() const {
  std::lock_guard lock(mutex_);
  std::string heard;
  for (const auto& write : written_)
    if (write.heard) heard += write.bytes;
  return heard;
}

std::vector<std::string> CSimulatorPort::HeardCommands() const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> commands;
  for (const auto& write : written_)
    if (write.heard) commands.push_back(CommandAsBuilt(write.bytes));
  return commands;
}

std::string CommandAsBuilt(std::string_view written) {
  std::string command(written);
  if (command.ends_with("\r\n")) command.resize(command.size() - 2);
  if (command.starts_with("@@") && command.size() > 4) {
    command.pop_back();
  } else if (command.starts_with("$")) {
    if (command.size() >= 3 && command[command.size() - 3] == '*') command.resize(command.size() - 3);
  } else if (command.starts_with("\x01") && command.size() >= 6) {
    command.resize(command.size() - 2);
  }
  return command;
}

SerialSettings CSimulatorPort::LinkSettings() const {
  std::lock_guard lock(mutex_);
  return settings_;
}

bool CSimulatorPort::LineIdle() const {
  std::lock_guard lock(mutex_);
  return lineWaiters_ > 0 && lineChanges_.empty();
}

// --- IPort ---------------------------------------------------------------------------

bool CSimulatorPort::Configure(const SerialSettings& settings, std::string*) {
  std::lock_guard lock(mutex_);
  settings_ = settings;
  return true;
}

bool CSimulatorPort::SetRate(unsigned baudRate) {
  std::lock_guard lock(mutex_);
  settings_.baudRate = baudRate;
  return true;
}

IoResult CSimulatorPort::Read(std::span<std::uint8_t> buffer) {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return interrupted_ || !received_.empty(); });
  if (interrupted_) return {IoStatus::Interrupted};
  const std::size_t n = std::min(buffer.size(), received_.size());
  std::copy_n(received_.begin(), n, buffer.begin());
  received_.erase(received_.begin(), received_.begin() + static_cast<std::ptrdiff_t>(n));
  return {IoStatus::Ok, n};
}

IoResult CSimulatorPort::Write(std::span<const std::uint8_t> bytes) {
  std::lock_guard lock(mutex_);
  if (interrupted_) return {IoStatus::Interrupted};
  const std::int64_t now = clock_.MonotonicNs();
  // What was due before the command happens before it.
  PumpLocked(now);
  const bool heard = powered_ && LinkMatchesLocked(receiver_->Listening());
  if (written_.size() >= kWriteRecordLimit) written_.erase(written_.begin(), written_.begin() + kWriteRecordLimit / 2);
  written_.push_back(
      SimWrite{now, settings_, heard, std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size())});
  if (heard) {
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    // Replies leave one after another at the pace of the line (ten bits a
    // character), so a burst of commands is answered over the time a real
    // receiver takes, not all at once.
    const std::int64_t nsPerByte = 10'000'000'000LL / std::max(1u, settings_.baudRate);
    for (auto& reply : receiver_->Receive(text, MomentLocked(SecondOf(UtcOf(now))))) {
      const std::int64_t at = std::max(now + options_.replyDelay.count(), replyLineFreeNs_);
      replyLineFreeNs_ = at + static_cast<std::int64_t>(reply.bytes.size()) * nsPerByte;
      Schedule(at, EventKind::Reply, 0, std::move(reply.bytes), reply.link);
    }
    PumpLocked(now);
  }
  kicked_ = true;
  wake_.notify_all();
  return {IoStatus::Ok, bytes.size()};
}

LineWaitResult CSimulatorPort::WaitForLineChange(ModemLine) {
  std::unique_lock lock(mutex_);
  ++lineWaiters_;
  changed_.notify_all();
  changed_.wait(lock, [&] { return interrupted_ || !lineChanges_.empty(); });
  --lineWaiters_;
  if (interrupted_) return {IoStatus::Interrupted};
  LineWaitResult result{IoStatus::Ok, lineChanges_.front()};
  lineChanges_.pop_front();
  return result;
}

ModemStatus CSimulatorPort::GetModemStatus() {
  std::lock_guard lock(mutex_);
  return lines_;
}

void CSimulatorPort::Interrupt() {
  {
    std::lock_guard lock(mutex_);
    interrupted_ = true;
  }
  changed_.notify_all();
  wake_.notify_all();
  std::lock_guard join(joinMutex_);
  if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

}  // namespace qor32::sim
