#include "link/PortChoices.h"

#include <charconv>

namespace qor32 {

bool IsListedReceiverType(std::string_view name) {
  for (const auto& choice : kReceiverTypeChoices)
    if (choice.name == name) return true;
  return false;
}

std::optional<std::string_view> ReceiverTypeName(int interfaceType) {
  if (interfaceType == 0) return "Motorola LORAN";
  for (const auto& choice : kReceiverTypeChoices)
    if (choice.interfaceType == interfaceType) return choice.name;
  return std::nullopt;
}

RateButtons RateButtonsForType(std::string_view typeName) {
  for (const auto& choice : kReceiverTypeChoices) {
    if (choice.name != typeName) continue;
    const bool search = choice.interfaceType == 11;
    return {choice.rateIndex, !search, choice.interfaceType == 2};
  }
  return {3, false, false};  // an unknown type is a search
}

std::vector<std::string> SplitPortList(std::string_view stored) {
  // A final comma (or blank) goes. Only that: the device names of this
  // system need not end in a digit ("TCP/IP", "gps", a /dev/serial/by-id/
  // name), and cutting them would replace the chosen port by another.
  while (!stored.empty() && (stored.back() == ',' || stored.back() == ' ')) stored.remove_suffix(1);
  std::vector<std::string> ports;
  while (!stored.empty()) {
    const std::size_t comma = stored.find(',');
    std::string_view name = stored.substr(0, comma);
    if (!name.empty()) ports.emplace_back(name);
    if (comma == std::string_view::npos) break;
    stored.remove_prefix(comma + 1);
  }
  return ports;
}

std::string JoinPortList(const std::vector<std::string>& ports) {
  std::string joined;
  for (const auto& port : ports) {
    if (!joined.empty()) joined += ',';
    joined += port;
  }
  return joined;
}

namespace {

bool IsHostCharacter(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-' ||
         c == '.';
}

bool IsDottedQuad(std::string_view host) {
  int parts = 0;
  while (true) {
    const std::size_t dot = host.find('.');
    std::string_view part = host.substr(0, dot);
    unsigned value = 0;
    auto [ptr, ec] = std::from_chars(part.data(), part.data() + part.size(), value);
    if (part.empty() || part.size() > 3 || ec != std::errc() || ptr != part.data() + part.size() ||
        value > 255)
      return false;
    ++parts;
    if (dot == std::string_view::npos) break;
    host.remove_prefix(dot + 1);
  }
  return parts == 4;
}

}  // namespace

std::optional<TcpAddress> ParseTcpAddress(std::string_view text) {
  if (text.empty() || text.size() > 32) return std::nullopt;
  TcpAddress address{std::string(text), kDefaultTcpPort};
  if (const std::size_t colon = text.find(':'); colon != std::string_view::npos) {
    std::string_view port = text.substr(colon + 1);
    unsigned value = 0;
    auto [ptr, ec] = std::from_chars(port.data(), port.data() + port.size(), value);
    if (port.empty() || ec != std::errc() || ptr != port.data() + port.size() || value == 0 ||
        value > 65535)
      return std::nullopt;
    address.port = value;
    text = text.substr(0, colon);
    address.host = std::string(text);
  }
  if (text.empty() || text.front() == '-' || text.front() == '.') return std::nullopt;
  for (char c : text)
    if (!IsHostCharacter(c)) return std::nullopt;
  // All digits and dots must make a proper dotted quad; anything else is a
  // host name.
  const bool numeric = text.find_first_not_of("0123456789.") == std::string_view::npos;
  if (numeric && !IsDottedQuad(text)) return std::nullopt;
  return address;
}

std::string IllegalAddressText(std::string_view text) {
  return "IP Address error:\n  " + std::string(text) +
         "\n\nThe format must be like this\n  192.168.10.123\n\nor, if you want to define the "
         "port:\n  192.168.10.123:9761";
}

}  // namespace qor32
