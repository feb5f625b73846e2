#pragma once
// The requests of gpsd's clients: a line of one or more commands, each "?"
// and a name, then ";" or "=" and a JSON object. Only what reads is served:
// "?VERSION;", "?DEVICES;", "?DEVICE;", "?WATCH;" with or without its
// object, "?POLL;". A command that would change the receiver (a "?DEVICE="
// that names anything to set, a raw write "&...") becomes an error that
// changes nothing, as does anything malformed.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qor32 {

// What one client watches, and how.
struct GpsdPolicy {
  bool watcher = false;  // reports are sent without being asked
  bool json = false;     // TPV, SKY and the other JSON reports
  bool nmea = false;     // NMEA sentences: as received, or built from a binary receiver's fix
  int raw = 0;           // 1: the messages as received, binary ones as hex (a 2 asked for is 1)
  bool scaled = false;   // kept and echoed; no report here has scaled fields
  bool timing = false;
  bool split24 = false;
  bool pps = false;      // TOFF each second and PPS at each 1PPS edge
  friend bool operator==(const GpsdPolicy&, const GpsdPolicy&) = default;
};

// The attributes a "?WATCH=" object gave; the others keep their values.
struct GpsdWatchChange {
  std::optional<bool> enable, json, nmea, scaled, timing, split24, pps;
  std::optional<int> raw;
  std::optional<std::string> device;
};

enum class GpsdCommandKind { Version, Devices, Device, Watch, Poll, Error };

struct GpsdCommand {
  GpsdCommandKind kind = GpsdCommandKind::Error;
  GpsdWatchChange watch;  // Watch
  std::string error;      // Error: the message for the client
};

// Request lines longer than this (without the line end) close the connection.
inline constexpr std::size_t kGpsdLineLimit = 4096;

// The commands of one request line (its line end removed), in order. Parsing
// stops at the first error, which is the last command returned.
std::vector<GpsdCommand> ParseGpsdRequest(std::string_view line);

// The policy after a "?WATCH" with these attributes. A watch enabled with
// none of json, nmea and raw asked for gets json.
GpsdPolicy ApplyWatch(GpsdPolicy policy, const GpsdWatchChange& change);

}  // namespace qor32
