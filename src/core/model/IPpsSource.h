#pragma once
// A 1PPS source besides the modem lines: a kernel PPS device (/dev/ppsN)
// that stamps the edge in the kernel's interrupt handler, microseconds
// closer to the edge than a thread woken from a modem-line wait. The line
// thread fetches its edges with a time-out, so that it also sees the stop.

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qor32 {

// The choice of the "1 PPS Signal" setting that takes the edges from a
// kernel PPS device (0 none, 1 DCD, 2 CTS, 3 DSR come before it).
inline constexpr int kPpsDeviceLine = 4;

struct PpsFetch {
  enum class Status {
    Edge,      // assertNs and sequence hold a new edge
    TimedOut,  // no edge within the time-out
    Failed,    // the device is gone or broke; error says why
  };
  Status status = Status::TimedOut;
  std::int64_t assertNs = 0;     // wall-clock UTC of the edge, from the kernel
  std::uint32_t sequence = 0;    // the kernel's count of edges
  int error = 0;
};

class IPpsSource {
 public:
  virtual ~IPpsSource() = default;
  // The device, for messages ("/dev/pps0").
  virtual std::string Name() const = 0;
  // Waits at most timeout for an edge after the one fetched last.
  virtual PpsFetch Fetch(std::chrono::milliseconds timeout) = 0;
};

}  // namespace qor32
