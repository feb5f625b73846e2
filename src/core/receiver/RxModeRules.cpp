#include "receiver/RxModeRules.h"

#include <fmt/printf.h>

#include <span>

#include "model/InterfaceType.h"
#include "protocols/oncore/OncoreModels.h"

namespace qor32 {
namespace {

// Interface values 9 and 10: the receivers of other makers that speak the
// Oncore protocol with further commands.
constexpr int kOtherMakerBinaryA = 9;
constexpr int kOtherMakerBinaryB = 10;

bool IsNmeaInterface(int type) { return type == kGarminNmea || type == kGenericNmea || type == kUnnamedType; }
bool IsCmcInterface(int type) { return type == kCmcAllstar || type == kCmcRxOnly; }

struct ModelFamily {
  OncoreModelSet models;
  RxFamily family;
};

constexpr ModelFamily kModelFamilies[] = {
    {{kModelGt, kModelGtPlus, kModelSl}, RxFamily::GtGroup},
    {{kModelUt, kModelUtPlus}, RxFamily::UtGroup},
    {{kModelCnxt}, RxFamily::Cnxt},
    {{kModelM12, kModelM12Plus, kModelM12M, kModelSignav, kModelTxOncore}, RxFamily::M12Group},
    {{kModelPvt6, kModelVp, kModelXt}, RxFamily::VpGroup},
    {{kModelSsr6Tf, kModelSsr6Tr}, RxFamily::Ssr6},
    {{kModelSsrM8F, kModelSsrM8T}, RxFamily::SsrM8},
};

RxFamily ModelFamilyOf(int model) {
  for (const auto& row : kModelFamilies)
    if (row.models.Contains(model)) return row.family;
  return RxFamily::Other;
}

// --- Enabling on opening ---------------------------------------------------------------------

enum class When {
  Always,
  FirmwareBelow,           // firmware below the threshold
  UnlessFirmwareOnBinary,  // unless the firmware reaches the threshold on "Motorola Binary"
  UnlessDgpsOnBinary,      // unless a DGPS-capable receiver on "Motorola Binary"
  ModelIs,
};

constexpr int kKeep = -2;            // greyed, the value kept
constexpr int kAllSatellites = -1;   // the activation mask with every bit set
constexpr int kGpsOnly = 0x01;       // constellation bits as "@@Sc" has them
constexpr int kGpsAndSbas = 0x81;
constexpr int kLand = 2;
constexpr int kStatic = 4;
constexpr int kPdop = 1;

// One greyed control and the value it is held at, under a condition.
struct Rule {
  RxControl control;
  int forced = kKeep;
  When when = When::Always;
  float firmware = 0;
  int model = 0;
};

using enum RxControl;

constexpr Rule kNmeaRules[] = {
    {Mode0d},        {PositionFix, 0},     {SatelliteSelection, 0}, {Iono, 0},
    {Tropo, 1},      {Geometry, kPdop},    {ElevationMask, 5},      {ApplicationType, kLand},
    {DgpsActivate, 0}, {DgpsRate},         {AlignMessages, 0},      {SixChannel, 0},
    {LocalTime, 0},  {Pulse, 0},           {ActivationGrid, kAllSatellites},
    {Constellations, kGpsOnly},
};

constexpr Rule kCmcRules[] = {
    {Mode2d},          {PositionFix, 0},   {SatelliteSelection, 0}, {Iono, 0},
    {Geometry, kPdop}, {ApplicationType, kLand}, {DgpsActivate},    {DgpsRate},
    {AlignMessages},   {ActivationGrid, kAllSatellites},            {SixChannel, 0},
    {LocalTime},       {Constellations, kGpsOnly},
};

constexpr Rule kGtRules[] = {
    {Iono, 1, When::FirmwareBelow, 1.6f},
    {Mode2d, kKeep, When::FirmwareBelow, 2.0f},
    {Mode0d},
    {Pulse, 0},
    {ElevationMask, 10, When::FirmwareBelow, 2.0f},
    {Tropo, 1, When::FirmwareBelow, 2.0f},
    {PositionFix},
    {SatelliteSelection},
    {Geometry, kPdop},
    {ApplicationType, kLand},
    {DgpsActivate},
    {DgpsRate},
    {AlignMessages},
    {ActivationGrid, kAllSatellites},
    {SixChannel, 0},
    {Constellations, kGpsOnly},
};

constexpr Rule kUtRules[] = {
    {Iono, 1, When::FirmwareBelow, 2.0f},
    {Pulse, 0, When::FirmwareBelow, 2.0f},
    {Mode2d},
    {ElevationMask, 10, When::FirmwareBelow, 2.0f},
    {Tropo, 1, When::FirmwareBelow, 2.0f},
    {PositionFix},
    {SatelliteSelection},
    {Geometry, kPdop},
    {ApplicationType, kLand},
    {DgpsActivate},
    {DgpsRate},
    {AlignMessages},
    {ActivationGrid, kAllSatellites},
    {SixChannel, 0},
    {Constellations, kGpsOnly},
};

constexpr Rule kCnxtRules[] = {
    {Iono, 1, When::FirmwareBelow, 2.0f},
    {Mode2d},
    {PositionFix},
    {SatelliteSelection},
    {Geometry},
    {ApplicationType},
    {DgpsActivate},
    {DgpsRate},
    {AlignMessages},
    {ActivationGrid, kAllSatellites},
    {SixChannel, 0},
    {Pulse, 0},
    {Constellations, kGpsOnly},
};

constexpr Rule kM12Rules[] = {
    {PositionFix},   {SatelliteSelection}, {Geometry, kPdop}, {ApplicationType, kLand},
    {AlignMessages}, {DgpsActivate},       {DgpsRate},        {SixChannel, 0},
    {Constellations, kGpsOnly},
};

constexpr Rule kVpRules[] = {
    {Pulse, 0},
    {Tropo, 1, When::UnlessFirmwareOnBinary, 8.9f},
    {SixChannel, 0, When::UnlessFirmwareOnBinary, 8.0f},
    {DgpsActivate, 0, When::UnlessDgpsOnBinary},
    {DgpsRate, kKeep, When::UnlessDgpsOnBinary},
    {AlignMessages, 0, When::UnlessDgpsOnBinary},
    {Constellations, kGpsOnly},
};

constexpr Rule kSsr6Rules[] = {
    {PositionFix, 0}, {SatelliteSelection, 0}, {Geometry, kPdop}, {AlignMessages},
    {DgpsActivate},   {DgpsRate},              {SixChannel, 0},   {LocalTime},
    {Constellations, kGpsOnly},
};

constexpr Rule kSsrM8Rules[] = {
    {PositionFix, 0}, {SatelliteSelection, 0}, {Geometry, kPdop}, {AlignMessages},
    {DgpsActivate},   {DgpsRate},              {SixChannel, 0},   {LocalTime},
    {Pulse, 0, When::ModelIs, 0, kModelSsrM8F},
};

struct FamilyRules {
  RxFamily family;
  std::span<const Rule> rules;
};

constexpr FamilyRules kFamilyRules[] = {
    {RxFamily::Nmea, kNmeaRules},    {RxFamily::Cmc, kCmcRules},     {RxFamily::GtGroup, kGtRules},
    {RxFamily::UtGroup, kUtRules},   {RxFamily::Cnxt, kCnxtRules},   {RxFamily::M12Group, kM12Rules},
    {RxFamily::VpGroup, kVpRules},   {RxFamily::Ssr6, kSsr6Rules},   {RxFamily::SsrM8, kSsrM8Rules},
};

bool Holds(const Rule& rule, const RxReceiver& r) {
  const bool binary = r.interfaceType == kMotorolaBinary;
  switch (rule.when) {
    case When::Always: return true;
    case When::FirmwareBelow: return r.firmwareVersion < rule.firmware;
    case When::UnlessFirmwareOnBinary: return !(binary && r.firmwareVersion >= rule.firmware);
    case When::UnlessDgpsOnBinary: return !(binary && r.hasDgps);
    case When::ModelIs: return r.receiverModel == rule.model;
  }
  return false;
}

void SetConstellations(RxModeSettings& s, int bits) {
  s.satGps = (bits & 0x01) != 0;
  s.satGlonass = (bits & 0x02) != 0;
  s.satGalileo = (bits & 0x04) != 0;
  s.satBeidou = (bits & 0x08) != 0;
  s.satQzss = (bits & 0x10) != 0;
  s.satSbas = (bits & 0x80) != 0;
}

// Holds a greyed control at its value. A greyed mode radio that is chosen
// gives way to 3-D.
void Force(RxModeSettings& s, RxControl control, int value) {
  switch (control) {
    case Mode2d: if (s.gpsMode == kGpsMode2d) s.gpsMode = kGpsMode3d; return;
    case Mode0d: if (s.gpsMode == kGpsModeTiming) s.gpsMode = kGpsMode3d; return;
    default: break;
  }
  if (value == kKeep) return;
  switch (control) {
    case PositionFix: s.positionFixMode = value; break;
    case SatelliteSelection: s.satelliteSelection = value; break;
    case Geometry: s.geometry = value; break;
    case Iono: s.ionosphericDelay = value; break;
    case Tropo: s.troposphericDelay = value; break;
    case ElevationMask: s.elevationMask = value; break;
    case ApplicationType: s.applicationType = value; break;
    case DgpsActivate: s.dgpsActivate = value != 0; break;
    case AlignMessages: s.alignMessages = value != 0; break;
    case SixChannel: s.emulatePvt6 = value != 0; break;
    case LocalTime: s.gpsRxInLocalTime = value != 0; break;
    case Pulse: s.pulseMode = value; break;
    case ActivationGrid: s.satEnableMask = static_cast<std::uint32_t>(value); break;
    case Constellations: SetConstellations(s, value); break;
    default: break;
  }
}

// --- Default buttons ---------------------------------------------------------------------------

enum class Set { None, StandardNavigation, Timing, Dgps };

// What one button does: the mode and the mask (the second of each with
// firmware below 2.0), a set of further values, and the application type
// and constellations where the row names them.
struct Action {
  int mode;
  int modeOldFirmware;
  int mask;
  int maskOldFirmware;
  Set set = Set::None;
  int application = kKeep;
  int constellations = kKeep;
};

struct DefaultsRow {
  RxFamily family;
  Action navigation, timing, dgps;
  // Iono "Disabled" below this firmware; tropo "Enabled" from this firmware.
  float ionoDisabledBelow;
  float tropoEnabledFrom;
};

constexpr float kNever = 1e9f;
constexpr Action kStandardNavigation{0, 0, 5, 5, Set::StandardNavigation};
constexpr Action kM12Dgps{kGpsModeTiming, kGpsModeTiming, 5, 5, Set::Dgps};

constexpr DefaultsRow kDefaultsRows[] = {
    {RxFamily::Nmea, {0, 0, kKeep, kKeep}, {1, 1, kKeep, kKeep}, {1, 1, kKeep, kKeep}, 0, kNever},
    {RxFamily::GtGroup, {0, 0, 5, 10}, {1, 0, 10, 10}, {1, 0, 5, 10}, 1.6f, 2.0f},
    {RxFamily::UtGroup, {0, 0, 5, 10}, {2, 2, 10, 10}, {2, 2, 5, 10}, 2.0f, 2.0f},
    {RxFamily::Cnxt, {0, 0, 5, 10}, {2, 2, 10, 10}, {2, 2, 5, 10}, 2.0f, 2.0f},
    {RxFamily::M12Group, kStandardNavigation, {2, 2, 5, 5, Set::Timing, kLand}, kM12Dgps, 0, 0},
    {RxFamily::Ssr6, kStandardNavigation, {2, 2, 5, 5, Set::Timing, kStatic}, kM12Dgps, 0, 0},
    {RxFamily::SsrM8,
     {0, 0, 5, 5, Set::StandardNavigation, kKeep, kGpsAndSbas},
     {2, 2, 5, 5, Set::Timing, kStatic, kGpsOnly},
     kM12Dgps,
     0,
     0},
    {RxFamily::Other, kStandardNavigation, {2, 2, 10, 10, Set::Timing, kLand},
     {2, 2, 10, 10, Set::Dgps}, 0, 8.9f},
};

const DefaultsRow& DefaultsRowOf(RxFamily family) {
  for (const auto& row : kDefaultsRows)
    if (row.family == family) return row;
  return kDefaultsRows[std::size(kDefaultsRows) - 1];
}

void ApplySet(RxModeSettings& s, Set set) {
  switch (set) {
    case Set::None: return;
    case Set::StandardNavigation:
      s.elevationMask = 5;
      s.gpsMode = kGpsMode3d;
      s.positionFixMode = 0;
      s.satelliteSelection = 0;
      s.geometry = 0;
      s.applicationType = kLand;
      s.dgpsActivate = false;
      break;
    case Set::Timing:
      s.positionFixMode = 0;     // all in view
      s.satelliteSelection = 1;  // highest in the sky
      s.geometry = 4;            // TDOP
      s.dgpsActivate = false;
      break;
    case Set::Dgps:
      s.positionFixMode = 0;
      s.satelliteSelection = 0;
      s.geometry = 0;
      s.applicationType = kLand;
      s.dgpsActivate = true;
      break;
  }
  s.satEnableMask = 0xFFFFFFFFu;
}

}  // namespace

RxFamily EnablingFamilyOf(const RxReceiver& receiver) {
  if (IsNmeaInterface(receiver.interfaceType)) return RxFamily::Nmea;
  if (IsCmcInterface(receiver.interfaceType)) return RxFamily::Cmc;
  return ModelFamilyOf(receiver.receiverModel);
}

RxFamily DefaultsFamilyOf(const RxReceiver& receiver) {
  if (IsNmeaInterface(receiver.interfaceType)) return RxFamily::Nmea;
  return ModelFamilyOf(receiver.receiverModel);
}

RxModeOpening OpenRxModes(const RxModeSettings& kept, const RxReceiver& receiver) {
  RxModeOpening opening{{}, kept};
  opening.controls.enabled.fill(true);
  auto grey = [&](RxControl control, int value) {
    opening.controls.enabled[static_cast<int>(control)] = false;
    Force(opening.settings, control, value);
  };
  const RxFamily family = EnablingFamilyOf(receiver);
  for (const auto& row : kFamilyRules) {
    if (row.family != family) continue;
    for (const Rule& rule : row.rules)
      if (Holds(rule, receiver)) grey(rule.control, rule.forced);
  }
  const bool binary = receiver.interfaceType == kMotorolaBinary;
  if (!(binary && receiver.hasDgps)) grey(DgpsOutputDefaults, kKeep);
  if (receiver.interfaceType == kGenericNmea) grey(Ok, kKeep);
  if (!binary) grey(LocalTime, 0);
  return opening;
}

RxModeSettings ApplyRxDefaults(RxModeSettings s, const RxReceiver& receiver, RxDefaults which) {
  RxFamily family = DefaultsFamilyOf(receiver);
  const bool otherMaker = receiver.interfaceType == kOtherMakerBinaryA ||
                          receiver.interfaceType == kOtherMakerBinaryB;
  if (otherMaker && family == RxFamily::Other && which != RxDefaults::DgpsOutput) family = RxFamily::SsrM8;
  const DefaultsRow& row = DefaultsRowOf(family);
  const bool oldFirmware = receiver.firmwareVersion < 2.0f;

  if (which == RxDefaults::DgpsOutput) {
    s.ionosphericDelay = 1;
    s.troposphericDelay = 1;
  } else {
    s.ionosphericDelay = receiver.firmwareVersion < row.ionoDisabledBelow ? 1 : 0;
    s.troposphericDelay = receiver.firmwareVersion >= row.tropoEnabledFrom ? 0 : 1;
  }

  const Action& action = which == RxDefaults::Navigation        ? row.navigation
                         : which == RxDefaults::PrecisionTiming ? row.timing
                                                                : row.dgps;
  ApplySet(s, action.set);
  s.gpsMode = oldFirmware ? action.modeOldFirmware : action.mode;
  const int mask = oldFirmware ? action.maskOldFirmware : action.mask;
  if (mask != kKeep) s.elevationMask = mask;
  if (action.application != kKeep) s.applicationType = action.application;
  if (action.constellations != kKeep) SetConstellations(s, action.constellations);
  return s;
}

bool TimingModeUnavailable(const RxReceiver& receiver) {
  return IsNmeaInterface(receiver.interfaceType) ||
         ModelFamilyOf(receiver.receiverModel) == RxFamily::GtGroup;
}

RxModeSettings LoadRxModesAtStart(IProfile& profile, const RxReceiver& receiver) {
  RxModeSettings settings;
  settings.Load(profile, receiver.interfaceType);
  if (settings.gpsMode == kGpsModeTiming && TimingModeUnavailable(receiver)) {
    settings.gpsMode = kGpsMode2d;
    profile.WriteInt(kRxSettingsSection, "GPS Mode", settings.gpsMode);
  }
  return settings;
}

bool ReceiverParametersEnabled(int interfaceType) {
  return interfaceType != kMotorolaBinaryRxOnly && interfaceType != kGenericNmea &&
         interfaceType != kCmcRxOnly && interfaceType != kSearch;
}

ActivationCell ActivationCellOf(int satellite) {
  return {satellite <= 16 ? kActivationFirstRow : kActivationSecondRow, (satellite - 1) % 16 + 1};
}

int ActivationSatelliteAt(int row, int column) {
  if (column < 1 || column > 16) return 0;
  if (row == kActivationFirstRow) return column;
  if (row == kActivationSecondRow) return column + 16;
  return 0;
}

int ActivationSatelliteAfter(int satellite, CellMove move) {
  const ActivationCell cell = ActivationCellOf(satellite);
  const int otherRow = cell.row == kActivationFirstRow ? kActivationSecondRow : kActivationFirstRow;
  switch (move) {
    case CellMove::Left:
      return cell.column == 1 ? ActivationSatelliteAt(otherRow, 16) : satellite - 1;
    case CellMove::Right:
      return cell.column == 16 ? ActivationSatelliteAt(otherRow, 1) : satellite + 1;
    case CellMove::Up:
    case CellMove::Down: return ActivationSatelliteAt(otherRow, cell.column);
  }
  return satellite;
}

std::string IntegerRangeMessage(int low, int high) {
  return fmt::sprintf("Please enter an integer between %d and %d.", low, high);
}

}  // namespace qor32
