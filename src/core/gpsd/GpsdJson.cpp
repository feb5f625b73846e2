// The JSON records of gpsd's protocol, and the small writer they are built with.
#include "gpsd/GpsdJson.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <iterator>

#include <fmt/compile.h>
#include <fmt/format.h>

namespace qor32 {
namespace {

// The decoders' values carry float noise below the receiver's resolution
// (milliarcseconds, centimetres): printed to that resolution.
double Rounded(double value, double scale) { return std::round(value * scale) / scale; }

char ParityLetter(char parity) { return parity == 'O' || parity == 'E' ? parity : 'N'; }

bool NeedsEscape(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return c == '"' || c == '\\' || byte < 0x20 || byte > 0x7E;
}

void AppendJsonString(std::string& out, std::string_view text) {
  out += '"';
  // Names and most values are plain ASCII, copied whole.
  if (std::none_of(text.begin(), text.end(), NeedsEscape)) {
    out += text;
    out += '"';
    return;
  }
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (byte < 0x20 || byte > 0x7E) {
      fmt::format_to(std::back_inserter(out), FMT_COMPILE("\\u{:04x}"), byte);
    } else {
      out += c;
    }
  }
  out += '"';
}

// value's last width digits, leading zeros included.
char* PutDigits(char* at, unsigned value, int width) {
  for (int i = width - 1; i >= 0; --i) {
    at[i] = static_cast<char>('0' + value % 10);
    value /= 10;
  }
  return at + width;
}

void AppendInteger(std::string& out, int value) {
  const fmt::format_int digits(value);
  out.append(digits.data(), digits.size());
}

void AppendJsonNumber(std::string& out, double value) {
  const std::size_t start = out.size();
  fmt::format_to(std::back_inserter(out), FMT_COMPILE("{}"), value);
  if (std::string_view(out).substr(start).find_first_of(".eEn") == std::string_view::npos) out += ".0";
}

}  // namespace

// --- The writer -----------------------------------------------------------------

void CJsonObject::Name(std::string_view name) {
  if (text_.size() > 1) text_ += ',';
  AppendJsonString(text_, name);
  text_ += ':';
}

CJsonObject& CJsonObject::String(std::string_view name, std::string_view value) {
  Name(name);
  AppendJsonString(text_, value);
  return *this;
}

CJsonObject& CJsonObject::Integer(std::string_view name, std::int64_t value) {
  Name(name);
  const fmt::format_int digits(value);
  text_.append(digits.data(), digits.size());
  return *this;
}

CJsonObject& CJsonObject::Number(std::string_view name, double value) {
  if (!std::isfinite(value)) return *this;
  Name(name);
  AppendJsonNumber(text_, value);
  return *this;
}

CJsonObject& CJsonObject::Boolean(std::string_view name, bool value) {
  Name(name);
  text_ += value ? "true" : "false";
  return *this;
}

CJsonObject& CJsonObject::Json(std::string_view name, std::string_view json) {
  Name(name);
  text_ += json;
  return *this;
}

std::string JsonString(std::string_view text) {
  std::string out;
  AppendJsonString(out, text);
  return out;
}

std::string JsonNumber(double value) {
  std::string text;
  AppendJsonNumber(text, value);
  return text;
}

std::string IsoTimeMs(std::int64_t utcMs) {
  using namespace std::chrono;
  const sys_time<milliseconds> moment{milliseconds(utcMs)};
  const sys_days day = floor<days>(moment);
  const year_month_day date{day};
  const hh_mm_ss time{moment - day};
  const int year = static_cast<int>(date.year());
  // The four-digit years, written digit by digit; the clock fields are
  // always within their ranges.
  if (year >= 0 && year <= 9999) {
    char text[24];
    char* at = PutDigits(text, static_cast<unsigned>(year), 4);
    *at++ = '-';
    at = PutDigits(at, static_cast<unsigned>(date.month()), 2);
    *at++ = '-';
    at = PutDigits(at, static_cast<unsigned>(date.day()), 2);
    *at++ = 'T';
    at = PutDigits(at, static_cast<unsigned>(time.hours().count()), 2);
    *at++ = ':';
    at = PutDigits(at, static_cast<unsigned>(time.minutes().count()), 2);
    *at++ = ':';
    at = PutDigits(at, static_cast<unsigned>(time.seconds().count()), 2);
    *at++ = '.';
    at = PutDigits(at, static_cast<unsigned>(time.subseconds().count()), 3);
    *at++ = 'Z';
    return std::string(text, at);
  }
  return fmt::format(FMT_COMPILE("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}.{:03}Z"), static_cast<int>(date.year()),
                     static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()), time.hours().count(),
                     time.minutes().count(), time.seconds().count(), time.subseconds().count());
}

// --- The reports of a second ----------------------------------------------------

std::string GpsdTpvJson(const GpsdFix& fix, std::string_view device) {
  CJsonObject tpv;
  tpv.String("class", "TPV");
  if (!device.empty()) tpv.String("device", device);
  tpv.Integer("mode", fix.mode);
  if (fix.mode >= 1) tpv.String("time", IsoTimeMs(fix.utcMs));
  if (fix.ept) tpv.Number("ept", Rounded(*fix.ept, 1e9));
  if (fix.leapSeconds) tpv.Integer("leapseconds", *fix.leapSeconds);
  if (fix.mode >= 2) {
    tpv.Number("lat", Rounded(fix.latitude, 1e9));
    tpv.Number("lon", Rounded(fix.longitude, 1e9));
    tpv.Number("altHAE", Rounded(fix.ellipsoidHeight, 100));
    if (fix.mslHeight) tpv.Number("altMSL", Rounded(*fix.mslHeight, 100));
    if (fix.epx) tpv.Number("epx", Rounded(*fix.epx, 1000));
    if (fix.epy) tpv.Number("epy", Rounded(*fix.epy, 1000));
    if (fix.epv) tpv.Number("epv", Rounded(*fix.epv, 1000));
  }
  if (fix.speed) tpv.Number("speed", Rounded(*fix.speed, 100));
  if (fix.track) tpv.Number("track", Rounded(*fix.track, 10));
  return std::move(tpv).Text();
}

std::string GpsdSkyJson(const GpsdSky& sky, std::string_view device) {
  // One format per satellite: the object CJsonObject would write, its names
  // fixed and its values whole numbers.
  std::string satellites = "[";
  satellites.reserve(64 * sky.satellites.size() + 2);
  for (const GpsdSatellite& s : sky.satellites) {
    if (satellites.size() > 1) satellites += ',';
    satellites += "{\"PRN\":";
    AppendInteger(satellites, s.prn);
    // The system and the number in it, as gpsd 3.22 adds them.
    if (s.svid != 0) {
      satellites += ",\"gnssid\":";
      AppendInteger(satellites, s.gnssid);
      satellites += ",\"svid\":";
      AppendInteger(satellites, s.svid);
    }
    // Elevation and azimuth both 0: no message has placed the satellite yet.
    if (s.elevation != 0 || s.azimuth != 0) {
      satellites += ",\"el\":";
      AppendInteger(satellites, s.elevation);
      satellites += ",\"az\":";
      AppendInteger(satellites, s.azimuth);
    }
    satellites += ",\"ss\":";
    AppendInteger(satellites, s.signal);
    satellites += s.used ? ",\"used\":true}" : ",\"used\":false}";
  }
  satellites += ']';
  CJsonObject record(satellites.size() + 160);
  record.String("class", "SKY");
  if (!device.empty()) record.String("device", device);
  if (sky.utcMs) record.String("time", IsoTimeMs(*sky.utcMs));
  for (const auto& [name, dop] : {std::pair{"gdop", sky.gdop}, std::pair{"pdop", sky.pdop}, std::pair{"hdop", sky.hdop},
                                  std::pair{"vdop", sky.vdop}, std::pair{"tdop", sky.tdop}})
    if (dop > 0) record.Number(name, Rounded(dop, 100));
  record.Json("satellites", satellites);
  return std::move(record).Text();
}

std::string GpsdTimeMarkJson(std::string_view className, const GpsdTimeMark& mark, std::string_view device) {
  const auto split = [](std::int64_t ns) {
    std::int64_t seconds = ns / 1'000'000'000;
    std::int64_t rest = ns % 1'000'000'000;
    if (rest < 0) rest += 1'000'000'000, --seconds;
    return std::pair{seconds, rest};
  };
  const auto [realSec, realNsec] = split(mark.realNs);
  const auto [clockSec, clockNsec] = split(mark.clockNs);
  return CJsonObject()
      .String("class", className)
      .String("device", device)
      .Integer("real_sec", realSec)
      .Integer("real_nsec", realNsec)
      .Integer("clock_sec", clockSec)
      .Integer("clock_nsec", clockNsec)
      .Integer("precision", mark.precision)
      .Text();
}

// --- Devices and the answers to commands -----------------------------------------

std::string GpsdVersionJson(std::string_view release) {
  return CJsonObject()
      .String("class", "VERSION")
      .String("release", release)
      .String("rev", "Qor32 " + std::string(release))
      .Integer("proto_major", kGpsdProtoMajor)
      .Integer("proto_minor", kGpsdProtoMinor)
      .Text();
}

std::string GpsdDeviceJson(const GpsdDevice& device, std::optional<std::int64_t> activatedUtcMs) {
  CJsonObject record;
  record.String("class", "DEVICE").String("path", device.path);
  if (activatedUtcMs) record.String("activated", IsoTimeMs(*activatedUtcMs));
  record.Integer("flags", 1);  // GPS data seen
  if (!device.driver.empty()) record.String("driver", device.driver);
  if (!device.subtype.empty()) record.String("subtype", device.subtype);
  if (device.bps > 0) {
    record.Integer("bps", device.bps);
    record.String("parity", std::string(1, ParityLetter(device.parity)));
    record.Integer("stopbits", device.stopBits);
  }
  record.Integer("native", device.binary ? 1 : 0);
  record.Number("cycle", 1.0);
  return record.Text();
}

std::string GpsdDevicesJson(const GpsdDevice* device, std::optional<std::int64_t> activatedUtcMs) {
  const std::string devices = device ? "[" + GpsdDeviceJson(*device, activatedUtcMs) + "]" : "[]";
  return CJsonObject().String("class", "DEVICES").Json("devices", devices).Text();
}

std::string GpsdWatchJson(const GpsdPolicy& policy) {
  return CJsonObject()
      .String("class", "WATCH")
      .Boolean("enable", policy.watcher)
      .Boolean("json", policy.json)
      .Boolean("nmea", policy.nmea)
      .Integer("raw", policy.raw)
      .Boolean("scaled", policy.scaled)
      .Boolean("timing", policy.timing)
      .Boolean("split24", policy.split24)
      .Boolean("pps", policy.pps)
      .Text();
}

std::string GpsdPollJson(std::int64_t nowMs, int active, std::string_view tpv, std::string_view sky) {
  const auto array = [](std::string_view record) { return "[" + std::string(record) + "]"; };
  return CJsonObject()
      .String("class", "POLL")
      .String("time", IsoTimeMs(nowMs))
      .Integer("active", active)
      .Json("tpv", array(tpv))
      .Json("sky", array(sky))
      .Text();
}

std::string GpsdErrorJson(std::string_view message) {
  return CJsonObject().String("class", "ERROR").String("message", message).Text();
}

}  // namespace qor32
