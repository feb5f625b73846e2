#include "logging/LogFormats.h"

#include <fmt/format.h>

#include "model/InterfaceType.h"
#include "link/Checksums.h"
#include "logging/LogType.h"

namespace qor32 {
namespace {

constexpr std::string_view kAppName = "Qor32";

std::string Footer(std::string_view version, std::string_view time) {
  return fmt::format("{} {} Log at {} UTC\n", kAppName, version, time);
}

}  // namespace

std::string LogOpenedLine(int logType, bool isNew, std::string_view version, std::string_view time) {
  switch (logType) {
    case kLogRaw: return fmt::format("; Opened {} {} Raw Data Log at {} UTC\n", kAppName, version, time);
    case kLogPvt:
      return fmt::format("; Opened {} {} PVT Data Log at {} UTC\n", isNew ? "Qor32" : "QOR32", version, time);
    case kLogNmeaCommon: return fmt::format("$PVTQM Opened {} {} Log at {} UTC\n", kAppName, version, time);
    default: return {};
  }
}

std::string LogClosedLine(int logType, std::string_view version, std::string_view time) {
  switch (logType) {
    case kLogRaw:
    case kLogPvt: return "; Closed " + Footer(version, time);
    case kLogNmeaCommon: return "$PVTQM Closed " + Footer(version, time);
    default: return {};
  }
}

std::string PvtColumnHeader(int interfaceType, int channelCount) {
  if (interfaceType == kMotorolaBinary || interfaceType == kMotorolaBinaryRxOnly) {
    if (channelCount == 12) {
      std::string header =
          "month,day,year,hour,minutes,seconds,lat(mas),long(mas),height,height_msl,velocity_3D,velocity_2D,"
          "heading,dop_type,dop,vis_sats,tracked_sats,rcvr_status,ID_tag,";
      for (int n = 1; n <= 12; ++n)
        header += fmt::format("svid_{0},ch_mode_{0},sig_str_{0},iode_{0},ch_stat_{0},", n);
      return header + "reserved,reserved,clock_bias,oscillator_offset,temperature,UTC_Data,GMT_Data\n";
    }
    if (channelCount == 8 || channelCount == 6) {
      std::string header =
          "month,day,year,hour,minutes,seconds,lat(mas),long(mas),height,height_msl,velocity,heading,dop_type,"
          "dop,vis_sats,tracked_sats,rcvr_status,";
      for (int n = 1; n <= channelCount; ++n)
        header += fmt::format("svid_{0},ch_mode_{0},sig_str_{0},ch_stat_{0}{1}", n, n == channelCount ? "\n" : ",");
      return header;
    }
    return {};
  }
  if (interfaceType == kMotorolaNmea || interfaceType == kGarminNmea || interfaceType == kGenericNmea ||
      interfaceType == 5)
    return "hour,minutes,seconds,lat_deg,lat_min,lat_dir,long_deg,long_min,long_dir,quality,no_tracked,HDOP,"
           "height_msl,height_units,geoid_sep,geoid_sep_units,DGPS_age,DGPS_Ref_Stn_id\n";
  return {};
}

std::string BinaryLogRecord(std::string_view message) {
  std::string record(message);
  record += static_cast<char>(XorOf(message.size() > 2 ? message.substr(2) : std::string_view{}));
  record += "\r\n";
  return record;
}

}  // namespace qor32
