// Placeholder until the serial device is in.
#include "platform/posix/SerialPort.h"

namespace qor32 {

struct CSerialPort::Impl {};

std::unique_ptr<CSerialPort> CSerialPort::Open(const std::string&, std::string* error) {
  if (error) *error = "serial devices are not supported yet";
  return nullptr;
}
CSerialPort::CSerialPort(std::string devicePath, int fd, int wakeFd)
    : devicePath_(std::move(devicePath)), fd_(fd), wakeFd_(wakeFd) {}
CSerialPort::~CSerialPort() = default;
bool CSerialPort::Configure(const SerialSettings&, std::string*) { return false; }
bool CSerialPort::SetRate(unsigned) { return false; }
IoResult CSerialPort::Read(std::span<std::uint8_t>) { return {IoStatus::Failed}; }
IoResult CSerialPort::Write(std::span<const std::uint8_t>) { return {IoStatus::Failed}; }
LineWaitResult CSerialPort::WaitForLineChange(ModemLine) { return {IoStatus::Unsupported}; }
ModemStatus CSerialPort::GetModemStatus() { return {}; }
void CSerialPort::Interrupt() {}

std::unique_ptr<IPort> CSerialPortFactory::Open(const std::string& portName, std::string* error) {
  return CSerialPort::Open("/dev/" + portName, error);
}

}  // namespace qor32
