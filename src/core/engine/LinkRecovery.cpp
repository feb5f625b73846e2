// A link that goes away and comes back: the I/O threads only report the
// loss; the engine says it once, closes the port, keeps a status second
// each second while the link is down, and tries to open the same port again
// 1, 2, 4, ... (at most 30) seconds apart, quietly. When it opens, it says so
// once and runs the set-up it runs at start.
#include "engine/ReceiverEngine.h"

#include <algorithm>

namespace qor32 {
namespace {

constexpr const char* kLinkLostText = "Receiver link lost: ";
constexpr const char* kLinkRestoredText = "Receiver link restored";
// What the big clock shows while there is no receiver to keep time by.
constexpr const char* kLinkDownClockText = "link lost";

}  // namespace

void CReceiverEngine::ReportLinkLost(int error) {
  // The generation of the link the threads run on now: a report that waits
  // in the queue while the link is replaced is then recognised as old.
  const std::uint64_t generation = linkGeneration_.load();
  queue_.Post([this, generation, error] { OnLinkLost(generation, error); });
}

void CReceiverEngine::OnLinkLost(std::uint64_t generation, int error) {
  if (closing_.load() || linkDown_ || generation != linkGeneration_.load()) return;
  const std::string text = kLinkLostText + PortDescription(portSettings_) + " - " + LinkLossReason(error);
  CloseLink();
  // A label that waits for its edge belongs to the link that is gone: the
  // first edge after the link is back must not take it.
  state_.tickConsumed = true;
  // What the form shows of the receiver is of a receiver no longer heard.
  ClearDisplay();
  SetAntennaStatus(-1);
  SetPositionMode(-1);
  EchoRawData(text);
  SetStatusMessage(text);
  ui_.ReportLink(text);
  EnterLinkDown();
}

void CReceiverEngine::EnterLinkDown() {
  linkDown_ = true;
  state_.form.bigClockText = kLinkDownClockText;
  ui_.SetBigClockText(state_.form.bigClockText, BigClockColour::Red);
  reconnectDelayMs_ = kReconnectFirstMs;
  queue_.SetTimer(kReconnectTimer, reconnectDelayMs_);
  queue_.SetTimer(kLinkDownTimer, kLinkDownStatusMs);
}

void CReceiverEngine::TryReconnect() {
  queue_.KillTimer(kReconnectTimer);
  if (!linkDown_ || closing_.load()) return;
  std::string error;
  if (!OpenLink(&error, true)) {
    reconnectDelayMs_ = std::min(reconnectDelayMs_ * 2, kReconnectLongestMs);
    queue_.SetTimer(kReconnectTimer, reconnectDelayMs_);
    return;
  }
  linkDown_ = false;
  queue_.KillTimer(kLinkDownTimer);
  EchoRawData(kLinkRestoredText);
  SetStatusMessage(kLinkRestoredText);
  ui_.ReportLink(kLinkRestoredText);
  // As at start: the stored receiver type is set up, or the search runs.
  SetSearchInProgress(!portSettings_.minimizeInit);
  StartAfterOpen(true);
}

void CReceiverEngine::ShowLinkDownSecond() {
  if (!linkDown_) {
    queue_.KillTimer(kLinkDownTimer);
    return;
  }
  const std::int64_t nowNs = clock_.RealtimeNs();
  SecondStatus second;
  second.label = UtcSeconds(std::chrono::seconds(nowNs / 1'000'000'000 - (nowNs % 1'000'000'000 < 0 ? 1 : 0)));
  second.linkLost = true;
  ui_.SetSecondStatus(second);
}

}  // namespace qor32
