#include "logging/DataLogs.h"

#include <cerrno>
#include <cstring>

#include <fmt/format.h>

#include "logging/ILogHost.h"
#include "logging/LogFormats.h"
#include "model/GpsTime.h"

namespace qor32 {
namespace {

constexpr std::array<LogFileSlot, 4> kAllSlots{LogFileSlot::Raw, LogFileSlot::Pvt, LogFileSlot::Nmea,
                                               LogFileSlot::Binary};

LogFileSlot SlotOfKind(int type) {
  switch (type) {
    case kLogPvt: return LogFileSlot::Pvt;
    case kLogNmeaCommon: return LogFileSlot::Nmea;
    case kLogBinary:
    case kLogRinex: return LogFileSlot::Binary;
    default: return LogFileSlot::Raw;
  }
}

std::string ReasonOf(int error) {
  if (error == EWOULDBLOCK || error == EAGAIN) return "the file is in use by another program";
  if (error == ELOOP) return "the path is a symbolic link; give the file's own path";
  return std::strerror(error);
}

}  // namespace

CDataLogs::CDataLogs(ILogHost& host, ILogFileSystem& files, std::string version)
    : host_(host), fileSystem_(files), version_(std::move(version)) {}

std::string CDataLogs::NowText() const {
  const auto now = std::chrono::sys_seconds(
      std::chrono::floor<std::chrono::seconds>(std::chrono::nanoseconds(host_.RealtimeNs())));
  return FormatTime(now, "%a %b %d %H:%M:%S %Y");
}

void CDataLogs::Report(const std::string& text) {
  host_.SetStatusMessage(text);
  host_.Ui().AppendRawData(text);
}

void CDataLogs::SetOpen(bool open) {
  anyOpen_.store(open);
  if (onOpenChanged_) onOpenChanged_(open);
}

bool CDataLogs::OpenLog(int type, bool isNew, const std::string& path, const LogTypeSettings& settings) {
  if (AnyOpen() || type < 0 || type >= kLogKindCount) return false;
  const LogFileSlot slot = SlotOfKind(type);
  const LogOpenMode mode = isNew && IsBinaryKind(type) ? LogOpenMode::Truncate : LogOpenMode::Append;
  int error = 0;
  std::unique_ptr<ILogFile> file = fileSystem_.Open(path, mode, &error);
  if (!file) {
    const std::string text = fmt::format("Cannot open the data log \"{}\": {}", path, ReasonOf(error));
    Report(text);
    host_.Ui().ShowMessage(MessageIcon::Warning, text + "\nNothing is being logged.");
    return false;
  }
  std::string header = LogOpenedLine(type, isNew, version_, NowText());
  if (type == kLogPvt) header += PvtColumnHeader(host_.InterfaceType(), host_.State().channelCount);
  if (!header.empty()) {
    if (const int e = file->Write(header); e != 0) {
      const std::string text = fmt::format("Cannot write the data log \"{}\": {}", path, ReasonOf(e));
      Report(text);
      host_.Ui().ShowMessage(MessageIcon::Warning, text + "\nNothing is being logged.");
      return false;
    }
  }
  Slot(slot) = {path, std::move(file)};
  settings_ = settings;
  settings_.logType = type;
  holdA_.clear();
  holdB_.clear();
  if (type == kLogRinex) host_.SetMeasurementOutput(true);
  active_ = true;
  SetOpen(true);
  return true;
}

bool CDataLogs::CloseLogs() {
  if (!AnyOpen()) return false;
  active_ = false;
  const std::string time = NowText();
  if (settings_.logType == kLogRinex) host_.SetMeasurementOutput(false);
  for (LogFileSlot slot : kAllSlots) {
    OpenFile& open = Slot(slot);
    if (!open.file) continue;
    const int kind = slot == LogFileSlot::Raw ? kLogRaw
                     : slot == LogFileSlot::Pvt ? kLogPvt
                     : slot == LogFileSlot::Nmea ? kLogNmeaCommon
                                                 : kLogBinary;
    const std::string footer = LogClosedLine(kind, version_, time);
    int error = footer.empty() ? 0 : open.file->Write(footer);
    if (error == 0) error = open.file->Sync();
    if (error != 0)
      Report(fmt::format("Error closing the data log \"{}\": {}", open.path, ReasonOf(error)));
    open.file.reset();
  }
  holdA_.clear();
  holdB_.clear();
  SetOpen(false);
  return true;
}

bool CDataLogs::Put(LogFileSlot slot, std::string_view bytes) {
  OpenFile& open = Slot(slot);
  if (const int error = open.file->Write(bytes); error != 0) {
    active_ = false;
    Report(fmt::format("Error writing the data log \"{}\": {} - logging stopped", open.path, ReasonOf(error)));
    return false;
  }
  return true;
}

void CDataLogs::WriteLogLine(LogFileSlot slot, std::string_view text) {
  if (!active_ || !host_.State().logSecond || !IsOpen(slot) || slot == LogFileSlot::Binary) return;
  if (slot == LogFileSlot::Raw)
    while (!text.empty() && (text.back() == '\r' || text.back() == '\n')) text.remove_suffix(1);
  if (text.empty()) return;
  std::string line(text);
  line += '\n';
  Put(slot, line);
}

void CDataLogs::PutRecord(std::string& held) {
  if (!held.empty() && host_.State().logSecond && active_) Put(LogFileSlot::Binary, BinaryLogRecord(held));
  held.clear();
}

void CDataLogs::WriteBinaryLogMessage(std::string_view message) {
  if (!active_ || !IsOpen(LogFileSlot::Binary) || message.empty()) return;
  const bool logged = host_.State().logSecond;
  if (settings_.logType != kLogRinex) {
    if (logged) Put(LogFileSlot::Binary, BinaryLogRecord(message));
    return;
  }
  const std::string_view id = message.substr(0, 4);
  if (id == "@@Ba" || id == "@@Ea") {
    holdA_.assign(message);
  } else if (id == "@@Bk" || id == "@@Ek") {
    holdB_.assign(message);
  } else if (id == "@@Bg" || id == "@@Eg") {
    PutRecord(holdA_);
    PutRecord(holdB_);
    if (logged && active_) Put(LogFileSlot::Binary, BinaryLogRecord(message));
  } else if (id == "@@Bf" || id == "@@Cc" || id == "@@Ha") {
    if (logged) Put(LogFileSlot::Binary, BinaryLogRecord(message));
  }
}

void CDataLogs::FlushLogs() {
  if (!active_) return;
  active_ = false;
  for (LogFileSlot slot : kAllSlots) {
    OpenFile& open = Slot(slot);
    if (!open.file) continue;
    if (const int error = open.file->Sync(); error != 0) {
      Report(fmt::format("Error saving the data log \"{}\": {} - logging stopped", open.path, ReasonOf(error)));
      return;
    }
  }
  active_ = true;
}

LogSchedule CDataLogs::Schedule() const {
  LogSchedule schedule;
  if (!active_) return schedule;
  schedule.open = true;
  schedule.everySeconds = settings_.periodSeconds;
  schedule.useGpsSecond = settings_.useGpsSeconds != 0;
  schedule.secondShift = settings_.offsetChoice == kPlusOneSecond    ? -1
                         : settings_.offsetChoice == kMinusOneSecond ? 1
                                                                     : 0;
  schedule.nmeaOpen = IsOpen(LogFileSlot::Nmea);
  return schedule;
}

void CDataLogs::WriteRawLine(const std::string& line) { WriteLogLine(LogFileSlot::Raw, line); }
void CDataLogs::WriteBinaryMessage(const std::string& message) { WriteBinaryLogMessage(message); }
void CDataLogs::WritePvtLine(const std::string& line) { WriteLogLine(LogFileSlot::Pvt, line); }
void CDataLogs::WriteNmeaLine(const std::string& line) { WriteLogLine(LogFileSlot::Nmea, line); }

}  // namespace qor32
