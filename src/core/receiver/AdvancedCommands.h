#pragma once
// The "Advanced GPS Receiver Commands" that act straight on an Oncore
// receiver: manual satellite select, self test and self survey. Which
// receivers offer them, the commands they send, and the stored channel
// assignments of the satellite select dialog.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qor32 {

// --- Which receivers offer them ---------------------------------------------------------------

// Only on "Motorola Binary", and only for the models that have the function.
bool ManualSatSelectEnabled(int interfaceType, int receiverModel);
bool SelfTestEnabled(int interfaceType, int receiverModel);
bool SelfSurveyEnabled(int interfaceType, int receiverModel);

// --- Self test and self survey -----------------------------------------------------------------

// "@@Ia" for the 12-channel generation, "@@Ca" for a receiver of six
// channels (the 6-channel command set has no "@@Fa", so such a unit would
// never answer), "@@Fa" for the others. channels: the count the receiver
// has, not the one an emulation shows.
std::string SelfTestCommand(int receiverModel, int channels);
// "@@Gd" 3 to a 12-channel receiver, "@@At" 2 to the others.
std::string SelfSurveyCommand(int channelCount);

// The questions asked first; only Yes sends the command.
extern const char* const kSelfTestQuestion;
extern const char* const kSelfSurveyQuestion;

// --- Manual satellite select --------------------------------------------------------------------

inline constexpr const char* kManualSatSelectSection = "Manual Satellite Select";
inline constexpr const char* kManualSatSelectValue = "Data";
inline constexpr int kManualSatChannels = 8;
inline constexpr int kManualSatHighestId = 37;  // what the dialog's edits take

struct ManualSatChannel {
  int disabled = 0;    // 0 or 1
  int satelliteId = 0; // 0 = none
  friend bool operator==(const ManualSatChannel&, const ManualSatChannel&) = default;
};
using ManualSatChannels = std::array<ManualSatChannel, kManualSatChannels>;

// "Data": the flag and the ID of channel 1, then of channel 2, and so on,
// sixteen numbers separated by spaces. Accepted only whole, with every flag
// 0 or 1 and every ID from 0 to 255; anything else reads as none.
std::optional<ManualSatChannels> ParseManualSatData(std::string_view text);
std::string FormatManualSatData(const ManualSatChannels& channels);

struct ReceiverCommand {
  std::string bytes;       // the command without its checksum
  bool waitReply = false;  // sent with SendCommandWaitReply
  friend bool operator==(const ReceiverCommand&, const ReceiverCommand&) = default;
};

// What OK sends: the satellite selection in force ("@@Ah" 0 for best
// geometry, 2 for highest in the sky, waiting for its reply); then, when any
// channel is assigned, "@@Ah" 1 and an "@@Ai" for each assigned channel:
// satellite 0 for a disabled channel, else its ID.
std::vector<ReceiverCommand> ManualSatSelectCommands(const ManualSatChannels& channels,
                                                     int satelliteSelection);

}  // namespace qor32
