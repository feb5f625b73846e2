#include "sim/MemoryPort.h"

#include "link/PortSettings.h"

#include <algorithm>
#include <utility>

namespace qor32 {

CMemoryPort::CMemoryPort(std::string name, bool hasModemLines)
    : name_(std::move(name)), hasModemLines_(hasModemLines) {}

void CMemoryPort::PushReceived(std::string_view bytes) {
  {
    std::lock_guard lock(mutex_);
    received_.insert(received_.end(), bytes.begin(), bytes.end());
  }
  changed_.notify_all();
}

void CMemoryPort::SetModemStatus(const ModemStatus& status) {
  {
    std::lock_guard lock(mutex_);
    if (status.dcd == lines_.dcd && status.cts == lines_.cts && status.dsr == lines_.dsr) return;
    lines_ = status;
    // Every change is queued, so that quick pulses are not lost to a waiter
    // that has not yet come round.
    lineChanges_.push_back(status);
  }
  changed_.notify_all();
}

void CMemoryPort::SetLine(ModemLine line, bool on) {
  ModemStatus status;
  {
    std::lock_guard lock(mutex_);
    status = lines_;
  }
  switch (line) {
    case ModemLine::Dcd: status.dcd = on; break;
    case ModemLine::Cts: status.cts = on; break;
    case ModemLine::Dsr: status.dsr = on; break;
    case ModemLine::None: return;
  }
  SetModemStatus(status);
}

std::string CMemoryPort::TakeWritten() {
  std::lock_guard lock(mutex_);
  return std::exchange(written_, {});
}

bool CMemoryPort::WaitForWritten(std::size_t n, std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, timeout, [&] { return written_.size() >= n; });
}

void CMemoryPort::SetWriteLimit(std::size_t bytesPerWrite) {
  std::lock_guard lock(mutex_);
  writeLimit_ = bytesPerWrite;
}

void CMemoryPort::Fail(int error) {
  {
    std::lock_guard lock(mutex_);
    failure_ = error;
  }
  changed_.notify_all();
}

SerialSettings CMemoryPort::LastSettings() const {
  std::lock_guard lock(mutex_);
  return settings_;
}

bool CMemoryPort::Interrupted() const {
  std::lock_guard lock(mutex_);
  return interrupted_;
}

bool CMemoryPort::LineIdle() const {
  std::lock_guard lock(mutex_);
  return lineWaiters_ > 0 && lineChanges_.empty();
}

bool CMemoryPort::ReceivedTaken() const {
  std::lock_guard lock(mutex_);
  return received_.empty();
}

bool CMemoryPort::Configure(const SerialSettings& settings, std::string*) {
  std::lock_guard lock(mutex_);
  settings_ = settings;
  return true;
}

bool CMemoryPort::SetRate(unsigned baudRate) {
  std::lock_guard lock(mutex_);
  settings_.baudRate = baudRate;
  return true;
}

IoResult CMemoryPort::Read(std::span<std::uint8_t> buffer) {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return interrupted_ || failure_ != 0 || !received_.empty(); });
  if (interrupted_) return {IoStatus::Interrupted};
  if (failure_ != 0) return {IoStatus::Failed, 0, failure_};
  const std::size_t n = std::min(buffer.size(), received_.size());
  std::copy_n(received_.begin(), n, buffer.begin());
  received_.erase(received_.begin(), received_.begin() + static_cast<std::ptrdiff_t>(n));
  return {IoStatus::Ok, n};
}

IoResult CMemoryPort::Write(std::span<const std::uint8_t> bytes) {
  {
    std::lock_guard lock(mutex_);
    if (interrupted_) return {IoStatus::Interrupted};
    if (failure_ != 0) return {IoStatus::Failed, 0, failure_};
    std::size_t n = bytes.size();
    if (writeLimit_ != 0) n = std::min(n, writeLimit_);
    written_.append(reinterpret_cast<const char*>(bytes.data()), n);
    bytes = bytes.first(n);
  }
  changed_.notify_all();
  return {IoStatus::Ok, bytes.size()};
}

LineWaitResult CMemoryPort::WaitForLineChange(ModemLine) {
  if (!hasModemLines_) return {IoStatus::Unsupported};
  std::unique_lock lock(mutex_);
  ++lineWaiters_;
  changed_.notify_all();
  changed_.wait(lock, [&] { return interrupted_ || failure_ != 0 || !lineChanges_.empty(); });
  --lineWaiters_;
  if (interrupted_) return {IoStatus::Interrupted};
  if (failure_ != 0) return {IoStatus::Failed, {}, failure_};
  LineWaitResult result{IoStatus::Ok, lineChanges_.front()};
  lineChanges_.pop_front();
  return result;
}

ModemStatus CMemoryPort::GetModemStatus() {
  std::lock_guard lock(mutex_);
  return lines_;
}

void CMemoryPort::Interrupt() {
  {
    std::lock_guard lock(mutex_);
    interrupted_ = true;
  }
  changed_.notify_all();
}

std::unique_ptr<IPort> CMemoryPortFactory::Open(const PortSettings& settings, std::string* error) {
  ++attempts_;
  if (!failure_.empty()) {
    if (error) *error = failure_;
    return nullptr;
  }
  auto port = std::make_unique<CMemoryPort>(settings.portName, hasModemLines);
  last_ = port.get();
  ++opens_;
  return port;
}

}  // namespace qor32
