#pragma once
// The engine and a virtual receiver on one thread and one fake clock, in
// place of the port and its I/O threads: each pause of the engine carries
// its queued commands to the receiver (with CR LF, as the transmit thread
// writes them), runs the receiver through the pause, and frames what the
// receiver sent into receiveList with the framing of the interface type.
// Nothing depends on how threads are scheduled.

#include <memory>

#include "engine/ReceiverEngine.h"
#include "link/Framing.h"
#include "sim/MemoryPort.h"
#include "support/MemoryProfile.h"
#include "support/RecordingUiSink.h"

#include "SimTestSupport.h"

namespace qor32::sim::test {

class CBridgeClock : public IClock {
 public:
  std::int64_t MonotonicNs() const override { return fake.MonotonicNs(); }
  std::int64_t RealtimeNs() const override { return fake.RealtimeNs(); }
  int SetRealtimeNs(std::int64_t utcNs) override { return fake.SetRealtimeNs(utcNs); }
  ZoneInfo LocalZone(std::int64_t utcSeconds) const override { return fake.LocalZone(utcSeconds); }
  void SleepFor(std::chrono::nanoseconds duration) override {
    if (step) step(duration);
    else fake.Advance(duration);
  }

  FakeClock fake;
  std::function<void(std::chrono::nanoseconds)> step;
};

struct EngineWithReceiver {
  explicit EngineWithReceiver(std::unique_ptr<IVirtualReceiver> receiver, SimulatorOptions options = {})
      : port(std::make_unique<CSimulatorPort>(clock, std::move(options), std::move(receiver))),
        engine(clock, profile, ui, ports) {
    clock.step = [this](std::chrono::nanoseconds d) { Step(d); };
    engine.SetSearchInProgress(true);
  }

  // The receiver's link set to this rate, as the engine's SetPortRate would.
  void SetRate(unsigned rate) { port->SetRate(rate); }

  void Step(std::chrono::nanoseconds duration) {
    auto& transmit = engine.Link().transmitList;
    while (!transmit.IsEmpty()) {
      std::string bytes = transmit.RemoveHead();
      if (bytes.empty() || static_cast<std::uint8_t>(bytes[0]) != 0x10) bytes += "\r\n";
      Send(*port, bytes);
    }
    RunFor(clock.fake, *port, duration);
    const std::string received = port->TakeReceived();
    std::vector<std::string> messages;
    const Framing framing = InterfaceTypeInfoOf(engine.InterfaceType()).framing;
    FrameChunk(framing, framer, std::span(reinterpret_cast<const std::uint8_t*>(received.data()), received.size()),
               messages);
    for (auto& m : messages) engine.Link().receiveList.AddTailBounded(std::move(m), kReceiveListLimit);
  }

  CBridgeClock clock;
  std::unique_ptr<CSimulatorPort> port;
  qor32::test::MemoryProfile profile;
  qor32::test::RecordingUiSink ui;
  CMemoryPortFactory ports;
  CReceiverEngine engine;
  FramerState framer;
};

}  // namespace qor32::sim::test
