#include "link/Commands.h"

#include <fmt/printf.h>

#include "model/InterfaceType.h"
#include "link/Checksums.h"

namespace qor32 {
namespace {

constexpr std::size_t kTrackCommandTextLength = 59;  // "@@Tk" echoes its text up to position 58

bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

std::string HexBytes(std::string_view bytes) {
  std::string out;
  for (char c : bytes) out += fmt::sprintf("<%02.2X>", static_cast<std::uint8_t>(c));
  return out;
}

struct FamilyRow {
  CommandFamily family;
  bool (*matches)(std::string_view);
  bool (*checksum)(std::string&);
};

// Tested in this order: "$PMOTG" before any other "$".
constexpr FamilyRow kFamilies[] = {
    {CommandFamily::MotorolaNmea, [](std::string_view c) { return StartsWith(c, "$PMOTG"); },
     AppendNmeaChecksum},
    {CommandFamily::Nmea, [](std::string_view c) { return StartsWith(c, "$"); }, AppendNmeaChecksum},
    {CommandFamily::Taip, [](std::string_view c) { return StartsWith(c, ">"); }, AppendTaipChecksum},
    {CommandFamily::Cmc, [](std::string_view c) { return StartsWith(c, "\x01"); }, AppendCmcChecksum},
    {CommandFamily::Oncore, [](std::string_view c) { return StartsWith(c, "@@"); },
     AppendOncoreChecksum},
    {CommandFamily::RawBinary, [](std::string_view c) { return StartsWith(c, "UU"); }, nullptr},
};

std::optional<std::string> EchoOf(CommandFamily family, std::string_view bytes) {
  switch (family) {
    case CommandFamily::MotorolaNmea:
    case CommandFamily::Nmea:
    case CommandFamily::Taip:
      return std::string(bytes);
    case CommandFamily::Cmc:
    case CommandFamily::RawBinary:
      return HexBytes(bytes);
    case CommandFamily::Oncore:
      if (StartsWith(bytes, "@@Tk"))
        return std::string(bytes.substr(0, std::min(bytes.size(), kTrackCommandTextLength)));
      return std::string(bytes.substr(0, 4)) + HexBytes(bytes.size() > 4 ? bytes.substr(4) : "");
    case CommandFamily::PlainText:
      break;
  }
  return std::nullopt;
}

AfterQueueing AfterQueueingOf(CommandFamily family, std::string_view command) {
  switch (family) {
    case CommandFamily::MotorolaNmea: return AfterQueueing::Pause250;
    case CommandFamily::Nmea:
    case CommandFamily::Taip: return AfterQueueing::DrainNmea;
    case CommandFamily::Cmc: return AfterQueueing::DrainCmc;
    case CommandFamily::Oncore:
      return StartsWith(command, "@@Ci") ? AfterQueueing::Pause500 : AfterQueueing::DrainOncore;
    case CommandFamily::RawBinary: return AfterQueueing::Nothing;
    case CommandFamily::PlainText:
      return command == "BIN" || command == "NMEA" ? AfterQueueing::Pause500
                                                    : AfterQueueing::DiscardReceived;
  }
  return AfterQueueing::Nothing;
}

// "@@Tk": the text as typed, 0xFF and the signed byte sum plus 256, high byte
// first.
std::string TrackCommandTail(std::string_view parameters) {
  int sum = 0;
  for (char c : parameters) sum += static_cast<signed char>(c);
  const int value = sum + 256;
  std::string tail = "\xFF";
  tail.push_back(static_cast<char>((value >> 8) & 0xFF));
  tail.push_back(static_cast<char>(value & 0xFF));
  return tail;
}

std::string CmcCommand(std::uint8_t id, const std::string& data) {
  std::string command = {'\x01', static_cast<char>(id), static_cast<char>(~id & 0xFF),
                         static_cast<char>(data.size() & 0xFF)};
  return command + data;
}

}  // namespace

CommandFamily FamilyOf(std::string_view command) {
  for (const auto& row : kFamilies)
    if (row.matches(command)) return row.family;
  return CommandFamily::PlainText;
}

PreparedCommand PrepareCommand(std::string command) {
  const CommandFamily family = FamilyOf(command);
  for (const auto& row : kFamilies)
    if (row.family == family && row.checksum) row.checksum(command);
  PreparedCommand prepared{family, std::move(command), std::nullopt, AfterQueueing::Nothing};
  prepared.echo = EchoOf(family, prepared.bytes);
  prepared.after = AfterQueueingOf(family, prepared.bytes);
  return prepared;
}

std::string HideInEcho(std::string echo, CommandFamily family, std::string_view secret) {
  if (secret.empty()) return echo;
  const std::string shown = family == CommandFamily::Cmc || family == CommandFamily::RawBinary
                                ? HexBytes(secret)
                                : std::string(secret);
  const std::string hidden(shown.size(), '*');
  for (std::size_t at = echo.find(shown); at != std::string::npos; at = echo.find(shown, at + hidden.size()))
    echo.replace(at, shown.size(), hidden);
  return echo;
}

std::optional<std::string> ParseHexParameters(std::string_view text) {
  std::string digits;
  for (char c : text) {
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r') continue;
    if (c >= 'a' && c <= 'f') c = static_cast<char>(c - 'a' + 'A');
    if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) return std::nullopt;
    digits.push_back(c);
  }
  if (digits.size() % 2 != 0) digits.insert(digits.begin(), '0');
  auto value = [](char c) { return c <= '9' ? c - '0' : c - 'A' + 10; };
  std::string bytes;
  for (std::size_t i = 0; i < digits.size(); i += 2)
    bytes.push_back(static_cast<char>(value(digits[i]) * 16 + value(digits[i + 1])));
  return bytes;
}

ManualCommand BuildManualCommand(int interfaceType, std::string_view identifier,
                                 std::string_view parameters) {
  switch (interfaceType) {
    case kMotorolaBinary: {
      if (identifier == "@@Tk")
        return {std::string(identifier) + std::string(parameters) + TrackCommandTail(parameters)};
      auto data = ParseHexParameters(parameters);
      if (!data) return {std::nullopt, kIllegalHexText};
      return {std::string(identifier) + *data};
    }
    case kCmcAllstar:
    case kCmcRxOnly: {
      auto id = ParseHexParameters(identifier);
      if (!id) return {std::nullopt, kIllegalHexText};
      if (id->empty()) return {};
      auto data = ParseHexParameters(parameters);
      if (!data) return {std::nullopt, kIllegalHexText};
      return {CmcCommand(static_cast<std::uint8_t>((*id)[0]), *data)};
    }
    default: {
      std::string command = std::string(identifier) + std::string(parameters);
      const bool sentence = StartsWith(command, "$") && command.size() >= 6;
      const bool taip = StartsWith(command, ">") && command.size() >= 4;
      if (!sentence && !taip) return {};
      return {command};
    }
  }
}

ChecksumPreview UpdateChecksumPreview(int interfaceType, std::string_view identifier,
                                      std::string_view parameters) {
  switch (interfaceType) {
    case kMotorolaBinary: {
      if (identifier.size() <= 3 || !StartsWith(identifier, "@@")) return {std::string()};
      auto built = BuildManualCommand(interfaceType, identifier, parameters);
      if (!built.command) return {std::string()};
      std::string preview;
      if (identifier == "@@Tk")
        for (char c : TrackCommandTail(parameters))
          preview += fmt::sprintf("%02.2X", static_cast<std::uint8_t>(c));
      preview += fmt::sprintf("%02.2X", XorOf(*built.command));
      return {preview};
    }
    case kCmcAllstar:
    case kCmcRxOnly: {
      auto id = ParseHexParameters(identifier);
      if (id && id->empty()) return {std::nullopt, kImproperMessageText};
      // Typing errors show when the command is sent, not at every key.
      auto built = BuildManualCommand(interfaceType, identifier, parameters);
      if (!built.command) return {std::string()};
      const std::uint16_t sum = SumOf(*built.command);
      return {fmt::sprintf("%2.2X%2.2X", sum & 0xFF, sum >> 8)};
    }
    default: {
      std::string command = std::string(identifier) + std::string(parameters);
      if (command.size() <= 4 || command[0] != '$') return {std::string()};
      if (command[command.size() - 3] == '*') command.resize(command.size() - 3);
      return {fmt::sprintf("*%2.2X", XorOf(std::string_view(command).substr(1)))};
    }
  }
}

}  // namespace qor32
