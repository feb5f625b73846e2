#include "receiver/ManualCommands.h"

#include <algorithm>
#include <fmt/format.h>

#include "model/InterfaceType.h"
#include "protocols/oncore/OncoreModels.h"

namespace qor32 {
namespace {

// An Oncore row sends its command as its prefix.
constexpr ManualCommandEntry Oncore(std::string_view command, std::string_view description,
                                    std::string_view parameters) {
  return {command, command, description, parameters};
}

}  // namespace

// The receiver generations in the descriptions are for the user to read;
// they steer nothing.
constexpr std::array<ManualCommandEntry, 102> OncoreCommands = {{
    Oncore("@@Aa", "Time of Day [VP. UT, GT]", "FFFFFF"),
    Oncore("@@Ab", "GMT Correction [VP, UT, GT]", "FFFFFF"),
    Oncore("@@Ac", "Date [VP, UT, GT]", "FFFFFFFF"),
    Oncore("@@Ad", "Latitude [VP, UT, GT]", "99999999"),
    Oncore("@@Ae", "Longitude [VP, UT, GT]", "99999999"),
    Oncore("@@Af", "Height [VP, UT, GT]", "9999999999"),
    Oncore("@@Ag", "Satellite Mask Angle [VP, UT>2.0, GT>2.0, M12]", "FF"),
    Oncore("@@Ah", "Satellite Select Options [VP]", "FF"),
    Oncore("@@Ai", "Satellite Select [VP]", "01FF"),
    Oncore("@@Aj", "xDOP Type [VP]", "FF"),
    Oncore("@@Ak", "xDOP Hysteresis [VP]", "FFFF"),
    Oncore("@@Al", "3-D to 2-D Threshold [VP]", "FFFF"),
    Oncore("@@Am", "Satellite Ignore List [VP]", "FF00000000"),
    Oncore("@@An", "Almanac Update Option [VP]", "FF"),
    Oncore("@@Ao", "Datum ID Code (@@Ap response) [VP, UT, GT>1.6, M12]", "FF"),
    Oncore("@@Ap", "User Defined Datums [VP, UT, GT>1.6, M12]",
          "320000000000000000000000000000000000"),
    Oncore("@@Aq", "Ionosphere Correction Option [VP, UT>2.0, GT>2.0, M12]", "FF"),
    Oncore("@@Ar", "Position Fix Algorithm Type (also undocumented controls) [VP]", "FF"),
    Oncore("@@As", "Hold Position Parameters [VP, UT>2.0, M12]", "7FFFFFFF7FFFFFFF7FFFFFFFFF"),
    Oncore("@@At", "Position-Hold Option [VP, UT>2.0]", "FF"),
    Oncore("@@Au", "Altitude-Hold Height Parameter [VP, GT>2.0, M12]", "7FFFFFFFFF"),
    Oncore("@@Av", "Altitude-Hold Option [VP, GT>2.0]", "FF"),
    Oncore("@@Aw", "UTC Time Correction Option [VP, UT, GT]", "FF"),
    Oncore("@@Ax", "Measurement Epoch Offset Option [VP]", "FFFF"),
    Oncore("@@Ay", "1PPS Time Offset Option [VP, UT>2.0, M12]", "FFFFFFFF"),
    Oncore("@@Az", "1PPS Cable Delay Option [VP, UT, M12]", "FFFFFFFF"),
    Oncore("@@AA", "Ephemeris Hold Option [VP]", "FF"),
    Oncore("@@AB", "Application Type [VP]", "FF"),
    Oncore("@@AC", "2-D to 3-D HDOP Threshold [VP]", "FFFF"),
    Oncore("@@AD", "Correction Thresholds [VP]", "FFFF"),
    Oncore("@@AE", "Output Align [VP]", "FF"),
    Oncore("@@AJ", "Differential Time-Out Message [VP]", "FF"),
    Oncore("@@AM", "Position Lock Parameter Message [M12]", "FFFFFFFF"),
    Oncore("@@AN", "Velocity Filter [GT>2.0, M12]", "FF"),
    Oncore("@@AO", "RTCM Port Mode [GT>2.0, M12]", "FF"),
    Oncore("@@AP", "Pulse Mode [UT+, M12]", "FF"),
    Oncore("@@AQ", "Position Filter Select [M12]", "FF"),
    Oncore("@@AS", "Position Lock Select [M12]", "00"),
    Oncore("@@Ba", "6-Channel Position/Status/Data Output Message [VP]", "00"),
    Oncore("@@Bb", "Visible Satellite Status Message [VP, UT>2.0, GT>1.6, M12]", "00"),
    Oncore("@@Bc", "6-Channel xDOP Table Status Message [VP]", "00"),
    Oncore("@@Bd", "Almanac Status Message [VP]", "00"),
    Oncore("@@Be", "Almanac Data Output Message (@@Cb response) [VP, UT, GT, M12]", "00"),
    Oncore("@@Bf", "Input Ephemeris Data (@@Cc response) [VP, GT>1.6]", ""),
    Oncore("@@Bg", "6-Channel Satellite Range Data Output Message [VP]", "00"),
    Oncore("@@Bh", "Output Pseudorange Correction Output Message (@@Ce response) [VP]", "00"),
    Oncore("@@Bi", "Ephemeris Data Output Message (@@Bf response) [VP]", "00"),
    Oncore("@@Bj", "Leap Second Pending Status Message [VP, UT]", "00"),
    Oncore("@@Bk", "6-Channel Position/Status/Data Extension Message [VP]", "00"),
    Oncore("@@Bl", "Satellite Broadcast Data Message [VP]", "00"),
    Oncore("@@Bn", "6-Channel Time RAIM Setup and Status Message [VP]",
          "000000050100000000000000000000"),
    Oncore("@@Bo", "UTC Offset Status Message [UT>2.0, M12]", "00"),
    Oncore("@@Bp", "Request Ionospheric Data (@@Co response) [M12]", "00"),
    Oncore("@@Ca", "6-Channel Self-Test [VP]", ""),
    Oncore("@@Cb", "Input Almanac Data (@@Ch response) [VP, UT, GT, M12]", ""),
    Oncore("@@Cd", "6-Channel Alert-Planning [VP]", ""),
    Oncore("@@Ce", "Input Pseudorange Correction (@@Ck response) [VP, GT>1.6, M12]", ""),
    Oncore("@@Cf", "Set-to-Defaults [VP, UT, GT, M12]", ""),
    Oncore("@@Cg", "Position Fix/Idle Mode Option [VP]", "02"),
    Oncore("@@Ci", "Switch I/O Format (no response) [VP, GT>2.0, M12]", "01"),
    Oncore("@@Cj", "Receiver ID String [VP, UT, GT, M12]", ""),
    Oncore("@@Ea", "8-Channel Position/Status/Data Output Message [VP, UT, GT]", "00"),
    Oncore("@@Ec", "8-Channel xDOP Table Status Message [VP]", "00"),
    Oncore("@@Eg", "8-Channel Satellite Range Data Output Message [VP]", "00"),
    Oncore("@@Ek", "8-Channel Position/Status/Data Extension Message [VP]", "00"),
    Oncore("@@En", "8-Channel Time RAIM Setup and Status Message [VP, UT]",
          "000000050100000000000000000000"),
    Oncore("@@Eq", "Request ASCII Position Message [GT>1.6, M12]", "FF"),
    Oncore("@@Fa", "8-Channel Self-Test [VP, UT, GT]", ""),
    Oncore("@@Fd", "8-Channel Alert-Planning [VP]", ""),
    Oncore("@@Ga", "Combined Position Message [M12]", "FFFFFFFFFFFFFFFFFFFFFFFFFF"),
    Oncore("@@Gb", "Combined Time Message [M12]", "FFFFFFFFFFFFFFFFFFFF"),
    Oncore("@@Gc", "PPS Control Message [M12]", "FF"),
    Oncore("@@Gd", "Position Control Message [M12]", "FF"),
    Oncore("@@Ge", "Time RAIM Select Message [M12]", "FF"),
    Oncore("@@Gf", "Time RAIM Alarm Message [M12]", "FFFF"),
    Oncore("@@Gj", "Leap Second Pending Message [M12]", ""),
    Oncore("@@Gk", "Tag Message [M12]", "2A2A2A2A2A2A"),
    Oncore("@@Ha", "12-Channel Position/Status/Data Output Message [M12]", "00"),
    Oncore("@@Hb", "12-Channel Short Position Data Message [M12]", "00"),
    Oncore("@@Hn", "Request Time RAIM Status [M12]", "00"),
    Oncore("@@Hq", "Request Oscillator Learning Table [M12]", ""),
    Oncore("@@Hr", "Inverse Differential with Pseudorange Output", "002A2A2A2A2A2A"),
    Oncore("@@Ia", "12-Channel Self-Test [M12]", ""),
    Oncore("@@Sa", "M8F/T: Query Satellite Tracking Information", "00"),
    Oncore("@@Sc", "M8F/T: Set Constellation Mode", "00"),
    Oncore("@@Sm", "M8F/T: Save configuration to non-volatile memory", "01"),
    Oncore("@@So", "M8F/T: Configure which Sat Info Reported By @@Ha, @@Hn, @@Bb", "00"),
    Oncore("@@Sp", "M8F/T: Report Current Number of Leap Seconds", ""),
    Oncore("@@St", "M8F/T: Set Date/Time/PPS Alignment", "00"),
    Oncore("@@Sx", "M8F/T: Query GNSS Receiver Type", ""),
    Oncore("@@Ti", "Request Crystal Temperature and RAM Data [M12]", ""),
    Oncore("@@Tj", "R/W Oscillator Data From/To FLASH [M12]",
          "FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF"),
    Oncore("@@Tk", "R/W Manufacturing Data From/To FLASH [M12]", ""),
    Oncore("@@Tm", "R/W Temp Sensor Cal Data From/To FLASH [M12]", "FFFFFFFFFFFFFFFFFFFFFFFF"),
    Oncore("@@Tr", "DSP Data [M12]", "00"),
    Oncore("@@Ts", "Zero Bias Temperature [M12]", "FFFFFFFFFFFFFFFFFFFF"),
    Oncore("@@Wb", "Switch to uBlox binary mode (Synergy proprietary)", "0134"),
    Oncore("@@Wc", "Switch to boot loader (Synergy proprietary)", ""),
    Oncore("@@Wm", "Change Model Number (Synergy proprietary)", "202020202020202020202020202020"),
    Oncore("@@Wp", "Change HW Part Number (Synergy proprietary)", "202020202020202020202020202020"),
    Oncore("@@Wq", "Change SW Part Number (Synergy proprietary)", "202020202020202020202020202020"),
    Oncore("@@Ws", "Change Serial Number (Synergy proprietary)", "2020202020202020202020"),
}};

// The command is the standard sentence; the prefix is the "$PMOTG" request
// that turns it on or off.
constexpr std::array<ManualCommandEntry, 8> MotorolaNmeaCommands = {{
    {"$GPGGA", "$PMOTG,GGA,", "GPS Fix Data [VP, GT>2.0]", "0000"},
    {"$GPRMC", "$PMOTG,RMC,", "Recommended Minimum Specific GPS/Transmit Data [VP, GT>2.0]",
          "0000"},
    {"$GPGLL", "$PMOTG,GLL,", "Geographic Position - Latitude/Longitude [VP, GT>2.0]", "0000"},
    {"$GPGSA", "$PMOTG,GSA,", "GPS DOP and Active Satellites [VP, GT>2.0]", "0000"},
    {"$GPGSV", "$PMOTG,GSV,", "GPS Satellites in View [VP, GT>2.0]", "0000"},
    {"$GPVTG", "$PMOTG,VTG,", "Track Made Good and Ground Speed [VP, GT>2.0]", "0000"},
    {"$GPZDA", "$PMOTG,ZDA,", "Time and Date [VP, GT>2.0]", "0000"},
    {"FOR", "$PMOTG,FOR,", "Switch I/O Format [VP, GT>2.0]", "0"},
}};

// The defaults begin with a closing parenthesis, as they always have.
constexpr std::array<ManualCommandEntry, 4> GarminCommands = {{
    {"$GPALM", "$GPALM,", "Almanac Information", "),,,,,,,,,,,,,,"},
    {"$PGRMI", "$PGRMI,", "Initialization Information", "),,,,,,"},
    {"$PGRMC", "$PGRMC,", "Configuration Information", "),,,,,,,,,,,"},
    {"$PGRMO", "$PGRMO,", "Output Sentence Enable/Disable", "),"},
}};

// The command is the CMC message number, the prefix the same number in
// hexadecimal: its first byte is the message identifier that is sent.
// "Reset Receiver" takes the link code in hexadecimal like "Initiate Link",
// so that its default can be sent as it stands; "Set Date/Time" takes the
// link code and seven zero bytes.
constexpr std::array<ManualCommandEntry, 33> CmcCommands = {{
    {"2", "2", "Reset Receiver", "", true},
    {"6", "6", "Current Channel Assignment Data Request", ""},
    {"20", "14", "Navigation Data Request (User Coordinates)", ""},
    {"21", "15", "Navigation Data Request", ""},
    {"22", "16", "Ephemeris Request", ""},
    {"23", "17", "Measurement Block Data Request", "00"},
    {"33", "21", "Satellite Visibility Data and Status Request", ""},
    {"43", "2B", "DGPS Configuration Request", ""},
    {"45", "2D", "Software Identification Request", ""},
    {"47", "2F", "Base Station Status Request", ""},
    {"48", "30", "Differential Message Status Request", ""},
    {"49", "31", "Receiver Status Request", ""},
    {"50", "32", "Satellite Health Summary Request", ""},
    {"51", "33", "Initiated BIT Request", ""},
    {"63", "3F", "Initiate Link", "", true},
    {"64", "40", "Set Channel Deselection", "0000", true},
    {"65", "41", "Raw DGPS Data Request", ""},
    {"69", "45", "Set Timing Parameters", ""},
    {"77", "4D", "Update Almanac", ""},
    {"80", "50", "Set Operating Mode", ""},
    {"81", "51", "Set Mask Angle", "000000000000000000000000"},
    {"82", "52", "Transmit DGPS Data Message", ""},
    {"83", "53", "Set DGPS Configuration", "8F2000200000000000000001000000000000000000"},
    {"84", "54", "Set Tropo Model Use", "", true},
    {"85", "55", "Set Beacon Receiver Parameters", "0000000001"},
    {"86", "56", "Set Mean Sea Level Model Use", "", true},
    {"90", "5A", "Differential Message Configuration", "0000"},
    {"95", "5F", "Track SV Request", "41000000000000000000000000"},
    {"99", "63", "Erase Non-Volatile Memory", "", true},
    {"103", "67", "Set Date/Time & GPS Time Alignment Mode", "00000000000000", true},
    {"105", "69", "Set Default CMC Binary Message List",
          "000000000000000000000000000000000000000000000000"},
    {"110", "6E", "Set Tropo Model Use", "A0"},
    {"113", "71", "Request Timing Status", ""},
}};

// Every other receiver: the Garmin rows, unchanged, and the program's own
// sentence.
constexpr std::array<ManualCommandEntry, 5> FallbackCommands = {{
    GarminCommands[0],
    GarminCommands[1],
    GarminCommands[2],
    GarminCommands[3],
    {"$PVTQ", "$PVTQ,", "Proprietary Functions", "SETUP"},
}};

namespace {

// Every row filled in, and each text within the width it has always had.
constexpr bool RowsFit(std::span<const ManualCommandEntry> rows) {
  constexpr std::size_t kLinkCodeDigits = 16;
  for (const auto& row : rows) {
    const std::size_t parameters = row.parameters.size() + (row.linkCode ? kLinkCodeDigits : 0);
    if (row.command.empty() || row.command.size() >= kCommandWidth ||
        row.prefix.size() >= kPrefixWidth || row.description.size() >= kDescriptionWidth ||
        parameters >= kParametersWidth)
      return false;
  }
  return true;
}
static_assert(RowsFit(OncoreCommands));
static_assert(RowsFit(MotorolaNmeaCommands));
static_assert(RowsFit(GarminCommands));
static_assert(RowsFit(CmcCommands));
static_assert(RowsFit(FallbackCommands));

// Oncore receivers of the "@@" protocol, and the GNSS modules that also
// take the "@@S" commands.
constexpr OncoreModelSet kOncoreModels{
    kModelGt,   kModelGtPlus, kModelM12,  kModelM12Plus, kModelM12M,    kModelPvt6,
    kModelSl,   kModelUt,     kModelUtPlus, kModelVp,    kModelXt,      kModelCnxt,
    kModelSignav, kModelTxOncore, kModelSsr6Tf, kModelSsr6Tr, kModelSsrM8F, kModelSsrM8T};
constexpr OncoreModelSet kCmcModels{kModelCmcSuperstar, kModelCmcAllstar};

struct Choice {
  std::optional<ManualCatalogue> catalogue;
  bool withGnssRows = true;  // the "@@S" rows of the Oncore catalogue
  std::optional<int> commandLimit;
  std::optional<int> prefixLimit;
};

Choice ChooseCatalogue(int receiverModel, int interfaceType) {
  if (kOncoreModels.Contains(receiverModel)) {
    if (interfaceType == kMotorolaBinary)
      return {ManualCatalogue::Oncore, kGnssModels.Contains(receiverModel), 4, 4};
    if (interfaceType == kMotorolaNmea) return {ManualCatalogue::MotorolaNmea, true, 6, 11};
    return {};
  }
  if (receiverModel == kModelGarmin) return {ManualCatalogue::Garmin, true, 6, 7};
  if (kCmcModels.Contains(receiverModel)) return {ManualCatalogue::Cmc, true, 3, 2};
  return {ManualCatalogue::Fallback, true, 3, 4};
}

bool SameIgnoringCase(char a, char b) {
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  return lower(a) == lower(b);
}

std::size_t FindIgnoringCase(std::string_view text, std::string_view part, std::size_t from) {
  if (part.empty() || text.size() < part.size()) return std::string_view::npos;
  for (std::size_t at = from; at + part.size() <= text.size(); ++at)
    if (std::equal(part.begin(), part.end(), text.begin() + static_cast<std::ptrdiff_t>(at),
                   SameIgnoringCase))
      return at;
  return std::string_view::npos;
}

}  // namespace

std::span<const ManualCommandEntry> CatalogueRows(ManualCatalogue catalogue) {
  switch (catalogue) {
    case ManualCatalogue::Oncore: return OncoreCommands;
    case ManualCatalogue::MotorolaNmea: return MotorolaNmeaCommands;
    case ManualCatalogue::Garmin: return GarminCommands;
    case ManualCatalogue::Cmc: return CmcCommands;
    case ManualCatalogue::Fallback: return FallbackCommands;
  }
  return {};
}

ManualCommandList ChooseManualCommands(int receiverModel, int interfaceType,
                                       std::string_view linkCode) {
  const Choice choice = ChooseCatalogue(receiverModel, interfaceType);
  ManualCommandList list{choice.catalogue, {}, choice.commandLimit, choice.prefixLimit};
  if (!choice.catalogue) return list;
  const std::string linkCodeHex = HexOfText(linkCode);
  for (const auto& row : CatalogueRows(*choice.catalogue)) {
    if (!choice.withGnssRows && row.command.find("@@S") != std::string_view::npos) continue;
    std::string parameters = row.linkCode ? linkCodeHex : std::string();
    parameters += row.parameters;
    list.items.push_back({std::string(row.command), std::string(row.prefix),
                          std::string(row.description), std::move(parameters), row.linkCode});
  }
  return list;
}

const ManualCommandItem* FindManualCommand(std::span<const ManualCommandItem> items,
                                           std::string_view command) {
  auto found = std::find_if(items.begin(), items.end(),
                            [command](const auto& item) { return item.command == command; });
  return found == items.end() ? nullptr : &*found;
}

ManualCommandItem LookUpManualCommand(std::span<const ManualCommandItem> items,
                                      std::string_view command) {
  if (const ManualCommandItem* item = FindManualCommand(items, command)) return *item;
  return {std::string(command), std::string(command), {}, {}, false};
}

std::string HexOfText(std::string_view text) {
  std::string hex;
  for (char c : text) hex += fmt::format("{:02X}", static_cast<unsigned char>(c));
  return hex;
}

std::string MaskLinkCode(std::string_view parameters, std::string_view linkCode) {
  std::string masked(parameters);
  const std::string hex = HexOfText(linkCode);
  for (std::size_t at = FindIgnoringCase(masked, hex, 0); at != std::string::npos;
       at = FindIgnoringCase(masked, hex, at + hex.size()))
    masked.replace(at, hex.size(), hex.size(), '*');
  return masked;
}

bool ContainsLinkCode(std::string_view parameters, std::string_view linkCode) {
  return FindIgnoringCase(parameters, HexOfText(linkCode), 0) != std::string_view::npos;
}

}  // namespace qor32
