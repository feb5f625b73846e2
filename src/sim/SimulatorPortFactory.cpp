#include "sim/SimulatorPortFactory.h"

#include <algorithm>

#include <fmt/format.h>

#include "link/PortChoices.h"
#include "link/PortSettings.h"

namespace qor32::sim {

CSimulatorPortFactory::CSimulatorPortFactory(IClock& clock, IPortFactory& others, SimulatorOptions options)
    : clock_(clock), others_(others), options_(std::move(options)) {}

std::unique_ptr<IPort> CSimulatorPortFactory::Open(const PortSettings& settings, std::string* error) {
  if (settings.portName == kReplayPortName) {
    auto capture = ReadCaptureFile(settings.replayFile, error);
    if (!capture) return nullptr;
    ReplayOptions options = replayOptions_;
    options.name = kReplayPortName;
    options.fast = settings.replayFast;
    options.recordedOn = capture->recordedOn;
    return std::make_unique<CReplayPort>(clock_, capture->bytes, capture->type, options);
  }
  if (settings.portName != kSimulatorPortName) return others_.Open(settings, error);
  SimulatorOptions options = options_;
  options.name = kSimulatorPortName;
  // The receiver's 1PPS is wired to the line the user chose.
  options.ppsLine = settings.ppsLineIndex >= 0 && settings.ppsLineIndex <= 3
                        ? static_cast<ModemLine>(settings.ppsLineIndex)
                        : ModemLine::None;
  // The model stored with the link, else the one this factory was given.
  const VirtualReceiverModel* model = FindVirtualReceiver(settings.simulatorModel);
  if (model == nullptr) model = model_;
  std::string reason;
  auto faults = ParseFaultSchedule(settings.simulatorFaults, &reason);
  if (!faults) {
    if (error) *error = "the fault schedule: " + reason;
    return nullptr;
  }
  if (!faults->Empty()) {
    const std::string key = fmt::format("{}|{}|{}", model->name, static_cast<int>(options.ppsLine), settings.simulatorFaults);
    if (!running_ || key != runningKey_) {
      options.faults = std::move(*faults);
      running_ = std::make_shared<CSimulatorPort>(clock_, std::move(options), MakeVirtualReceiver(*model));
      runningKey_ = key;
      if (runThreads_) running_->StartThread();
    }
    last_ = running_.get();
    return running_->Connect(error, running_);
  }
  running_.reset();
  runningKey_.clear();
  auto port = std::make_unique<CSimulatorPort>(clock_, std::move(options), MakeVirtualReceiver(*model));
  if (runThreads_) port->StartThread();
  last_ = port.get();
  return port;
}

// No port chosen yet: a run on the simulator or a capture given on the
// command line leaves the other link values (line settings, the 1PPS line)
// stored, but never a port.
bool IsFirstStart(IProfile& profile) {
  const std::vector<std::string> names = profile.ValueNames(kGpsInterfaceSection);
  return std::find(names.begin(), names.end(), "Port") == names.end();
}

namespace {

// The port name must be in the stored list, or the list's first port
// replaces it when the settings are read. It goes first: the stored list
// loses its trailing entries that do not end in a digit.
void ListPort(IProfile& profile, const char* name, const PortProbe& probe) {
  const char* s = kGpsInterfaceSection;
  std::vector<std::string> ports = SplitPortList(profile.GetString(s, "COM Ports", ""));
  if (ports.empty() && probe) ports = probe();
  if (std::find(ports.begin(), ports.end(), name) == ports.end()) {
    ports.insert(ports.begin(), name);
    profile.WriteString(s, "COM Ports", JoinPortList(ports));
  }
}

}  // namespace

bool ChooseCommandLinePort(COverrideProfile& profile, CSimulatorPortFactory& ports, const VirtualReceiverModel* simulate,
                           const std::string& replay, bool replayFast, std::string* error) {
  const PortProbe probe = [&ports] { return ports.ProbePorts(); };
  // A user who tries the simulator once must not find it chosen at the
  // next start, handing virtual time to the clock or a daemon.
  if (simulate != nullptr || !replay.empty())
    for (const char* name : {"Port", "QOR Mode", "Port Rate", "COM Ports", "Simulator Model", "Replay File",
                             "Replay Pace"})
      profile.KeepForRun(kGpsInterfaceSection, name);
  if (simulate != nullptr) {
    ports.SetModel(*simulate);
    ChooseSimulator(profile, *simulate, probe);
    return true;
  }
  return replay.empty() || ChooseReplay(profile, replay, replayFast, probe, error);
}

bool ChooseReplay(IProfile& profile, const std::string& path, bool fast, const PortProbe& probe,
                  std::string* error) {
  const auto capture = ReadCaptureFile(path, error);
  if (!capture) return false;
  const char* s = kGpsInterfaceSection;
  profile.WriteString(s, "Port", kReplayPortName);
  profile.WriteString(s, "Replay File", path);
  profile.WriteInt(s, "Replay Pace", fast ? 1 : 0);
  const std::string_view type = ReceiverTypeForCapture(capture->type);
  profile.WriteString(s, "QOR Mode", std::string(type));
  profile.WriteInt(s, "Port Rate", RateButtonsForType(type).checkedIndex);
  ListPort(profile, kReplayPortName, probe);
  return true;
}

void ChooseSimulator(IProfile& profile, const VirtualReceiverModel& model, const PortProbe& probe) {
  const char* s = kGpsInterfaceSection;
  profile.WriteString(s, "Port", kSimulatorPortName);
  profile.WriteString(s, "QOR Mode", std::string(model.receiverType));
  profile.WriteString(s, "Simulator Model", std::string(model.name));
  // The rate the receiver talks at, which is also the one its type selects
  // but for receivers made for another rate.
  const unsigned rate = ListeningRate(model);
  int rateIndex = RateButtonsForType(model.receiverType).checkedIndex;
  for (std::size_t i = 0; i < kPortRates.size(); ++i)
    if (kPortRates[i] == rate) rateIndex = static_cast<int>(i);
  profile.WriteInt(s, "Port Rate", rateIndex);
  ListPort(profile, kSimulatorPortName, probe);
}

bool ChooseSimulatorOnFirstStart(IProfile& profile, const PortProbe& probe) {
  if (!IsFirstStart(profile)) return false;
  // A built-in UART (ttyS*) is there on most PCs with nothing on it; a USB,
  // ACM, board or Bluetooth serial port usually means a receiver.
  if (probe)
    for (const auto& name : probe())
      if (name.rfind("ttyS", 0) != 0) return false;
  ChooseSimulator(profile, DefaultVirtualReceiver(), {});
  return true;
}

}  // namespace qor32::sim
