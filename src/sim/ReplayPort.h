#pragma once
// A capture of a receiver's bytes played back behind IPort, in place of a
// serial device: one cycle of messages a second at its recorded pace (a
// cycle begins with each "@@Ha", "@@Ea" or "@@Ba", each CMC message 20, and
// in NMEA with each new time of day), or one cycle after another as fast as
// the program reads them. A capture holds no 1PPS edges, so seconds are
// message-driven; what the program writes is taken and dropped. At its end
// the capture falls silent.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/IClock.h"
#include "model/IPort.h"
#include "engine/CaptureReplay.h"

namespace qor32::sim {

using namespace std::chrono_literals;

struct ReplayOptions {
  std::string name = "Replay";
  bool fast = false;
  // At the recorded pace, each cycle this long after its second.
  std::chrono::nanoseconds messageDelay = 150ms;
  // As fast as read: at least this long between cycles, so that the
  // program's queue of received messages takes each cycle whole.
  std::chrono::nanoseconds fastGap = 20ms;
  // Longest real wait of a reader between looks at the clock.
  std::chrono::nanoseconds poll = 50ms;
  // The day the capture was recorded, which dates what it reports.
  std::optional<std::chrono::sys_days> recordedOn;
};

// The capture's bytes cut into cycles; bytes before the first cycle start
// form a cycle of their own.
std::vector<std::string> CaptureCycles(std::string_view bytes, CaptureType type);

// The port dialog's receiver type for a capture of this type: the "Rx Only"
// types for the binary families, so that nothing is sent to a recording.
std::string_view ReceiverTypeForCapture(CaptureType type);

// A capture file read whole, without its leading "#" notes, and its type;
// nothing, with the reason, when it cannot be read or is too big.
struct CaptureFile {
  std::string bytes;
  CaptureType type;
  std::optional<std::chrono::sys_days> recordedOn;  // its "# Date:" note
};
std::optional<CaptureFile> ReadCaptureFile(const std::string& path, std::string* error);

class CReplayPort : public IPort {
 public:
  CReplayPort(IClock& clock, std::string_view bytes, CaptureType type, ReplayOptions options = {});
  ~CReplayPort() override;

  std::size_t CycleCount() const { return cycles_.size(); }
  // The cycles handed to the reader so far.
  std::size_t CyclesPlayed() const;

  std::string Name() const override { return options_.name; }
  std::optional<std::chrono::sys_days> RecordedOn() const override { return options_.recordedOn; }
  bool Configure(const SerialSettings& settings, std::string* error) override;
  bool SetRate(unsigned baudRate) override;
  IoResult Read(std::span<std::uint8_t> buffer) override;
  IoResult Write(std::span<const std::uint8_t> bytes) override;
  LineWaitResult WaitForLineChange(ModemLine line) override;
  ModemStatus GetModemStatus() override { return {}; }
  void Interrupt() override;

 private:
  std::int64_t DueNs(std::size_t cycle) const;

  IClock& clock_;
  const ReplayOptions options_;
  const std::vector<std::string> cycles_;
  std::int64_t startNs_;  // monotonic time of the first cycle

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::size_t next_ = 0;       // the cycle being read
  std::size_t offset_ = 0;     // bytes of it already read
  bool interrupted_ = false;
};

}  // namespace qor32::sim
