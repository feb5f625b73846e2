#pragma once
// The engine's window seam for qor32d: one status line a second and, when
// asked, the raw data window's lines on standard output; what the desktop
// shows in message boxes on standard error. Every call comes from the
// engine thread (or from the main thread once the engine thread has ended).

#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <string>

#include "model/IUiSink.h"

namespace qor32 {

// "2026-12-13 19:30:01 UTC  pc-utc   +0.123 ms  fix 3D    sats  8  locked    pps  set"
// UTC of the label; PC minus UTC at the mark; fix dimension ("none", "0D"
// for position hold or acquisition, "2D", "3D"); satellites used ("-" until
// reported); "locked" or "unlocked"; "pps" when a 1PPS edge marked the
// second, "msg" when the time message stood in for it; "set" when the
// settings have the PC clock set from the seconds, "export" when they are
// handed to an NTP daemon instead, "off" for neither; and when a gate kept
// the second from that, "not used: " and why. While the link is down:
// "2026-12-13 19:30:01 UTC  link lost", with the PC's own second.
std::string StatusLine(const SecondStatus& status);

// The line of a second that the receiver did not mark, while it is being
// searched for and set up or while it says nothing: the PC's own second, and
// the status bar's message in place of the fix.
// "2026-12-13 19:30:03 UTC  setting up  Initialization: Searching for GPS Receiver..."
std::string WaitingLine(std::chrono::sys_seconds pcSecond, bool settingUp, const std::string& message);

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
  void SetStatusMessage(const std::string& text) override;
  void ShowTick(bool) override {}
  // The engine searches for the receiver or sets it up.
  void SetBusy(bool busy) override { settingUp_.store(busy); }

  // From the main thread, a few times a second: when the engine has put no
  // line out for longer than a second (a set-up holds it, or the receiver
  // is silent), a line of the link's state with the PC's own second.
  void FillSilence(std::chrono::sys_seconds pcSecond);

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
  std::atomic<bool> settingUp_{false};
  // The engine's thread and the main thread both write lines.
  std::mutex mutex_;
  std::mutex putMutex_;
  std::string statusMessage_;
  // The engine's last line of a second, and the last line put in for a
  // silent second.
  std::chrono::steady_clock::time_point lastSecondAt_ = std::chrono::steady_clock::now();
  std::chrono::steady_clock::time_point lastFillAt_{};
  std::chrono::sys_seconds lastFillSecond_{};
};

}  // namespace qor32
