// The gpsd server's settings and its listening address.
#include <array>
#include <charconv>
#include <cstdint>
#include <optional>

#include "gpsd/GpsdFeed.h"

namespace qor32 {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

std::optional<unsigned> PortOf(std::string_view text) {
  if (text.empty() || text.size() > 5) return std::nullopt;
  unsigned port = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), port);
  if (ec != std::errc() || end != text.data() + text.size() || port > 65535) return std::nullopt;
  return port;
}

bool IsDottedQuad(std::string_view text) {
  int parts = 0;
  while (true) {
    const std::size_t dot = text.find('.');
    const std::string_view part = text.substr(0, dot);
    if (part.empty() || part.size() > 3) return false;
    for (char c : part)
      if (!IsDigit(c)) return false;
    unsigned value = 0;
    std::from_chars(part.data(), part.data() + part.size(), value);
    if (value > 255) return false;
    ++parts;
    if (dot == std::string_view::npos) break;
    text.remove_prefix(dot + 1);
  }
  return parts == 4;
}

// The 16 bytes of an IPv6 address written in any of its forms: eight groups
// of up to four hex digits, one "::" for a run of zero groups, the last 32
// bits as a dotted quad. Nothing for anything else.
std::optional<std::array<std::uint8_t, 16>> Ipv6Bytes(std::string_view text) {
  std::array<std::uint16_t, 8> head{}, tail{};
  std::size_t heads = 0, tails = 0;
  bool gap = false;
  if (text.starts_with("::")) {
    gap = true;
    text.remove_prefix(2);
  }
  while (!text.empty()) {
    std::array<std::uint16_t, 8>& groups = gap ? tail : head;
    std::size_t& count = gap ? tails : heads;
    const std::size_t colon = text.find(':');
    const std::string_view part = text.substr(0, colon);
    if (colon == std::string_view::npos && IsDottedQuad(part)) {
      // The last two groups as an IPv4 address.
      if (count + 2 > 8) return std::nullopt;
      unsigned quad[4] = {};
      std::string_view rest = part;
      for (unsigned& q : quad) {
        const std::size_t dot = rest.find('.');
        std::from_chars(rest.data(), rest.data() + (dot == std::string_view::npos ? rest.size() : dot), q);
        rest.remove_prefix(dot == std::string_view::npos ? rest.size() : dot + 1);
      }
      groups[count++] = static_cast<std::uint16_t>(quad[0] << 8 | quad[1]);
      groups[count++] = static_cast<std::uint16_t>(quad[2] << 8 | quad[3]);
      text = {};
      break;
    }
    unsigned value = 0;
    const auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), value, 16);
    if (part.empty() || part.size() > 4 || ec != std::errc() || end != part.data() + part.size() || count >= 8)
      return std::nullopt;
    groups[count++] = static_cast<std::uint16_t>(value);
    if (colon == std::string_view::npos) {
      text = {};
    } else if (text.substr(colon).starts_with("::")) {
      if (gap) return std::nullopt;  // a second "::"
      gap = true;
      text.remove_prefix(colon + 2);
    } else {
      text.remove_prefix(colon + 1);
      if (text.empty()) return std::nullopt;  // a ':' at the end
    }
  }
  if (gap ? heads + tails > 7 : heads != 8) return std::nullopt;
  std::array<std::uint16_t, 8> groups{};
  for (std::size_t i = 0; i < heads; ++i) groups[i] = head[i];
  for (std::size_t i = 0; i < tails; ++i) groups[8 - tails + i] = tail[i];
  std::array<std::uint8_t, 16> bytes{};
  for (std::size_t i = 0; i < 8; ++i) {
    bytes[2 * i] = static_cast<std::uint8_t>(groups[i] >> 8);
    bytes[2 * i + 1] = static_cast<std::uint8_t>(groups[i] & 0xFF);
  }
  return bytes;
}

std::string_view WithoutBrackets(std::string_view host) {
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') return host.substr(1, host.size() - 2);
  return host;
}

bool Fail(std::string* error, std::string text) {
  if (error) *error = std::move(text);
  return false;
}

}  // namespace

bool ValidListenHost(std::string_view host) {
  host = WithoutBrackets(host);
  if (host == "localhost" || IsDottedQuad(host)) return true;
  if (host.size() < 2 || host.size() > 45 || host.find(':') == std::string_view::npos) return false;
  for (char c : host)
    if (!IsDigit(c) && !(c >= 'a' && c <= 'f') && !(c >= 'A' && c <= 'F') && c != ':' && c != '.') return false;
  return true;
}

bool IsLoopbackHost(std::string_view host) {
  host = WithoutBrackets(host);
  if (host == "localhost") return true;
  if (IsDottedQuad(host)) return host.starts_with("127.");
  // ::1 in any of its forms, or an IPv4 loopback address mapped into IPv6
  // (::ffff:127.0.0.1, 0:0:0:0:0:ffff:7f00:1).
  const auto bytes = Ipv6Bytes(host);
  if (!bytes) return false;
  const auto zeros = [&](std::size_t from, std::size_t to) {
    for (std::size_t i = from; i < to; ++i)
      if ((*bytes)[i] != 0) return false;
    return true;
  };
  if (zeros(0, 15) && (*bytes)[15] == 1) return true;
  return zeros(0, 10) && (*bytes)[10] == 0xFF && (*bytes)[11] == 0xFF && (*bytes)[12] == 127;
}

std::optional<GpsdListenAddress> ParseGpsdListenAddress(std::string_view text, std::string* error) {
  GpsdListenAddress address;
  std::string_view host;
  std::string_view port;
  if (text.starts_with('[')) {
    const std::size_t close = text.find(']');
    if (close == std::string_view::npos) {
      Fail(error, "an IPv6 address needs its closing ']'");
      return std::nullopt;
    }
    host = text.substr(1, close - 1);
    const std::string_view rest = text.substr(close + 1);
    if (!rest.empty()) {
      if (rest.front() != ':') {
        Fail(error, "expected ':' and a port after ']'");
        return std::nullopt;
      }
      port = rest.substr(1);
      if (port.empty()) {
        Fail(error, "a port number is missing after ':'");
        return std::nullopt;
      }
    }
  } else if (const std::size_t colon = text.find(':'); colon == std::string_view::npos) {
    // One word: a port when it is all digits, else an address.
    bool digits = !text.empty();
    for (char c : text) digits = digits && IsDigit(c);
    (digits ? port : host) = text;
  } else if (text.find(':', colon + 1) != std::string_view::npos) {
    host = text;  // an IPv6 address without a port
  } else {
    host = text.substr(0, colon);
    port = text.substr(colon + 1);
    if (port.empty()) {
      Fail(error, "a port number is missing after ':'");
      return std::nullopt;
    }
  }
  if (!host.empty()) {
    if (!ValidListenHost(host)) {
      Fail(error, "\"" + std::string(host) + "\" is not an IP address (nor \"localhost\")");
      return std::nullopt;
    }
    address.host = std::string(host);
  } else if (text.starts_with('[')) {
    Fail(error, "an IPv6 address is missing between '[' and ']'");
    return std::nullopt;
  }
  if (!port.empty()) {
    const auto value = PortOf(port);
    if (!value) {
      Fail(error, "\"" + std::string(port) + "\" is not a port number (0 to 65535)");
      return std::nullopt;
    }
    address.port = *value;
  }
  if (text.empty()) {
    Fail(error, "an address or a port is needed");
    return std::nullopt;
  }
  return address;
}

std::string GpsdListenText(const GpsdListenAddress& address) {
  const std::string host = address.host.find(':') != std::string::npos ? "[" + address.host + "]" : address.host;
  return host + ":" + std::to_string(address.port);
}

void GpsdServerSettings::Load(IProfile& profile) {
  const GpsdServerSettings d;
  const char* s = kGpsdServerSection;
  enabled = profile.GetInt(s, "Enabled", 0) != 0;
  address.host = profile.GetString(s, "Address", d.address.host);
  if (!ValidListenHost(address.host)) {
    address.host = d.address.host;
    profile.WriteString(s, "Address", address.host);
  }
  const int port = profile.GetInt(s, "Port", static_cast<int>(d.address.port));
  if (port < 1 || port > 65535) {
    address.port = d.address.port;
    profile.WriteInt(s, "Port", static_cast<int>(address.port));
  } else {
    address.port = static_cast<unsigned>(port);
  }
}

void GpsdServerSettings::Save(IProfile& profile) const {
  const char* s = kGpsdServerSection;
  profile.WriteInt(s, "Enabled", enabled ? 1 : 0);
  profile.WriteString(s, "Address", address.host);
  profile.WriteInt(s, "Port", static_cast<int>(address.port));
}

}  // namespace qor32
