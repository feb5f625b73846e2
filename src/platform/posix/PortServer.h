#pragma once
// Serves a port (a virtual receiver) on a pseudo-terminal or on a TCP port
// of the loopback interface, for the program's serial or TCP/IP link or for
// other GPS software: what the port sends goes to the other end, what the
// other end writes goes to the port. On a pseudo-terminal the link setting
// that the other end gives the terminal (rate, data bits, parity) is passed
// on to the port, so a receiver that talks at one rate is heard only at it;
// a pseudo-terminal has no modem lines, so seconds are message-driven there.

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "link/IPort.h"

namespace qor32 {

class CPortServer {
 public:
  // A new pseudo-terminal, raw, at the given setting until the other end
  // changes it. Null with the system's reason in error.
  static std::unique_ptr<CPortServer> OnPty(IPort& port, const SerialSettings& initial, std::string* error);
  // Listens on 127.0.0.1 at tcpPort (0: a free one); one client at a time.
  static std::unique_ptr<CPortServer> OnTcp(IPort& port, unsigned tcpPort, std::string* error);
  ~CPortServer();
  CPortServer(const CPortServer&) = delete;
  CPortServer& operator=(const CPortServer&) = delete;

  // "/dev/pts/5", or "127.0.0.1:9761".
  const std::string& Where() const { return where_; }
  // Starts passing bytes both ways.
  void Start();
  // Ends both directions; interrupts the port.
  void Stop();

 private:
  CPortServer(IPort& port, int fd, bool pty, std::string where);
  void Outbound();
  void Inbound();
  void InboundPty();
  void InboundTcp();
  // Sends to the other end: on a pseudo-terminal what the terminal does not
  // take now is lost, as in a UART nobody reads.
  void SendToPeer(const std::uint8_t* data, std::size_t size);
  void ApplyPtySetting();

  IPort& port_;
  const int fd_;      // pty master, or the listening socket
  const bool pty_;
  int slave_ = -1;    // held open: the setting the other end gives is read through it
  int wake_ = -1;     // eventfd that ends the waits
  std::string where_;
  SerialSettings applied_;
  bool haveApplied_ = false;

  std::mutex clientMutex_;
  int client_ = -1;   // the TCP client
  std::atomic<bool> stop_{false};
  std::thread outbound_;
  std::thread inbound_;
};

}  // namespace qor32
