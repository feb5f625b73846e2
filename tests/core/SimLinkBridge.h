#pragma once
// The engine against a virtual receiver on one fake clock, with the work of
// the I/O threads done on the test thread: whenever the engine sleeps, the
// commands it queued reach the receiver, the clock moves from event to event
// of the receiver, and what the receiver sent is framed into receiveList.
// Every run is therefore the same, however busy the machine is.
#include <algorithm>
#include <cerrno>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "model/InterfaceType.h"
#include "link/Framing.h"
#include "link/LinkShared.h"
#include "link/LinkThreads.h"
#include "sim/SimulatorPort.h"
#include "support/FakeClock.h"

namespace qor32::sim::test {

class CBridgedClock : public qor32::test::FakeClock {
 public:
  void SleepFor(std::chrono::nanoseconds duration) override {
    if (onSleep_) onSleep_(duration);
    else Advance(duration);
  }
  void OnSleep(std::function<void(std::chrono::nanoseconds)> hook) { onSleep_ = std::move(hook); }
  // A kernel armed for a leap second (as Linux is when an NTP daemon armed
  // it): as the clock runs past utcNs, the midnight after the second, it
  // steps back by one second and reads 23:59:59 twice.
  void InsertLeapSecondAt(std::int64_t utcNs) { leapAtNs_ = utcNs; }
  // Every step the program made, the new time minus the old.
  int SetRealtimeNs(std::int64_t utcNs) override {
    steps.push_back(utcNs - RealtimeNs());
    return FakeClock::SetRealtimeNs(utcNs);
  }
  std::vector<std::int64_t> steps;
  void Advance(std::chrono::nanoseconds duration) {
    const std::int64_t before = RealtimeNs();
    FakeClock::Advance(duration);
    if (leapAtNs_ != 0 && before < leapAtNs_ && RealtimeNs() >= leapAtNs_) {
      leapAtNs_ = 0;
      FakeClock::SetRealtimeNs(RealtimeNs() - 1'000'000'000);
    }
  }

 private:
  std::function<void(std::chrono::nanoseconds)> onSleep_;
  std::int64_t leapAtNs_ = 0;
};

// The engine's handle on the test's virtual port.
class CBorrowedPort : public IPort {
 public:
  explicit CBorrowedPort(IPort& port) : port_(port) {}
  std::string Name() const override { return port_.Name(); }
  bool Configure(const SerialSettings& s, std::string* error) override { return port_.Configure(s, error); }
  bool SetRate(unsigned baudRate) override { return port_.SetRate(baudRate); }
  IoResult Read(std::span<std::uint8_t> buffer) override { return port_.Read(buffer); }
  IoResult Write(std::span<const std::uint8_t> bytes) override { return port_.Write(bytes); }
  LineWaitResult WaitForLineChange(ModemLine line) override { return port_.WaitForLineChange(line); }
  ModemStatus GetModemStatus() override { return port_.GetModemStatus(); }
  void Interrupt() override {}

 private:
  IPort& port_;
};

class CBorrowedPortFactory : public IPortFactory {
 public:
  explicit CBorrowedPortFactory(IPort& port) : port_(port) {}
  std::unique_ptr<IPort> Open(const PortSettings&, std::string*) override {
    return std::make_unique<CBorrowedPort>(port_);
  }

 private:
  IPort& port_;
};

class CSimLinkBridge {
 public:
  // The line thread reads the clock this long after the edge (about the
  // median measured on a desktop machine).
  static constexpr std::int64_t kLineWakeUpNs = 20'000;

  // rate: the port's bit rate now; received bytes reach the program at the
  // pace of the line (ten bits a character), as through a UART.
  // callbacks: what the receive and line threads post ("received" when
  // receiveReady can be taken, a tick when ppsReady can be taken).
  CSimLinkBridge(CBridgedClock& clock, CSimulatorPort& port, LinkShared& link, std::function<unsigned()> rate,
                 LinkCallbacks callbacks = {})
      : clock_(clock),
        port_(port),
        link_(link),
        rate_(std::move(rate)),
        callbacks_(std::move(callbacks)),
        lastDeliveryNs_(clock.MonotonicNs()) {
    clock_.OnSleep([this](std::chrono::nanoseconds d) { Run(d); });
    port_.SetObserver([this](const SimEvent& e) {
      if (e.kind != SimEvent::Kind::Bytes) lineEvents_.push_back(e.kind == SimEvent::Kind::LineRise);
    });
  }
  ~CSimLinkBridge() {
    clock_.OnSleep({});
    port_.SetObserver({});
  }

  // Moves time to the receiver's next event (or by at most limit).
  void RunToNextEvent(std::chrono::nanoseconds limit = std::chrono::seconds(1)) {
    const std::int64_t step = std::min(port_.NextEventNs() - clock_.MonotonicNs(), limit.count());
    Run(std::chrono::nanoseconds(std::max<std::int64_t>(step, 0)));
  }

  // Moves time on by d, carrying commands and messages as the threads would.
  void Run(std::chrono::nanoseconds d) {
    const std::int64_t end = clock_.MonotonicNs() + d.count();
    Exchange();
    for (std::int64_t next = port_.NextEventNs(); next <= end; next = port_.NextEventNs()) {
      clock_.Advance(std::chrono::nanoseconds(next - clock_.MonotonicNs()));
      port_.Pump();
      Exchange();
    }
    clock_.Advance(std::chrono::nanoseconds(end - clock_.MonotonicNs()));
    port_.Pump();
    Exchange();
  }

  // Every command written to the receiver, in order, as it went on the wire.
  const std::vector<std::string>& Written() const { return written_; }
  void ClearWritten() { written_.clear(); }

  // For a receiver whose link can drop: the bridge follows the link the
  // engine holds (its port and the count of its openings). Commands go out
  // through the connection the engine opened last; a connection that fails
  // or a link that drops under it is reported once, as the I/O threads
  // report it (callbacks.postLinkLost), and nothing passes until the engine
  // opens a new one, which starts as threads started anew: no partial
  // message, no line armed. Without it everything goes through the port's
  // own first connection.
  void FollowEngineLink(std::function<IPort*()> connection, std::function<std::uint64_t()> generation) {
    connection_ = std::move(connection);
    generation_ = std::move(generation);
    followed_ = generation_();
    live_ = connection_() != nullptr;
  }

 private:
  void Exchange() {
    if (connection_ && !FollowLink()) return;
    // The line thread: a rise after a fall is a tick, stamped now; with no
    // modem line chosen for the 1PPS there are no ticks.
    for (bool rise : lineEvents_) {
      if (const int line = link_.ppsLine.load(); line < 1 || line > 3) continue;  // DCD, CTS, DSR
      if (link_.searchInProgress.load() || !link_.ppsEventsEnabled.load()) continue;
      if (!rise) {
        armed_ = true;
      } else if (armed_) {
        armed_ = false;
        link_.ppsEdgeTimeNs.store(clock_.RealtimeNs() + kLineWakeUpNs);
        if (link_.ppsReady->Enter(0) == MeteredSection::kWaitObject0 && callbacks_.postTick)
          callbacks_.postTick();
      }
    }
    lineEvents_.clear();
    while (!link_.transmitList.IsEmpty()) {
      const std::string bytes = OnTheWire(link_.transmitList.RemoveHead());
      written_.push_back(bytes);
      IPort* out = connection_ ? connection_() : &port_;
      const IoResult r = out->Write(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
      if (connection_ && r.status == IoStatus::Failed) {
        LoseLink(r.error);
        return;
      }
    }
    inLine_ += port_.TakeReceived();
    const std::int64_t now = clock_.MonotonicNs();
    const std::int64_t nsPerByte = 10'000'000'000LL / std::max(1u, rate_());
    std::size_t n = static_cast<std::size_t>((now - lastDeliveryNs_) / nsPerByte);
    if (inLine_.empty() || n == 0) {
      if (inLine_.empty()) lastDeliveryNs_ = now;
      return;
    }
    n = std::min(n, inLine_.size());
    lastDeliveryNs_ = inLine_.size() == n ? now : lastDeliveryNs_ + static_cast<std::int64_t>(n) * nsPerByte;
    const std::string received = inLine_.substr(0, n);
    inLine_.erase(0, n);
    std::vector<std::string> messages;
    const Framing framing = InterfaceTypeInfoOf(link_.interfaceType.load()).framing;
    FrameChunk(framing, framer_, std::span(reinterpret_cast<const std::uint8_t*>(received.data()), received.size()),
               messages);
    for (auto& m : messages) {
      if (!link_.receiveList.AddTailBounded(std::move(m), kReceiveListLimit)) continue;
      if (link_.receiveReady->Enter(0) == MeteredSection::kWaitObject0 && callbacks_.postReceived)
        callbacks_.postReceived();
    }
  }

  // Whether the followed link carries anything now; false (nothing passes)
  // from a loss until the engine opens the link again.
  bool FollowLink() {
    if (const std::uint64_t generation = generation_(); generation != followed_) {
      followed_ = generation;
      live_ = connection_() != nullptr;
      framer_ = FramerState{};
      inLine_.clear();
      armed_ = false;
      lastDeliveryNs_ = clock_.MonotonicNs();
    }
    if (live_ && port_.LinkDown()) LoseLink(EIO);
    if (live_) return true;
    lineEvents_.clear();
    port_.TakeReceived();
    link_.transmitList.RemoveAll();
    return false;
  }
  void LoseLink(int error) {
    if (!live_) return;
    live_ = false;
    if (callbacks_.postLinkLost) callbacks_.postLinkLost(error);
  }

  CBridgedClock& clock_;
  CSimulatorPort& port_;
  LinkShared& link_;
  std::function<unsigned()> rate_;
  LinkCallbacks callbacks_;
  std::vector<bool> lineEvents_;  // rises (true) and falls since the last exchange
  bool armed_ = false;
  std::string inLine_;  // sent by the receiver, still on the line
  std::int64_t lastDeliveryNs_;
  FramerState framer_;
  std::vector<std::string> written_;
  std::function<IPort*()> connection_;
  std::function<std::uint64_t()> generation_;
  std::uint64_t followed_ = 0;
  bool live_ = true;
};

}  // namespace qor32::sim::test
