#pragma once
// The command set of the main window: the menu tree, the toolbar and the
// prompt of each command, as data. Each action carries its command number.

#include <span>
#include <string_view>

namespace qor32 {

enum CommandId : int {
  kIdNewDataLog = 33516,
  kIdOpenDataLog = 33517,
  kIdCloseDataLog = 33519,
  kIdAppExit = 57665,
  kIdEditCopy = 57634,
  kIdSetInterface = 33510,
  kIdViewToolbar = 59392,
  kIdViewStatusBar = 59393,
  kIdViewAzElChart = 33524,
  kIdViewRawData = 33501,
  kIdViewReceiverId = 33502,
  kIdNavDegrees = 33503,
  kIdNavDegreesMinutes = 33504,
  kIdNavDegreesMinutesSeconds = 33505,
  kIdSoundAll = 33506,
  kIdSoundOutOfLockOnly = 33520,
  kIdSoundTicksOnly = 33523,
  kIdSoundNone = 33521,
  kIdSetPcClock = 33522,
  kIdRefFromAverage = 33507,
  kIdRefFromCurrent = 33508,
  kIdRefManual = 33512,
  kIdTimingParameters = 33513,
  kIdAveragingParameters = 33509,
  kIdReceiverParameters = 33515,
  kIdManualCommands = 33525,
  kIdSelfTest = 33532,
  kIdSelfSurvey = 33533,
  kIdManualSatSelect = 33535,
  kIdDisplayUtc = 33540,
  kIdDisplayPc = 33541,
  kIdDisplayGmst = 33542,
  kIdDisplayLmst = 33543,
  kIdDisplayMjd = 33550,
  kIdDisplayPcMinusUtc = 33544,
  kIdHelpTopics = 57667,
  kIdAppAbout = 57664,
  kIdContextHelp = 57669,
  kIdHelp = 57670,
};

enum class MenuKind { Popup, Item, Separator, End };

// The menu tree flattened: a Popup opens a submenu, End closes it.
struct MenuEntry {
  MenuKind kind;
  int id = 0;
  std::string_view text = {};
};

std::span<const MenuEntry> MainMenu();

// The toolbar from left to right; 0 is a gap.
std::span<const int> ToolbarCommands();

// The stored prompt text of a command: the status-bar prompt, then "\n" and the
// tooltip. Empty when the command has none.
std::string_view CommandPromptText(int id);
std::string_view StatusPromptOf(std::string_view promptText);
std::string_view TooltipOf(std::string_view promptText);

// The resource path of a command's toolbar icon, or empty.
std::string_view CommandIconPath(int id);

// Commands the program carries out today; the others show greyed until their
// windows exist.
bool CommandAvailable(int id);
// Commands shown with a check mark.
bool CommandCheckable(int id);

}  // namespace qor32
