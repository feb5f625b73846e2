#include "headless/HeadlessSink.h"

#include <fmt/format.h>

#include <cerrno>

#include "model/GpsTime.h"

namespace qor32 {
namespace {

const char* DimensionText(int dimension) {
  switch (dimension) {
    case 1: return "0D";
    case 2: return "2D";
    case 3: return "3D";
    default: return "none";
  }
}

}  // namespace

std::string StatusLine(const SecondStatus& status) {
  if (status.linkLost) return fmt::format("{} UTC  link lost", FormatTime(status.label, "%Y-%m-%d %H:%M:%S"));
  const std::string satellites = status.satellitesUsed >= 0 ? fmt::format("{}", status.satellitesUsed) : "-";
  std::string line = fmt::format(
      "{} UTC  pc-utc {:+10.3f} ms  fix {:<4}  sats {:>2}  {:<8}  {}  {}",
      FormatTime(status.label, status.leapSecond ? "%Y-%m-%d %H:%M:60" : "%Y-%m-%d %H:%M:%S"),
      static_cast<double>(status.pcMinusUtcNs) / 1e6, DimensionText(status.fixDimension), satellites,
      status.locked ? "locked" : "unlocked", status.fromTick ? "pps" : "msg", ClockHandOffWord(status.handOff));
  if (status.handOff != ClockHandOff::Off && status.gate != SecondGate::None)
    line += fmt::format("  not used: {}", SecondGateText(status.gate));
  return line;
}

std::string WaitingLine(std::chrono::sys_seconds pcSecond, bool settingUp, const std::string& message) {
  std::string line = fmt::format("{} UTC  {}", FormatTime(pcSecond, "%Y-%m-%d %H:%M:%S"),
                                 settingUp ? "setting up" : "no second from the receiver");
  if (!message.empty()) line += "  " + message;
  return line;
}

void CHeadlessSink::SetStatusMessage(const std::string& text) {
  std::lock_guard lock(mutex_);
  statusMessage_ = text;
}

void CHeadlessSink::FillSilence(std::chrono::sys_seconds pcSecond) {
  using namespace std::chrono_literals;
  std::string line;
  {
    std::lock_guard lock(mutex_);
    const auto now = std::chrono::steady_clock::now();
    const bool settingUp = settingUp_.load();
    // Half a second more than a second: a receiver's second that is merely
    // late is not taken for a missing one.
    if (now - lastSecondAt_ < 1500ms || now - lastFillAt_ < 1s || pcSecond == lastFillSecond_) return;
    lastFillSecond_ = pcSecond;
    lastFillAt_ = now;
    line = WaitingLine(pcSecond, settingUp, statusMessage_);
  }
  Put(out_, line);
}

void CHeadlessSink::Put(std::FILE* to, const std::string& line) {
  // Whole lines, whichever thread writes them.
  std::lock_guard lock(putMutex_);
  errno = 0;
  std::fwrite(line.data(), 1, line.size(), to);
  std::fputc('\n', to);
  std::fflush(to);
  if (std::ferror(to)) {
    // A reader that went away (a closed pipe) will read no more; any other
    // failure may pass, and the next line tries again.
    if (to == out_ && errno == EPIPE) outputClosed_.store(true);
    std::clearerr(to);
  }
}

void CHeadlessSink::SetSecondStatus(const SecondStatus& status) {
  // Two time messages of one second (an NMEA receiver's ZDA and RMC without
  // a 1PPS edge) both refresh the display: the second gets one line.
  if (linesShown_ > 0 && status.label == lastLabel_ && status.leapSecond == lastLeapSecond_ &&
      status.linkLost == lastLinkLost_)
    return;
  {
    std::lock_guard lock(mutex_);
    lastSecondAt_ = std::chrono::steady_clock::now();
  }
  lastLabel_ = status.label;
  lastLeapSecond_ = status.leapSecond;
  lastLinkLost_ = status.linkLost;
  ++linesShown_;
  Put(out_, StatusLine(status));
  if (!status.linkLost) secondsShown_.fetch_add(1);
}

void CHeadlessSink::ReportLink(const std::string& text) { Put(err_, "qor32d: " + text); }

void CHeadlessSink::AppendRawData(const std::string& line) {
  if (raw_) Put(out_, line);
}

void CHeadlessSink::ShowMessage(MessageIcon icon, const std::string& text) {
  // A box's lines become one block, each further line indented under the first.
  std::string block = icon == MessageIcon::Warning ? "qor32d: warning: " : "qor32d: ";
  for (char c : text) {
    if (c == '\r') continue;
    block += c;
    if (c == '\n') block += "    ";
  }
  Put(err_, block);
}

}  // namespace qor32
