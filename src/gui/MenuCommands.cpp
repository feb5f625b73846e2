#include "gui/MenuCommands.h"

#include <algorithm>
#include <iterator>

namespace qor32 {
namespace {

using enum MenuKind;

constexpr MenuEntry kMainMenu[] = {
    {Popup, 0, "&File"},
    {Item, kIdNewDataLog, "&New GPS Data Log..."},
    {Item, kIdOpenDataLog, "&Open GPS Data Log..."},
    {Item, kIdCloseDataLog, "&Close GPS Data Log"},
    {Separator},
    {Item, kIdAppExit, "E&xit"},
    {End},
    {Popup, 0, "&Edit"},
    {Item, kIdEditCopy, "&Copy\tCtrl+C"},
    {Separator},
    {Item, kIdSetInterface, "Set GPS Receiver Interface ..."},
    {End},
    {Popup, 0, "&View"},
    {Item, kIdViewToolbar, "&Toolbar"},
    {Item, kIdViewStatusBar, "&Status Bar"},
    {Separator},
    {Item, kIdViewAzElChart, "View Satellite Az-El Chart"},
    {Item, kIdViewTimeQuality, "Time Quality"},
    {Separator},
    {Popup, 0, "View GPS Data"},
    {Item, kIdViewRawData, "Raw Data"},
    {Item, kIdViewReceiverId, "Receiver ID Message"},
    {End},
    {End},
    {Popup, 0, "&Data"},
    {Popup, 0, "&Nav Data Format"},
    {Item, kIdNavDegrees, "&degrees (dd.ddd)"},
    {Item, kIdNavDegreesMinutes, "degrees, &minutes (dd mm.mmm)"},
    {Item, kIdNavDegreesMinutesSeconds, "degrees, minutes, &seconds (dd mm ss.sss)"},
    {End},
    {Popup, 0, "&Sound Effects"},
    {Item, kIdSoundAll, "&All"},
    {Item, kIdSoundOutOfLockOnly, "&Out of Lock Only"},
    {Item, kIdSoundTicksOnly, "&Clock Ticks Only"},
    {Item, kIdSoundNone, "&None"},
    {End},
    {Separator},
    {Item, kIdSetPcClock, "Set PC Clock ..."},
    {Popup, 0, "Set &Reference Location"},
    {Item, kIdRefFromAverage, "from &Average"},
    {Item, kIdRefFromCurrent, "from &Current"},
    {Item, kIdRefManual, "&Manual Entry ..."},
    {End},
    {Item, kIdTimingParameters, "Set Timing Parameters ..."},
    {Separator},
    {Item, kIdAveragingParameters, "&Averaging Parameters ..."},
    {Separator},
    {Item, kIdReceiverParameters, "Set GPS Receiver Parameters ..."},
    {Popup, 0, "Advanced GPS Receiver Commands"},
    {Item, kIdManualCommands, "Manual GPS Receiver Commands ..."},
    {Item, kIdSelfTest, "Initiate GPS Receiver Self Test"},
    {Item, kIdSelfSurvey, "Initiate GPS Receiver Self Survey"},
    {Item, kIdManualSatSelect, "Manual Satellite Select..."},
    {End},
    {End},
    {Popup, 0, "D&isplay"},
    {Item, kIdDisplayUtc, "&UTC"},
    {Item, kIdDisplayPc, "&PC"},
    {Item, kIdDisplayGmst, "&GMST"},
    {Item, kIdDisplayLmst, "&LMST"},
    {Item, kIdDisplayMjd, "MJD"},
    {Item, kIdDisplayPcMinusUtc, "P&C-U"},
    {End},
    {Popup, 0, "&Help"},
    {Item, kIdHelpTopics, "&Help Topics"},
    {Separator},
    {Item, kIdAppAbout, "&About Qor32..."},
    {End},
};

constexpr int kToolbar[] = {
    kIdNewDataLog,
    kIdOpenDataLog,
    kIdCloseDataLog,
    0,
    kIdViewAzElChart,
    kIdViewTimeQuality,
    0,
    kIdSetPcClock,
    kIdTimingParameters,
    kIdAveragingParameters,
    kIdReceiverParameters,
    0,
    kIdContextHelp,
    kIdHelpTopics,
};

struct CommandText {
  int id;
  std::string_view text;
};

// Three of these have "/n" where the others have "\n"; they are kept as they
// have always read, so those three show no tooltip.
constexpr CommandText kCommandTexts[] = {
    {kIdNewDataLog, "Open a new GPS Data Log file\nNew GPS Log"},
    {kIdOpenDataLog, "Append to an existing GPS Data Log file\nOpen GPS Log"},
    {kIdCloseDataLog, "Close the GPS Data Log file\nClose GPS Log"},
    {kIdAppExit, "Quit the application; prompts to save documents\nExit"},
    {kIdEditCopy, "Copy the selection and put it on the Clipboard\nCopy"},
    {kIdSetInterface, "Set up GPS Receiver Interface\nGPS Rx Interface"},
    {kIdViewToolbar, "Show or hide the toolbar\nToggle Tool Bar"},
    {kIdViewStatusBar, "Show or hide the status bar\nToggle Status Bar"},
    {kIdViewAzElChart, "View Satellite Az-El Chart\nAz-El Chart"},
    {kIdViewTimeQuality, "Plot how far the PC clock was from UTC, its stability and the receiver's timing error\nTime Quality"},
    {kIdViewRawData, "View GPS Raw Data\nGPS Raw Data"},
    {kIdViewReceiverId, "View GPS Receiver ID Message\nGPS Rx ID Message"},
    {kIdNavDegrees, "degrees (dd.ddd) format\ndd.ddd"},
    {kIdNavDegreesMinutes, "degrees, minutes (dd mm.mmm) format\ndd mm.mmm"},
    {kIdNavDegreesMinutesSeconds, "degrees, minutes, seconds (dd mm ss.sss) format\ndd mm ss.sss"},
    {kIdSoundAll, "All Sound Effects\nSound On"},
    {kIdSoundOutOfLockOnly, "Out of Lock Sound Only/n Sound: OOL Only"},
    {kIdSoundTicksOnly, "Clock Tick Sounds Only/nsound: Ticks Only"},
    {kIdSoundNone, "No Sound Effects/nSound: None"},
    {kIdSetPcClock, "Set PC Clock\nSet PC Clock"},
    {kIdRefFromAverage, "Set Reference Location from Average\nRef from Avg"},
    {kIdRefFromCurrent, "Set Reference Location from Current\nRef from Cur"},
    {kIdRefManual, "Set Reference Location by Manual Entry\nEnter Ref"},
    {kIdTimingParameters, "Set Timing Parameters\nTiming"},
    {kIdAveragingParameters, "Averaging Parameters Dialog\nAveraging"},
    {kIdReceiverParameters, "Set GPS Receiver Parameters \nSet Up GPS Rx"},
    {kIdManualCommands, "Set GPS Receiver Parameters  Manually\nManual GPS Set Up"},
    {kIdSelfTest, "Initiate GPS Receiver Self Test\nGPS Rx Self Test"},
    {kIdSelfSurvey, "Initiate GPS Receiver Self Survey\nGPS Rx Self Survey"},
    {kIdManualSatSelect, "Manual Satellite Select\nManual Sat Select"},
    {kIdDisplayUtc, "Display UTC Time\nUTC"},
    {kIdDisplayPc, "Display Local Computer Time\nPC"},
    {kIdDisplayGmst, "Display Greenwich Mean Sidereal Time\nGMST"},
    {kIdDisplayLmst, "Display Local Mean Sidereal Time\nLMST"},
    {kIdDisplayMjd, "Display Modified Julian Date\nMJD"},
    {kIdDisplayPcMinusUtc, "Display PC-UTC Time Difference\nPC-UTC"},
    {kIdHelpTopics, "List Help topics\nHelp Topics"},
    {kIdAppAbout, "Display program information and version number\nAbout"},
    {kIdContextHelp, "Display help for clicked on buttons, menus and windows\nHelp"},
};

struct CommandIcon {
  int id;
  std::string_view path;
};

constexpr CommandIcon kCommandIcons[] = {
    {kIdNewDataLog, ":/icons/new_log.png"},
    {kIdOpenDataLog, ":/icons/open_log.png"},
    {kIdCloseDataLog, ":/icons/close_log.png"},
    {kIdViewAzElChart, ":/icons/azel_chart.png"},
    {kIdViewTimeQuality, ":/icons/time_quality.png"},
    {kIdSetPcClock, ":/icons/pc_clock.png"},
    {kIdTimingParameters, ":/icons/timing.png"},
    {kIdAveragingParameters, ":/icons/averaging.png"},
    {kIdReceiverParameters, ":/icons/receiver.png"},
    {kIdContextHelp, ":/icons/context_help.png"},
    {kIdHelpTopics, ":/icons/help_topics.png"},
};

constexpr int kCheckableCommands[] = {
    kIdViewToolbar,
    kIdViewStatusBar,
    kIdNavDegrees,
    kIdNavDegreesMinutes,
    kIdNavDegreesMinutesSeconds,
    kIdSoundAll,
    kIdSoundOutOfLockOnly,
    kIdSoundTicksOnly,
    kIdSoundNone,
    kIdDisplayUtc,
    kIdDisplayPc,
    kIdDisplayGmst,
    kIdDisplayLmst,
    kIdDisplayMjd,
    kIdDisplayPcMinusUtc,
};

template <typename Table>
std::string_view FindText(const Table& table, int id) {
  auto found = std::find_if(std::begin(table), std::end(table),
                            [id](const auto& row) { return row.id == id; });
  if (found == std::end(table)) return {};
  if constexpr (requires { found->text; })
    return found->text;
  else
    return found->path;
}

bool Contains(std::span<const int> ids, int id) {
  return std::find(ids.begin(), ids.end(), id) != ids.end();
}

}  // namespace

std::span<const MenuEntry> MainMenu() { return kMainMenu; }
std::span<const int> ToolbarCommands() { return kToolbar; }

std::string_view CommandPromptText(int id) { return FindText(kCommandTexts, id); }

std::string_view StatusPromptOf(std::string_view promptText) {
  return promptText.substr(0, promptText.find('\n'));
}

std::string_view TooltipOf(std::string_view promptText) {
  const auto newline = promptText.find('\n');
  return newline == std::string_view::npos ? std::string_view{} : promptText.substr(newline + 1);
}

std::string_view CommandIconPath(int id) { return FindText(kCommandIcons, id); }

bool CommandCheckable(int id) { return Contains(kCheckableCommands, id); }

}  // namespace qor32
