#pragma once
// Opens "Simulator" as a virtual receiver and "Replay" as the playback of a
// capture, and hands every other port name to the factory of the machine's
// real ports.

#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "model/IClock.h"
#include "model/IProfile.h"
#include "model/OverrideProfile.h"
#include "model/IPort.h"
#include "sim/ReplayPort.h"
#include "sim/SimulatorPort.h"
#include "sim/VirtualReceivers.h"

namespace qor32::sim {

// Opens the port "Simulator": without a fault schedule a new virtual
// receiver at each opening; with one, a connection to the receiver that
// runs on (refused while a drop lasts, as a vanished device is).
class CSimulatorPortFactory : public IPortFactory {
 public:
  CSimulatorPortFactory(IClock& clock, IPortFactory& others, SimulatorOptions options = {});

  void SetModel(const VirtualReceiverModel& model) { model_ = &model; }
  const VirtualReceiverModel& Model() const { return *model_; }
  // Off for tests that pump the port themselves.
  void SetRunThreads(bool run) { runThreads_ = run; }
  // The simulator opened last; valid while its owner keeps it open (or,
  // with a fault schedule, while this factory keeps it).
  CSimulatorPort* Last() const { return last_.load(); }
  void SetReplayOptions(const ReplayOptions& options) { replayOptions_ = options; }

  std::unique_ptr<IPort> Open(const PortSettings& settings, std::string* error) override;
  std::vector<std::string> ProbePorts() override { return others_.ProbePorts(); }
  std::unique_ptr<IPpsSource> OpenPpsDevice(const std::string& name, std::string* error) override {
    return others_.OpenPpsDevice(name, error);
  }
  std::vector<std::string> ProbePpsDevices() override { return others_.ProbePpsDevices(); }

 private:
  IClock& clock_;
  IPortFactory& others_;
  SimulatorOptions options_;
  const VirtualReceiverModel* model_ = &DefaultVirtualReceiver();
  bool runThreads_ = true;
  ReplayOptions replayOptions_;
  std::atomic<CSimulatorPort*> last_{nullptr};
  // With a fault schedule the receiver runs on between openings of the
  // port, so that a drop and the schedule's times carry over; a change of
  // model, 1PPS line or schedule makes a new one.
  std::shared_ptr<CSimulatorPort> running_;
  std::string runningKey_;
};

using PortProbe = std::function<std::vector<std::string>()>;

// The link set to the simulator with the receiver type its model speaks, at
// that type's rate. The probe finds the serial ports when no port list is
// stored yet.
void ChooseSimulator(IProfile& profile, const VirtualReceiverModel& model, const PortProbe& probe);
// On a first start (nothing stored for the link) on a machine without serial
// ports, chooses the simulator with the default receiver, so that a fresh
// install shows a live receiver. The probe runs only on a first start.
// Returns whether it chose the simulator.
bool ChooseSimulatorOnFirstStart(IProfile& profile, const PortProbe& probe);
// The link set to replay the capture at path, with the receiver type its
// bytes call for. False, with the reason, when the file cannot be read.
bool ChooseReplay(IProfile& profile, const std::string& path, bool fast, const PortProbe& probe,
                  std::string* error);
// The port a command line asks for: the simulator with a model (also set on
// the factory), or a capture to play back, for this run only: the link
// values it sets stay in the run's profile, and the store keeps what it
// held. True when neither is asked; false, with the reason, when the capture
// cannot be read.
bool ChooseCommandLinePort(COverrideProfile& profile, CSimulatorPortFactory& ports, const VirtualReceiverModel* simulate,
                           const std::string& replay, bool replayFast, std::string* error);
// Whether no port is stored for the link yet.
bool IsFirstStart(IProfile& profile);

}  // namespace qor32::sim
