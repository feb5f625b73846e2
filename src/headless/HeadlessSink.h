#pragma once
// The engine's window seam for qor32d: one status line a second and, when
// asked, the raw data window's lines on standard output; what the desktop
// shows in message boxes on standard error. Every call comes from the
// engine thread (or from the main thread once the engine thread has ended).

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>

#include "model/IUiSink.h"

namespace qor32 {

// "2026-12-13 19:30:01 UTC  pc-utc   +0.123 ms  fix 3D    sats  8  locked    pps"
// UTC of the label; PC minus UTC at the mark; fix dimension ("none", "0D"
// for position hold or acquisition, "2D", "3D"); satellites used ("-" until
// reported); "locked" or "unlocked"; "pps" when a 1PPS edge marked the
// second, "msg" when the time message stood in for it. While the link is
// down: "2026-12-13 19:30:01 UTC  link lost", with the PC's own second.
std::string StatusLine(const SecondStatus& status);

class CHeadlessSink : public IUiSink {
 public:
  CHeadlessSink(std::FILE* out, std::FILE* err, bool raw) : out_(out), err_(err), raw_(raw) {}

  void SetSecondStatus(const SecondStatus& status) override;
  void AppendRawData(const std::string& line) override;
  void ShowMessage(MessageIcon icon, const std::string& text) override;
  void ReportLink(const std::string& text) override;

  // No clock panels and no satellites grid: the engine spares their texts.
  bool ShowsDisplayTexts() const override { return false; }
  void SetFormTexts(const FormTexts&) override {}
  void SetBigClockText(const std::string&, BigClockColour) override {}
  void SetGridSquareText(const std::string&) override {}
  void SetStatusPane(StatusPane, const PaneLook&) override {}
  void SetStatusMessage(const std::string&) override {}
  void ShowTick(bool) override {}
  void SetBusy(bool) override {}

  // Status lines of the receiver's seconds written so far (not those of a
  // link that is down).
  int SecondsShown() const { return secondsShown_.load(); }
  // Standard output is gone (a closed pipe): there is no one to report to.
  bool OutputClosed() const { return outputClosed_.load(); }

 private:
  void Put(std::FILE* to, const std::string& line);

  std::FILE* out_;
  std::FILE* err_;
  bool raw_;
  std::chrono::sys_seconds lastLabel_{};
  bool lastLeapSecond_ = false;
  bool lastLinkLost_ = false;
  int linesShown_ = 0;
  std::atomic<int> secondsShown_{0};
  std::atomic<bool> outputClosed_{false};
};

}  // namespace qor32
