#pragma once
// The receiver's serial device: termios for the line settings, poll with an
// eventfd for reads and writes that Interrupt() can wake, TIOCMIWAIT for the
// modem lines, and an exclusive open.

#include <atomic>
#include <memory>
#include <string>

#include "link/IPort.h"

namespace qor32 {

class CSerialPort : public IPort {
 public:
  // Opens the device at devicePath exclusively. Null with a readable reason
  // (the system's text) in error.
  static std::unique_ptr<CSerialPort> Open(const std::string& devicePath, std::string* error);
  ~CSerialPort() override;  // restores the device's settings and closes it

  std::string Name() const override { return devicePath_; }
  bool Configure(const SerialSettings& settings, std::string* error) override;
  bool SetRate(unsigned baudRate) override;
  IoResult Read(std::span<std::uint8_t> buffer) override;
  IoResult Write(std::span<const std::uint8_t> bytes) override;
  LineWaitResult WaitForLineChange(ModemLine line) override;
  ModemStatus GetModemStatus() override;
  void Interrupt() override;

  int Descriptor() const { return fd_; }

 private:
  CSerialPort(std::string devicePath, int fd, int wakeFd);
  struct Impl;
  std::string devicePath_;
  int fd_ = -1;
  int wakeFd_ = -1;
  std::unique_ptr<Impl> impl_;
};

// Opens serial devices by the port names the user chose ("ttyUSB0").
class CSerialPortFactory : public IPortFactory {
 public:
  std::unique_ptr<IPort> Open(const std::string& portName, std::string* error) override;
};

}  // namespace qor32
