// NMEA sentences from a decoded second, for the gpsd server's NMEA watchers.
#include "gpsd/GpsdNmea.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>

#include <fmt/format.h>

namespace qor32 {
namespace {

constexpr double kKnotsPerMetrePerSecond = 3600.0 / 1852.0;
constexpr int kSatellitesPerGsv = 4;
constexpr int kPrnsPerGsa = 12;

// "ddmm.mmmmm" or "dddmm.mmmmm" and its hemisphere letter.
std::string AngleField(double degrees, int degreeDigits, char positive, char negative) {
  constexpr std::int64_t kUnitsPerMinute = 100000;
  constexpr std::int64_t kUnitsPerDegree = 60 * kUnitsPerMinute;
  const std::int64_t units = std::llround(std::fabs(degrees) * static_cast<double>(kUnitsPerDegree));
  return fmt::format("{:0{}}{:02}.{:05},{}", units / kUnitsPerDegree, degreeDigits,
                     (units % kUnitsPerDegree) / kUnitsPerMinute, units % kUnitsPerMinute,
                     degrees < 0 ? negative : positive);
}

struct Civil {
  int year;
  unsigned month, day;
  long long hours, minutes, seconds, centiseconds;
};

Civil CivilOf(std::int64_t utcMs) {
  using namespace std::chrono;
  const sys_time<milliseconds> moment{milliseconds(utcMs)};
  const sys_days day = floor<days>(moment);
  const year_month_day date{day};
  const hh_mm_ss time{moment - day};
  return {static_cast<int>(date.year()), static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
          time.hours().count(), time.minutes().count(), time.seconds().count(), time.subseconds().count() / 10};
}

std::string TimeField(const Civil& t) {
  return fmt::format("{:02}{:02}{:02}.{:02}", t.hours, t.minutes, t.seconds, t.centiseconds);
}

std::string DopField(double dop) { return dop > 0 ? fmt::format("{:.1f}", dop) : std::string(); }

std::string Gga(const GpsdFix& fix, const GpsdSky& sky, const Civil& t, int used) {
  const bool located = fix.mode >= 2;
  std::string body = "GPGGA," + TimeField(t) + ",";
  body += located ? AngleField(fix.latitude, 2, 'N', 'S') + "," + AngleField(fix.longitude, 3, 'E', 'W') : ",,,";
  body += fmt::format(",{},{:02},{},", located ? 1 : 0, used, DopField(sky.hdop));
  if (located) {
    const double msl = fix.mslHeight.value_or(fix.ellipsoidHeight);
    body += fmt::format("{:.1f},M,", msl);
    body += fix.mslHeight ? fmt::format("{:.1f},M", fix.ellipsoidHeight - *fix.mslHeight) : std::string(",");
  } else {
    body += ",,,";
  }
  body += ",,";  // no differential corrections: no age, no station
  return NmeaSentence(body);
}

std::string Rmc(const GpsdFix& fix, const Civil& t) {
  const bool located = fix.mode >= 2;
  std::string body = "GPRMC," + TimeField(t) + (located ? ",A," : ",V,");
  body += located ? AngleField(fix.latitude, 2, 'N', 'S') + "," + AngleField(fix.longitude, 3, 'E', 'W') : ",,,";
  body += ",";
  if (fix.speed) body += fmt::format("{:.2f}", *fix.speed * kKnotsPerMetrePerSecond);
  body += ",";
  if (fix.track) body += fmt::format("{:.1f}", *fix.track);
  body += fmt::format(",{:02}{:02}{:02},,,{}", t.day, t.month, ((t.year % 100) + 100) % 100, located ? 'A' : 'N');
  return NmeaSentence(body);
}

std::string Gsa(const GpsdFix& fix, const GpsdSky& sky) {
  std::string body = fmt::format("GPGSA,A,{}", std::clamp(fix.mode, 1, 3));
  int fields = 0;
  for (const GpsdSatellite& s : sky.satellites) {
    if (!s.used || fields == kPrnsPerGsa) continue;
    body += fmt::format(",{:02}", s.prn);
    ++fields;
  }
  for (; fields < kPrnsPerGsa; ++fields) body += ',';
  body += "," + DopField(sky.pdop) + "," + DopField(sky.hdop) + "," + DopField(sky.vdop);
  return NmeaSentence(body);
}

void AppendGsv(const GpsdSky& sky, std::vector<std::string>& out) {
  const int inView = static_cast<int>(sky.satellites.size());
  const int count = std::max(1, (inView + kSatellitesPerGsv - 1) / kSatellitesPerGsv);
  for (int n = 0; n < count; ++n) {
    std::string body = fmt::format("GPGSV,{},{},{:02}", count, n + 1, inView);
    for (int k = n * kSatellitesPerGsv; k < std::min(inView, (n + 1) * kSatellitesPerGsv); ++k) {
      const GpsdSatellite& s = sky.satellites[static_cast<std::size_t>(k)];
      body += fmt::format(",{:02},", s.prn);
      if (s.elevation != 0 || s.azimuth != 0) body += fmt::format("{:02},{:03}", s.elevation, s.azimuth);
      else body += ",";
      body += ",";
      if (s.signal > 0) body += fmt::format("{:02}", std::min(s.signal, 99));
    }
    out.push_back(NmeaSentence(body));
  }
}

std::string Zda(const Civil& t) {
  return NmeaSentence(fmt::format("GPZDA,{},{:02},{:02},{:04},00,00", TimeField(t), t.day, t.month, t.year));
}

}  // namespace

std::string NmeaChecksumText(std::string_view body) {
  unsigned sum = 0;
  for (const char c : body) sum ^= static_cast<unsigned char>(c);
  return fmt::format("*{:02X}", sum);
}

std::string NmeaSentence(std::string_view body) { return "$" + std::string(body) + NmeaChecksumText(body); }

std::vector<std::string> GpsdNmeaSentences(const GpsdFix& fix, const GpsdSky& sky) {
  std::vector<std::string> out;
  if (fix.mode < 1) return out;
  const Civil t = CivilOf(fix.utcMs);
  const int used = static_cast<int>(std::count_if(sky.satellites.begin(), sky.satellites.end(),
                                                  [](const GpsdSatellite& s) { return s.used; }));
  out.push_back(Gga(fix, sky, t, used));
  out.push_back(Rmc(fix, t));
  out.push_back(Gsa(fix, sky));
  AppendGsv(sky, out);
  out.push_back(Zda(t));
  return out;
}

}  // namespace qor32
