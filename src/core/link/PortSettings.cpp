#include "link/PortSettings.h"

#include <algorithm>

#include "model/InterfaceType.h"
#include "link/FaultSchedule.h"
#include "model/IPpsSource.h"
#include "link/PortChoices.h"

namespace qor32 {
namespace {

// An index out of 0 to highest is replaced by the default, written back.
int StoredIndex(IProfile& profile, const char* name, int highest, int fallback) {
  const int value = profile.GetInt(kGpsInterfaceSection, name, fallback);
  if (value >= 0 && value <= highest) return value;
  profile.WriteInt(kGpsInterfaceSection, name, fallback);
  return fallback;
}

}  // namespace

int PortSettings::InterfaceType() const {
  return InterfaceTypeByName(receiverTypeName).value_or(kSearch);
}

void PortSettings::Load(IProfile& profile, const PortProbe& probePorts) {
  const PortSettings defaults;
  const char* s = kGpsInterfaceSection;
  portName = profile.GetString(s, "Port", defaults.portName);
  receiverTypeName = profile.GetString(s, "QOR Mode", defaults.receiverTypeName);
  rateIndex = StoredIndex(profile, "Port Rate", static_cast<int>(kPortRates.size()) - 1, defaults.rateIndex);
  ppsLineIndex = StoredIndex(profile, "1PPS Interface", kPpsDeviceLine, defaults.ppsLineIndex);
  ppsDevice = profile.GetString(s, "1PPS Device", defaults.ppsDevice);
  minimizeInit = profile.GetInt(s, "NoGpsInit", 0) != 0;
  autoRestart = profile.GetInt(s, "gps_auto_restart", 0) != 0;
  tcpAddress = profile.GetString(s, "QOR TCP/IP Address", "");
  portList = profile.GetString(s, "COM Ports", "");
  receiverSelection = OncoreIdentityForIndex(StoredOncoreIdIndex(profile));
  simulatorModel = profile.GetString(s, "Simulator Model", "");
  simulatorFaults = profile.GetString(s, "Simulator Faults", "");
  if (!ParseFaultSchedule(simulatorFaults, nullptr)) {
    simulatorFaults.clear();
    profile.WriteString(s, "Simulator Faults", simulatorFaults);
  }
  replayFile = profile.GetString(s, "Replay File", "");
  replayFast = profile.GetInt(s, "Replay Pace", 0) != 0;
  Normalise(profile, probePorts);
}

void PortSettings::Normalise(IProfile& profile, const PortProbe& probePorts) {
  const char* s = kGpsInterfaceSection;
  std::vector<std::string> ports = SplitPortList(portList);
  if (ports.empty() && probePorts) ports = probePorts();
  if (const std::string joined = JoinPortList(ports); joined != portList) {
    portList = joined;
    profile.WriteString(s, "COM Ports", portList);
  }
  const bool known = portName == kTcpIpPortName || portName == kSimulatorPortName || portName == kReplayPortName ||
                     std::find(ports.begin(), ports.end(), portName) != ports.end();
  if ((portName.empty() || !known) && !ports.empty()) {
    portName = ports.front();
    profile.WriteString(s, "Port", portName);
  }
  if (!IsListedReceiverType(receiverTypeName)) {
    receiverTypeName = "Search";
    profile.WriteString(s, "QOR Mode", receiverTypeName);
  }
}

void PortSettings::Save(IProfile& profile) const {
  const char* s = kGpsInterfaceSection;
  profile.WriteString(s, "Port", portName);
  profile.WriteInt(s, "1PPS Interface", ppsLineIndex);
  profile.WriteString(s, "1PPS Device", ppsDevice);
  profile.WriteInt(s, "Port Rate", rateIndex);
  profile.WriteString(s, "QOR Mode", receiverTypeName);
  profile.WriteInt(s, "NoGpsInit", minimizeInit ? 1 : 0);
  profile.WriteInt(s, "gps_auto_restart", autoRestart ? 1 : 0);
  profile.WriteString(s, "QOR TCP/IP Address", tcpAddress);
  profile.WriteString(s, "Simulator Model", simulatorModel);
  profile.WriteString(s, "Simulator Faults", simulatorFaults);
  profile.WriteString(s, "Replay File", replayFile);
  profile.WriteInt(s, "Replay Pace", replayFast ? 1 : 0);
}

std::string DevicePathForPort(const std::string& portName) { return "/dev/" + portName; }

std::string PortDescription(const PortSettings& settings) {
  const std::string& name = settings.portName;
  if (name == kTcpIpPortName) return name + " " + settings.tcpAddress;
  if (name == kSimulatorPortName)
    return settings.simulatorModel.empty() ? name : name + " " + settings.simulatorModel;
  if (name == kReplayPortName) return name + " " + settings.replayFile;
  return DevicePathForPort(name);
}

bool SameLink(const PortSettings& a, const PortSettings& b) {
  if (a.portName != b.portName) return false;
  const std::string& name = a.portName;
  if (name == kTcpIpPortName && a.tcpAddress != b.tcpAddress) return false;
  // The virtual receiver wires its 1PPS to the line chosen when it opened,
  // and plays the fault schedule it was given then.
  if (name == kSimulatorPortName &&
      (a.simulatorModel != b.simulatorModel || a.ppsLineIndex != b.ppsLineIndex ||
       a.simulatorFaults != b.simulatorFaults))
    return false;
  if (name == kReplayPortName && (a.replayFile != b.replayFile || a.replayFast != b.replayFast))
    return false;
  const bool aDevice = a.ppsLineIndex == kPpsDeviceLine;
  const bool bDevice = b.ppsLineIndex == kPpsDeviceLine;
  return aDevice == bDevice && (!aDevice || a.ppsDevice == b.ppsDevice);
}

}  // namespace qor32
