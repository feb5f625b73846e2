#pragma once
// A capture's fixes and satellite tables as the JSON records that gpsd
// clients read: "TPV" for a fix, "SKY" for a satellite table. Header-only, so
// that the corpus tests print exactly what qor32-decode prints.

#include <cmath>
#include <cstdint>
#include <string>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "protocols/CaptureReplay.h"
#include "timing/GpsTime.h"

namespace qor32::tools {

// ISO 8601 UTC with milliseconds, "2026-01-21T07:33:30.000Z".
inline std::string IsoTime(std::int64_t utcMs) {
  const std::int64_t ms = ((utcMs % 1000) + 1000) % 1000;
  const UtcSeconds seconds{std::chrono::seconds((utcMs - ms) / 1000)};
  return FormatTime(seconds, "%Y-%m-%dT%H:%M:%S") + fmt::format(".{:03}Z", ms);
}

// The decoders' values carry float noise below the receiver's resolution
// (milliarcseconds, centimetres): printed to that resolution.
inline double Rounded(double value, double scale) { return std::round(value * scale) / scale; }

inline nlohmann::ordered_json TpvJson(const CaptureFix& fix) {
  nlohmann::ordered_json tpv;
  tpv["class"] = "TPV";
  tpv["mode"] = fix.mode;
  tpv["time"] = IsoTime(fix.utcMs);
  if (fix.mode >= 2) {
    tpv["lat"] = Rounded(fix.latitude, 1e9);
    tpv["lon"] = Rounded(fix.longitude, 1e9);
    tpv["altHAE"] = Rounded(fix.ellipsoidHeight, 100);
    if (fix.mslHeight) tpv["altMSL"] = Rounded(*fix.mslHeight, 100);
  }
  if (fix.speed) tpv["speed"] = Rounded(*fix.speed, 100);
  if (fix.track) tpv["track"] = Rounded(*fix.track, 10);
  return tpv;
}

inline nlohmann::ordered_json SkyJson(const CaptureSky& sky) {
  nlohmann::ordered_json satellites = nlohmann::ordered_json::array();
  for (const auto& s : sky.satellites) {
    nlohmann::ordered_json satellite;
    satellite["PRN"] = s.prn;
    // Elevation and azimuth both 0: no "@@Bb" has placed the satellite yet.
    if (s.elevation != 0 || s.azimuth != 0) {
      satellite["el"] = s.elevation;
      satellite["az"] = s.azimuth;
    }
    satellite["ss"] = s.signal;
    satellite["used"] = s.used;
    satellites.push_back(std::move(satellite));
  }
  nlohmann::ordered_json record;
  record["class"] = "SKY";
  record["satellites"] = std::move(satellites);
  return record;
}

}  // namespace qor32::tools
