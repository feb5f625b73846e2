#pragma once
// The receiver's serial device: termios for the line settings (termios2 for
// rates without a Bxxx constant, SerialTermios*.h), poll with an eventfd for
// reads and writes that Interrupt() can wake, TIOCMIWAIT for the modem lines
// (woken by a signal, ThreadSignalWaker.h), and an exclusive open.

#include <atomic>
#include <memory>
#include <string>

#include "model/IPort.h"

namespace qor32 {

class CSerialPort : public IPort {
 public:
  // Opens the device at devicePath exclusively (TIOCEXCL and flock, so that
  // even root cannot open it twice through this class) and saves its
  // settings. Null with a readable reason in error: the system's text, "the
  // device is in use by another program" or "the device is not a serial
  // device".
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
  struct Impl;  // saved settings, the sticky interrupt flag, the line waiter
  std::string devicePath_;
  int fd_ = -1;
  int wakeFd_ = -1;
  std::unique_ptr<Impl> impl_;
};

// Opens serial devices by the port names the user chose ("ttyUSB0" opens
// "/dev/ttyUSB0"). The name comes from the settings store, so names that are
// not plain names under /dev are refused unopened (PortName.h).
class CSerialPortFactory {
 public:
  std::unique_ptr<IPort> Open(const std::string& portName, std::string* error);
};

}  // namespace qor32
