#pragma once
// The "TCP/IP" link: a TCP client to a serial-to-network server or a
// networked receiver. It carries bytes both ways and has no modem lines, so
// seconds are message-driven on it.

#include <functional>
#include <memory>
#include <string>

#include "model/IPort.h"
#include "platform/posix/FdIo.h"

namespace qor32 {

class CTcpPort : public IPort {
 public:
  // Resolves the address once and connects, waiting at most timeoutMs, and
  // giving up as soon as cancelled() (when given) says so. Null with the
  // system's reason in error.
  static std::unique_ptr<CTcpPort> Connect(const std::string& address, std::string* error,
                                           int timeoutMs = 5000,
                                           const std::function<bool()>& cancelled = {});

  std::string Name() const override { return name_; }
  bool Configure(const SerialSettings&, std::string*) override { return true; }
  bool SetRate(unsigned) override { return true; }
  IoResult Read(std::span<std::uint8_t> buffer) override { return io_.Read(buffer); }
  IoResult Write(std::span<const std::uint8_t> bytes) override { return io_.Write(bytes); }
  LineWaitResult WaitForLineChange(ModemLine) override { return {IoStatus::Unsupported}; }
  ModemStatus GetModemStatus() override { return {}; }
  void Interrupt() override { io_.Wake(); }

 private:
  CTcpPort(std::string name, int fd) : name_(std::move(name)), io_(fd, true) {}
  std::string name_;
  CWakeableFd io_;
};

}  // namespace qor32
