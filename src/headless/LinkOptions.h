#pragma once
// qor32d's command-line link: the port, the TCP address, the receiver type,
// the rate and the 1PPS source, each checked as it is read and set for the
// run over the stored settings (which keep what they held).

#include <optional>
#include <string>
#include <string_view>

#include "model/OverrideProfile.h"

namespace qor32 {

struct LinkOptions {
  std::optional<std::string> port;       // a name under /dev, or "TCP/IP"
  std::optional<std::string> tcpAddress; // HOST:PORT
  std::optional<std::string> type;       // one of the port dialog's types
  std::optional<int> rateIndex;          // into kPortRates
  std::optional<int> ppsLine;            // 0 none, 1 DCD, 2 CTS, 3 DSR
  std::optional<std::string> ppsDevice;  // "pps0"

  bool NamesLink() const { return port.has_value() || tcpAddress.has_value(); }
  bool Any() const {
    return NamesLink() || type || rateIndex || ppsLine || ppsDevice;
  }
};

// Each takes one option's value; empty when it is taken, else what is
// wrong with it, as qor32d says it.
std::string TakePortOption(std::string_view value, LinkOptions& options);
std::string TakeTcpOption(std::string_view value, LinkOptions& options);
std::string TakeTypeOption(std::string_view value, LinkOptions& options);
std::string TakeRateOption(std::string_view value, LinkOptions& options);
std::string TakePpsLineOption(std::string_view value, LinkOptions& options);
std::string TakePpsDeviceOption(std::string_view value, LinkOptions& options);

// Checks the options together and against the stored settings, then sets
// them on the run's profile. With a port or an address and no type, the
// type is "Search"; a type set here without a rate brings the rate the port
// dialog checks for it. Empty when done, else the problem.
std::string ApplyLinkOptions(const LinkOptions& options, COverrideProfile& profile);

}  // namespace qor32
