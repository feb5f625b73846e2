#include "engine/CaptureReplay.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <span>

#include "engine/ReceiverEngine.h"
#include "gpsd/GpsdReport.h"
#include "link/Framing.h"
#include "protocols/Decoders.h"
#include "protocols/nmea/NmeaFields.h"
#include "timing/WeekRollover.h"

namespace qor32 {
namespace {

using namespace std::chrono_literals;

// Detection is not run on a capture: the channel count that its probes
// would have found follows from the position message the receiver sends.
int ChannelCountOf(const std::string& message) {
  if (message.starts_with("@@Ha")) return 12;
  if (message.starts_with("@@Ea")) return 8;
  if (message.starts_with("@@Ba")) return 6;
  return 0;
}

// A GGA (or GNS) reports its own time of day, and the ZDA or RMC that labels its
// second may come before or after it: the fix's UTC is that time of day on
// the day that puts it nearest the label's second.
std::optional<std::int64_t> GgaUtcMs(const std::string& sentence, UtcSeconds labelSecond) {
  std::string_view fields = std::string_view(sentence).substr(std::min<std::size_t>(sentence.size(), 7));
  const auto time = ScanTimeOfDay(NextField(fields, ""));
  if (!time || !time->Valid()) return std::nullopt;
  constexpr std::int64_t kDayMs = 86'400'000;
  const std::int64_t labelMs = std::int64_t{labelSecond.time_since_epoch().count()} * 1000;
  const std::int64_t dayStartMs = labelMs - (((labelMs % kDayMs) + kDayMs) % kDayMs);
  const std::int64_t ofDayMs = std::int64_t{time->hours} * 3'600'000 + std::int64_t{time->minutes} * 60'000 +
                               static_cast<std::int64_t>(time->seconds * 1000.0 + 0.5);
  std::int64_t best = dayStartMs + ofDayMs;
  for (const std::int64_t day : {-kDayMs, kDayMs}) {
    const std::int64_t candidate = dayStartMs + day + ofDayMs;
    if (std::llabs(candidate - labelMs) < std::llabs(best - labelMs)) best = candidate;
  }
  return best;
}

// What a satellite table is named after: the message's id, the sentence's
// address or the CMC message number.
std::string SourceOf(CaptureType type, const std::string& message) {
  switch (type) {
    case CaptureType::Oncore: return message.substr(0, 4);
    case CaptureType::Nmea: return message.substr(0, message.find(','));
    case CaptureType::Cmc:
      return message.size() > 1 ? "CMC" + std::to_string(static_cast<std::uint8_t>(message[1])) : "CMC";
  }
  return {};
}

class CNoPorts : public IPortFactory {
 public:
  std::unique_ptr<IPort> Open(const PortSettings&, std::string* error) override {
    if (error) *error = "a capture has no port";
    return nullptr;
  }
};

}  // namespace

std::optional<CaptureType> CaptureTypeByName(std::string_view name) {
  if (name == "oncore") return CaptureType::Oncore;
  if (name == "nmea") return CaptureType::Nmea;
  if (name == "cmc") return CaptureType::Cmc;
  return std::nullopt;
}

std::string_view CaptureBytes(std::string_view file) {
  while (!file.empty() && file.front() == '#') {
    const std::size_t end = file.find('\n');
    file.remove_prefix(end == std::string_view::npos ? file.size() : end + 1);
  }
  return file;
}

namespace {

// "2019-2-4" as "2019-02-04": capture notes written by hand leave the zeros
// out, and such a date read as none would date the capture by the build.
std::string PaddedDate(std::string_view text) {
  std::string out;
  std::size_t part = 0;
  while (part < 3 && !text.empty()) {
    std::size_t digits = 0;
    while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') ++digits;
    if (digits == 0 || digits > 4) break;
    if (part > 0) out += '-';
    if (part > 0 && digits == 1) out += '0';
    out += text.substr(0, digits);
    text.remove_prefix(digits);
    ++part;
    if (part < 3 && (text.empty() || text.front() != '-')) break;
    if (part < 3) text.remove_prefix(1);
  }
  return out;
}

}  // namespace

std::optional<std::chrono::sys_days> CaptureRecordedDate(std::string_view file) {
  constexpr std::string_view kDateNote = "# Date:";
  while (!file.empty() && file.front() == '#') {
    const std::size_t end = file.find('\n');
    std::string_view line = file.substr(0, end);
    if (line.starts_with(kDateNote)) {
      line.remove_prefix(kDateNote.size());
      while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
      return ParseIsoDate(PaddedDate(line));
    }
    if (end == std::string_view::npos) break;
    file.remove_prefix(end + 1);
  }
  return std::nullopt;
}

CaptureType GuessCaptureType(std::string_view bytes) {
  return FindCaptureType(bytes).value_or(CaptureType::Oncore);
}

std::optional<CaptureType> FindCaptureType(std::string_view bytes) {
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const auto c = static_cast<std::uint8_t>(bytes[i]);
    const std::string_view rest = bytes.substr(i);
    if (rest.starts_with("@@")) return CaptureType::Oncore;
    if (c == '$' && rest.size() > 2 && rest[1] >= 'A' && rest[1] <= 'Z' && rest[2] >= 'A' &&
        rest[2] <= 'Z')
      return CaptureType::Nmea;
    // A CMC frame starts 0x01, id, and the id's complement.
    if (c == 0x01 && rest.size() > 2 &&
        static_cast<std::uint8_t>(rest[2]) == static_cast<std::uint8_t>(~static_cast<std::uint8_t>(rest[1])))
      return CaptureType::Cmc;
  }
  return std::nullopt;
}

std::string RawWindowLine(std::string_view text) {
  std::string line;
  RawWindowLineInto(text, line);
  return line;
}

void RawWindowLineInto(std::string_view text, std::string& line) {
  while (!text.empty() && (text.back() == '\r' || text.back() == '\n')) text.remove_suffix(1);
  line.clear();
  bool first = true;
  while (true) {
    const std::size_t end = text.find('\n');
    std::string_view part = text.substr(0, end);
    if (!part.empty() && part.back() == '\r') part.remove_suffix(1);
    if (!first) line += "\n    ";
    line += part;
    first = false;
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
}

// The pieces the engine is built with: the window and the navigation engine
// as listeners, and no port.
struct CCaptureReplay::Parts : CNullUiSink, INavigation {
  Parts(IClock& clock, IProfile& profile, CaptureType type, ICaptureListener& listener)
      : type(type), listener(listener), engine(clock, profile, *this, ports) {
    engine.SetNavigation(this);
    engine.SetSearchInProgress(false);
    engine.SetInterfaceType(type == CaptureType::Oncore ? kMotorolaBinaryRxOnly
                            : type == CaptureType::Cmc  ? kCmcRxOnly
                                                        : kGenericNmea);
    // As if the raw data window were open when the lines are read: every
    // message then builds its line.
    engine.State().rawDataShown = listener.WantsLines();
    startLabel = engine.State().fixTime;
  }

  // --- IUiSink: only the satellite rows' refresh matters here; no window
  // reads the panels' and the grid's texts.
  bool ShowsDisplayTexts() const override { return false; }
  void SetSatelliteRows(const SatelliteRows& rows) override {
    if (rows.refreshed) skyRefreshed = true;
  }

  // --- INavigation: each fix, held until its message is decoded through, so
  // that the fix's mode comes from the status of the same message.
  std::string UpdatePosition(double latitude, double longitude, double ellipsoidHeight,
                             double mslHeight, int) override {
    const ReceiverState& s = engine.State();
    CaptureFix fix;
    // By now fixTime names the next second: back to the message's own.
    UtcSeconds whole = s.fixTime - 1s;
    if (s.fixFraction >= 0.5f) whole -= 1s;
    fix.utcMs = std::int64_t{whole.time_since_epoch().count()} * 1000 +
                static_cast<std::int64_t>(s.fixFraction * 1000.0);
    fix.latitude = latitude;
    fix.longitude = longitude;
    fix.ellipsoidHeight = ellipsoidHeight;
    // An MSL height of exactly 0 is the receiver's "not sent".
    if (mslHeight != 0.0) fix.mslHeight = mslHeight;
    pendingFix = fix;
    return {};
  }
  void ClearAccuracy() override {}

  void Decode(const std::string& message) {
    switch (type) {
      case CaptureType::Oncore: {
        ReceiverState& s = engine.State();
        if (s.channelCount == 0) s.channelCount = ChannelCountOf(message);
        const std::string text = DecodeOncoreMessage(engine, message);
        if (!text.empty()) Line(text);
        break;
      }
      case CaptureType::Cmc: {
        const std::string text = DecodeCmcMessage(engine, message);
        if (!text.empty()) Line(text);
        break;
      }
      case CaptureType::Nmea:
        if (!message.empty() && message[0] == '$' && DecodeNmeaSentence(engine, message)) {
          Line(message);
        } else if (listener.WantsLines()) {
          unknown.assign("?  ");
          unknown += message;
          Line(unknown);
        }
        break;
    }
    if (!listener.WantsRecords()) return;
    ReportFix(message);
    ReportSky(message);
  }

  void Line(std::string_view text) {
    if (!listener.WantsLines()) return;
    RawWindowLineInto(text, line);
    listener.Line(line);
  }

  // Whether a time message has named the day yet: every one moves the label
  // on from where the engine started it.
  bool Dated() const { return engine.State().fixTime != startLabel; }

  void ReportFix(const std::string& message) {
    if (undatedFix && Dated()) {
      // The position came before the first sentence with a date (a GGA
      // ahead of its second's RMC): it is told once the day is known.
      CaptureFix fix = *undatedFix;
      if (const auto utcMs = GgaUtcMs(undatedSentence, engine.State().fixTime - 1s)) fix.utcMs = *utcMs;
      undatedFix.reset();
      listener.Fix(fix);
    }
    if (!pendingFix) return;
    CaptureFix fix = *pendingFix;
    pendingFix.reset();
    const std::string_view formatter = std::string_view(message).substr(std::min<std::size_t>(message.size(), 3), 3);
    const bool position = type == CaptureType::Nmea && message.size() > 6 && message[0] == '$' &&
                          (formatter == "GGA" || formatter == "GNS");
    if (position)
      if (const auto utcMs = GgaUtcMs(message, engine.State().fixTime - 1s)) fix.utcMs = *utcMs;
    const NavigationInputs& nav = engine.Nav();
    fix.speed = nav.SpeedMetresPerSecond();
    if (nav.headingDegrees >= 0) fix.track = nav.headingDegrees;
    fix.mode = nav.FixMode();
    if (position && !Dated()) {
      undatedFix = fix;
      undatedSentence = message;
      return;
    }
    listener.Fix(fix);
  }

  void ReportSky(const std::string& message) {
    if (!skyRefreshed) return;
    skyRefreshed = false;
    CaptureSky sky;
    sky.source = SourceOf(type, message);
    sky.satellites.reserve(engine.State().channelsShown.size());
    for (const auto& channel : engine.State().channelsShown) {
      if (channel.svid < 1 || channel.svid > 255) continue;
      const GpsdSatellite s = GpsdSatelliteOf(channel);
      sky.satellites.push_back({s.prn, s.elevation, s.azimuth, s.signal, s.used, s.gnssid, s.svid});
    }
    listener.Sky(sky);
  }

  CaptureType type;
  ICaptureListener& listener;
  CNoPorts ports;
  CReceiverEngine engine;
  FramerState framer;
  std::vector<std::string> messages;
  std::optional<CaptureFix> pendingFix;
  UtcSeconds startLabel{};
  std::optional<CaptureFix> undatedFix;  // the first position, before any date
  std::string undatedSentence;
  bool skyRefreshed = false;
  std::string line;     // the window line being handed over
  std::string unknown;  // an unreadable line with its "?  " mark
};

CCaptureReplay::CCaptureReplay(IClock& clock, IProfile& profile, CaptureType type,
                               ICaptureListener& listener)
    : parts_(std::make_unique<Parts>(clock, profile, type, listener)) {}

CCaptureReplay::~CCaptureReplay() = default;

CReceiverEngine& CCaptureReplay::Engine() { return parts_->engine; }

void CCaptureReplay::Feed(std::string_view bytes) {
  const Framing framing = parts_->type == CaptureType::Oncore ? Framing::OncoreMessages
                          : parts_->type == CaptureType::Cmc  ? Framing::CmcFrames
                                                              : Framing::TextLines;
  parts_->messages.clear();
  FrameChunk(framing, parts_->framer,
             std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()),
             parts_->messages);
  for (const auto& message : parts_->messages) parts_->Decode(message);
}

}  // namespace qor32
