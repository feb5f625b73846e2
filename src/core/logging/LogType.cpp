#include "logging/LogType.h"

#include "model/InterfaceType.h"

namespace qor32 {

int LogPeriodOfIndex(int comboIndex) {
  if (comboIndex < 0 || comboIndex >= static_cast<int>(kLogEveryItems.size())) return 1;
  return kLogEveryItems[static_cast<std::size_t>(comboIndex)].seconds;
}

bool IsBinaryKind(int logType) { return logType == kLogBinary || logType == kLogRinex; }

std::string_view DefaultExtensionOf(int logType) { return IsBinaryKind(logType) ? "bin" : "txt"; }

std::string_view LogFileDialogTitle(int logType, bool isNew) {
  switch (logType) {
    case kLogBinary:
    case kLogRinex: return isNew ? "New Binary Log File" : "Open Binary Log File";
    case kLogPvt: return isNew ? "New PVT Data Log File" : "Open PVT Data Log File";
    case kLogNmeaCommon: return isNew ? "New NMEA Common Format Log File" : "Open NMEA Common Format Log File";
    default: return isNew ? "New Raw Data Log File" : "Open Raw Data Log File";
  }
}

bool LogKindAllowed(int logType, int interfaceType) {
  if (logType == kLogBinary) return interfaceType == kMotorolaBinary || interfaceType == kMotorolaBinaryRxOnly;
  if (logType == kLogRinex) return interfaceType == kMotorolaBinary;
  return logType >= 0 && logType < kLogKindCount;
}

}  // namespace qor32
