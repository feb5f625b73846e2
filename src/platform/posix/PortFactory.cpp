#include "platform/posix/PortFactory.h"

#include "link/PortChoices.h"
#include "link/PortSettings.h"
#include "platform/posix/PortProbe.h"
#include "platform/posix/PpsDevice.h"
#include "platform/posix/SerialPort.h"
#include "platform/posix/TcpPort.h"

namespace qor32 {

std::unique_ptr<IPort> CPortFactory::Open(const PortSettings& settings, std::string* error) {
  if (settings.portName == kTcpIpPortName) return CTcpPort::Connect(settings.tcpAddress, error, 5000, cancelled_);
  auto port = CSerialPortFactory().Open(settings.portName, error);
  if (!port && error) *error += PermissionHint(DevicePathForPort(settings.portName));
  return port;
}

std::vector<std::string> CPortFactory::ProbePorts() { return ProbeSerialPorts(); }

std::unique_ptr<IPpsSource> CPortFactory::OpenPpsDevice(const std::string& name, std::string* error) {
  return CPpsDevice::Open(name, error);
}

std::vector<std::string> CPortFactory::ProbePpsDevices() { return qor32::ProbePpsDevices(); }

}  // namespace qor32
