#pragma once
// The choices of the port dialog as data: the receiver types in their list
// order with the rate each selects, the rate buttons' enabling, the stored
// port list and the TCP/IP address form.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qor32 {

inline constexpr const char* kTcpIpPortName = "TCP/IP";
// A virtual receiver in place of a serial device.
inline constexpr const char* kSimulatorPortName = "Simulator";
// A capture of a receiver's bytes played back in place of a serial device.
inline constexpr const char* kReplayPortName = "Replay";

struct ReceiverTypeChoice {
  std::string_view name;
  int interfaceType;
  int rateIndex;  // the rate checked when the type is chosen
};

inline constexpr ReceiverTypeChoice kReceiverTypeChoices[] = {
    {"Search", 11, 3},
    {"Motorola Binary", 2, 4},
    {"Motorola Binary Rx Only", 3, 4},
    {"Motorola NMEA", 1, 3},
    {"Garmin NMEA", 4, 3},
    {"CMC Allstar/Superstar", 7, 4},
    {"CMC Superstar Rx Only", 8, 4},
    {"Generic NMEA", 6, 3},
};

inline constexpr const char* kRateNames[] = {"300 bps",   "1200 bps",  "2400 bps",  "4800 bps",
                                             "9600 bps",  "14400 bps", "19200 bps", "38400 bps",
                                             "57600 bps", "115k bps"};

// Whether the name is one of the type list (a type that detection can store,
// "Motorola LORAN", is not).
bool IsListedReceiverType(std::string_view name);
// The name of an interface type, or nothing for types without one.
std::optional<std::string_view> ReceiverTypeName(int interfaceType);

// The rate buttons after a type was chosen.
struct RateButtons {
  int checkedIndex;
  bool ratesEnabled;
  bool autoRestartEnabled;
};
RateButtons RateButtonsForType(std::string_view typeName);

// "COM Ports" as stored: the text without a final comma, split at commas.
std::vector<std::string> SplitPortList(std::string_view stored);
std::string JoinPortList(const std::vector<std::string>& ports);

// "a.b.c.d", "a.b.c.d:port", "host" or "host:port".
struct TcpAddress {
  std::string host;
  unsigned port;
};
inline constexpr unsigned kDefaultTcpPort = 9761;
std::optional<TcpAddress> ParseTcpAddress(std::string_view text);
std::string IllegalAddressText(std::string_view text);

}  // namespace qor32
