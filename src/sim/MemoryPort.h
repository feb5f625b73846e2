#pragma once
// A port in memory: the test (or a virtual receiver) pushes received bytes and
// modem-line states in, and reads back what the program wrote. Every call is
// thread-safe; blocking calls wake on new input and on Interrupt().

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "model/IPort.h"

namespace qor32 {

class CMemoryPort : public IPort {
 public:
  explicit CMemoryPort(std::string name = "Memory", bool hasModemLines = true);

  // --- The far end -----------------------------------------------------------
  void PushReceived(std::string_view bytes);
  // Sets the modem lines; a line that changes wakes WaitForLineChange.
  void SetModemStatus(const ModemStatus& status);
  void SetLine(ModemLine line, bool on);
  // Everything written so far, and clears it.
  std::string TakeWritten();
  // Blocks until at least n bytes have been written or the time passes.
  bool WaitForWritten(std::size_t n, std::chrono::milliseconds timeout);
  // Makes the next writes take at most this many bytes each (0: no limit).
  void SetWriteLimit(std::size_t bytesPerWrite);
  // Makes the link fail as an unplugged device would.
  void Fail(int error);
  SerialSettings LastSettings() const;
  bool Interrupted() const;
  // Whether a thread is now blocked in WaitForLineChange with every line
  // change taken: the line thread has handled all edges so far.
  bool LineIdle() const;
  // Whether every received byte has been read.
  bool ReceivedTaken() const;

  // --- IPort -----------------------------------------------------------------
  std::string Name() const override { return name_; }
  bool Configure(const SerialSettings& settings, std::string* error) override;
  bool SetRate(unsigned baudRate) override;
  IoResult Read(std::span<std::uint8_t> buffer) override;
  IoResult Write(std::span<const std::uint8_t> bytes) override;
  LineWaitResult WaitForLineChange(ModemLine line) override;
  ModemStatus GetModemStatus() override;
  void Interrupt() override;

 private:
  const std::string name_;
  const bool hasModemLines_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::uint8_t> received_;
  std::string written_;
  std::size_t writeLimit_ = 0;
  ModemStatus lines_;
  std::deque<ModemStatus> lineChanges_;
  SerialSettings settings_;
  bool interrupted_ = false;
  int failure_ = 0;
  int lineWaiters_ = 0;
};

// Hands out memory ports by name and keeps them for the test to drive.
class CMemoryPortFactory : public IPortFactory {
 public:
  std::unique_ptr<IPort> Open(const PortSettings& settings, std::string* error) override;
  // The next opens fail with this text.
  void FailOpens(std::string error) { failure_ = std::move(error); }
  // The port opened last; stays valid while the engine keeps it open.
  CMemoryPort* Last() const { return last_.load(); }
  int Opens() const { return opens_.load(); }
  // Opens tried, those that failed included.
  int Attempts() const { return attempts_.load(); }
  bool hasModemLines = true;

 private:
  std::string failure_;
  std::atomic<CMemoryPort*> last_{nullptr};
  std::atomic<int> opens_{0};
  std::atomic<int> attempts_{0};
};

}  // namespace qor32
