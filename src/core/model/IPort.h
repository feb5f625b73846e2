#pragma once
// The receiver link as the I/O threads see it: a byte stream both ways, the
// serial settings, and the modem-status lines that carry the 1PPS edge.
// Implementations: the POSIX serial device, the TCP link, the in-memory port
// of the tests and the virtual receivers.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "model/IPpsSource.h"

namespace qor32 {

enum class ModemLine { None = 0, Dcd = 1, Cts = 2, Dsr = 3 };

struct ModemStatus {
  bool dcd = false;
  bool cts = false;
  bool dsr = false;

  bool Get(ModemLine line) const {
    switch (line) {
      case ModemLine::Dcd: return dcd;
      case ModemLine::Cts: return cts;
      case ModemLine::Dsr: return dsr;
      case ModemLine::None: break;
    }
    return false;
  }
};

// Serial settings in the driver codes the program has always stored.
struct SerialSettings {
  unsigned baudRate = 9600;
  int dataBits = 8;            // 7 or 8
  bool parityEnabled = false;
  int parity = 0;              // 0 none, 1 odd, 2 even, 3 mark, 4 space
  int stopBits = 0;            // 0 one stop bit, 2 two stop bits
  int handshake = 0;           // 0 none, 1 Xon/Xoff, 2 RTS/CTS, 3 DTR/DSR
};

enum class IoStatus {
  Ok,           // the call did what it says; count may be 0 for a write
  Interrupted,  // Interrupt() woke the call
  Failed,       // the link is gone or broke; error says why
  Unsupported,  // the link has no such thing (modem lines on a TCP link)
};

struct IoResult {
  IoStatus status = IoStatus::Ok;
  std::size_t count = 0;  // bytes read or written
  int error = 0;          // errno with Failed
};

struct LineWaitResult {
  IoStatus status = IoStatus::Ok;
  ModemStatus lines;  // the lines after the change
  int error = 0;
};

class IPort {
 public:
  virtual ~IPort() = default;

  // What the user chose ("ttyUSB0", "Simulator", ...), for messages.
  virtual std::string Name() const = 0;

  // Applies the settings. Returns false with a readable reason.
  virtual bool Configure(const SerialSettings& settings, std::string* error) = 0;
  // Changes only the rate.
  virtual bool SetRate(unsigned baudRate) = 0;

  // Blocks until at least one byte arrives, Interrupt() is called or the link
  // fails.
  virtual IoResult Read(std::span<std::uint8_t> buffer) = 0;
  // Writes what the link takes now, blocking until it takes at least one byte,
  // Interrupt() is called or the link fails. A short count is a partial write.
  virtual IoResult Write(std::span<const std::uint8_t> bytes) = 0;

  // Blocks until the given line changes state; returns the lines after it.
  virtual LineWaitResult WaitForLineChange(ModemLine line) = 0;
  virtual ModemStatus GetModemStatus() = 0;

  // Wakes every call blocked in this port, now and from now on: used once,
  // to stop the threads before the port is closed.
  virtual void Interrupt() = 0;

  // The day a recorded capture was made, as its own notes say; nothing for
  // a live link.
  virtual std::optional<std::chrono::sys_days> RecordedOn() const { return std::nullopt; }
};

struct PortSettings;

// Opens the port the user chose: a serial device by its name, the TCP/IP
// link by its address, or a virtual receiver.
class IPortFactory {
 public:
  virtual ~IPortFactory() = default;
  // Returns the open port, or null with the system's reason in error.
  virtual std::unique_ptr<IPort> Open(const PortSettings& settings, std::string* error) = 0;
  // The names of the ports that exist now, for the port list.
  virtual std::vector<std::string> ProbePorts() { return {}; }
  // Opens a kernel PPS device by its name ("pps0"); null with the reason.
  virtual std::unique_ptr<IPpsSource> OpenPpsDevice(const std::string& name, std::string* error);
  // The kernel PPS devices that exist now ("pps0", ...).
  virtual std::vector<std::string> ProbePpsDevices() { return {}; }
};

}  // namespace qor32
