#pragma once
// The receiver as gpsd's clients see it: one second of it (the device, the
// fix, the satellites, and the two time marks of the second: the 1PPS edge
// and the time message), and one received message for the clients that
// watch the raw stream or its NMEA sentences. The engine fills copies of
// these and hands them over; every text a client reads is built from them
// by the pure functions of this folder.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "model/ChannelRecord.h"
#include "model/Gnss.h"

namespace qor32 {

struct GpsdDevice {
  std::string path;     // the port: a device path, or "Simulator", "Replay", "TCP/IP"
  std::string driver;   // the receiver's model text
  std::string subtype;  // more of it (the firmware), where known
  unsigned bps = 0;     // the line's rate; 0 for a link that has none
  char parity = 'N';    // 'N', 'O' or 'E'
  int stopBits = 1;
  bool binary = true;   // the receiver speaks its binary protocol, not NMEA
  friend bool operator==(const GpsdDevice&, const GpsdDevice&) = default;
};

struct GpsdFix {
  int mode = 0;               // 0 nothing seen yet, 1 no fix, 2 two-dimensional, 3 three-dimensional
  std::int64_t utcMs = 0;     // UTC of the fix, milliseconds since 1970 (mode 1 and above)
  double latitude = 0;        // degrees north (mode 2 and above)
  double longitude = 0;       // degrees east
  double ellipsoidHeight = 0; // metres above the WGS84 ellipsoid
  std::optional<double> mslHeight;  // metres above mean sea level
  std::optional<double> speed;      // metres per second
  std::optional<double> track;      // degrees from true north
  // Error estimates: seconds for the time, metres east, north and up.
  std::optional<double> ept, epx, epy, epv;
  std::optional<int> leapSeconds;   // GPS minus UTC
};

struct GpsdSatellite {
  int prn = 0;
  int elevation = 0;  // degrees; elevation and azimuth both 0: not placed yet
  int azimuth = 0;    // degrees
  int signal = 0;     // the signal level the satellites grid shows
  bool used = false;  // used for the fix
  int gnssid = 0;     // the system (Gnss's numbers, as gpsd's)
  int svid = 0;       // the number in the system; 0: the record has none
  friend bool operator==(const GpsdSatellite&, const GpsdSatellite&) = default;
};

// A channel of the satellites table as gpsd's SKY lists it: gpsd's PRN, the
// system and the number in it; used from the receiver's own list of the
// solution's satellites where it gives one, else from the channel's status.
inline GpsdSatellite GpsdSatelliteOf(const ChannelRecord& channel) {
  GpsdSatellite satellite;
  satellite.prn = GpsdPrn(channel.gnss, channel.svid);
  satellite.elevation = channel.elevation;
  satellite.azimuth = channel.azimuth;
  satellite.signal = channel.signal;
  // A satellite heard with no signal is not counted used, as gpsd does not
  // (NMEA does not say which of its signals the solution used).
  satellite.used = channel.inSolution >= 0 ? channel.inSolution == 1 && channel.signal > 0
                                           : (channel.status & 0x80) != 0;
  // A GPS-numbered channel outside GPS's own numbers (a receiver that
  // numbers other systems within them) is told by its PRN alone.
  if (channel.gnss != Gnss::Gps || (channel.svid >= 1 && channel.svid <= 32)) {
    satellite.gnssid = static_cast<int>(channel.gnss);
    satellite.svid = channel.svid;
  }
  return satellite;
}

struct GpsdSky {
  std::optional<std::int64_t> utcMs;  // UTC of the table, milliseconds since 1970
  std::vector<GpsdSatellite> satellites;
  // Dilutions of precision; 0 where the receiver reports none.
  double gdop = 0, pdop = 0, hdop = 0, vdop = 0, tdop = 0;
};

// A second as the receiver labelled it and as the PC read it.
struct GpsdTimeMark {
  std::int64_t realNs = 0;   // UTC of the mark, nanoseconds since 1970
  std::int64_t clockNs = 0;  // the PC's clock at the mark
  int precision = -1;        // log2 of its uncertainty in seconds
};

struct GpsdSecond {
  std::int64_t pcTimeNs = 0;  // the PC's clock at the second's mark
  GpsdDevice device;
  GpsdFix fix;
  GpsdSky sky;
  // The time message: its own second, and the PC's clock when it came in.
  std::optional<GpsdTimeMark> toff;
  // The 1PPS edge: the label of the edge, and the stamp of the edge.
  std::optional<GpsdTimeMark> pps;
};

struct GpsdMessage {
  std::string bytes;  // as framed; a sentence without its line end
  bool nmea = false;  // a sentence of an NMEA receiver, not a binary message
};

}  // namespace qor32
