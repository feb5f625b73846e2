// The engine's side of the gpsd server: each second's report and each
// received message, copied for the server's thread.
//
// A second is reported as soon as its time message is decoded through, as
// gpsd reports at the end of a receiver's cycle: fixTime has then moved on
// to the label of the coming edge, and the fix, the satellites and the time
// message belong to the second before it. The 1PPS edge that began that
// second was taken by its tick before; a second without one reports none.
#include <chrono>

#include "engine/ReceiverEngine.h"
#include "link/PortChoices.h"

namespace qor32 {
namespace {

using namespace std::chrono_literals;

constexpr std::int64_t kNsPerSecond = 1'000'000'000;

std::int64_t NsOf(UtcSeconds t) { return std::int64_t{t.time_since_epoch().count()} * kNsPerSecond; }

// After 1970, and before 2262, where nanoseconds since 1970 pass 64 bits.
bool Valid(UtcSeconds t) {
  constexpr std::int64_t kLastSecond = 9'214'646'399;  // 2261-12-31 23:59:59
  return t.time_since_epoch().count() > 0 && t.time_since_epoch().count() <= kLastSecond;
}

}  // namespace

void CReceiverEngine::FeedGpsdMessage(const std::string& message) {
  if (!gpsdFeed_->Serving()) return;
  if (gpsdFeed_->WantsMessages()) {
    const Decoder decoder = InterfaceTypeInfoOf(InterfaceType()).decoder;
    gpsdFeed_->Message({message, decoder == Decoder::Nmea || decoder == Decoder::LoranCheck});
  }
  // The message that set a new label is the second's time message.
  if (state_.fixTime != gpsdLabel_) {
    gpsdLabel_ = state_.fixTime;
    SendGpsdSecond(clock_.RealtimeNs());
  }
}

void CReceiverEngine::NoteGpsdEdge() {
  if (state_.messageDriven) return;
  gpsdEdgeLabel_ = state_.fixTime;
  gpsdEdge_ = GpsdTimeMark{NsOf(state_.fixTime) + std::int64_t{state_.gpsTime.EpochOffsetMs()} * 1'000'000,
                           markNs_, edgeJitter_.Precision()};
}

GpsdDevice CReceiverEngine::GpsdDeviceNow() const {
  GpsdDevice device;
  const std::string& port = portSettings_.portName;
  if (port == kTcpIpPortName)
    device.path = "tcp://" + portSettings_.tcpAddress;
  else if (port == kReplayPortName && !portSettings_.replayFile.empty())
    device.path = portSettings_.replayFile;
  else if (port == kSimulatorPortName || port == kReplayPortName)
    device.path = port;
  else
    device.path = state_.devicePath;
  const int type = InterfaceType();
  const Decoder decoder = InterfaceTypeInfoOf(type).decoder;
  device.binary = decoder == Decoder::Oncore || decoder == Decoder::Cmc;
  const bool oncore = type == kMotorolaBinary || type == kMotorolaBinaryRxOnly || type == kMotorolaNmea;
  if (oncore && state_.receiverModel != 0) {
    // "Motorola M12+, Bin, 12 ch, V2.0, TRAIM": the model, then the rest.
    const std::string description = ReceiverDescription(type == kMotorolaNmea, type == kMotorolaBinaryRxOnly);
    const std::size_t comma = description.find(", ");
    device.driver = description.substr(0, comma);
    if (comma != std::string::npos) device.subtype = description.substr(comma + 2);
  } else if (const auto name = ReceiverTypeName(type)) {
    device.driver = std::string(*name);
  }
  if (port != kTcpIpPortName) {
    device.bps = state_.serial.baudRate;
    // Driver codes 0 none, 1 odd, 2 even, 3 mark, 4 space.
    device.parity = !state_.serial.parityEnabled ? 'N' : state_.serial.parity == 1 ? 'O' : state_.serial.parity == 2 ? 'E' : 'N';
    device.stopBits = state_.serial.stopBits == 2 ? 2 : 1;
  }
  return device;
}

void CReceiverEngine::SendGpsdSecond(std::int64_t arrivalNs) {
  if (!Valid(state_.fixTime)) return;
  const NavigationInputs& nav = Nav();

  GpsdSecond second;
  second.pcTimeNs = arrivalNs;
  second.device = GpsdDeviceNow();

  // The fix: its second is the one before the label; an Oncore time message
  // past the half second was rounded up into the label.
  GpsdFix& fix = second.fix;
  UtcSeconds whole = state_.fixTime - 1s;
  if (state_.fixFraction >= 0.5f) whole -= 1s;
  fix.utcMs = std::int64_t{whole.time_since_epoch().count()} * 1000 +
              static_cast<std::int64_t>(state_.fixFraction * 1000.0f);
  fix.mode = nav.FixMode();
  const std::optional<NavigationReport> report = navigation_ ? navigation_->Report() : std::nullopt;
  if (report && report->hasFix) {
    fix.latitude = report->current.latitude;
    fix.longitude = report->current.longitude;
    fix.ellipsoidHeight = report->current.gpsAltitude;
    // An MSL height of exactly 0 is the receiver's "not sent".
    if (report->current.mslAltitude != 0.0) fix.mslHeight = report->current.mslAltitude;
    if (report->timeErrorNs > 0) fix.ept = report->timeErrorNs * 1e-9;
    if (report->eastErrorM >= 0) fix.epx = report->eastErrorM;
    if (report->northErrorM >= 0) fix.epy = report->northErrorM;
    if (report->upErrorM >= 0) fix.epv = report->upErrorM;
  } else if (fix.mode >= 2) {
    fix.mode = 1;  // a dimension, but no position to go with it
  }
  fix.speed = nav.SpeedMetresPerSecond();
  if (nav.headingDegrees >= 0) fix.track = nav.headingDegrees;
  if (state_.gpsUtcOffset > 0) fix.leapSeconds = state_.gpsUtcOffset;

  GpsdSky& sky = second.sky;
  sky.utcMs = fix.utcMs;
  for (const ChannelRecord& channel : state_.channelsShown) {
    if (channel.svid < 1 || channel.svid > 255) continue;
    sky.satellites.push_back(GpsdSatelliteOf(channel));
  }
  sky.gdop = nav.gdop;
  sky.pdop = nav.pdop;
  sky.hdop = nav.hdop;
  sky.vdop = nav.vdop;
  sky.tdop = nav.tdop;

  const UtcSeconds ownSecond = state_.fixTime - 1s;
  second.toff = GpsdTimeMark{NsOf(ownSecond), arrivalNs, kMessageDrivenPrecision};
  if (gpsdEdgeLabel_ == ownSecond) second.pps = gpsdEdge_;
  gpsdFeed_->Second(std::move(second));
}

}  // namespace qor32
