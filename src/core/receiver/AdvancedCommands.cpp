#include "receiver/AdvancedCommands.h"

#include <fmt/format.h>

#include <charconv>
#include <string>

#include "model/InterfaceType.h"
#include "protocols/oncore/OncoreModels.h"
#include "receiver/CommandBytes.h"

namespace qor32 {
namespace {

// The 8-channel receivers whose channels can be given satellites by hand.
constexpr OncoreModelSet kManualSatSelectModels{kModelPvt6, kModelVp, kModelXt};
constexpr OncoreModelSet kSelfTestModels{kModelGt,    kModelGtPlus,   kModelM12,    kModelM12Plus,
                                         kModelM12M,  kModelPvt6,     kModelSl,     kModelUt,
                                         kModelUtPlus, kModelVp,      kModelXt,     kModelCnxt,
                                         kModelSignav, kModelTxOncore, kModelSsr6Tf, kModelSsr6Tr,
                                         kModelSsrM8F, kModelSsrM8T};
constexpr OncoreModelSet kSelfSurveyModels{kModelM12,     kModelM12Plus, kModelM12M,
                                           kModelUtPlus,  kModelCnxt,    kModelSignav,
                                           kModelTxOncore, kModelSsr6Tf, kModelSsr6Tr,
                                           kModelSsrM8F,  kModelSsrM8T};
// The self test of the 12-channel generation is "@@Ia".
constexpr OncoreModelSet kIaSelfTestModels{kModelM12,      kModelM12Plus, kModelM12M,
                                           kModelSignav,   kModelTxOncore, kModelSsr6Tf,
                                           kModelSsr6Tr,   kModelSsrM8F,  kModelSsrM8T};

constexpr int kSurveyGd = 3;  // "@@Gd": start the receiver's own survey
constexpr int kSurveyAt = 2;  // "@@At": the same for the 8-channel generation

}  // namespace

const char* const kSelfTestQuestion =
    "WARNING: Self Test will disable the GPS receiver for about 10 seconds.\r\n"
    "When the self-test is complete, the acquisition process starts all \r\n"
    "over as if the receiver were first powered on. The date, time, position \r\n"
    "and ephemeris information is all retained.\r\n"
    "\r\n"
    "Use \"View/View GPS Receiver ID Message\" to view the results.\r\n"
    "\r\n"
    "Do you really want to do this?";

const char* const kSelfSurveyQuestion =
    "NOTICE: The GPS Receiver internal Self Survey mode is \r\n"
    "independent of this program's software self-survey. \r\n"
    "To save the self survey results, wait for the survey \r\n"
    "to complete, then save the current position to the \r\n"
    "reference position. \r\n"
    "\r\n"
    "WARNING: The survey mode overrides some user settings. It \r\n"
    "activates 3D navigation mode and activates TRAIM. User settings \r\n"
    "are not restored on completion. After saving the survey results, \r\n"
    "re-initialize the GPS Receiver using the menu Edit / Set GPS \r\n"
    "Receiver Interface window.\r\n"
    "\r\n"
    "The internal Auto Survey mode will average a total of 10,000 \r\n"
    "2D and 3D position fixes to achieve a horizontal position accuracy \r\n"
    "of <10m 95%. If the averaging process is interrupted, the \r\n"
    "averaging resumes where it left off. Once the position is surveyed, \r\n"
    "the GPS receiver will automatically enter the position-hold mode. \r\n"
    "\r\n"
    "Do you really want to do this?";

bool ManualSatSelectEnabled(int interfaceType, int receiverModel) {
  return interfaceType == kMotorolaBinary && kManualSatSelectModels.Contains(receiverModel);
}

bool SelfTestEnabled(int interfaceType, int receiverModel) {
  return interfaceType == kMotorolaBinary && kSelfTestModels.Contains(receiverModel);
}

bool SelfSurveyEnabled(int interfaceType, int receiverModel) {
  return interfaceType == kMotorolaBinary && kSelfSurveyModels.Contains(receiverModel);
}

std::string SelfTestCommand(int receiverModel, int channels) {
  if (kIaSelfTestModels.Contains(receiverModel)) return CommandBytes::Oncore("Ia");
  return CommandBytes::Oncore(channels == 6 ? "Ca" : "Fa");
}

std::string SelfSurveyCommand(int channelCount) {
  return channelCount == 12 ? CommandBytes::Oncore("Gd").U8(kSurveyGd) : CommandBytes::Oncore("At").U8(kSurveyAt);
}

std::optional<ManualSatChannels> ParseManualSatData(std::string_view text) {
  // Sixteen integers as a scanf "%d" reads them: blanks skipped, a sign
  // allowed, whatever follows the sixteenth ignored.
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; };
  const char* at = text.data();
  const char* const end = text.data() + text.size();
  int numbers[2 * kManualSatChannels];
  for (int& number : numbers) {
    while (at != end && blank(*at)) ++at;
    if (at != end && *at == '+') ++at;
    const auto [next, error] = std::from_chars(at, end, number);
    if (error != std::errc()) return std::nullopt;
    at = next;
  }
  ManualSatChannels channels;
  for (int n = 0; n < kManualSatChannels; ++n) {
    const int flag = numbers[2 * n];
    const int id = numbers[2 * n + 1];
    if (flag < 0 || flag > 1 || id < 0 || id > 255) return std::nullopt;
    channels[n] = {flag, id};
  }
  return channels;
}

std::string FormatManualSatData(const ManualSatChannels& channels) {
  std::string out;
  for (const ManualSatChannel& channel : channels) {
    if (!out.empty()) out += ' ';
    out += fmt::format("{} {}", channel.disabled, channel.satelliteId);
  }
  return out;
}

std::vector<ReceiverCommand> ManualSatSelectCommands(const ManualSatChannels& channels,
                                                     int satelliteSelection) {
  std::vector<ReceiverCommand> commands;
  commands.push_back({CommandBytes::Oncore("Ah").U8(satelliteSelection == 1 ? 2 : 0), true});
  bool manualOn = false;
  for (int n = 1; n <= kManualSatChannels; ++n) {
    const ManualSatChannel& channel = channels[n - 1];
    if (channel.disabled == 0 && channel.satelliteId == 0) continue;
    if (!manualOn) {
      commands.push_back({CommandBytes::Oncore("Ah").U8(1), false});
      manualOn = true;
    }
    const unsigned satellite = channel.disabled != 0 ? 0u : static_cast<unsigned>(channel.satelliteId);
    commands.push_back({CommandBytes::Oncore("Ai").U8(static_cast<unsigned>(n)).U8(satellite), false});
  }
  return commands;
}

}  // namespace qor32
