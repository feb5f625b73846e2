#pragma once
// Serves a port (a virtual receiver) on a pseudo-terminal or on a TCP port
// of the loopback interface, for the program's serial or TCP/IP link or for
// other GPS software: what the port sends goes to the other end, what the
// other end writes goes to the port. On a pseudo-terminal the link setting
// that the other end gives the terminal (rate, data bits, parity) is passed
// on to the port, so a receiver that talks at one rate is heard only at it;
// a pseudo-terminal has no modem lines, so seconds are message-driven there.
//
// When the port fails (a virtual receiver's link drop), the other end loses
// it as it would lose a device: the TCP client is closed and no connection
// is taken, or the pseudo-terminal is closed. The server opens the port
// again every tenth of a second; once it opens, it listens on the same TCP
// port again, or makes a new pseudo-terminal (whose path the system
// chooses, so it may differ) and reports it.

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "model/IPort.h"

namespace qor32 {

class CPortServer {
 public:
  // Opens the port: null, with the reason, while it cannot be opened.
  using Opener = std::function<std::unique_ptr<IPort>(std::string* error)>;
  // Told of a loss (where is empty) and of the port served again (where).
  using Watcher = std::function<void(const std::string& where, const std::string& reason)>;

  // A new pseudo-terminal, raw, at the given setting until the other end
  // changes it. Null with the system's reason in error.
  static std::unique_ptr<CPortServer> OnPty(Opener open, const SerialSettings& initial, std::string* error);
  // Listens on 127.0.0.1 at tcpPort (0: a free one); one client at a time.
  static std::unique_ptr<CPortServer> OnTcp(Opener open, unsigned tcpPort, std::string* error);
  // The same for a port that is always there (Stop interrupts it).
  static std::unique_ptr<CPortServer> OnPty(IPort& port, const SerialSettings& initial, std::string* error);
  static std::unique_ptr<CPortServer> OnTcp(IPort& port, unsigned tcpPort, std::string* error);
  ~CPortServer();
  CPortServer(const CPortServer&) = delete;
  CPortServer& operator=(const CPortServer&) = delete;

  // "/dev/pts/5", or "127.0.0.1:9761"; empty while the port is lost.
  std::string Where() const;
  // Called on the server's thread; set before Start.
  void SetWatcher(Watcher watcher) { watcher_ = std::move(watcher); }
  // Starts passing bytes both ways.
  void Start();
  // Ends both directions; interrupts the port.
  void Stop();

 private:
  CPortServer(Opener open, std::unique_ptr<IPort> port, bool pty, unsigned tcpPort, SerialSettings initial);
  static std::unique_ptr<CPortServer> Make(Opener open, bool pty, unsigned tcpPort, const SerialSettings& initial,
                                           std::string* error);
  // Makes the pseudo-terminal or the listening socket; false with the reason.
  bool OpenPeerSide(std::string* error);
  void ClosePeerSide();
  void Outbound();
  void Control();
  void ServePty();
  void ServeTcp();
  void Recover();
  // Sends to the other end: on a pseudo-terminal what the terminal does not
  // take now is lost, as in a UART nobody reads.
  void SendToPeer(const std::uint8_t* data, std::size_t size);
  void ApplyPtySetting();
  std::shared_ptr<IPort> Port() const;
  void Wake();

  const Opener open_;
  const bool pty_;
  const unsigned tcpPort_;  // asked for; 0 takes a free one the first time
  const SerialSettings initial_;
  int wake_ = -1;  // eventfd that ends the waits
  Watcher watcher_;

  // The port and the peer side. Only the control thread opens and closes
  // them; the outbound thread writes to the peer under the mutex.
  mutable std::mutex mutex_;
  std::condition_variable portChanged_;
  std::shared_ptr<IPort> port_;
  std::string lostReason_;  // set by the outbound thread when a read fails
  bool lost_ = false;
  int fd_ = -1;      // pty master, or the listening socket
  int slave_ = -1;   // held open: the setting the other end gives is read through it
  int client_ = -1;  // the TCP client
  unsigned boundPort_ = 0;
  std::string where_;
  SerialSettings applied_;
  bool haveApplied_ = false;

  std::atomic<bool> stop_{false};
  std::thread outbound_;
  std::thread control_;
};

}  // namespace qor32
