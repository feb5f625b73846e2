#pragma once
// The command numbers of the main window's menus, toolbar and keys.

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
  kIdViewTimeQuality = 33560,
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

}  // namespace qor32
