#pragma once
// The data logs as the decoders and the clock routine reach them. Without
// data logs installed (tools, tests) the engine uses CNoLogs, which records
// nothing.

#include <string>

namespace qor32 {

// When the data logs write: every n seconds of the label, counted on the GPS
// or the UTC second, shifted by one either way.
struct LogSchedule {
  bool open = false;       // a data log is open
  int everySeconds = 0;    // "Log Every"; 0 writes nothing per second
  bool useGpsSecond = false;
  int secondShift = 0;     // -1 for "+1 Sec offset", +1 for "-1 Sec offset"
  bool nmeaOpen = false;   // the NMEA common-format log is open
};

class ILogWriter {
 public:
  virtual ~ILogWriter() = default;
  virtual LogSchedule Schedule() const = 0;
  // One line of the raw traffic log.
  virtual void WriteRawLine(const std::string& line) = 0;
  // One received Oncore message, as framed, for the binary log.
  virtual void WriteBinaryMessage(const std::string& message) = 0;
  // A line for the PVT log; written only in a logging second.
  virtual void WritePvtLine(const std::string& line) = 0;
  // A line for the NMEA common-format log; written only in a logging second.
  virtual void WriteNmeaLine(const std::string& line) = 0;
  // At second 0 of each minute.
  virtual void Flush() = 0;
  // Closes every open log with its closing line, sending the receiver the
  // commands that end what the log asked of it; false when none was open.
  // The program's end calls it while the link still runs.
  virtual bool CloseLogs() { return false; }
};

class CNoLogs : public ILogWriter {
 public:
  LogSchedule Schedule() const override { return {}; }
  void WriteRawLine(const std::string&) override {}
  void WriteBinaryMessage(const std::string&) override {}
  void WritePvtLine(const std::string&) override {}
  void WriteNmeaLine(const std::string&) override {}
  void Flush() override {}
};

}  // namespace qor32
