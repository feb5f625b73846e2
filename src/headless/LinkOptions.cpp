// qor32d's command-line link options, checked one by one and then together.
#include "headless/LinkOptions.h"

#include <algorithm>
#include <charconv>

#include "model/IPpsSource.h"
#include "link/PortChoices.h"
#include "link/PortSettings.h"
#include "platform/posix/PortName.h"

namespace qor32 {
namespace {

constexpr std::string_view kDevPrefix = "/dev/";

std::string TypeNames() {
  std::string names;
  for (const auto& choice : kReceiverTypeChoices) {
    if (!names.empty()) names += ", ";
    names += "\"" + std::string(choice.name) + "\"";
  }
  return names;
}

std::string RateNames() {
  std::string names;
  for (unsigned rate : kPortRates) {
    if (!names.empty()) names += ", ";
    names += std::to_string(rate);
  }
  return names;
}

bool AllDigits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

std::string TakePortOption(std::string_view value, LinkOptions& options) {
  std::string name(value);
  if (name == kTcpIpPortName) {
    options.port = name;
    return {};
  }
  if (name == kSimulatorPortName || name == kReplayPortName)
    return "--port " + name + ": use --simulate or --replay for it";
  // "/dev/ttyUSB0" and "/dev/serial/by-id/..." name what "ttyUSB0" and
  // "serial/by-id/..." do.
  if (name.starts_with(kDevPrefix)) name.erase(0, kDevPrefix.size());
  if (const std::string problem = serial::PortNameProblem(name); !problem.empty())
    return "--port " + std::string(value) + ": " + problem +
           " (a device such as ttyUSB0, /dev/ttyS0 or /dev/serial/by-id/..., or TCP/IP)";
  options.port = name;
  return {};
}

std::string TakeTcpOption(std::string_view value, LinkOptions& options) {
  if (!ParseTcpAddress(value))
    return "--tcp " + std::string(value) + ": the address must be HOST or HOST:PORT, such as 192.168.10.123:9761";
  options.tcpAddress = std::string(value);
  return {};
}

std::string TakeTypeOption(std::string_view value, LinkOptions& options) {
  if (!IsListedReceiverType(value))
    return "--type " + std::string(value) + ": the receiver types are " + TypeNames();
  options.type = std::string(value);
  return {};
}

std::string TakeRateOption(std::string_view value, LinkOptions& options) {
  unsigned rate = 0;
  const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), rate);
  const auto found = std::find(kPortRates.begin(), kPortRates.end(), rate);
  if (!AllDigits(value) || ec != std::errc() || end != value.data() + value.size() || found == kPortRates.end())
    return "--rate " + std::string(value) + ": the rates are " + RateNames() + " bit/s";
  options.rateIndex = static_cast<int>(found - kPortRates.begin());
  return {};
}

std::string TakePpsLineOption(std::string_view value, LinkOptions& options) {
  constexpr std::string_view kLines[] = {"none", "dcd", "cts", "dsr"};
  for (int i = 0; i < 4; ++i)
    if (value == kLines[i]) {
      options.ppsLine = i;
      return {};
    }
  return "--pps-line " + std::string(value) + ": the lines are none, dcd, cts and dsr";
}

std::string TakePpsDeviceOption(std::string_view value, LinkOptions& options) {
  std::string_view name = value;
  if (name.starts_with(kDevPrefix)) name.remove_prefix(kDevPrefix.size());
  if (!name.starts_with("pps") || !AllDigits(name.substr(3)) || name.size() > 8)
    return "--pps-device " + std::string(value) + ": a kernel PPS device is /dev/pps0, /dev/pps1, ...";
  options.ppsDevice = std::string(name);
  return {};
}

std::string ApplyLinkOptions(const LinkOptions& options, COverrideProfile& profile) {
  const char* s = kGpsInterfaceSection;
  if (options.ppsLine && options.ppsDevice) return "--pps-line and --pps-device exclude each other";
  if (options.port && options.tcpAddress && *options.port != kTcpIpPortName)
    return "--tcp connects to a TCP/IP link; it goes with --port TCP/IP or alone, not with --port " + *options.port;
  if (options.port && *options.port == kTcpIpPortName && !options.tcpAddress) {
    const std::string stored = profile.GetString(s, "QOR TCP/IP Address", "");
    if (!ParseTcpAddress(stored))
      return "--port TCP/IP needs --tcp HOST:PORT: no usable address is stored";
  }

  if (options.tcpAddress) {
    profile.Override(s, "Port", std::string(kTcpIpPortName));
    profile.Override(s, "QOR TCP/IP Address", *options.tcpAddress);
  } else if (options.port) {
    profile.Override(s, "Port", *options.port);
  }
  if (options.NamesLink()) {
    // The port must be in the port list, or the list's first replaces it
    // when the settings are read.
    const std::string name = options.tcpAddress ? std::string(kTcpIpPortName) : *options.port;
    std::vector<std::string> ports = SplitPortList(profile.GetString(s, "COM Ports", ""));
    if (std::find(ports.begin(), ports.end(), name) == ports.end()) ports.insert(ports.begin(), name);
    profile.Override(s, "COM Ports", JoinPortList(ports));
  }
  const std::optional<std::string> type =
      options.type ? options.type : options.NamesLink() ? std::optional<std::string>("Search") : std::nullopt;
  if (type) profile.Override(s, "QOR Mode", *type);
  if (options.rateIndex)
    profile.Override(s, "Port Rate", *options.rateIndex);
  else if (type)
    profile.Override(s, "Port Rate", RateButtonsForType(*type).checkedIndex);
  if (options.ppsLine) profile.Override(s, "1PPS Interface", *options.ppsLine);
  if (options.ppsDevice) {
    profile.Override(s, "1PPS Interface", kPpsDeviceLine);
    profile.Override(s, "1PPS Device", *options.ppsDevice);
  }
  return {};
}

}  // namespace qor32
