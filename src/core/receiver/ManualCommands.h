#pragma once
// The commands offered in the manual command dialog: one catalogue per
// receiver family, the choice of catalogue for the receiver in force, and
// the lookup of a typed command.
//
// Oncore identifiers differ only in letter case ("@@Aa" sets the time of
// day, "@@AA" the ephemeris hold), so every comparison here is exact.

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qor32 {

// One row of a catalogue.
struct ManualCommandEntry {
  std::string_view command;      // shown in the list and matched against what is typed
  std::string_view prefix;       // what is sent in front of the parameters
  std::string_view description;
  std::string_view parameters;   // default parameters (after the link code, see below)
  // The default parameters begin with the CMC link code in hexadecimal. The
  // code is a setting, so the tables hold only what follows it.
  bool linkCode = false;
};

// The widths of the fields as the catalogue has always kept them, the final
// zero included: a longer text is a mistake in a table.
inline constexpr std::size_t kCommandWidth = 10;
inline constexpr std::size_t kPrefixWidth = 17;
inline constexpr std::size_t kDescriptionWidth = 69;
inline constexpr std::size_t kParametersWidth = 52;

extern const std::array<ManualCommandEntry, 102> OncoreCommands;
extern const std::array<ManualCommandEntry, 8> MotorolaNmeaCommands;
extern const std::array<ManualCommandEntry, 4> GarminCommands;
extern const std::array<ManualCommandEntry, 33> CmcCommands;
extern const std::array<ManualCommandEntry, 5> FallbackCommands;

enum class ManualCatalogue { Oncore, MotorolaNmea, Garmin, Cmc, Fallback };

std::span<const ManualCommandEntry> CatalogueRows(ManualCatalogue catalogue);

// A row as the dialog shows it: the link code filled in.
struct ManualCommandItem {
  std::string command;
  std::string prefix;
  std::string description;
  std::string parameters;
  bool linkCode = false;  // the parameters hold the link code
  friend bool operator==(const ManualCommandItem&, const ManualCommandItem&) = default;
};

// What the dialog offers for one receiver.
struct ManualCommandList {
  // None: the receiver has no catalogue on this interface; the list stays
  // empty and the typing limits stay as they were.
  std::optional<ManualCatalogue> catalogue;
  std::vector<ManualCommandItem> items;  // in table order
  std::optional<int> commandLimit;       // characters the user may type
  std::optional<int> prefixLimit;
};

// linkCode is the CMC link code as stored (CmcLinkPassword).
ManualCommandList ChooseManualCommands(int receiverModel, int interfaceType,
                                       std::string_view linkCode);

// The first item whose command equals the text exactly, or null.
const ManualCommandItem* FindManualCommand(std::span<const ManualCommandItem> items,
                                           std::string_view command);

// What the fields get for a command: the row when there is one; otherwise
// the text itself as prefix, with no description and no parameters, so that
// a command outside the catalogue is sent as typed.
ManualCommandItem LookUpManualCommand(std::span<const ManualCommandItem> items,
                                      std::string_view command);

// Each character as two upper-case hexadecimal digits of its code.
std::string HexOfText(std::string_view text);

// The parameters with every occurrence of the link code's hexadecimal form
// (in either letter case) replaced by as many '*': what a screen may show.
std::string MaskLinkCode(std::string_view parameters, std::string_view linkCode);
bool ContainsLinkCode(std::string_view parameters, std::string_view linkCode);

}  // namespace qor32
