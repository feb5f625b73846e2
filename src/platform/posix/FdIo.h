#pragma once
// Reads and writes on a non-blocking descriptor that an eventfd can wake:
// the waits of the serial device and the TCP link.

#include <atomic>
#include <cstdint>
#include <span>

#include "model/IPort.h"

namespace qor32 {

class CWakeableFd {
 public:
  // Takes ownership of fd, which must be non-blocking. A socket is written
  // with send(MSG_NOSIGNAL): a peer that went away is an error, never
  // SIGPIPE.
  explicit CWakeableFd(int fd, bool socket = false);
  ~CWakeableFd();
  CWakeableFd(const CWakeableFd&) = delete;
  CWakeableFd& operator=(const CWakeableFd&) = delete;

  bool Valid() const { return fd_ >= 0 && wakeFd_ >= 0; }
  int Fd() const { return fd_; }

  // End of file is Failed with error 0.
  IoResult Read(std::span<std::uint8_t> buffer);
  IoResult Write(std::span<const std::uint8_t> bytes);
  // Waits until the descriptor is writable, the wait times out or Wake()
  // is called. Returns Ok, Interrupted or Failed (a time-out is Failed with
  // ETIMEDOUT).
  IoResult WaitWritable(int timeoutMs);
  // Wakes every wait now and from now on.
  void Wake();
  bool Woken() const { return woken_.load(); }

 private:
  // Waits for events on the descriptor or the wake; returns revents, 0 on a
  // time-out, -1 when woken, -2 with errno on failure.
  int Wait(short events, int timeoutMs);

  int fd_ = -1;
  int wakeFd_ = -1;
  bool socket_ = false;
  std::atomic<bool> woken_{false};
};

}  // namespace qor32
