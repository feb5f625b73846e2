// Finding out what is attached to the port and bringing it into the state the
// program needs: the probes of each receiver family, the family set-ups, and
// the description shown in the status bar. Everything here runs on the engine
// thread; events that arrive meanwhile wait their turn in the queue.
#include <fmt/printf.h>

#include <algorithm>
#include <initializer_list>

#include "engine/ReceiverEngine.h"
#include "protocols/Decoders.h"
#include "protocols/oncore/OncoreModels.h"
#include "receiver/CommandBytes.h"
#include "receiver/OncoreIdentity.h"

namespace qor32 {
namespace {

using std::chrono::milliseconds;

constexpr const char* kNotFoundText =
    "GPS Receiver not found.  Go to the menu and select\n"
    "Edit/Set Serial Port. There you can probe for serial \n"
    "ports, set a different port number and/or select a \n"
    "different receiver type (or Search).";

constexpr unsigned kMotorolaNmeaRate = 4800;
constexpr unsigned kMotorolaBinaryRate = 9600;
constexpr unsigned kLoranRate = 1200;
// How often the first ZDA request after the switch to NMEA is sent.
constexpr int kZdaAttempts = 3;
constexpr unsigned kGarminRates[] = {4800, 9600};
// A Superstar II leaves the factory at 9600 bit/s; its message 72 sets the
// port to any of 300 to 38400 (gpsd, drivers/driver_superstar2.c,
// superstar2_set_speed: the rate in units of 300), so a unit set up by
// another program may be at any of them. The likeliest first.
constexpr unsigned kCmcRates[] = {9600, 19200, 38400, 4800};

// Garmin's sensors take commands one at a time: gpsd's Garmin driver sends
// one per sentence received, since "receivers like the Garmin GPS-10 don't
// handle having a lot of probes shoved at them" (drivers/drivers.c,
// garmin_nmea_event_hook).
constexpr milliseconds kGarminCommandSpacing{150};
// The enabled sentences come with the next second's output; a sensor set to
// a slower output (PGRMC1 field 1, up to 900 s) is not one we set up.
constexpr milliseconds kGarminOutputLimit{3000};

std::string Oncore(std::string_view id, unsigned byte) { return CommandBytes::Oncore(id).U8(byte); }

std::string Bytes(std::initializer_list<unsigned> bytes) {
  std::string out;
  for (unsigned b : bytes) out += static_cast<char>(b);
  return out;
}

// Models whose channel count is known without asking, for a set-up that
// skips the channel probes.
int ChannelsOfModel(int model, int current) {
  static constexpr OncoreModelSet kTwelve{3, 4, 5, 18, 21, 22, 23, 24};
  static constexpr OncoreModelSet kSix{6, 11};
  static constexpr OncoreModelSet kKeep{12, 13, 14, 15, 16, 19};
  if (kTwelve.Contains(model)) return 12;
  if (kSix.Contains(model)) return 6;
  if (kKeep.Contains(model)) return current;
  return 8;
}

// The Motorola sentences switched off before the NMEA probe listens for ZDA.
constexpr const char* kMotorolaNmeaQuiet[] = {"$PMOTG,RMC,0000", "$PMOTG,GGA,0000",
                                              "$PMOTG,GSA,0000", "$PMOTG,GSV,0000",
                                              "$PMOTG,GLL,0000", "$PMOTG,VTG,0000"};
// What a Motorola receiver in NMEA mode sends once set up.
constexpr const char* kMotorolaNmeaOutputs[] = {"$PMOTG,GLL,0000", "$PMOTG,VTG,0000",
                                                "$PMOTG,GGA,0001", "$PMOTG,GSA,0001",
                                                "$PMOTG,GSV,0001", "$PMOTG,RMC,0001"};
constexpr const char* kGarminOutputs[] = {"$PGRMO,GPGSA,1", "$PGRMO,GPGSV,1", "$PGRMO,GPRMC,1",
                                          "$PGRMO,PGRMT,1", "$PGRMO,PGRME,1"};
// A sensor echoes a $PGRMC it takes, and answers one it refuses with its
// settings in force, as a $PGRMC too (GPS 18x Technical Specifications,
// 190-00879-08 Rev. B, 4.1.3; GPS 16x, 190-00228-08, 4.1.3): either way a
// "$PGRMC" comes back. $PGRMO is echoed by no manual, and gpsd never waits
// for one.
constexpr const char* kGarminProbe = "$PGRMC,A,0,100,,,,,,A,,1,2,8,30";
// The settings in force, asked for without changing them (the same
// section); gpsd probes a Garmin with it (drivers/drivers.c).
constexpr const char* kGarminQuery = "$PGRMCE";

}  // namespace

// --- Start and search ------------------------------------------------------------

void CReceiverEngine::StartReceiver(bool quiet) {
  LoadRxModes();
  state_.receiverNotFound = false;
  if (!SearchReceiver()) {
    state_.receiverNotFound = true;
    // A search cut short by closing found nothing to tell: a box opened now
    // would outlive the main window.
    if (!quiet && !closing_.load()) ui_.ShowMessage(MessageIcon::Warning, kNotFoundText);
  }
}

bool CReceiverEngine::SearchReceiver() {
  ui_.SetBusy(true);
  if (navigation_) navigation_->SaveAverages();
  state_.gpsUtcOffset = 0;
  state_.leapPending = -1;
  state_.leapDay.reset();
  // Whatever receiver answers carries no offset until it is sent one or
  // reports its own.
  ClearGpsTimeOffsets(state_.gpsTime);

  SetSearchInProgress(true);
  state_.logSecond = false;
  for (ChannelTable* table :
       {&state_.channels, &state_.channelsShown, &state_.channelsSorted, &state_.channelsSpare})
    table->fill(emptyChannel);
  ui_.SetReceiverIdText("");
  SetAntennaStatus(-1);
  SetPositionMode(-1);
  for (int row : {19, 20, 21}) SetSatelliteCell(row, 1, "");
  FlushSatelliteCells();

  if (!SetPortRate(state_.serial.baudRate)) {
    ui_.SetBusy(false);
    return false;  // no port: received messages stay undispatched
  }
  if (InterfaceType() != kMotorolaBinary && (rxModes_.emulatePvt6 || rxModes_.gpsRxInLocalTime)) {
    RxModeSettings modes = rxModes_;
    modes.emulatePvt6 = false;
    modes.gpsRxInLocalTime = false;
    SetRxModes(modes);
  }

  configuredRate_ = textModeRate_ = state_.serial.baudRate;
  int found = InterfaceType();
  // A type chosen by hand that does not answer at the stored rate is looked
  // for at its family's other rates; what answers is kept for the next start.
  if (found == kMotorolaLoran || found == kMotorolaNmea || found == kMotorolaBinary) {
    if (ProbeType(found)) {
      SetStatusMessage("");
    } else if (auto hit = ProbeMotorola()) {
      found = hit->type;
      AdoptFound(*hit, false);
    }
  } else if (found == kGarminNmea && !state_.minimizeInit) {
    if (!ProbeType(found))
      if (auto hit = ProbeGarmin()) AdoptFound(*hit, false);
  } else if (found == kCmcAllstar && !state_.minimizeInit) {
    if (!ProbeType(found))
      if (auto hit = ProbeCmc()) AdoptFound(*hit, false);
  } else if (found == kSearch) {
    SetStatusMessage("Initialization: Searching for GPS Receiver...");
    const std::optional<FoundReceiver> hit = AutoSearch();
    found = hit ? hit->type : kMotorolaBinary;
    SetInterfaceType(found);
    portSettings_.receiverTypeName = std::string(InterfaceTypeInfoOf(found).name);
    profile_.WriteString(kGpsInterfaceSection, "QOR Mode", portSettings_.receiverTypeName);
    if (hit) AdoptFound(*hit, true);
  }
  SetAntennaStatus(-1);
  SetPositionMode(-1);

  if (found == kGenericNmea) return SetUpGenericNmea();
  if (found == kGarminNmea) return SetUpGarmin();
  if (InterfaceType() == kCmcRxOnly || InterfaceType() == kCmcAllstar) return SetUpCmc(InterfaceType());
  if (found == kMotorolaBinaryRxOnly) return SetUpRxOnly(found);
  return SetUpMotorola(found);
}

// --- Probes ---------------------------------------------------------------------------

std::optional<CReceiverEngine::FoundReceiver> CReceiverEngine::AutoSearch() {
  if (auto found = ProbeMotorola()) return found;
  if (auto found = ProbeGarmin()) return found;
  return ProbeCmc();
}

void CReceiverEngine::AdoptFound(const FoundReceiver& found, bool storeType) {
  // A receiver in NMEA or LORAN mode is switched by its set-up, which
  // starts from the rate it answered at.
  const unsigned rate = found.type == kMotorolaNmea || found.type == kMotorolaLoran ? textModeRate_ : found.rate;
  configuredRate_ = rate;
  ApplyRate(rate);
  const auto index = std::find(kPortRates.begin(), kPortRates.end(), rate);
  if (index != kPortRates.end()) {
    portSettings_.rateIndex = static_cast<int>(index - kPortRates.begin());
    profile_.WriteInt(kGpsInterfaceSection, "Port Rate", portSettings_.rateIndex);
  }
  if (storeType) {
    portSettings_.receiverTypeName = std::string(InterfaceTypeInfoOf(found.type).name);
    profile_.WriteString(kGpsInterfaceSection, "QOR Mode", portSettings_.receiverTypeName);
  }
}

std::optional<CReceiverEngine::FoundReceiver> CReceiverEngine::ProbeMotorola() {
  if (state_.minimizeInit) return std::nullopt;
  const int rememberedType = InterfaceType();
  const unsigned rememberedRate = state_.serial.baudRate;
  SetSearchInProgress(true);

  std::optional<FoundReceiver> found;
  SetInterfaceType(kMotorolaNmea);
  ApplyRate(kMotorolaNmeaRate);
  for (const char* command : kMotorolaNmeaQuiet) SendCommand(command);
  link_.receiveList.RemoveAll();
  if (SendCommandWaitReply("$PMOTG,ZDA,0001")) {
    found = FoundReceiver{kMotorolaNmea, kMotorolaNmeaRate};
    textModeRate_ = kMotorolaNmeaRate;
  }

  if (!found && !closing_.load()) {
    SetInterfaceType(kMotorolaBinary);
    ApplyRate(kMotorolaBinaryRate);
    if (SendCommandWaitReply("@@Cj")) found = FoundReceiver{kMotorolaBinary, kMotorolaBinaryRate};
  }
  if (!found && !closing_.load()) {
    SetInterfaceType(kMotorolaLoran);
    ApplyRate(kLoranRate);
    if (SendCommandWaitReply("T0")) {
      found = FoundReceiver{kMotorolaLoran, kLoranRate};
      textModeRate_ = kLoranRate;
    }
  }
  SetInterfaceType(rememberedType);
  ApplyRate(rememberedRate);
  return found;
}

std::optional<CReceiverEngine::FoundReceiver> CReceiverEngine::ProbeGarmin() {
  SetSearchInProgress(true);
  const int rememberedType = InterfaceType();
  const unsigned rememberedRate = state_.serial.baudRate;
  SetInterfaceType(kGarminNmea);
  std::optional<FoundReceiver> found;
  for (unsigned rate : kGarminRates) {
    if (closing_.load()) break;
    ApplyRate(rate);
    link_.receiveList.RemoveAll();
    if (SendCommandWaitReply(kGarminProbe)) {
      found = FoundReceiver{kGarminNmea, rate};
      break;
    }
  }
  if (!found) {
    SetInterfaceType(rememberedType);
    ApplyRate(rememberedRate);
  }
  return found;
}

std::optional<CReceiverEngine::FoundReceiver> CReceiverEngine::ProbeCmc() {
  SetSearchInProgress(true);
  const int rememberedType = InterfaceType();
  const unsigned rememberedRate = state_.serial.baudRate;
  for (unsigned rate : kCmcRates) {
    if (closing_.load()) break;
    if (ProbeCmcAt(rate)) return FoundReceiver{kCmcAllstar, rate};
  }
  SetInterfaceType(rememberedType);
  ApplyRate(rememberedRate);
  return std::nullopt;
}

bool CReceiverEngine::ProbeCmcAt(unsigned rate) {
  SetInterfaceType(kCmcAllstar);
  ApplyRate(rate);
  return ProbeType(kCmcAllstar);
}

bool CReceiverEngine::ProbeType(int type) {
  const bool rememberedSearch = SearchInProgress();
  const int rememberedType = InterfaceType();
  SetSearchInProgress(true);
  link_.receiveList.RemoveAll();
  bool result = false;
  switch (type) {
    case kMotorolaNmea:
      SetInterfaceType(kMotorolaNmea);
      result = SendCommandWaitReply("$PMOTG,ZDA,0001");
      break;
    case kMotorolaBinary:
      SetInterfaceType(kMotorolaBinary);
      result = SendCommandWaitReply("@@Cj");
      break;
    case kMotorolaBinaryRxOnly:
    case kGenericNmea:
    case kCmcRxOnly:
    case kSearch:
      result = true;
      break;
    case kGarminNmea:
      SetInterfaceType(kGarminNmea);
      link_.receiveList.RemoveAll();
      result = SendCommandWaitReply(kGarminQuery);
      break;
    case kCmcAllstar:
      SetInterfaceType(kCmcAllstar);
      link_.receiveList.RemoveAll();
      result = SendCommandWaitReply(Bytes({0x01, 0x2D, 0xD2, 0x00}));
      break;
    default:
      break;
  }
  SetSearchInProgress(rememberedSearch);
  SetInterfaceType(rememberedType);
  return result;
}

// --- Family set-ups -------------------------------------------------------------------

void CReceiverEngine::ResetIdentity(int model) {
  state_.receiverModel = model;
  state_.firmwareVersion = 0;
  state_.firmwareVersionText.clear();
  state_.channelCount = state_.realChannelCount = -1;
  state_.hasDgps = state_.hasTraim = state_.plusModel = false;
}

void CReceiverEngine::TakeHandChosenIdentity() {
  const ReceiverIdentityRecord& id = portSettings_.receiverSelection;
  state_.receiverModel = id.receiverModel;
  state_.firmwareVersion = id.firmwareVersion;
  state_.firmwareVersionText = id.firmwareVersionText;
  state_.channelCount = state_.realChannelCount = id.channelCount;
  state_.hasDgps = id.hasDgps;
  state_.hasTraim = id.hasTraim;
  state_.plusModel = false;
}

bool CReceiverEngine::ApplyRate(unsigned rate) {
  state_.serial.baudRate = rate;
  return SetPortRate(rate);
}

void CReceiverEngine::DrainThrough(Decoder decoder) {
  while (!link_.receiveList.IsEmpty() && !closing_.load()) {
    const std::string message = link_.receiveList.RemoveHead();
    if (decoder == Decoder::Oncore) DecodeOncoreMessage(*this, message);
    if (decoder == Decoder::Cmc) DecodeCmcMessage(*this, message);
  }
}

bool CReceiverEngine::SetUpGenericNmea() {
  ResetIdentity(kModelGenericNmea);
  SetStatusMessage("Generic NMEA GPS Receiver");
  SetInterfaceType(kGenericNmea);
  if (!ApplyRate(configuredRate_)) return SetupFailed("Generic NMEA Mode - ERROR: COM port setup failure");
  return SetupSucceeded(kGenericNmea, true);
}

bool CReceiverEngine::SetUpGarmin() {
  ResetIdentity(kModelGarmin);
  SetStatusMessage("Initialization: Set up Garmin GPS Receiver...");
  if (navigation_) navigation_->SetTimingErrorTerms(500, 500);
  SetInterfaceType(kGarminNmea);
  if (!ApplyRate(configuredRate_)) return SetupFailed("Garmin Mode - ERROR: COM port setup failure");
  if (!state_.minimizeInit) {
    // All sentences off, then GGA on: the first GGA that comes is the
    // sensor's answer (no manual promises an echo of $PGRMO); one that
    // sends nothing is asked for its settings, which every manual answers.
    SendGarminCommand("$PGRMO,,2");
    link_.receiveList.RemoveAll();
    SendGarminCommand("$PGRMO,GPGGA,1");
    if (!WaitForNmeaSentence("GGA", kGarminOutputLimit) && !SendCommandWaitReply(kGarminQuery))
      return SetupFailed("Garmin Mode - ERROR: GPS Receiver Not Found");
    ui_.AppendReceiverId("");
    if (navigation_ && navigation_->LoadReferenceOnStart() && navigation_->ReferenceChosen()) SendReferencePosition();
    for (const char* command : kGarminOutputs) SendGarminCommand(command);
  }
  ui_.AppendReceiverId("");
  SetStatusMessage("Ready - Garmin NMEA Mode");
  SetPositionMode(0);
  return SetupSucceeded(kGarminNmea, true);
}

void CReceiverEngine::SendGarminCommand(const std::string& command) {
  SendCommand(command);
  Pause(kGarminCommandSpacing);
}

bool CReceiverEngine::WaitForNmeaSentence(std::string_view formatter, milliseconds limit) {
  const std::int64_t start = clock_.MonotonicNs();
  const std::int64_t limitNs = limit.count() * 1'000'000;
  while (!closing_.load() && !linkDown_ && !link_.linkFailed.load() && clock_.MonotonicNs() - start < limitNs) {
    while (!link_.receiveList.IsEmpty()) {
      const std::string message = link_.receiveList.RemoveHead();
      if (message.size() < 7 || message[0] != '$') continue;
      DecodeNmeaSentence(*this, message);
      if (std::string_view(message).substr(3, 3) == formatter) return true;
    }
    if (!Pause(milliseconds(10))) break;
  }
  return false;
}

bool CReceiverEngine::SetUpCmc(int type) {
  ResetIdentity(kModelCmcSuperstar);
  SetStatusMessage("Initialization: Set up CMC GPS Receiver...");
  state_.channelCount = state_.realChannelCount = 12;
  if (navigation_) navigation_->SetTimingErrorTerms(500, 500);
  if (!ApplyRate(configuredRate_)) return SetupFailed("CMC ERROR: COM port setup failure");
  if (type == kCmcRxOnly) {
    SetStatusMessage("CMC Superstar Rx Only");
    return SetupSucceeded(type, true);
  }
  SetStatusMessage("CMC Superstar");
  // The set-up's result is the identification's answer, as for an Oncore
  // receiver: the replies to the report requests that follow are known only
  // by texts built while the raw data window is open.
  bool answered = true;
  if (!state_.minimizeInit) {
    DrainThrough(Decoder::Cmc);
    answered = SendCommandWaitReply(Bytes({0x01, 0x2D, 0xD2, 0x00}));
    SetPositionMode(0);
    SendCmcRequests();
  }
  return SetupSucceeded(type, answered);
}

// The requests after the identification: status and configuration reports,
// then the settings, then the timing reports.
void CReceiverEngine::SendCmcRequests() {
  for (auto command : {Bytes({0x01, 0x06, 0xF9, 0x00}), Bytes({0x01, 0x15, 0xEA, 0x00}),
                       Bytes({0x01, 0x2B, 0xD4, 0x00}), Bytes({0x01, 0x30, 0xCF, 0x00}),
                       Bytes({0x01, 0x31, 0xCE, 0x00})})
    SendCommand(command);
  // Requests without data: a byte after the length would throw the sum off
  // and the receiver would not hear them.
  SendCommandWaitReply(Bytes({0x01, 0x32, 0xCD, 0x00}));
  SendCommandWaitReply(Bytes({0x01, 0x33, 0xCC, 0x00}));
  SendCommand(Bytes({0x01, 0x71, 0x8E, 0x00}));
  ApplyReceiverModes();
  state_.hasTraim = true;
  ApplyTimingSettings();
  for (auto command : {Bytes({0x01, 0x94, 0x6B, 0x00}), Bytes({0x01, 0xA1, 0x5E, 0x00}),
                       Bytes({0x01, 0xF1, 0x0E, 0x00})})
    SendCommand(command);
}

// "Rx Only": the receiver is never spoken to; its identity is the one chosen
// by hand.
bool CReceiverEngine::SetUpRxOnly(int type) {
  TakeHandChosenIdentity();
  SetInterfaceType(type);
  const bool rateApplied = ApplyRate(configuredRate_);
  DrainThrough(Decoder::Oncore);
  if (!rateApplied) return SetupFailed("Motorola Rx ERROR: COM port setup failure");
  return SetupSucceeded(type, true);
}

bool CReceiverEngine::SetUpMotorola(int found) {
  ResetIdentity(kModelM12M);  // provisional until "@@Cj" answers
  SetStatusMessage("Initialization: Set up Motorola GPS Receiver...");
  if (navigation_) navigation_->SetTimingErrorTerms(10, 100);
  const unsigned rememberedRate = state_.serial.baudRate;
  const int rememberedType = InterfaceType();
  auto restore = [&] {
    state_.serial.baudRate = rememberedRate;
    SetInterfaceType(rememberedType);
  };

  // A receiver in NMEA or LORAN mode is told to switch to binary at the
  // rate it answered at; it then talks binary at the binary rate.
  if (found == kMotorolaLoran || found == kMotorolaNmea) {
    if (!ApplyRate(textModeRate_)) {
      restore();
      return SetupFailed(found == kMotorolaLoran ? "Motorola LORAN ERROR: COM port setup failure"
                                                 : "Motorola NMEA ERROR: COM port setup failure");
    }
    SendCommand(found == kMotorolaLoran ? "BIN" : "$PMOTG,FOR,0");
    state_.serial.baudRate = kMotorolaBinaryRate;
  }
  if (!SetPortRate(state_.serial.baudRate)) {
    restore();
    return SetupFailed("Motorola Binary ERROR: COM port setup failure");
  }

  SetInterfaceType(kMotorolaBinary);
  SendCommandWaitReply(std::string("@@Wb\x00\x00", 6));
  state_.firmwareVersion = 0;
  state_.firmwareVersionText.clear();

  const bool identified = SendCommandWaitReply("@@Cj") || SendCommandWaitReply("@@Cj");
  if (!identified) {
    restore();
    SetPortRate(state_.serial.baudRate);
    SetStatusMessage("ERROR: Motorola GPS Receiver Not Found");
    ui_.SetBusy(false);
    return SetupSucceeded(found, false);
  }

  const int model = state_.receiverModel;
  const bool gClass = kM12ClassModels.Contains(model);
  if (state_.minimizeInit) {
    state_.channelCount = ChannelsOfModel(model, state_.channelCount);
  } else {
    SendCommand(Oncore("Cg", 1));
    SendCommand(Oncore("Ba", 0));
    SendCommand(Oncore("Ea", 0));
    if (model == kModelSsr6Tf || model == kModelSsr6Tr) {
      state_.channelCount = 12;
      SendCommand(Oncore("Ha", 0));
    } else if (!SendCommandWaitReply(Oncore("Ha", 0)) && !SendCommandWaitReply(Oncore("Ea", 0)) &&
               !SendCommandWaitReply(Oncore("Ba", 0))) {
      state_.channelCount = 6;
    }
  }
  state_.realChannelCount = state_.channelCount;

  SendCommandWaitReply(Oncore("Hb", 0));
  for (const char* id : {"Bb", "Bk", "Ek", "Bl"}) SendCommand(Oncore(id, 0));
  SendCommandWaitReply(Oncore("Bh", 0));  // the DGPS probe
  for (const char* id : {"Bg", "Eg", "Bi"}) SendCommand(Oncore(id, 0));
  SendCommand(gClass ? std::string("@@Gj") : Oncore("Bj", 0));
  SendCommand(Oncore("Bo", 1));
  if (gClass) SendCommand(Oncore("AQ", 1));
  if (navigation_ && navigation_->LoadReferenceOnStart() && navigation_->ReferenceChosen()) SendReferencePosition();
  ApplyReceiverModes();

  static constexpr OncoreModelSet kGtFamily{kModelGt, kModelGtPlus, kModelSl};
  static constexpr OncoreModelSet kKeepTerms{12, 13, 14, 15, 16, 19};
  if (navigation_ && !kKeepTerms.Contains(model))
    navigation_->SetTimingErrorTerms(10, kGtFamily.Contains(model) ? 500 : 100);
  ApplyTimingSettings();

  switch (rememberedType) {
    case kMotorolaNmea: {
      Pause(milliseconds(1000));
      while (!link_.receiveList.IsEmpty() && !closing_.load()) {
        DecodeOncoreMessage(*this, link_.receiveList.RemoveHead());
        Pause(milliseconds(100));
      }
      SendCommand(Oncore("Ci", 1));
      if (!ApplyRate(textModeRate_)) return SetupFailed("Motorola NMEA ERROR: COM port setup failure");
      SetInterfaceType(kMotorolaNmea);
      // The unit switches within the second that reads "@@Ci" and starts
      // with every sentence off; a ZDA request sent while it switches is
      // lost, so it goes again until a sentence comes back.
      for (int attempt = 0; attempt < kZdaAttempts && !closing_.load(); ++attempt)
        if (SendCommandWaitReply("$PMOTG,ZDA,0001")) break;
      for (const char* command : kMotorolaNmeaOutputs) SendCommand(command);
      SetStatusMessage(ReceiverDescription(true, false));
      break;
    }
    case kMotorolaBinary:
      state_.serial.baudRate = rememberedRate;
      SetInterfaceType(kMotorolaBinary);
      SendCommand(Oncore("Bb", 1));
      if (gClass) SendCommand("@@Gk******");
      break;
    case kMotorolaLoran:
      Pause(milliseconds(1000));
      SendCommand(Oncore("Ci", 2));
      if (!ApplyRate(textModeRate_)) return SetupFailed("Motorola LORAN ERROR: COM port setup failure");
      SetInterfaceType(kMotorolaLoran);
      // The LORAN start command goes out as it is: no checksum, no echo.
      link_.transmitList.AddTail("T1");
      link_.transmitWork->Leave(1);
      SetStatusMessage("Ready - Loran Mode");
      break;
    default:
      break;
  }
  return SetupSucceeded(found, true);
}

// --- Tails and the description ----------------------------------------------------------

bool CReceiverEngine::SetupSucceeded(int found, bool result) {
  if (InterfaceType() == kMotorolaBinary || InterfaceType() == kMotorolaBinaryRxOnly) {
    SetStatusMessage(ReceiverDescription(false, found == kMotorolaBinaryRxOnly));
    ShowTickOn();
    ShowTickOff();
  }
  state_.foundType = found;
  profile_.WriteInt(kViewSection, "Mode", found);
  if (navigation_) navigation_->LoadAverages();
  // A label decoded while the search ran waits for an edge that was never
  // taken: the first edge after the search must not set the clock by it.
  state_.tickConsumed = true;
  SetSearchInProgress(false);
  PublishIdentity();
  link_.receiveReady->Leave(1);
  link_.ppsReady->Leave(1);
  ui_.SetBusy(false);
  return result;
}

bool CReceiverEngine::SetupFailed(const std::string& error) {
  state_.tickConsumed = true;
  SetSearchInProgress(false);
  SetStatusMessage(error);
  PublishIdentity();
  // Messages that arrive from now on are decoded by the type in force.
  ReleaseReceiveSide();
  ui_.SetBusy(false);
  return false;
}

std::string CReceiverEngine::ReceiverDescription(bool nmea, bool rxOnly) const {
  const std::string_view name = OncoreModelNameOf(state_.receiverModel);
  std::string shownName(name);
  if (!nmea && state_.plusModel && state_.receiverModel >= kModelSsr6Tf &&
      state_.receiverModel <= kModelSsrM8T)
    shownName += "+";
  const char* brand = "Motorola ";
  if (name == "CNXT/NVMN" || name == "SIGNAV") brand = "";
  if (name == "M12M" || name == "TX Oncore") brand = "i-Lotus ";
  if (name == "SSR-M8F" || name == "SSR-M8T") brand = "Synergy ";
  const int channels = std::max(state_.channelCount, 0);
  std::string text = fmt::sprintf(nmea ? "%s%s, NMEA Mode, %i ch, V%s" : "%s%s, Bin, %i ch, V%s",
                                  brand, shownName, channels, state_.firmwareVersionText);
  if (!nmea && rxOnly) text += ", Rx Only";
  if (state_.hasDgps) text += ", has DGPS";
  if (state_.hasTraim) text += ", TRAIM";
  if (!nmea && rxModes_.emulatePvt6) text += ", PVT6 Mode";
  if (!nmea && rxModes_.gpsRxInLocalTime) text += ", Local Time Mode";
  return text;
}

}  // namespace qor32
