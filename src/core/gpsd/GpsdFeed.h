#pragma once
// The seam from the engine to the gpsd server, and the server's settings
// (section "gpsd Server"): off by default, and on this machine only unless
// the user names another address.

#include <optional>
#include <string>
#include <string_view>

#include "model/IProfile.h"
#include "gpsd/GpsdReport.h"

namespace qor32 {

inline constexpr const char* kGpsdServerSection = "gpsd Server";

// What the engine hands to the server. Every call comes from the engine
// thread with copies, and returns at once: the server does its work on a
// thread of its own and never holds the engine up.
class IGpsdFeed {
 public:
  virtual ~IGpsdFeed() = default;
  // Whether the server serves: the engine builds nothing while it does not.
  virtual bool Serving() const = 0;
  // Whether a client watches the received messages (raw data or NMEA).
  virtual bool WantsMessages() const = 0;
  // Once a second, after the clock texts of that second.
  virtual void Second(GpsdSecond second) = 0;
  // Each received message, after it was decoded.
  virtual void Message(GpsdMessage message) = 0;
};

struct GpsdListenAddress {
  static constexpr const char* kDefaultHost = "127.0.0.1";
  static constexpr unsigned kDefaultPort = 2947;
  std::string host = kDefaultHost;  // a dotted quad, "localhost", or an IPv6 address in brackets
  unsigned port = kDefaultPort;     // 0: any free port
  friend bool operator==(const GpsdListenAddress&, const GpsdListenAddress&) = default;
};

// "[ADDR:]PORT", "ADDR" alone, or "[IPv6]:PORT". Nothing, with the reason
// in error, for anything else.
std::optional<GpsdListenAddress> ParseGpsdListenAddress(std::string_view text, std::string* error = nullptr);
// "127.0.0.1:2947", "[::1]:2947".
std::string GpsdListenText(const GpsdListenAddress& address);
// Whether the host is this machine only: 127.0.0.0/8, "localhost", ::1.
bool IsLoopbackHost(std::string_view host);
// A host the server can listen on: a dotted quad, "localhost", or an IPv6
// address (hex digits, colons, dots), with or without brackets.
bool ValidListenHost(std::string_view host);

struct GpsdServerSettings {
  bool enabled = false;
  GpsdListenAddress address;
  // Out-of-range values become their defaults and are written back.
  void Load(IProfile& profile);
  void Save(IProfile& profile) const;
  friend bool operator==(const GpsdServerSettings&, const GpsdServerSettings&) = default;
};

// What clients at a non-loopback address can see: said in the dialog, the
// README and by qor32d.
inline constexpr const char* kGpsdExposureText =
    "Every computer that can reach this address can watch the receiver: its position, its satellites "
    "and its time, with no password.";

}  // namespace qor32
