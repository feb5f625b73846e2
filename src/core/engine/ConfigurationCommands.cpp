// The command sets that push the user's receiver settings into the receiver:
// operating modes, time and zone, timing offsets and T-RAIM, the reference
// position, and the raw-measurement output. Each family gets its own form;
// a family an operation does not list is left alone.
#include <fmt/printf.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <numbers>
#include <optional>
#include <string>
#include <string_view>

#include "engine/ReceiverEngine.h"
#include "protocols/Decoders.h"
#include "protocols/oncore/OncoreModels.h"
#include "receiver/CommandBytes.h"
#include "receiver/RxModeRules.h"

namespace qor32 {
namespace {

constexpr double kRadiansPerDegree = std::numbers::pi / 180.0;
constexpr const char* kPvt6Text = ", PVT6 Mode";
constexpr const char* kLocalTimeText = ", Local Time Mode";

// CMC message identifiers.
constexpr std::uint8_t kCmcOperatingMode = 80;
constexpr std::uint8_t kCmcMaskAngle = 81;
constexpr std::uint8_t kCmcTropoModel = 0x54;
constexpr std::uint8_t kCmcDateTime = 103;
constexpr std::uint8_t kCmcTimingParameters = 69;

// A Garmin sensor echoes a $PGRMC it takes and answers one it refuses with
// the settings in force (GPS 18x Technical Specifications 190-00879-08
// Rev. B, 4.1.3). The answer, or nothing within the limit; the sentences
// that come meanwhile are decoded as they would be.
std::optional<std::string> AwaitGarminAnswer(CReceiverEngine& engine, std::string_view address) {
  constexpr int kSteps = 300;  // 3 s in 10 ms steps
  for (int step = 0; step < kSteps; ++step) {
    while (!engine.Link().receiveList.IsEmpty()) {
      const std::string line = engine.Link().receiveList.RemoveHead();
      if (line.empty() || line[0] != '$') continue;
      DecodeNmeaSentence(engine, line);
      if (line.starts_with(address)) return line;
    }
    if (!engine.Pause(std::chrono::milliseconds(10))) break;
  }
  return std::nullopt;
}

std::string Oncore(std::string_view id, unsigned byte) { return CommandBytes::Oncore(id).U8(byte); }

struct CivilTime {
  unsigned year, month, day, hour, minute, second;
};

CivilTime BrokenDown(std::int64_t utcNs) {
  using namespace std::chrono;
  const sys_seconds t{seconds(utcNs / 1'000'000'000)};
  const sys_days day = floor<days>(t);
  const year_month_day ymd{day};
  const hh_mm_ss hms{t - day};
  return {static_cast<unsigned>(static_cast<int>(ymd.year())), static_cast<unsigned>(ymd.month()),
          static_cast<unsigned>(ymd.day()), static_cast<unsigned>(hms.hours().count()),
          static_cast<unsigned>(hms.minutes().count()), static_cast<unsigned>(hms.seconds().count())};
}

std::int32_t MilliArcSeconds(double degrees) { return static_cast<std::int32_t>(degrees * 3'600'000.0); }

}  // namespace

void CReceiverEngine::SetRxModes(const RxModeSettings& settings) {
  rxModes_ = settings;
  state_.gpsRxInLocalTime = settings.gpsRxInLocalTime;
  // The averaging and the lock state count the unknowns of this mode.
  state_.gpsMode = settings.gpsMode;
  ui_.SetReceiverModes(rxModes_);
}

void CReceiverEngine::LoadRxModes() {
  // The pulse mode is not stored: it holds for the run once chosen.
  const int pulseMode = rxModes_.pulseMode;
  RxModeSettings settings = LoadRxModesAtStart(
      profile_, RxReceiver{InterfaceType(), state_.receiverModel, state_.firmwareVersion, state_.hasDgps});
  settings.pulseMode = pulseMode;
  SetRxModes(settings);
}

void CReceiverEngine::ApplyRxModes(const RxModeSettings& settings) {
  SetRxModes(settings);
  AfterSettingsDialog(SettingsFollowUp::ReceiverModes);
  // The 6-channel mode and the T-RAIM answer may have changed what the
  // menus and the dialogs offer.
  PublishIdentity();
}

// --- Operating modes ---------------------------------------------------------------------

void CReceiverEngine::ApplyReceiverModes() {
  const RxModeSettings& m = rxModes_;
  switch (InterfaceType()) {
    case kMotorolaBinary: break;
    case kCmcAllstar: {
      SendTimeAndZone();
      const Position ref = navigation_ ? navigation_->GetReferenceLocation() : Position{};
      // The receiver takes the first six characters of its link password,
      // then 1 and 0, as the position-hold code; the whole password with
      // the position bytes all 0xFF releases the hold.
      const std::string password = CmcLinkPassword(profile_);
      CommandBytes mode = CommandBytes::Cmc(kCmcOperatingMode);
      if (m.gpsMode == kGpsModeTiming) {
        mode.Text(password.substr(0, 6)).U8(1).U8(0);
        mode.F64(ref.gpsAltitude).F64(ref.latitude * kRadiansPerDegree).F64(ref.longitude * kRadiansPerDegree);
      } else {
        mode.Text(password).Repeat(0xFF, 24);
      }
      // The first command with the password tells whether the unit takes
      // it: one that does not answers none of them, and would keep its
      // position hold and models whatever the settings say.
      if (!SendCommandWaitReply(mode)) {
        const std::string refused =
            "CMC ERROR: the receiver refused the link password (no acknowledgement); "
            "set its password in Set GPS Receiver Parameters";
        EchoRawData(refused);
        SetStatusMessage(refused);
      }
      NavSetFixDimension(m.gpsMode == kGpsModeTiming ? 1 : 3);
      SendCommand(CommandBytes::Cmc(m.troposphericDelay == 1 ? kCmcTropoModel | 0x80 : kCmcTropoModel)
                      .Text(CmcLinkPassword(profile_)));
      SendCommand(CommandBytes::Cmc(kCmcMaskAngle)
                      .F32(static_cast<float>(m.elevationMask * kRadiansPerDegree))
                      .Repeat(0, 8));
      return;
    }
    case kGarminNmea: {
      const Position ref = navigation_ ? navigation_->GetReferenceLocation() : Position{};
      // Fix mode 2 (2-D with the altitude given) is the GPS 18's and 16's;
      // the 18x and 16x take A and 3 only and answer with what they keep
      // (GPS 18x Technical Specifications, 4.1.3): said, not hidden.
      const char fixMode = m.gpsMode == kGpsMode3d ? 'A' : '2';
      link_.receiveList.RemoveAll();
      SendCommand(fmt::sprintf("$PGRMC,%c,%i,100,,,,,,A,,1,2,8,30", fixMode, static_cast<int>(ref.mslAltitude)));
      const std::optional<std::string> answer = AwaitGarminAnswer(*this, "$PGRMC,");
      if (answer && answer->size() > 7 && (*answer)[7] != fixMode) {
        const std::string refused = fmt::sprintf(
            "Garmin: the receiver refused fix mode %c and keeps %c (this model has no 2-D mode)", fixMode,
            (*answer)[7]);
        EchoRawData(refused);
        SetStatusMessage(refused);
      }
      return;
    }
    default: return;
  }

  // Oncore: the 6-channel emulation first, as it decides the command forms.
  if (!m.emulatePvt6 && state_.channelCount != state_.realChannelCount) {
    state_.channelCount = state_.realChannelCount;
    ClearDisplay();
    RemoveStatusMessage(kPvt6Text);
  } else if (m.emulatePvt6 && state_.channelCount != 6) {
    state_.channelCount = 6;
    ClearDisplay();
    AddStatusMessage(kPvt6Text);
  }
  const int channels = state_.channelCount;

  SendTimeAndZone();
  state_.pulseCounter = 0;
  state_.pulseMode100 = m.pulseMode == 1;
  SendCommand(Oncore("AP", m.pulseMode == 1 ? 1 : 0));
  SendCommand(Oncore("Ag", m.elevationMask));
  if (channels < 12) {
    SendCommand(Oncore("At", m.gpsMode == kGpsModeTiming ? 1 : 0));
    SendCommand(Oncore("Av", m.gpsMode == kGpsMode2d ? 1 : 0));
  } else {
    static constexpr int kGdModes[] = {0, 2, 1};
    SendCommand(m.gpsMode >= 0 && m.gpsMode <= 2 ? Oncore("Gd", kGdModes[m.gpsMode]) : std::string("@@Gd"));
  }
  const bool iono = m.ionosphericDelay == 0;
  const bool tropo = m.troposphericDelay == 0;
  SendCommand(Oncore("Aq", iono && tropo ? 3 : iono ? 1 : tropo ? 2 : 0));
  if (channels < 12) {
    SendCommand(Oncore("Ar", m.positionFixMode == 0 ? 1 : 0));
    SendCommand(Oncore("Ah", m.satelliteSelection == 0 ? 0 : 2));
    SendCommand(Oncore("Aj", m.geometry));
    SendCommand(Oncore("AB", m.applicationType));
    SendCommand(Oncore("AE", m.alignMessages ? 1 : 0));
  }
  SendCommand(Oncore("Bh", m.dgpsActivate ? m.dgpsRate : 0));
  SendCommand(CommandBytes::Oncore("Am").U8(0).U32(~m.satEnableMask));

  SendCommand(Oncore("Ba", channels < 8 ? 1 : 0));
  SendCommand(Oncore("Bk", channels < 8 ? 1 : 0));
  if (channels == 8)
    SendCommandWaitReply(Oncore("Ea", 1));
  else
    SendCommand(Oncore("Ea", 0));
  SendCommand(Oncore("Ha", channels >= 12 ? 1 : 0));
  SendCommand(Oncore("Hb", 0));
  SendCommand(Oncore("Ek", channels >= 8 && channels < 12 ? 1 : 0));
  if (state_.receiverModel == kModelSsrM8F || state_.receiverModel == kModelSsrM8T)
    SendCommand(Oncore("Sc", m.ConstellationMask()));

  state_.traimSetup = ReceiverState::TraimSetup{};
  for (int generation : {6, 8, 12}) SendCommand(BuildTraimCommand(generation));
  SendCommandWaitReply(BuildTraimCommand(channels));
  state_.traimReportPending = true;
}

// --- Time and zone -------------------------------------------------------------------------

void CReceiverEngine::SendTimeAndZone() {
  const CivilTime now = BrokenDown(clock_.RealtimeNs());
  if (InterfaceType() == kCmcAllstar) {
    SendCommand(CommandBytes::Cmc(kCmcDateTime)
                    .Text(CmcLinkPassword(profile_))
                    .U8(now.hour).U8(now.minute).U8(now.second)
                    .U8(now.day).U8(now.month)
                    .U16(now.year));
    return;
  }
  if (InterfaceType() != kMotorolaBinary) return;

  SendCommand(Oncore("Aw", 1));
  unsigned sign = 0, hours = 0, minutes = 0;
  if (state_.gpsRxInLocalTime) {
    const int offset = state_.localOffsetMinutes;
    sign = offset >= 0 ? 0xFF : 0x00;
    hours = static_cast<unsigned>(std::abs(offset) / 60);
    minutes = static_cast<unsigned>(std::abs(offset) % 60);
    AddStatusMessage(kLocalTimeText);
  } else {
    RemoveStatusMessage(kLocalTimeText);
  }
  auto time = [&](CommandBytes c) { return c.U8(now.hour).U8(now.minute).U8(now.second); };
  auto date = [&](CommandBytes c) { return c.U8(now.month).U8(now.day).U16(now.year); };
  auto zone = [&](CommandBytes c) { return c.U8(sign).U8(hours).U8(minutes); };
  if (kM12ClassModels.Contains(state_.receiverModel)) {
    SendCommand(zone(time(date(CommandBytes::Oncore("Gb")))));
  } else {
    SendCommand(time(CommandBytes::Oncore("Aa")));
    SendCommand(zone(CommandBytes::Oncore("Ab")));
    SendCommand(date(CommandBytes::Oncore("Ac")));
  }
}

// --- Timing --------------------------------------------------------------------------------

void CReceiverEngine::ApplyTimingSettings(const TimingCommandValues& values) {
  // The time object follows when the values are sent: a receiver that is
  // not told them does not shift its edge by them.
  timing_ = values;
  AfterSettingsDialog(SettingsFollowUp::Timing);
  PublishIdentity();
}

// --- After a settings dialog ---------------------------------------------------------------

namespace {

enum class FollowUp { Nothing, Send, Search };

// What each interface type does once a settings dialog was confirmed: send
// the new settings with the family's command set, run the whole search
// (which sends them to the receiver it finds), or nothing.
struct FollowUpRow {
  int type;
  FollowUp reference, timing, modes;
};

constexpr FollowUpRow kFollowUps[] = {
    {kMotorolaBinary, FollowUp::Send, FollowUp::Send, FollowUp::Send},
    {kGarminNmea, FollowUp::Send, FollowUp::Send, FollowUp::Send},
    {kCmcAllstar, FollowUp::Search, FollowUp::Send, FollowUp::Send},
    {kMotorolaBinaryRxOnly, FollowUp::Nothing, FollowUp::Nothing, FollowUp::Nothing},
    {kCmcRxOnly, FollowUp::Nothing, FollowUp::Nothing, FollowUp::Nothing},
    {kGenericNmea, FollowUp::Search, FollowUp::Nothing, FollowUp::Nothing},
    {kSearch, FollowUp::Search, FollowUp::Nothing, FollowUp::Nothing},
    {kMotorolaLoran, FollowUp::Search, FollowUp::Search, FollowUp::Search},
    {kMotorolaNmea, FollowUp::Search, FollowUp::Search, FollowUp::Search},
    {kUnnamedType, FollowUp::Search, FollowUp::Search, FollowUp::Search},
};

}  // namespace

void CReceiverEngine::AfterSettingsDialog(SettingsFollowUp which) {
  // While a search runs (or before the first), it sends the settings itself.
  if (SearchInProgress()) return;
  for (const auto& row : kFollowUps) {
    if (row.type != InterfaceType()) continue;
    const FollowUp action = which == SettingsFollowUp::ReferenceLocation ? row.reference
                            : which == SettingsFollowUp::Timing          ? row.timing
                                                                         : row.modes;
    if (action == FollowUp::Search) {
      SearchReceiver();
    } else if (action == FollowUp::Send) {
      if (which == SettingsFollowUp::ReferenceLocation) SendReferencePosition();
      if (which == SettingsFollowUp::Timing) ApplyTimingSettings();
      if (which == SettingsFollowUp::ReceiverModes) ApplyReceiverModes();
    }
    return;
  }
}

void CReceiverEngine::ApplyTimingSettings() {
  const int type = InterfaceType();
  if (type != kMotorolaBinary && type != kCmcAllstar) return;
  const TimingCommandValues& t = timing_;
  const int model = state_.receiverModel;
  SetGpsTimeOffsets(state_.gpsTime, t, OffsetFormOf(model));

  static constexpr OncoreModelSet kNanosecondOffsetModels{3, 4, 5, 8, 9, 17, 18, 20, 21, 22, 23, 24};
  if (model == kModelCmcSuperstar || model == kModelCmcAllstar) {
    CommandBytes c = CommandBytes::Cmc(kCmcTimingParameters);
    c.U32(t.cableDelayNs).U8(CmcOffsetSteps(t)).Repeat(0, 3).Repeat(0xFF, 4).U8(2);
    if (t.traimLimitNs > 0)
      c.U8(t.killPpsOnFail ? 3 : 0).U8(static_cast<unsigned>(t.traimLimitNs * 0.1));
    else
      c.Repeat(0, 2);
    SendCommand(c.Repeat(0xFF, 12));
  } else if (kNanosecondOffsetModels.Contains(model)) {
    SendCommand(CommandBytes::Oncore("Ay").U32(t.offsetNs));
    SendCommand(CommandBytes::Oncore("Az").U32(t.cableDelayNs));
  } else {
    SendCommand(CommandBytes::Oncore("Ax").U16(static_cast<unsigned>(t.coarseMs)));
    SendCommand(CommandBytes::Oncore("Ay").U32(t.fineNs));
    SendCommandWaitReply(CommandBytes::Oncore("Az").U32(t.cableDelayNs));
  }

  // The T-RAIM commands are Oncore commands; a CMC receiver has its limit
  // in the timing message above.
  if (type != kMotorolaBinary) return;
  const bool gClass = kM12ClassModels.Contains(model);
  auto& traim = state_.traimSetup;
  if (state_.hasTraim) {
    if (t.traimLimitNs > 0) {
      traim.enabled = 1;
      traim.limit = static_cast<int>(t.traimLimitNs * 0.01);
      traim.control = t.killPpsOnFail ? 3 : 1;
    } else {
      traim.enabled = 0;
      traim.limit = 10;
      traim.control = 1;
    }
    SendCommand(BuildTraimCommand(state_.channelCount));
    state_.traimReportPending = true;
    if (gClass) {
      SendCommand(Oncore("Gc", traim.control));
      SendCommand(Oncore("Ge", traim.enabled));
      SendCommand(CommandBytes::Oncore("Gf").U16(static_cast<unsigned>(std::clamp(traim.limit, 3, 10000))));
    }
  } else if (gClass) {
    SendCommand(Oncore("Gc", t.killPpsOnFail ? 2 : 1));
  }
}

std::string CReceiverEngine::BuildTraimCommand(int channels) const {
  const auto& traim = state_.traimSetup;
  if (channels > 8) return CommandBytes::Oncore("Hn").U8(traim.rate);
  return CommandBytes::Oncore(channels == 8 ? "En" : "Bn")
      .U8(traim.rate)
      .U8(traim.enabled)
      .U16(static_cast<unsigned>(traim.limit))
      .U8(traim.control)
      .U8(0).U8(0).U8(1).Repeat(0, 7);
}

// --- Reference position ----------------------------------------------------------------------

void CReceiverEngine::SendReferencePosition() {
  const Position ref = navigation_ ? navigation_->GetReferenceLocation() : Position{};
  const RxModeSettings& m = rxModes_;
  switch (InterfaceType()) {
    case kMotorolaBinary: {
      const std::int32_t lat = MilliArcSeconds(ref.latitude);
      const std::int32_t lon = MilliArcSeconds(ref.longitude);
      const auto height = static_cast<std::int32_t>(
          std::clamp(static_cast<std::int64_t>(ref.gpsAltitude * 100.0), std::int64_t{-100'000},
                     std::int64_t{1'800'000}));
      const bool holdModes = state_.channelCount >= 12 && m.gpsMode >= 1 && m.gpsMode <= 2;
      if (holdModes) SendCommand(Oncore("Gd", 0));
      if (kM12ClassModels.Contains(state_.receiverModel)) {
        SendCommand(CommandBytes::Oncore("Ga").I32(lat).I32(lon).I32(height).U8(0));
      } else {
        SendCommand(CommandBytes::Oncore("Ad").I32(lat));
        SendCommand(CommandBytes::Oncore("Ae").I32(lon));
        SendCommand(CommandBytes::Oncore("Af").I32(height).U8(0));
      }
      SendCommand(CommandBytes::Oncore("As").I32(lat).I32(lon).I32(height).U8(0));
      SendCommand(CommandBytes::Oncore("Au").I32(height).U8(0));
      if (holdModes) SendCommand(Oncore("Gd", m.gpsMode == kGpsMode2d ? 2 : 1));
      return;
    }
    case kCmcAllstar:
      SendCommand(CommandBytes::Cmc(kCmcOperatingMode)
                      .Text(CmcLinkPassword(profile_))
                      .F64(ref.gpsAltitude)
                      .F64(ref.latitude * kRadiansPerDegree)
                      .F64(ref.longitude * kRadiansPerDegree));
      return;
    case kGarminNmea: {
      ApplyReceiverModes();
      const double lat = std::abs(ref.latitude), lon = std::abs(ref.longitude);
      const auto latDeg = static_cast<unsigned>(lat), lonDeg = static_cast<unsigned>(lon);
      const CivilTime now = BrokenDown(clock_.RealtimeNs());
      // No receiver command: "A" is an auto-locate on the GPS 18 and 16
      // (190-00307-00 Rev. D, 4.1.2) but a cold start on the 18x and 16x
      // (190-00879-08 Rev. B, 4.1.2), which would throw away the almanac;
      // the position and time alone restart the acquisition on all of them.
      SendCommand(fmt::sprintf("$PGRMI,%02u%06.3f,%c,%03u%06.3f,%c,%02u%02u%02u,%02u%02u%02u,", latDeg,
                               (lat - latDeg) * 60.0, ref.latitude < 0 ? 'S' : 'N', lonDeg,
                               (lon - lonDeg) * 60.0, ref.longitude < 0 ? 'W' : 'E', now.day, now.month,
                               now.year % 100, now.hour, now.minute, now.second));
      return;
    }
    default: return;
  }
}

// --- Measurement output ------------------------------------------------------------------------

void CReceiverEngine::SetMeasurementOutput(bool on) {
  if (InterfaceType() != kMotorolaBinary) return;
  SendCommand(Oncore(state_.channelCount > 7 ? "Eg" : "Bg", on ? 1 : 0));
  SendCommand(Oncore("Bi", on ? 1 : 0));
}

}  // namespace qor32
