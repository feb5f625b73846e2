#pragma once
// The fixed lines of the data logs: opened and closed lines, the PVT column
// header, and the binary log's record framing.

#include <string>
#include <string_view>

namespace qor32 {

// "Qor32 Version 2.7.22 Log at Mon Nov 30 12:00:00 2026 UTC\n"-style pieces:
// time is already formatted with "%a %b %d %H:%M:%S %Y".
std::string LogOpenedLine(int logType, bool isNew, std::string_view version, std::string_view time);
// The closing line of a kind; empty for the binary kinds.
std::string LogClosedLine(int logType, std::string_view version, std::string_view time);
// The PVT column header for the receiver family; empty when there is none.
std::string PvtColumnHeader(int interfaceType, int channelCount);
// One binary log record: the message, its Oncore checksum (the XOR of the
// bytes after "@@"), CR LF.
std::string BinaryLogRecord(std::string_view message);

}  // namespace qor32
