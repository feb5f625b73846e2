#include "sim/SimulatorPort.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cmath>
#include <limits>

#include <fmt/format.h>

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

// A vanished device's reads and writes fail with this.
constexpr int kLostError = EIO;

// The frame with its checksum made wrong: the Oncore checksum byte, the
// NMEA "*hh", the CMC sum.
std::string WithBadChecksum(std::string frame) {
  const bool lineEnd = frame.ends_with("\r\n");
  if (frame.starts_with("@@") && frame.size() >= 7 && lineEnd) {
    frame[frame.size() - 3] = static_cast<char>(frame[frame.size() - 3] ^ 0x5A);
  } else if (frame.starts_with("$") && lineEnd && frame.size() >= 5 && frame[frame.size() - 5] == '*') {
    char& digit = frame[frame.size() - 3];
    digit = digit == '0' ? '1' : '0';
  } else if (frame.starts_with("\x01") && frame.size() >= 6) {
    frame.back() = static_cast<char>(frame.back() ^ 0x5A);
  }
  return frame;
}

}  // namespace

// A later opening of the link (see Connect).
class CSimConnection : public IPort {
 public:
  CSimConnection(CSimulatorPort& port, std::uint64_t drops, std::shared_ptr<void> keepAlive)
      : port_(port), keepAlive_(std::move(keepAlive)) {
    connection_.drops = drops;
  }
  std::string Name() const override { return port_.Name(); }
  bool Configure(const SerialSettings& settings, std::string* error) override {
    return port_.ConfigureOn(connection_, settings, error);
  }
  bool SetRate(unsigned baudRate) override { return port_.SetRateOn(connection_, baudRate); }
  IoResult Read(std::span<std::uint8_t> buffer) override { return port_.ReadOn(connection_, buffer); }
  IoResult Write(std::span<const std::uint8_t> bytes) override { return port_.WriteOn(connection_, bytes); }
  LineWaitResult WaitForLineChange(ModemLine) override { return port_.WaitOn(connection_); }
  ModemStatus GetModemStatus() override { return port_.ModemStatusOn(connection_); }
  void Interrupt() override { port_.InterruptOn(connection_); }

 private:
  CSimulatorPort& port_;
  std::shared_ptr<void> keepAlive_;
  CSimulatorPort::Connection connection_;  // guarded by the port's mutex
};

CSimulatorPort::CSimulatorPort(IClock& clock, SimulatorOptions options,
                               std::unique_ptr<IVirtualReceiver> receiver)
    : clock_(clock),
      options_(std::move(options)),
      receiver_(std::move(receiver)),
      sky_(options_.site, options_.seed),
      calendar_(options_.faults.leaps),
      utcAnchor_(calendar_.TimelineNsOf(clock.RealtimeNs() + options_.utcMinusPc.count())),
      monoAnchor_(clock.MonotonicNs()),
      plan_(options_.faults, monoAnchor_),
      byteRandom_(Hash(options_.seed, {0x5EED})) {
  receiver_->Restart();
  settings_ = receiver_->Listening();
  inputPhaseNs_ = options_.inputPhase
                      ? std::clamp<std::int64_t>(options_.inputPhase->count(), 0, kSecondNs - 1)
                      : static_cast<std::int64_t>(Between(0.0, 0.999, options_.seed, {0x0C1D}) * kSecondNs);
}

CSimulatorPort::~CSimulatorPort() { Interrupt(); }

std::int64_t CSimulatorPort::SecondOf(std::int64_t utcNs) {
  return utcNs >= 0 ? utcNs / kSecondNs : -((-utcNs + kSecondNs - 1) / kSecondNs);
}

std::int64_t CSimulatorPort::TrueUtcNs() const {
  std::lock_guard lock(mutex_);
  return calendar_.UtcNsOf(UtcOf(clock_.MonotonicNs()));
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
    if (const std::int64_t at = plan_.NextTransitionNs(); at != CFaultPlan::kNever)
      Schedule(std::max(at, now), EventKind::Fault, 0);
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
  const auto jitter = plan_.Schedule().ppsJitter.count() != 0
                          ? plan_.JitterNs(second)
                          : static_cast<std::int64_t>(std::llround(Between(-1.0, 1.0, options_.seed, {second, 0x1005}) *
                                                                   static_cast<double>(options_.ppsJitter.count())));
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
  SimMoment moment{second, &skyCache_, &faults_};
  moment.clock = calendar_.Read(second + stepSeconds_);
  tally_.leapSeconds = calendar_.PlayedBy(second);
  return moment;
}

void CSimulatorPort::Handle(Event& event, std::int64_t now) {
  switch (event.kind) {
    case EventKind::Plan:
      PlanSecond(event.second, now);
      break;
    case EventKind::Rise:
      if (PoweredLocked() && !faults_.missingPps && receiver_->PpsOutput(MomentLocked(event.second))) {
        if (plan_.Strikes(FaultKind::MissingPps, event.monotonicNs)) {
          ++tally_.count[static_cast<std::size_t>(FaultKind::MissingPps)];
          break;
        }
        SetLineLocked(true, event.monotonicNs);
      }
      break;
    case EventKind::Fall:
      SetLineLocked(false, event.monotonicNs);
      break;
    case EventKind::Messages: {
      if (!PoweredLocked()) break;
      std::size_t sent = 0;
      for (const auto& message : receiver_->OnSecond(MomentLocked(event.second))) {
        Emit(message, event.monotonicNs);
        sent += message.size();
      }
      const std::int64_t nsPerByte = 10'000'000'000LL / std::max(1u, receiver_->Listening().baudRate);
      outputLineFreeNs_ = event.monotonicNs + static_cast<std::int64_t>(sent) * nsPerByte;
      break;
    }
    case EventKind::Read: {
      readPlanned_ = false;
      const std::string input = std::move(pendingInput_);
      pendingInput_.clear();
      if (PoweredLocked() && !input.empty()) AnswerLocked(input, event.monotonicNs);
      break;
    }
    case EventKind::Reply:
      Emit(event.bytes, event.monotonicNs, &event.link);
      break;
    case EventKind::Fault:
      ApplyFaults(event.monotonicNs);
      break;
  }
}

void CSimulatorPort::ApplyFaults(std::int64_t at) {
  for (const auto& t : plan_.TakeTransitions(at)) {
    if (t.begins) ++tally_.count[static_cast<std::size_t>(t.kind)];
    const int change = t.begins ? 1 : -1;
    switch (t.kind) {
      case FaultKind::Drop:
        if (t.begins && down_++ == 0) {
          // Whatever was on its way is gone with the link.
          ++drops_;
          downUntilNs_ = t.endNs;
          received_.clear();
          lineChanges_.clear();
          changed_.notify_all();
        } else if (!t.begins) {
          --down_;
        }
        break;
      case FaultKind::Mute:
        muted_ += change;
        break;
      case FaultKind::Power:
        if (t.begins && powerCuts_++ == 0 && powered_) SetLineLocked(false, t.atNs);
        if (!t.begins && --powerCuts_ == 0 && powered_) receiver_->PowerRestored();
        break;
      case FaultKind::Step:
        stepSeconds_ += change * t.stepSeconds;
        break;
      case FaultKind::Noise:
      case FaultKind::BadChecksum:
      case FaultKind::MissingPps:
        break;
    }
  }
  if (const std::int64_t next = plan_.NextTransitionNs(); next != CFaultPlan::kNever)
    Schedule(next, EventKind::Fault, 0);
}

bool CSimulatorPort::LinkMatchesLocked(const SerialSettings& listen) const {
  if (options_.anyLinkSetting) return true;
  return settings_.baudRate == listen.baudRate && settings_.dataBits == listen.dataBits &&
         settings_.parityEnabled == listen.parityEnabled &&
         (!listen.parityEnabled || settings_.parity == listen.parity);
}

void CSimulatorPort::Emit(const std::string& bytes, std::int64_t at, const SerialSettings* link) {
  // Nothing is sent, or what is sent into a link that is down is heard by
  // nobody.
  if (!PoweredLocked() || muted_ > 0 || down_ > 0) return;
  std::string out;
  out.reserve(bytes.size() + 32);
  const bool matches = LinkMatchesLocked(link ? *link : receiver_->Listening());
  if (matches && plan_.Strikes(FaultKind::Noise, at)) {
    ++tally_.count[static_cast<std::size_t>(FaultKind::Noise)];
    out += plan_.NoiseBytes();
  }
  const bool badChecksum = matches && plan_.Strikes(FaultKind::BadChecksum, at);
  if (badChecksum) ++tally_.count[static_cast<std::size_t>(FaultKind::BadChecksum)];
  if (!matches) {
    // At another rate every character breaks up into framing errors: bytes
    // with the top bit set, never a line end or a message start.
    for (std::size_t i = 0; i < bytes.size(); ++i)
      out += static_cast<char>(0x80 | (byteRandom_.Next() & 0x7F));
  } else {
    for (char c : badChecksum ? WithBadChecksum(bytes) : bytes) {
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
  if (down_ > 0) return;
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
  if (powerCuts_ == 0) receiver_->Restart();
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

// --- Connections ----------------------------------------------------------------------

std::unique_ptr<IPort> CSimulatorPort::Connect(std::string* error, std::shared_ptr<void> keepAlive) {
  std::lock_guard lock(mutex_);
  PumpLocked(clock_.MonotonicNs());
  auto fail = [&](std::string reason) -> std::unique_ptr<IPort> {
    if (error) *error = std::move(reason);
    return nullptr;
  };
  if (interrupted_) return fail("the virtual receiver has stopped");
  if (down_ > 0) {
    if (downUntilNs_ == CFaultPlan::kNever) return fail("No such device (the virtual receiver's link is down for good)");
    const std::int64_t left = std::max<std::int64_t>(0, downUntilNs_ - clock_.MonotonicNs());
    return fail(fmt::format("No such device (the virtual receiver's link is down for {:.1f} s more)", left * 1e-9));
  }
  return std::make_unique<CSimConnection>(*this, drops_, std::move(keepAlive));
}

bool CSimulatorPort::LinkDown() const {
  std::lock_guard lock(mutex_);
  return down_ > 0;
}

FaultTally CSimulatorPort::Tally() const {
  std::lock_guard lock(mutex_);
  return tally_;
}

bool CSimulatorPort::ConfigureOn(const Connection& c, const SerialSettings& settings, std::string* error) {
  std::lock_guard lock(mutex_);
  if (LostLocked(c)) {
    if (error) *error = std::strerror(kLostError);
    return false;
  }
  settings_ = settings;
  return true;
}

bool CSimulatorPort::SetRateOn(const Connection& c, unsigned baudRate) {
  std::lock_guard lock(mutex_);
  if (LostLocked(c)) return false;
  settings_.baudRate = baudRate;
  return true;
}

IoResult CSimulatorPort::ReadOn(Connection& c, std::span<std::uint8_t> buffer) {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return interrupted_ || c.interrupted || LostLocked(c) || !received_.empty(); });
  if (interrupted_ || c.interrupted) return {IoStatus::Interrupted};
  if (LostLocked(c)) return {IoStatus::Failed, 0, kLostError};
  const std::size_t n = std::min(buffer.size(), received_.size());
  std::copy_n(received_.begin(), n, buffer.begin());
  received_.erase(received_.begin(), received_.begin() + static_cast<std::ptrdiff_t>(n));
  return {IoStatus::Ok, n};
}

IoResult CSimulatorPort::WriteOn(Connection& c, std::span<const std::uint8_t> bytes) {
  std::lock_guard lock(mutex_);
  if (interrupted_ || c.interrupted) return {IoStatus::Interrupted};
  const std::int64_t now = clock_.MonotonicNs();
  // What was due before the command happens before it.
  PumpLocked(now);
  if (LostLocked(c)) return {IoStatus::Failed, 0, kLostError};
  const bool heard = PoweredLocked() && LinkMatchesLocked(receiver_->Listening());
  if (written_.size() >= kWriteRecordLimit) written_.erase(written_.begin(), written_.begin() + kWriteRecordLimit / 2);
  written_.push_back(
      SimWrite{now, settings_, heard, std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size())});
  if (heard) {
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (receiver_->ReadsInputOncePerSecond()) {
      // Held until the receiver's moment of the second; bounded as its
      // input buffer is.
      if (pendingInput_.size() + text.size() <= options_.receiveLimit) pendingInput_.append(text);
      if (!readPlanned_) {
        const std::int64_t utc = UtcOf(now);
        std::int64_t read = SecondOf(utc) * kSecondNs + inputPhaseNs_;
        if (read < utc) read += kSecondNs;
        Schedule(MonotonicOf(read), EventKind::Read, SecondOf(read));
        readPlanned_ = true;
      }
    } else {
      AnswerLocked(text, now);
    }
    PumpLocked(now);
  }
  kicked_ = true;
  wake_.notify_all();
  return {IoStatus::Ok, bytes.size()};
}

void CSimulatorPort::AnswerLocked(std::string_view text, std::int64_t now) {
  // Replies leave one after another at the pace of the line (ten bits a
  // character), so a burst of commands is answered over the time a real
  // receiver takes, not all at once; a receiver that reads once a second
  // answers behind the output of the second it read in.
  const std::int64_t nsPerByte = 10'000'000'000LL / std::max(1u, settings_.baudRate);
  const std::int64_t queuedBehind = receiver_->ReadsInputOncePerSecond() ? outputLineFreeNs_ : 0;
  for (auto& reply : receiver_->Receive(text, MomentLocked(SecondOf(UtcOf(now))))) {
    const std::int64_t at = std::max({now + options_.replyDelay.count(), replyLineFreeNs_, queuedBehind});
    replyLineFreeNs_ = at + static_cast<std::int64_t>(reply.bytes.size()) * nsPerByte;
    Schedule(at, EventKind::Reply, 0, std::move(reply.bytes), reply.link);
  }
}

LineWaitResult CSimulatorPort::WaitOn(Connection& c) {
  std::unique_lock lock(mutex_);
  ++lineWaiters_;
  changed_.notify_all();
  changed_.wait(lock, [&] { return interrupted_ || c.interrupted || LostLocked(c) || !lineChanges_.empty(); });
  --lineWaiters_;
  if (interrupted_ || c.interrupted) return {IoStatus::Interrupted};
  if (LostLocked(c)) return {IoStatus::Failed, {}, kLostError};
  LineWaitResult result{IoStatus::Ok, lineChanges_.front()};
  lineChanges_.pop_front();
  return result;
}

ModemStatus CSimulatorPort::ModemStatusOn(const Connection& c) {
  std::lock_guard lock(mutex_);
  return LostLocked(c) ? ModemStatus{} : lines_;
}

void CSimulatorPort::InterruptOn(Connection& c) {
  {
    std::lock_guard lock(mutex_);
    c.interrupted = true;
  }
  changed_.notify_all();
}

// --- IPort: the first connection ---------------------------------------------------------

bool CSimulatorPort::Configure(const SerialSettings& settings, std::string* error) {
  return ConfigureOn(self_, settings, error);
}

bool CSimulatorPort::SetRate(unsigned baudRate) { return SetRateOn(self_, baudRate); }

IoResult CSimulatorPort::Read(std::span<std::uint8_t> buffer) { return ReadOn(self_, buffer); }

IoResult CSimulatorPort::Write(std::span<const std::uint8_t> bytes) { return WriteOn(self_, bytes); }

LineWaitResult CSimulatorPort::WaitForLineChange(ModemLine) { return WaitOn(self_); }

ModemStatus CSimulatorPort::GetModemStatus() { return ModemStatusOn(self_); }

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
