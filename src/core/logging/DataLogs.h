#pragma once
// The data logs: one log at a time, in one of five kinds, written in the
// seconds the clock routine selects. Lives on the engine thread (the GUI
// reaches it through the engine's Post); only AnyOpen is read elsewhere.

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "model/ILogWriter.h"
#include "logging/LogFiles.h"
#include "logging/LogType.h"

namespace qor32 {

class ILogHost;

// The four files a log can consist of.
enum class LogFileSlot : int { Raw = 0, Pvt = 1, Nmea = 2, Binary = 3 };

class CDataLogs : public ILogWriter {
 public:
  // version: the version text of the opened and closed lines ("Version 2.7.22").
  CDataLogs(ILogHost& host, ILogFileSystem& files, std::string version);

  // Opens the file of the kind at path and writes its header. False, with
  // the system's reason reported, when it could not; false with nothing
  // done while a log is open.
  bool OpenLog(int type, bool isNew, const std::string& path, const LogTypeSettings& settings);
  // Writes the footers and closes every open log; true when one was open.
  bool CloseLogs() override;
  // text + "\n" to a text log, in a logging second, when the log is open
  // and text is not empty.
  void WriteLogLine(LogFileSlot slot, std::string_view text);
  void WriteBinaryLogMessage(std::string_view message);
  // At second 0 of each minute: the open logs go to the disk.
  void FlushLogs();

  // Any thread: a log is open (Close is the only log command then).
  bool AnyOpen() const { return anyOpen_.load(); }
  // Told (on the engine thread) whenever a log opens or closes.
  void OnOpenChanged(std::function<void(bool)> callback) { onOpenChanged_ = std::move(callback); }
  bool Active() const { return active_; }
  int LogType() const { return settings_.logType; }
  const std::string& PathOf(LogFileSlot slot) const { return Slot(slot).path; }

  // ILogWriter, as the engine and the decoders call it.
  LogSchedule Schedule() const override;
  void WriteRawLine(const std::string& line) override;
  void WriteBinaryMessage(const std::string& message) override;
  void WritePvtLine(const std::string& line) override;
  void WriteNmeaLine(const std::string& line) override;
  void Flush() override { FlushLogs(); }

 private:
  struct OpenFile {
    std::string path;
    std::unique_ptr<ILogFile> file;
  };
  OpenFile& Slot(LogFileSlot slot) { return files_[static_cast<std::size_t>(slot)]; }
  const OpenFile& Slot(LogFileSlot slot) const { return files_[static_cast<std::size_t>(slot)]; }
  bool IsOpen(LogFileSlot slot) const { return Slot(slot).file != nullptr; }
  // Writes bytes; on failure logging stops and the reason is reported.
  bool Put(LogFileSlot slot, std::string_view bytes);
  void PutRecord(std::string& held);
  void Report(const std::string& text);
  std::string NowText() const;
  void SetOpen(bool open);

  ILogHost& host_;
  ILogFileSystem& fileSystem_;
  std::string version_;
  std::array<OpenFile, 4> files_;
  LogTypeSettings settings_;
  bool active_ = false;
  std::atomic<bool> anyOpen_{false};
  std::function<void(bool)> onOpenChanged_;
  // "Rinex Data": the last position message and the last almanac/ephemeris
  // status, held until the next measurement message.
  std::string holdA_;
  std::string holdB_;
};

}  // namespace qor32
