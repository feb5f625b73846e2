#include "link/LinkThreads.h"

#include <array>
#include <cstring>
#include <vector>

#include "link/Framing.h"

namespace qor32 {
namespace {

constexpr std::size_t kReadBufferSize = 2048;
constexpr std::uint32_t kPartialWriteRetryMs = 500;
constexpr std::uint32_t kNoLinePollMs = 200;
// A fetch from a PPS device waits this long at most, which bounds the stop.
constexpr std::chrono::milliseconds kPpsFetchTimeout{200};
// After the device failed, the next try comes this much later.
constexpr std::uint32_t kPpsRetryMs = 1000;

bool IsModemLine(int line) { return line >= 1 && line <= 3; }

}  // namespace

std::string LinkLossReason(int error) {
  if (error == 0) return "the other end closed the link";
  return std::strerror(error);
}

CLinkThreads::CLinkThreads(LinkShared& shared, IClock& clock, LinkCallbacks callbacks)
    : shared_(shared), clock_(clock), callbacks_(std::move(callbacks)) {}

CLinkThreads::~CLinkThreads() { Stop(); }

void CLinkThreads::Start(IPort& port, IPpsSource* pps) {
  Stop();
  port_ = &port;
  pps_ = pps;
  // A stop signal left over from the last stop must not end the new threads.
  shared_.stopThreads->Enter(0);
  armed_.fill(false);
  shared_.ppsEventsEnabled.store(true);
  shared_.linkFailed.store(false);
  stopping_.store(false);
  running_ = true;
  receiveThread_ = std::thread([this] { ReceiveMain(); });
  lineThread_ = std::thread([this] { pps_ ? DeviceLineMain() : LineMain(); });
  transmitThread_ = std::thread([this] { TransmitMain(); });
}

bool CLinkThreads::Stop(std::chrono::milliseconds bound) {
  if (!running_) return true;
  const auto deadline = std::chrono::steady_clock::now() + bound;
  stopping_.store(true);
  shared_.stopThreads->Leave(1);
  port_->Interrupt();
  shared_.transmitWork->Leave(1);
  // Every wait the threads make is woken by the signals above, so the joins
  // return within milliseconds.
  for (std::thread* thread : {&receiveThread_, &lineThread_, &transmitThread_})
    if (thread->joinable()) thread->join();
  running_ = false;
  port_ = nullptr;
  pps_ = nullptr;
  return std::chrono::steady_clock::now() <= deadline;
}

bool CLinkThreads::StopRequested() {
  if (stopping_.load()) return true;
  if (shared_.stopThreads->Enter(0) != MeteredSection::kWaitObject0) return false;
  shared_.stopThreads->Leave(1);  // pass the signal on to the other threads
  return true;
}

bool CLinkThreads::WaitForStop(std::uint32_t timeoutMs) {
  if (stopping_.load()) return true;
  if (shared_.stopThreads->Enter(timeoutMs) != MeteredSection::kWaitObject0) return false;
  shared_.stopThreads->Leave(1);
  return true;
}

void CLinkThreads::ReceiveMain() {
  FramerState framer;
  framer.partialMessage.reserve(kMaxMessageLength);
  std::array<std::uint8_t, kReadBufferSize> buffer;
  std::vector<std::string> messages;
  while (!StopRequested()) {
    IoResult read = port_->Read(buffer);
    if (read.status == IoStatus::Failed) ReportLoss(read.error);
    if (read.status != IoStatus::Ok) break;  // interrupted to stop, or the link is gone
    messages.clear();
    const Framing framing = InterfaceTypeInfoOf(shared_.interfaceType.load()).framing;
    FrameChunk(framing, framer, std::span(buffer.data(), read.count), messages);
    for (auto& message : messages) {
      if (!shared_.receiveList.AddTailBounded(std::move(message), kReceiveListLimit)) continue;
      if (shared_.receiveReady->Enter(0) == MeteredSection::kWaitObject0 && callbacks_.postReceived)
        callbacks_.postReceived();
    }
  }
  StopRequested();
}

void CLinkThreads::LineMain() {
  // The stamp is the edge's time: the thread that takes it runs ahead of
  // everything else where the system allows it. It only ever waits.
  clock_.SetTimeCritical(true);
  while (!StopRequested()) {
    const int lineIndex = shared_.ppsLine.load();
    const auto line = static_cast<ModemLine>(lineIndex);
    // No line, or the PPS device that did not open: nothing to wait for.
    if (!IsModemLine(lineIndex)) {
      if (WaitForStop(kNoLinePollMs)) break;
      continue;
    }
    LineWaitResult change = port_->WaitForLineChange(line);
    if (change.status == IoStatus::Unsupported) {
      // No modem lines on this link: seconds are message-driven.
      if (WaitForStop(MeteredSection::kInfinite)) break;
      continue;
    }
    if (change.status == IoStatus::Failed) ReportLoss(change.error);
    if (change.status != IoStatus::Ok) break;
    if (shared_.searchInProgress.load() || !shared_.ppsEventsEnabled.load()) continue;
    if (static_cast<int>(line) != shared_.ppsLine.load()) continue;  // changed meanwhile
    bool& armed = armed_[static_cast<std::size_t>(lineIndex)];
    if (!change.lines.Get(line)) {
      armed = true;
    } else if (armed) {
      armed = false;
      // The stamp comes first, before anything that could delay it.
      FireTick(clock_.RealtimeNs());
    }
  }
  StopRequested();
}

// The kernel stamped the edge already: the stamp is the device's, and each
// new sequence number is one edge.
void CLinkThreads::DeviceLineMain() {
  clock_.SetTimeCritical(true);
  bool seen = false;
  std::uint32_t lastSequence = 0;
  while (!StopRequested()) {
    const PpsFetch fetch = pps_->Fetch(kPpsFetchTimeout);
    if (fetch.status == PpsFetch::Status::Failed) {
      if (WaitForStop(kPpsRetryMs)) break;
      continue;
    }
    if (fetch.status != PpsFetch::Status::Edge) continue;
    if (seen && fetch.sequence == lastSequence) continue;
    seen = true;
    lastSequence = fetch.sequence;
    if (shared_.searchInProgress.load() || !shared_.ppsEventsEnabled.load()) continue;
    FireTick(fetch.assertNs);
  }
  StopRequested();
}

void CLinkThreads::FireTick(std::int64_t edgeNs) {
  shared_.ppsEdgeTimeNs.store(edgeNs);
  if (shared_.ppsReady->Enter(0) == MeteredSection::kWaitObject0 && callbacks_.postTick)
    callbacks_.postTick();
}

void CLinkThreads::ReportLoss(int error) {
  if (shared_.linkFailed.exchange(true)) return;  // another thread said it
  if (callbacks_.postLinkLost) callbacks_.postLinkLost(error);
}

void CLinkThreads::TransmitMain() {
  for (;;) {
    if (StopRequested()) return;
    shared_.transmitWork->Enter(MeteredSection::kInfinite);
    if (StopRequested()) return;
    while (!shared_.transmitList.IsEmpty()) {
      if (!WriteCommand(shared_.transmitList.RemoveHead())) return;
    }
  }
}

std::string OnTheWire(const std::string& command) {
  std::string bytes = command;
  if (bytes.empty() || static_cast<std::uint8_t>(bytes[0]) != 0x10) bytes += "\r\n";
  return bytes;
}

// Returns false when the thread must stop.
bool CLinkThreads::WriteCommand(const std::string& command) {
  const std::string bytes = OnTheWire(command);
  std::size_t written = 0;
  while (written < bytes.size()) {
    auto tail = std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()) + written,
                          bytes.size() - written);
    IoResult result = port_->Write(tail);
    if (result.status == IoStatus::Interrupted) return !StopRequested();
    if (result.status == IoStatus::Failed) ReportLoss(result.error);
    if (result.status != IoStatus::Ok) return true;  // the command is dropped
    written += result.count;
    if (written < bytes.size() && WaitForStop(kPartialWriteRetryMs)) return false;
  }
  return true;
}

}  // namespace qor32
