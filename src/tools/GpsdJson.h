#pragma once
// A capture's fixes and satellite tables as the JSON records that gpsd
// clients read: "TPV" for a fix, "SKY" for a satellite table, written by the
// same functions as the gpsd server's. Header-only, so that the corpus tests
// print exactly what qor32-decode prints.

#include <string>

#include "gpsd/GpsdJson.h"
#include "engine/CaptureReplay.h"

namespace qor32::tools {

inline std::string TpvJson(const CaptureFix& capture) {
  GpsdFix fix;
  fix.mode = capture.mode;
  fix.utcMs = capture.utcMs;
  fix.latitude = capture.latitude;
  fix.longitude = capture.longitude;
  fix.ellipsoidHeight = capture.ellipsoidHeight;
  fix.mslHeight = capture.mslHeight;
  fix.speed = capture.speed;
  fix.track = capture.track;
  return GpsdTpvJson(fix);
}

inline std::string SkyJson(const CaptureSky& capture) {
  GpsdSky sky;
  for (const CaptureSatellite& s : capture.satellites)
    sky.satellites.push_back({s.prn, s.elevation, s.azimuth, s.signal, s.used, s.gnssid, s.svid});
  return GpsdSkyJson(sky);
}

}  // namespace qor32::tools
