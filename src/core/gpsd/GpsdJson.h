#pragma once
// The JSON records of gpsd's protocol, as this program writes them: the
// reports of a second ("TPV", "SKY", "TOFF", "PPS"), the device records and
// the answers to the commands. Each is one line without its line end.
// qor32-decode --json writes its fixes and satellite tables with the same
// functions.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "gpsd/GpsdReport.h"
#include "gpsd/GpsdRequest.h"

namespace qor32 {

// The version of gpsd's protocol these records follow: that of gpsd 3.22
// (protocol 3.14), the clients of Debian 12.
inline constexpr int kGpsdProtoMajor = 3;
inline constexpr int kGpsdProtoMinor = 14;

// One JSON object, member by member, in the order written.
class CJsonObject {
 public:
  // capacity: about the length the object will have, so that it grows once.
  explicit CJsonObject(std::size_t capacity = 256) {
    text_.reserve(capacity);
    text_ += '{';
  }
  CJsonObject& String(std::string_view name, std::string_view value);
  CJsonObject& Integer(std::string_view name, std::int64_t value);
  // A value that is not finite is left out: JSON has no such number.
  CJsonObject& Number(std::string_view name, double value);
  CJsonObject& Boolean(std::string_view name, bool value);
  // A value that is JSON already (an array, an object).
  CJsonObject& Json(std::string_view name, std::string_view json);
  std::string Text() const& { return text_ + "}"; }
  // The last use of the object: its text is handed over, not copied.
  std::string Text() && {
    text_ += '}';
    return std::move(text_);
  }

 private:
  void Name(std::string_view name);
  std::string text_;
};

// A JSON string: quoted, with '"', '\\', control characters and bytes
// above 0x7E escaped, so that the text is plain ASCII.
std::string JsonString(std::string_view text);
// The shortest text that reads back as the same double, with ".0" on a whole
// number.
std::string JsonNumber(double value);
// ISO 8601 UTC with milliseconds: "2026-01-21T07:33:30.000Z".
std::string IsoTimeMs(std::int64_t utcMs);

// device: the originating device's path, left out when empty.
std::string GpsdTpvJson(const GpsdFix& fix, std::string_view device = {});
std::string GpsdSkyJson(const GpsdSky& sky, std::string_view device = {});
// className "TOFF" or "PPS".
std::string GpsdTimeMarkJson(std::string_view className, const GpsdTimeMark& mark, std::string_view device);

std::string GpsdVersionJson(std::string_view release);
// activatedUtcMs: when the receiver first reported; left out while unknown.
std::string GpsdDeviceJson(const GpsdDevice& device, std::optional<std::int64_t> activatedUtcMs);
// The device list: empty while no receiver reports.
std::string GpsdDevicesJson(const GpsdDevice* device, std::optional<std::int64_t> activatedUtcMs);
std::string GpsdWatchJson(const GpsdPolicy& policy);
// The last reports: active is the count of devices (0 or 1), tpv and sky
// their records (left out of the arrays when empty).
std::string GpsdPollJson(std::int64_t nowMs, int active, std::string_view tpv, std::string_view sky);
std::string GpsdErrorJson(std::string_view message);

}  // namespace qor32
