#pragma once
// The data logs as the decoders and the clock routine reach them. Until the
// log files are in, the engine uses CNoLogs, which records nothing.

#include <string>

namespace qor32 {

class ILogWriter {
 public:
  virtual ~ILogWriter() = default;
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
};

class CNoLogs : public ILogWriter {
 public:
  void WriteRawLine(const std::string&) override {}
  void WriteBinaryMessage(const std::string&) override {}
  void WritePvtLine(const std::string&) override {}
  void WriteNmeaLine(const std::string&) override {}
  void Flush() override {}
};

}  // namespace qor32
