#pragma once
// The active protocol of the link. It selects the receive framing and the
// decoder of received messages.

#include <optional>
#include <string_view>

namespace qor32 {

enum InterfaceType : int {
  kMotorolaLoran = 0,
  kMotorolaNmea = 1,
  kMotorolaBinary = 2,
  kMotorolaBinaryRxOnly = 3,
  kGarminNmea = 4,
  kUnnamedType = 5,
  kGenericNmea = 6,
  kCmcAllstar = 7,
  kCmcRxOnly = 8,
  kSearch = 11,
};

enum class Framing { TextLines, OncoreMessages, CmcFrames };
enum class Decoder { LoranCheck, Nmea, Oncore, Cmc, None };

struct InterfaceTypeInfo {
  int value;
  std::string_view name;  // the port dialog's text; empty for type 5
  Framing framing;
  Decoder decoder;
};

inline constexpr InterfaceTypeInfo kInterfaceTypes[] = {
    {kMotorolaLoran, "Motorola LORAN", Framing::TextLines, Decoder::LoranCheck},
    {kMotorolaNmea, "Motorola NMEA", Framing::TextLines, Decoder::Nmea},
    {kMotorolaBinary, "Motorola Binary", Framing::OncoreMessages, Decoder::Oncore},
    {kMotorolaBinaryRxOnly, "Motorola Binary Rx Only", Framing::OncoreMessages, Decoder::Oncore},
    {kGarminNmea, "Garmin NMEA", Framing::TextLines, Decoder::Nmea},
    {kUnnamedType, "", Framing::TextLines, Decoder::None},
    {kGenericNmea, "Generic NMEA", Framing::TextLines, Decoder::Nmea},
    {kCmcAllstar, "CMC Allstar/Superstar", Framing::CmcFrames, Decoder::Cmc},
    {kCmcRxOnly, "CMC Superstar Rx Only", Framing::CmcFrames, Decoder::Cmc},
    {kSearch, "Search", Framing::TextLines, Decoder::Nmea},
};

// Types outside the table frame as text lines and decode as NMEA.
inline constexpr InterfaceTypeInfo kOtherInterfaceType{-1, "", Framing::TextLines, Decoder::Nmea};

constexpr const InterfaceTypeInfo& InterfaceTypeInfoOf(int type) {
  for (const auto& info : kInterfaceTypes)
    if (info.value == type) return info;
  return kOtherInterfaceType;
}

constexpr std::optional<int> InterfaceTypeByName(std::string_view name) {
  if (name.empty()) return std::nullopt;
  for (const auto& info : kInterfaceTypes)
    if (info.name == name) return info.value;
  return std::nullopt;
}

}  // namespace qor32
