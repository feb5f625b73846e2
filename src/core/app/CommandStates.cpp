#include "app/CommandStates.h"

#include <algorithm>
#include <array>

#include "model/InterfaceType.h"
#include "receiver/AdvancedCommands.h"
#include "receiver/RxModeRules.h"

namespace qor32 {
namespace {

using Rule = bool (*)(const CommandInputs&);

constexpr bool Always(const CommandInputs&) { return true; }
constexpr bool Never(const CommandInputs&) { return false; }

constexpr bool TypeIsNot(const CommandInputs& in, std::initializer_list<int> types) {
  return std::find(types.begin(), types.end(), in.interfaceType) == types.end();
}

struct CommandRow {
  int id;
  Rule enabled;
  Rule checked;
};

constexpr CommandRow kRows[] = {
    // File: one data log at a time.
    {kIdNewDataLog, [](const CommandInputs& in) { return !in.logOpen; }, Never},
    {kIdOpenDataLog, [](const CommandInputs& in) { return !in.logOpen; }, Never},
    {kIdCloseDataLog, [](const CommandInputs& in) { return in.logOpen; }, Never},
    {kIdAppExit, Always, Never},
    // Edit: nothing in the program has a selection to copy.
    {kIdEditCopy, Never, Never},
    {kIdSetInterface, Always, Never},
    // View
    {kIdViewToolbar, Always, [](const CommandInputs& in) { return in.toolbarVisible; }},
    {kIdViewStatusBar, Always, [](const CommandInputs& in) { return in.statusBarVisible; }},
    {kIdViewAzElChart, Always, Never},
    {kIdViewTimeQuality, Always, Never},
    {kIdViewRawData, Always, Never},
    {kIdViewReceiverId, Always, Never},
    // Data: a stored format outside the menu's values checks nothing.
    {kIdNavDegrees, Always, [](const CommandInputs& in) { return in.navFormat == 0; }},
    {kIdNavDegreesMinutes, Always, [](const CommandInputs& in) { return in.navFormat == 1; }},
    {kIdNavDegreesMinutesSeconds, Always, [](const CommandInputs& in) { return in.navFormat == 2; }},
    // The four sound items are the four combinations of the two flags.
    {kIdSoundAll, Always, [](const CommandInputs& in) { return in.tickSound && in.oolSound; }},
    {kIdSoundOutOfLockOnly, Always, [](const CommandInputs& in) { return !in.tickSound && in.oolSound; }},
    {kIdSoundTicksOnly, Always, [](const CommandInputs& in) { return in.tickSound && !in.oolSound; }},
    {kIdSoundNone, Always, [](const CommandInputs& in) { return !in.tickSound && !in.oolSound; }},
    {kIdSetPcClock, Always, Never},
    {kIdRefFromAverage, Always, Never},
    {kIdRefFromCurrent, Always, Never},
    {kIdRefManual, Always, Never},
    // Timing parameters mean nothing to a generic NMEA receiver or a search.
    {kIdTimingParameters, [](const CommandInputs& in) { return TypeIsNot(in, {kGenericNmea, kSearch}); }, Never},
    {kIdAveragingParameters, Always, Never},
    // Receiver parameters and manual commands need a receiver that listens.
    {kIdReceiverParameters,
     [](const CommandInputs& in) {
       return ReceiverParametersEnabled(in.interfaceType);
     },
     Never},
    {kIdManualCommands, [](const CommandInputs& in) { return TypeIsNot(in, {kMotorolaBinaryRxOnly, kSearch}); },
     Never},
    {kIdSelfTest, [](const CommandInputs& in) { return SelfTestEnabled(in.interfaceType, in.receiverModel); },
     Never},
    {kIdSelfSurvey, [](const CommandInputs& in) { return SelfSurveyEnabled(in.interfaceType, in.receiverModel); },
     Never},
    {kIdManualSatSelect,
     [](const CommandInputs& in) { return ManualSatSelectEnabled(in.interfaceType, in.receiverModel); },
     Never},
    // Display: the mode numbers of the clock display, not the command order
    // (GMST is mode 3, LMST mode 2); a stored mode outside them checks nothing.
    {kIdDisplayUtc, Always, [](const CommandInputs& in) { return in.clockDisplayMode == 0; }},
    {kIdDisplayPc, Always, [](const CommandInputs& in) { return in.clockDisplayMode == 1; }},
    {kIdDisplayGmst, Always, [](const CommandInputs& in) { return in.clockDisplayMode == 3; }},
    {kIdDisplayLmst, Always, [](const CommandInputs& in) { return in.clockDisplayMode == 2; }},
    {kIdDisplayMjd, Always, [](const CommandInputs& in) { return in.clockDisplayMode == 4; }},
    {kIdDisplayPcMinusUtc, Always, [](const CommandInputs& in) { return in.clockDisplayMode == 5; }},
    // Help
    {kIdHelpTopics, Always, Never},
    {kIdAppAbout, Always, Never},
    {kIdContextHelp, Always, Never},
    {kIdHelp, Always, Never},
};

constexpr auto kIds = [] {
  std::array<int, std::size(kRows)> ids{};
  for (std::size_t i = 0; i < ids.size(); ++i) ids[i] = kRows[i].id;
  return ids;
}();

}  // namespace

namespace {

struct GreyedWhyRow {
  int id;
  std::string_view why;
};

constexpr GreyedWhyRow kGreyedWhy[] = {
    {kIdNewDataLog, "A data log is open: close it first (one log at a time)."},
    {kIdOpenDataLog, "A data log is open: close it first (one log at a time)."},
    {kIdCloseDataLog, "No data log is open."},
    {kIdEditCopy, "Nothing in the program has a selection to copy."},
    {kIdTimingParameters,
     "Not for a generic NMEA receiver, nor while no receiver type is known (\"Search\" before a receiver answered)."},
    {kIdReceiverParameters,
     "Not for a receiver that is only listened to (\"Rx Only\"), a generic NMEA receiver, or while no receiver "
     "type is known (\"Search\")."},
    {kIdManualCommands, "Not for \"Motorola Binary Rx Only\", nor while no receiver type is known (\"Search\")."},
    {kIdSelfTest, "Only for an Oncore receiver on \"Motorola Binary\" whose model has a self test."},
    {kIdSelfSurvey, "Only for an Oncore timing receiver on \"Motorola Binary\" whose model surveys its position."},
    {kIdManualSatSelect, "Only for the Oncore models that take satellites by hand (VP, PVT6, XT) on \"Motorola Binary\"."},
};

}  // namespace

std::string_view CommandGreyedWhy(int id, const CommandInputs& inputs) {
  if (CommandStateOf(id, inputs).enabled) return {};
  for (const GreyedWhyRow& row : kGreyedWhy)
    if (row.id == id) return row.why;
  return {};
}

CommandState CommandStateOf(int id, const CommandInputs& inputs) {
  for (const CommandRow& row : kRows)
    if (row.id == id) return {row.enabled(inputs), row.checked(inputs)};
  return {};
}

std::span<const int> CommandsWithRules() { return kIds; }

}  // namespace qor32
