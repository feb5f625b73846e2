// The position sentence GGA: fix quality, satellites in use, heights, DGPS
// state and the record of the PVT log. GLL and VTG are only accepted.
#include <algorithm>
#include <climits>
#include <cmath>
#include <iterator>
#include <string>

#include <fmt/compile.h>
#include <fmt/format.h>

#include "protocols/nmea/NmeaDecoding.h"
#include "model/NmeaMemory.h"
#include "model/SatelliteRows.h"

namespace qor32 {
namespace {

// Motorola NMEA receivers whose early firmware reports the heights its own
// way (the 6- and 8-channel generations).
bool HeightsByFirmware(int model) { return model == 6 || model == 10 || model == 11; }

struct Heights {
  double ellipsoid;
  double msl;
};

Heights HeightsOf(const ReceiverState& s, double altitude, double separation) {
  const float version = s.firmwareVersion;
  if (HeightsByFirmware(s.receiverModel) && version != 0.0f && version < 8.8f) {
    // Before 7.0 the altitude field is the ellipsoid height; up to 8.8 the
    // separation comes with the opposite sign.
    if (version < 7.0f) return {altitude, altitude - separation};
    return {altitude - separation, altitude};
  }
  return {altitude + separation, altitude};
}

constexpr std::uint32_t kMostSatellitesInUse = 99;

int SolutionQuality(int fixQuality, std::uint32_t satellites) {
  if (fixQuality == 2) return 3;
  if (fixQuality == 1 && satellites > 3) return 2;
  return satellites != 0 ? 1 : 0;
}

// The record goes to the PVT log once for the second it reports: a second
// whose GGA failed gets no record, never the one of an earlier second.
void HandOverRecord(NmeaDecoding& d, const TimeOfDay& time, const std::string& record) {
  const std::int64_t second = std::int64_t{time.hours} * 3600 + std::int64_t{time.minutes} * 60 +
                              static_cast<std::int64_t>(time.seconds);
  if (second == d.state.nmea.pvtSecond) return;
  d.state.nmea.pvtSecond = second;
  d.host.Logs().WritePvtLine(record);
}

// GNS gives a mode letter per system (NMEA 0183 4.11, GNS): the fix
// quality of GGA that the letters amount to, as a number.
std::string_view GnsQuality(std::string_view modes) {
  bool fix = false;
  for (const char mode : modes) {
    if (mode == 'D' || mode == 'P' || mode == 'R' || mode == 'F') return "2";
    if (mode == 'A' || mode == 'E' || mode == 'M' || mode == 'S') fix = true;
  }
  return fix ? "1" : "0";
}

// GGA and GNS: the same position, GNS without the heights' units and with
// the mode letters in place of the quality.
enum class PositionForm { Gga, Gns };

void DecodePosition(NmeaDecoding& d, PositionForm form);

}  // namespace

void AcceptOnly(NmeaDecoding&) {}

void DecodeGga(NmeaDecoding& d) { DecodePosition(d, PositionForm::Gga); }
void DecodeGns(NmeaDecoding& d) { DecodePosition(d, PositionForm::Gns); }

namespace {

void DecodePosition(NmeaDecoding& d, PositionForm form) {
  IDecoderHost& host = d.host;
  ReceiverState& s = d.state;
  const bool wanted = d.LinesWanted();
  const bool gns = form == PositionForm::Gns;

  const std::optional<TimeOfDay> time = ScanTimeOfDay(d.Next("000000.00"));
  if (!time || !time->Valid()) d.valid = false;
  // The same second's position from another talker ("$GPGGA" after
  // "$GNGGA", "$GLGGA" after "$GPGGA"): taken once.
  if (d.valid && time->MillisecondsOfDay() == s.nmea.positionTimeMs) return;
  std::string record;
  if (d.valid && wanted)
    record = fmt::format(FMT_COMPILE("{:02},{:02},{:05.2f},"), time->hours, time->minutes, time->seconds);

  const auto latitude = ScanAngle(d.Next("0000.0000"), 2);
  if (!latitude || !latitude->ValidUpTo(90)) d.valid = false;
  const std::string_view north = d.Next("");
  const int northSign = HemisphereSign(north, 'N', 'S');
  if (northSign == 0) d.valid = false;
  if (d.valid && wanted) {
    // "%02u,%06.6f,%s,": the hemisphere is appended as it came (a field at
    // the sentence's end may be empty and have no storage at all).
    fmt::format_to(std::back_inserter(record), FMT_COMPILE("{:02},{:06.6f},"), latitude->degrees,
                   latitude->minutes);
    record += north;
    record += ',';
  }

  const auto longitude = ScanAngle(d.Next("00000.0000"), 3);
  if (!longitude || !longitude->ValidUpTo(180)) d.valid = false;
  const std::string_view east = d.Next("");
  const int eastSign = HemisphereSign(east, 'E', 'W');
  if (eastSign == 0) d.valid = false;
  // The rest of the sentence (quality, satellites, HDOP, heights and their
  // units, DGPS age and station) goes into the record as it came; a GNS's
  // in GGA's order, so that the log's lines read alike.
  if (d.valid && wanted) {
    // "%02u,%06.6f,%s,%s"
    fmt::format_to(std::back_inserter(record), FMT_COMPILE("{:02},{:06.6f},"), longitude->degrees,
                   longitude->minutes);
    record += east;
    record += ',';
    if (gns) {
      std::string_view rest = d.remaining;
      const std::string_view modes = NextField(rest, "");
      record += GnsQuality(modes);
      for (const char* unit : {"", "", "M", "M", "", ""}) {
        record += ',';
        record += NextField(rest, "");
        if (*unit != '\0') {
          record += ',';
          record += unit;
        }
      }
    } else {
      record += d.remaining;
    }
  }

  const auto fixQuality = gns ? ScanSigned(GnsQuality(d.Next(""))) : d.Check(ScanSigned(d.Next("0")));
  auto satellites = d.Check(ScanUnsigned(d.Next("")));
  // The field holds two digits; "-1" reads as 4294967295, as scanf's %u
  // reads it, and is no count: a value out of range.
  if (satellites && *satellites > kMostSatellitesInUse) {
    satellites.reset();
    d.valid = false;
  }
  if (satellites) {
    host.NavSetSolutionQuality(SolutionQuality(fixQuality.value_or(0), *satellites));
    host.SetSatelliteCell(kCountRow, kTrackedColumn, fmt::format(FMT_COMPILE("{} Tracked"), *satellites));
    host.NavSetTrackedSatellites(static_cast<int>(std::min<std::uint32_t>(*satellites, INT_MAX)));
  }

  d.Next("");  // HDOP
  // Each height's unit is read whether or not its value scanned, so that the
  // fields after it stay in their places.
  auto altitude = d.Check(ScanFloat(d.Next("0.0")));
  if (!gns && d.Next("") != "M" && altitude) altitude = 0.0;
  auto separation = d.Check(ScanFloat(d.Next("0.0")));
  if (!gns && d.Next("") != "M" && separation) separation = 0.0;
  if (d.valid) {
    const Heights heights = HeightsOf(s, *altitude, *separation);
    // Two huge fields can add up beyond a double; the averages would never
    // recover from an infinite height.
    if (std::isfinite(heights.ellipsoid) && std::isfinite(heights.msl))
      host.UpdatePositionDisplay(latitude->Degrees() * northSign, longitude->Degrees() * eastSign,
                                   heights.ellipsoid, heights.msl);
    else
      d.valid = false;
  }

  const bool positionTaken = d.valid;
  const auto age = d.Check(ScanFloat(d.Next("0.0")));
  const auto station = d.Check(ScanSigned(d.Next("0")));
  if (age && station && positionTaken) {
    std::string text;
    s.dgpsActive = fixQuality == 2;
    if (s.dgpsActive) {
      text = *age == 0.0 && *station == 0
                 ? std::string("Receiving DGPS")
                 : fmt::format(FMT_COMPILE("Receiving DGPS, Age {:>4.1f} sec, Station ID \"{:04}\""), *age, *station);
    }
    host.SetSatelliteCell(kDgpsRow, kSummaryColumn, text);
  }

  if (positionTaken) s.nmea.positionTimeMs = time->MillisecondsOfDay();
  if (!record.empty()) HandOverRecord(d, *time, record);
}

}  // namespace

}  // namespace qor32
