#pragma once
// Commands to the receiver: recognising the family of a command, completing
// it with the family's checksum, the echo for the raw data window, and
// building commands typed by hand.

#include <optional>
#include <string>
#include <string_view>

namespace qor32 {

enum class CommandFamily { MotorolaNmea, Nmea, Taip, Cmc, Oncore, RawBinary, PlainText };

// What the sender does once the command is queued.
enum class AfterQueueing {
  Nothing,
  Pause250,
  Pause500,
  DrainNmea,
  DrainCmc,
  DrainOncore,
  DiscardReceived,
};

struct PreparedCommand {
  CommandFamily family;
  std::string bytes;                // with its checksum
  std::optional<std::string> echo;  // after "<- "; none for plain texts
  AfterQueueing after;
};

CommandFamily FamilyOf(std::string_view command);
PreparedCommand PrepareCommand(std::string command);

// The echo with every appearance of a secret (the CMC link code) starred
// out, in the form the family's echo shows it.
std::string HideInEcho(std::string echo, CommandFamily family, std::string_view secret);

// Hexadecimal digits, blanks allowed, to bytes; an odd count gets a leading
// "0". Nothing when a character is not a hexadecimal digit.
std::optional<std::string> ParseHexParameters(std::string_view text);

inline constexpr const char* kIllegalHexText = "Illegal HEX character in parameter field.";
inline constexpr const char* kImproperMessageText = "Improperly formed message, cannot send.";

struct ManualCommand {
  std::optional<std::string> command;  // none: cannot be built
  std::optional<std::string> warning;  // a warning box to show
};
ManualCommand BuildManualCommand(int interfaceType, std::string_view identifier,
                                 std::string_view parameters);

struct ChecksumPreview {
  std::optional<std::string> text;     // none: leave the field as it is
  std::optional<std::string> warning;
};
ChecksumPreview UpdateChecksumPreview(int interfaceType, std::string_view identifier,
                                      std::string_view parameters);

}  // namespace qor32
