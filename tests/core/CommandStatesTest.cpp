// The main window's commands: which are greyed and which checked, for every
// interface type and a few receivers, and for the view's options.
#include "app/CommandStates.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "model/InterfaceType.h"
#include "protocols/oncore/OncoreModels.h"

namespace qor32 {
namespace {

// Commands greyed whatever the state.
const std::set<int> kAlwaysGreyed = {kIdEditCopy};
// Greyed by the interface type alone.
const std::set<int> kNoTiming = {kIdTimingParameters};
const std::set<int> kListenOnly = {kIdReceiverParameters, kIdManualCommands};
const std::set<int> kNoReceiverParams = {kIdReceiverParameters};
const std::set<int> kNoRxParamsTimingManual = {kIdTimingParameters, kIdReceiverParameters, kIdManualCommands};
const std::set<int> kNoRxParamsTiming = {kIdTimingParameters, kIdReceiverParameters};
const std::set<int> kAdvanced = {kIdSelfTest, kIdSelfSurvey, kIdManualSatSelect};

std::set<int> Join(std::initializer_list<std::set<int>> sets) {
  std::set<int> out;
  for (const auto& s : sets) out.insert(s.begin(), s.end());
  return out;
}

// The default options check these.
const std::set<int> kDefaultChecks = {kIdViewToolbar, kIdViewStatusBar, kIdNavDegrees, kIdSoundAll,
                                      kIdDisplayUtc};

TEST(CommandStates, EveryCommandFollowsTheInterfaceTypeTheReceiverAndTheOptions) {
  struct Row {
    std::string name;
    CommandInputs in;
    std::set<int> greyed;   // besides kAlwaysGreyed
    std::set<int> checked;
  };
  auto with = [](auto change) {
    CommandInputs in;
    change(in);
    return in;
  };
  auto type = [&](int t, int model = 0) {
    return with([=](CommandInputs& in) {
      in.interfaceType = t;
      in.receiverModel = model;
    });
  };
  const Row rows[] = {
      // Every interface type, receiver not yet identified.
      {"LORAN", type(kMotorolaLoran), Join({kAdvanced, {kIdCloseDataLog}}), kDefaultChecks},
      {"Motorola NMEA", type(kMotorolaNmea), Join({kAdvanced, {kIdCloseDataLog}}), kDefaultChecks},
      {"Motorola Binary, unknown model", type(kMotorolaBinary), Join({kAdvanced, {kIdCloseDataLog}}),
       kDefaultChecks},
      {"Rx Only: timing stays, nothing that commands", type(kMotorolaBinaryRxOnly, kModelM12Plus),
       Join({kListenOnly, kAdvanced, {kIdCloseDataLog}}), kDefaultChecks},
      {"Garmin NMEA", type(kGarminNmea, kModelGarmin), Join({kAdvanced, {kIdCloseDataLog}}), kDefaultChecks},
      {"type 5", type(kUnnamedType), Join({kAdvanced, {kIdCloseDataLog}}), kDefaultChecks},
      {"Generic NMEA", type(kGenericNmea, kModelGenericNmea),
       Join({kNoRxParamsTiming, kAdvanced, {kIdCloseDataLog}}), kDefaultChecks},
      {"CMC Allstar", type(kCmcAllstar, kModelCmcAllstar), Join({kAdvanced, {kIdCloseDataLog}}), kDefaultChecks},
      {"CMC Rx Only", type(kCmcRxOnly, kModelCmcSuperstar),
       Join({kNoReceiverParams, kAdvanced, {kIdCloseDataLog}}), kDefaultChecks},
      {"Search", type(kSearch), Join({kNoRxParamsTimingManual, kAdvanced, {kIdCloseDataLog}}), kDefaultChecks},
      {"Search keeps them greyed whatever was found before", type(kSearch, kModelM12Plus),
       Join({kNoRxParamsTimingManual, kAdvanced, {kIdCloseDataLog}}), kDefaultChecks},
      {"an unknown type greys only what needs a receiver model", type(9),
       Join({kAdvanced, {kIdCloseDataLog}}), kDefaultChecks},
      // The advanced commands by receiver model, on "Motorola Binary".
      {"M12+: self test and survey", type(kMotorolaBinary, kModelM12Plus),
       {kIdManualSatSelect, kIdCloseDataLog}, kDefaultChecks},
      {"VP: self test and satellite select", type(kMotorolaBinary, kModelVp),
       {kIdSelfSurvey, kIdCloseDataLog}, kDefaultChecks},
      {"PVT6", type(kMotorolaBinary, kModelPvt6), {kIdSelfSurvey, kIdCloseDataLog}, kDefaultChecks},
      {"UT+", type(kMotorolaBinary, kModelUtPlus), {kIdManualSatSelect, kIdCloseDataLog}, kDefaultChecks},
      {"GT", type(kMotorolaBinary, kModelGt), {kIdSelfSurvey, kIdManualSatSelect, kIdCloseDataLog},
       kDefaultChecks},
      {"SSR-M8T", type(kMotorolaBinary, kModelSsrM8T), {kIdManualSatSelect, kIdCloseDataLog}, kDefaultChecks},
      {"model 19 has no functions", type(kMotorolaBinary, 19), Join({kAdvanced, {kIdCloseDataLog}}),
       kDefaultChecks},
      {"the models need Motorola Binary", type(kMotorolaNmea, kModelVp), Join({kAdvanced, {kIdCloseDataLog}}),
       kDefaultChecks},
      // The data log.
      {"a log open", with([](CommandInputs& in) { in.interfaceType = kMotorolaBinary; in.logOpen = true; }),
       Join({kAdvanced, {kIdNewDataLog, kIdOpenDataLog}}), kDefaultChecks},
      // The options.
      {"sound: out of lock only", with([](CommandInputs& in) { in.tickSound = false; }),
       Join({kNoRxParamsTimingManual, kAdvanced, {kIdCloseDataLog}}),
       {kIdViewToolbar, kIdViewStatusBar, kIdNavDegrees, kIdSoundOutOfLockOnly, kIdDisplayUtc}},
      {"sound: ticks only", with([](CommandInputs& in) { in.oolSound = false; }),
       Join({kNoRxParamsTimingManual, kAdvanced, {kIdCloseDataLog}}),
       {kIdViewToolbar, kIdViewStatusBar, kIdNavDegrees, kIdSoundTicksOnly, kIdDisplayUtc}},
      {"sound: none, LMST is mode 2, seconds format, bars hidden",
       with([](CommandInputs& in) {
         in.tickSound = in.oolSound = false;
         in.clockDisplayMode = 2;
         in.navFormat = 2;
         in.toolbarVisible = in.statusBarVisible = false;
       }),
       Join({kNoRxParamsTimingManual, kAdvanced, {kIdCloseDataLog}}),
       {kIdNavDegreesMinutesSeconds, kIdSoundNone, kIdDisplayLmst}},
      {"GMST is mode 3, minutes format",
       with([](CommandInputs& in) {
         in.clockDisplayMode = 3;
         in.navFormat = 1;
       }),
       Join({kNoRxParamsTimingManual, kAdvanced, {kIdCloseDataLog}}),
       {kIdViewToolbar, kIdViewStatusBar, kIdNavDegreesMinutes, kIdSoundAll, kIdDisplayGmst}},
      {"PC", with([](CommandInputs& in) { in.clockDisplayMode = 1; }),
       Join({kNoRxParamsTimingManual, kAdvanced, {kIdCloseDataLog}}),
       {kIdViewToolbar, kIdViewStatusBar, kIdNavDegrees, kIdSoundAll, kIdDisplayPc}},
      {"MJD", with([](CommandInputs& in) { in.clockDisplayMode = 4; }),
       Join({kNoRxParamsTimingManual, kAdvanced, {kIdCloseDataLog}}),
       {kIdViewToolbar, kIdViewStatusBar, kIdNavDegrees, kIdSoundAll, kIdDisplayMjd}},
      {"PC-UTC", with([](CommandInputs& in) { in.clockDisplayMode = 5; }),
       Join({kNoRxParamsTimingManual, kAdvanced, {kIdCloseDataLog}}),
       {kIdViewToolbar, kIdViewStatusBar, kIdNavDegrees, kIdSoundAll, kIdDisplayPcMinusUtc}},
      {"stored values out of range check nothing in their menus",
       with([](CommandInputs& in) {
         in.clockDisplayMode = 6;
         in.navFormat = -1;
       }),
       Join({kNoRxParamsTimingManual, kAdvanced, {kIdCloseDataLog}}),
       {kIdViewToolbar, kIdViewStatusBar, kIdSoundAll}},
      {"negative display mode", with([](CommandInputs& in) { in.clockDisplayMode = -1; in.navFormat = 3; }),
       Join({kNoRxParamsTimingManual, kAdvanced, {kIdCloseDataLog}}),
       {kIdViewToolbar, kIdViewStatusBar, kIdSoundAll}},
  };

  for (const Row& row : rows) {
    const std::set<int> greyed = Join({kAlwaysGreyed, row.greyed});
    for (int id : CommandsWithRules()) {
      const CommandState state = CommandStateOf(id, row.in);
      EXPECT_EQ(state.enabled, !greyed.contains(id)) << row.name << ": command " << id;
      EXPECT_EQ(state.checked, row.checked.contains(id)) << row.name << ": command " << id;
    }
  }
}

TEST(CommandStates, ExactlyOneSoundItemIsCheckedAndOtherNumbersAreLeftAlone) {
  for (bool tick : {false, true})
    for (bool ool : {false, true}) {
      CommandInputs in;
      in.tickSound = tick;
      in.oolSound = ool;
      int checked = 0;
      for (int id : {kIdSoundAll, kIdSoundOutOfLockOnly, kIdSoundTicksOnly, kIdSoundNone})
        checked += CommandStateOf(id, in).checked ? 1 : 0;
      EXPECT_EQ(checked, 1) << tick << ool;
    }
  // A number without a rule is enabled and unchecked.
  EXPECT_EQ(CommandStateOf(12345, CommandInputs{}), (CommandState{true, false}));
  EXPECT_EQ(CommandsWithRules().size(), 40u);
}

}  // namespace
}  // namespace qor32

namespace qor32 {
namespace {

// A greyed command always says why; one that is not greyed says nothing.
TEST(CommandStates, EveryGreyedCommandSaysWhy) {
  for (int type : {kMotorolaNmea, kMotorolaBinary, kMotorolaBinaryRxOnly, kGarminNmea, kGenericNmea, kCmcAllstar,
                   kCmcRxOnly, kSearch}) {
    for (int model : {0, static_cast<int>(kModelM12Plus), static_cast<int>(kModelVp), static_cast<int>(kModelGt)}) {
      for (bool logOpen : {false, true}) {
        CommandInputs in;
        in.interfaceType = type;
        in.receiverModel = model;
        in.logOpen = logOpen;
        for (int id : CommandsWithRules())
          EXPECT_EQ(CommandGreyedWhy(id, in).empty(), CommandStateOf(id, in).enabled)
              << id << " type " << type << " model " << model;
      }
    }
  }
}

}  // namespace
}  // namespace qor32
