#pragma once
// A test with the engine on a virtual receiver behind a serial port, on one
// fake clock (see SimLinkBridge.h): the port settings are stored as the
// port dialog stores them, the engine is made and initialised, and what the
// I/O threads would post is run by the test when it says so.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "engine/ReceiverEngine.h"
#include "link/PortSettings.h"
#include "support/MemoryProfile.h"
#include "support/RecordingUiSink.h"

#include "SimLinkBridge.h"

namespace qor32::sim::test {

class SimulatedReceiverTest : public testing::Test {
 protected:
  struct Link {
    std::string type = "Search";  // the port dialog's receiver type
    int rateIndex = 4;            // 3: 4800 bit/s, 4: 9600 bit/s
    bool minimizeInit = false;
    std::string port = "ttyS0";   // the port the settings name
  };

  void Attach(std::unique_ptr<IVirtualReceiver> receiver, const Link& link, SimulatorOptions options = {},
              INavigation* navigation = nullptr) {
    // A second receiver in one test: the bridge and the engine of the first
    // go before its port.
    bridge_.reset();
    if (engine_) engine_->Shutdown();
    engine_.reset();
    port_ = std::make_unique<CSimulatorPort>(clock_, std::move(options), std::move(receiver));
    ports_ = std::make_unique<CBorrowedPortFactory>(*port_);
    profile_.WriteString(kGpsInterfaceSection, "Port", link.port);
    profile_.WriteString(kGpsInterfaceSection, "COM Ports", "ttyS0");
    profile_.WriteString(kGpsInterfaceSection, "QOR Mode", link.type);
    profile_.WriteInt(kGpsInterfaceSection, "Port Rate", link.rateIndex);
    profile_.WriteInt(kGpsInterfaceSection, "NoGpsInit", link.minimizeInit ? 1 : 0);
    MakeEngine(navigation);
  }

  // The program started again on the same receiver: a new engine on the
  // settings the last one stored, the receiver as the last run left it.
  void StartAgain() {
    bridge_.reset();
    engine_->Shutdown();
    engine_.reset();
    MakeEngine(nullptr);
  }

  void MakeEngine(INavigation* navigation) {
    engine_ = std::make_unique<CReceiverEngine>(clock_, profile_, ui_, *ports_);
    engine_->SetManualLink(true);
    if (navigation != nullptr) engine_->SetNavigation(navigation);
    bridge_ = std::make_unique<CSimLinkBridge>(
        clock_, *port_, engine_->Link(), [this] { return engine_->State().serial.baudRate; },
        LinkCallbacks{[this] { receivedPosted_ = true; }, [this] { tickPosted_ = true; }});
    engine_->InitialUpdate();
  }

  // BeginInitialization as the window message runs it; returns the
  // simulated time it took.
  std::chrono::milliseconds Initialise() {
    const std::int64_t start = clock_.MonotonicNs();
    engine_->BeginInitialization();
    bridge_->Run(std::chrono::nanoseconds(0));  // what was queued last goes out
    return std::chrono::milliseconds((clock_.MonotonicNs() - start) / 1'000'000);
  }

  // Runs the receiver for a while, handling what the threads posted; each
  // tick reaches the clock routine delay after its edge, then onTick runs.
  void RunSeconds(int seconds, std::chrono::nanoseconds delay, const std::function<void()>& onTick = {}) {
    const std::int64_t end = clock_.MonotonicNs() + std::int64_t{seconds} * 1'000'000'000;
    while (clock_.MonotonicNs() < end) {
      bridge_->RunToNextEvent();
      if (receivedPosted_) {
        receivedPosted_ = false;
        engine_->DispatchReceived();
      }
      if (tickPosted_) {
        tickPosted_ = false;
        bridge_->Run(delay);
        engine_->OnPpsTick();
        if (onTick) onTick();
      }
    }
  }

  ~SimulatedReceiverTest() override {
    if (engine_) engine_->Shutdown();
  }

  CBridgedClock clock_;
  qor32::test::MemoryProfile profile_;
  qor32::test::RecordingUiSink ui_;
  std::unique_ptr<CSimulatorPort> port_;
  std::unique_ptr<CBorrowedPortFactory> ports_;
  std::unique_ptr<CReceiverEngine> engine_;
  std::unique_ptr<CSimLinkBridge> bridge_;
  bool receivedPosted_ = false;
  bool tickPosted_ = false;
};

}  // namespace qor32::sim::test
