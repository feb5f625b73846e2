#include "link/PortSettings.h"

#include "app/InterfaceType.h"

namespace qor32 {

int PortSettings::InterfaceType() const {
  return InterfaceTypeByName(receiverTypeName).value_or(kSearch);
}

void PortSettings::Load(IProfile& profile) {
  const PortSettings defaults;
  const char* s = kGpsInterfaceSection;
  portName = profile.GetString(s, "Port", defaults.portName);
  receiverTypeName = profile.GetString(s, "QOR Mode", defaults.receiverTypeName);
  rateIndex = profile.GetInt(s, "Port Rate", defaults.rateIndex);
  ppsLineIndex = profile.GetInt(s, "1PPS Interface", defaults.ppsLineIndex);
  minimizeInit = profile.GetInt(s, "NoGpsInit", 0) != 0;
  autoRestart = profile.GetInt(s, "gps_auto_restart", 0) != 0;
  tcpAddress = profile.GetString(s, "QOR TCP/IP Address", "");
  portList = profile.GetString(s, "COM Ports", "");
}

void PortSettings::Save(IProfile& profile) const {
  const char* s = kGpsInterfaceSection;
  profile.WriteString(s, "Port", portName);
  profile.WriteInt(s, "1PPS Interface", ppsLineIndex);
  profile.WriteInt(s, "Port Rate", rateIndex);
  profile.WriteString(s, "QOR Mode", receiverTypeName);
  profile.WriteInt(s, "NoGpsInit", minimizeInit ? 1 : 0);
  profile.WriteInt(s, "gps_auto_restart", autoRestart ? 1 : 0);
  profile.WriteString(s, "QOR TCP/IP Address", tcpAddress);
}

std::string DevicePathForPort(const std::string& portName) { return "/dev/" + portName; }

}  // namespace qor32
