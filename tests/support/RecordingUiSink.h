#pragma once
// Records what the engine tells the windows, for tests to read.

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "model/IUiSink.h"
#include "model/SatelliteRows.h"

namespace qor32::test {

class RecordingUiSink : public IUiSink {
 public:
  void SetFormTexts(const FormTexts& texts) override {
    std::lock_guard lock(mutex_);
    form = texts;
    ++formUpdates;
  }
  void SetBigClockText(const std::string& text, BigClockColour colour) override {
    std::lock_guard lock(mutex_);
    bigClock.push_back(text);
    bigClockColour = colour;
  }
  void SetGridSquareText(const std::string& text) override {
    std::lock_guard lock(mutex_);
    gridSquares.push_back(text);
  }
  void AppendRawData(const std::string& line) override {
    std::lock_guard lock(mutex_);
    raw.push_back(line);
  }
  void SetStatusPane(StatusPane pane, const PaneLook& look) override {
    std::lock_guard lock(mutex_);
    panes.emplace_back(pane, look);
  }
  void SetStatusMessage(const std::string& text) override {
    std::lock_guard lock(mutex_);
    statusMessage = text;
  }
  void ShowTick(bool lit) override {
    std::lock_guard lock(mutex_);
    ticks.push_back(lit);
  }
  void ShowMessage(MessageIcon icon, const std::string& text) override {
    std::lock_guard lock(mutex_);
    messages.emplace_back(icon, text);
  }
  void ReportLink(const std::string& text) override {
    std::lock_guard lock(mutex_);
    links.push_back(text);
  }
  void AppendReceiverId(const std::string& line) override {
    std::lock_guard lock(mutex_);
    receiverIdLines.push_back(line);
  }
  void SetReceiverIdText(const std::string& text) override {
    std::lock_guard lock(mutex_);
    receiverIdLines.clear();
    if (!text.empty()) receiverIdLines.push_back(text);
  }
  void SetBusy(bool busy) override {
    std::lock_guard lock(mutex_);
    busyChanges.push_back(busy);
  }

  bool ShowsDisplayTexts() const override { return showsDisplayTexts; }
  void SetSatelliteRows(const SatelliteRows& rows) override {
    std::lock_guard lock(mutex_);
    satelliteCells += rows.cells.size();
    if (rows.refreshed) inViewMasks.push_back(rows.inViewMask);
  }

  void SetSecondStatus(const SecondStatus& status) override {
    std::lock_guard lock(mutex_);
    seconds.push_back(status);
  }
  void SetReceiverIdentity(const ReceiverIdentity& identity) override {
    std::lock_guard lock(mutex_);
    identities.push_back(identity);
  }
  void SetReceiverModes(const RxModeSettings& modes) override {
    std::lock_guard lock(mutex_);
    receiverModes.push_back(modes);
  }

  std::vector<std::string> Raw() const {
    std::lock_guard lock(mutex_);
    return raw;
  }

  mutable std::mutex mutex_;
  FormTexts form;
  int formUpdates = 0;
  std::vector<std::string> bigClock;
  BigClockColour bigClockColour = BigClockColour::DarkBlue;
  std::vector<std::string> gridSquares;
  std::vector<std::string> raw;
  std::vector<std::pair<StatusPane, PaneLook>> panes;
  std::string statusMessage;
  std::vector<bool> ticks;
  std::vector<std::pair<MessageIcon, std::string>> messages;
  std::vector<bool> busyChanges;
  std::vector<std::string> receiverIdLines;
  std::vector<SecondStatus> seconds;
  std::vector<ReceiverIdentity> identities;
  std::vector<RxModeSettings> receiverModes;
  std::vector<std::string> links;
  // What a front end declares: a window that shows the panels and the grid.
  bool showsDisplayTexts = true;
  std::size_t satelliteCells = 0;          // cells written, summed over the updates
  std::vector<std::uint32_t> inViewMasks;  // one per refresh of the rows
};

}  // namespace qor32::test
