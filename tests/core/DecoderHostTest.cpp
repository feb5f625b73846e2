// The decoders through IDecoderHost alone, with no engine behind it: each
// message's effects on the host, in the order the decoder makes them. The
// clock routine runs before the display of the second it marks, the grid's
// summary cells are flushed once at the end of a message, and the log lines
// come after the decoding that built them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <fmt/format.h>

#include "DecoderTestSupport.h"
#include "protocols/Decoders.h"
#include "protocols/IDecoderHost.h"

namespace qor32 {
namespace {

using test::CmcFrame;
using test::OncoreMessage;

// Notes every effect of a decoder on one list; reads (the state, the
// interface type, the navigation values, the clock, the geoid, timers) are
// answered and not noted. No engine stands behind it.
class CRecordingHost : public IDecoderHost {
 public:
  explicit CRecordingHost(int interfaceType) : interfaceType_(interfaceType) {}

  ReceiverState& State() override { return state; }
  int InterfaceType() const override { return interfaceType_; }
  void PublishIdentity() override { Note("PublishIdentity"); }
  std::int64_t RealtimeNs() const override { return 0; }

  void SetSatelliteCell(int row, int column, const std::string& text) override {
    Note(fmt::format("SetSatelliteCell {},{} \"{}\"", row, column, text));
  }
  void FlushSatelliteCells() override { Note("FlushSatelliteCells"); }
  void UpdateSatelliteTable() override { Note("UpdateSatelliteTable"); }

  void NavSetDops(double, double, double, double, double) override { Note("NavSetDops"); }
  std::string NavDopText() const override { return nav_.DopText(); }
  void NavSetFixDimension(int dimension) override {
    nav_.SetFixDimension(dimension);
    Note(fmt::format("NavSetFixDimension {}", dimension));
  }
  int NavFixDimension() const override { return nav_.fixDimension; }
  void NavSetTrackedSatellites(int count) override { Note(fmt::format("NavSetTrackedSatellites {}", count)); }
  void NavSetSpeed(double) override { Note("NavSetSpeed"); }
  void NavSetHeading(double) override { Note("NavSetHeading"); }
  void NavSetSolutionQuality(int code) override { Note(fmt::format("NavSetSolutionQuality {}", code)); }
  std::optional<double> GeoidSeparation(double, double) const override { return std::nullopt; }
  void UpdatePositionDisplay(double, double, double, double) override { Note("UpdatePositionDisplay"); }

  void SetPositionMode(int mode) override { Note(fmt::format("SetPositionMode {}", mode)); }
  void SetAntennaStatus(int state) override { Note(fmt::format("SetAntennaStatus {}", state)); }
  void SetStatusMessage(std::string text) override { Note("SetStatusMessage \"" + text + "\""); }
  void ShowForm() override { Note("ShowForm"); }
  void SetReceiverIdText(const std::string&) override { Note("SetReceiverIdText"); }
  void AppendReceiverId(const std::string&) override { Note("AppendReceiverId"); }
  ILogWriter& Logs() override { return logs_; }

  void SendCommand(const std::string& command) override { Note("SendCommand " + command.substr(0, 4)); }
  void SetPpsEventsEnabled(bool enabled) override { Note(fmt::format("SetPpsEventsEnabled {}", enabled)); }
  void SetTimer(int timerId, std::uint32_t) override { Note(fmt::format("SetTimer {}", timerId)); }
  void KillTimer(int timerId) override { Note(fmt::format("KillTimer {}", timerId)); }
  bool TimerActive(int) const override { return false; }

  void SyncPcClock() override { Note("SyncPcClock"); }
  void UpdateTimeDisplay() override { Note("UpdateTimeDisplay"); }

  ReceiverState state;
  std::vector<std::string> calls;

 private:
  void Note(std::string call) { calls.push_back(std::move(call)); }

  struct LogNotes : CNoLogs {
    explicit LogNotes(CRecordingHost& host) : host(host) {}
    void WriteBinaryMessage(const std::string&) override { host.Note("Logs.WriteBinaryMessage"); }
    void WritePvtLine(const std::string&) override { host.Note("Logs.WritePvtLine"); }
    CRecordingHost& host;
  };

  int interfaceType_;
  NavigationInputs nav_;
  LogNotes logs_{*this};
};

enum class Protocol { Oncore, Nmea, Cmc };

struct Case {
  const char* name;
  Protocol protocol;
  int interfaceType;
  bool tickCame;  // a 1PPS tick marked the second before the message
  std::string message;
  std::vector<std::string> calls;
};

void Decode(CRecordingHost& host, Protocol protocol, const std::string& message) {
  switch (protocol) {
    case Protocol::Oncore: DecodeOncoreMessage(host, message); break;
    case Protocol::Nmea: DecodeNmeaSentence(host, message); break;
    case Protocol::Cmc: DecodeCmcMessage(host, message); break;
  }
}

TEST(DecoderHost, EachMessageMakesItsEffectsInItsOrder) {
  const std::string ha = OncoreMessage("@@Ha")
                             .Time(2026, 11, 30, 12, 0, 0)
                             .S32(15, 180000000).S32(19, 36000000).S32(23, 10000).S32(27, 5000)
                             .U16(53, 15).U8(55, 8).U8(56, 7).U8(129, 0xE0);
  const std::vector<std::string> haCalls = {
      "NavSetSpeed", "NavSetHeading", "UpdatePositionDisplay", "NavSetTrackedSatellites 7",
      "SetSatelliteCell 66,6 \"8 Visible\"", "SetSatelliteCell 66,8 \"7 Tracked\"",
      "SetPositionMode 0", "SetAntennaStatus 0", "NavSetFixDimension 3", "NavSetSolutionQuality 2",
      "SetSatelliteCell 67,1 \"3-D Fix\"", "SetSatelliteCell 68,1 \"PDOP =  1.5\"",
      "UpdateSatelliteTable", "SetTimer 3", "KillTimer 4", "Logs.WritePvtLine",
      "FlushSatelliteCells"};
  auto with = [](std::vector<std::string> front, const std::vector<std::string>& back) {
    front.insert(front.end(), back.begin(), back.end());
    return front;
  };
  const std::vector<Case> cases = {
      {"@@Ha marking the second", Protocol::Oncore, kMotorolaBinary, false, ha,
       with({"Logs.WriteBinaryMessage", "SyncPcClock", "UpdateTimeDisplay"}, haCalls)},
      {"@@Ha after the tick", Protocol::Oncore, kMotorolaBinary, true, ha,
       with({"Logs.WriteBinaryMessage"}, haCalls)},
      {"@@AP 100 PPS", Protocol::Oncore, kMotorolaBinary, true, OncoreMessage("@@AP").U8(4, 1),
       {"Logs.WriteBinaryMessage", "SetPpsEventsEnabled false", "AppendReceiverId",
        "FlushSatelliteCells"}},
      {"@@Ca self test", Protocol::Oncore, kMotorolaBinary, true, OncoreMessage("@@Ca"),
       {"Logs.WriteBinaryMessage", "AppendReceiverId", "SendCommand @@Cg", "FlushSatelliteCells"}},
      {"ZDA marking the second", Protocol::Nmea, kGenericNmea, false,
       "$GPZDA,175503.00,11,12,2006,00,00", {"SyncPcClock", "UpdateTimeDisplay", "FlushSatelliteCells"}},
      {"ZDA after the tick", Protocol::Nmea, kGenericNmea, true, "$GPZDA,175503.00,11,12,2006,00,00",
       {"FlushSatelliteCells"}},
      {"GGA", Protocol::Nmea, kGenericNmea, true,
       "$GPGGA,113259,3238.9148,N,10822.4466,W,2,08,1.1,1577.4,M,-24.6,M,3.5,0042",
       {"NavSetSolutionQuality 3", "SetSatelliteCell 66,8 \"8 Tracked\"", "NavSetTrackedSatellites 8",
        "UpdatePositionDisplay", "SetSatelliteCell 69,1 \"Receiving DGPS, Age  3.5 sec, Station ID \"0042\"\"",
        "Logs.WritePvtLine", "FlushSatelliteCells"}},
      {"GSA", Protocol::Nmea, kGenericNmea, true, "$GPGSA,A,3,04,05,,09,12,,,24,,,,,2.5,1.3,2.1",
       {"NavSetFixDimension 3", "SetSatelliteCell 67,1 \"3-D Fix (A)\"", "NavSetDops",
        "SetSatelliteCell 68,1 \"PDOP = 2.5, HDOP = 1.3, VDOP = 2.1\"", "ShowForm", "FlushSatelliteCells"}},
      {"GSV, the last of its group", Protocol::Nmea, kGenericNmea, true,
       "$GPGSV,1,1,02,04,45,120,40,05,30,200,35",
       {"SetSatelliteCell 66,6 \"2 Visible\"", "UpdateSatelliteTable", "FlushSatelliteCells"}},
      {"CMC 20 marking the second", Protocol::Cmc, kCmcAllstar, false,
       CmcFrame(20, 71).U8(4, 5).U8(5, 50).F64(6, 55.0).U8(14, 4).U8(15, 7).U16(16, 2009).U8(71, 5),
       {"Logs.WriteBinaryMessage", "SyncPcClock", "UpdateTimeDisplay", "NavSetTrackedSatellites 5",
        "SetSatelliteCell 66,8 \"5 Used\"", "UpdatePositionDisplay", "NavSetSolutionQuality 0",
        "SetPositionMode 1", "SetSatelliteCell 67,1 \"Initialization Required\"", "SetSatelliteCell 68,1 \"\"", "ShowForm", "Logs.WritePvtLine",
        "FlushSatelliteCells"}},
      {"CMC 45 identification", Protocol::Cmc, kCmcAllstar, true, CmcFrame(45, 95).U8(98, 1),
       {"Logs.WriteBinaryMessage", "PublishIdentity", "SetStatusMessage \"CMC Superstar\"",
        "SetReceiverIdText", "FlushSatelliteCells"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CRecordingHost host(c.interfaceType);
    host.state.rawDataShown = true;
    host.state.channelCount = 12;
    host.state.tickConsumed = host.state.tickSinceZda = host.state.tickSinceRmc = c.tickCame;
    Decode(host, c.protocol, c.message);
    EXPECT_EQ(host.calls, c.calls);
  }
}

}  // namespace
}  // namespace qor32
