// The configuration command sets: what each family is told, byte for byte.
// The port is not opened, so the commands stay in transmitList.
#include <gtest/gtest.h>

#include <bit>
#include <cstring>

#include "engine/ReceiverEngine.h"
#include "sim/MemoryPort.h"
#include "support/FakeClock.h"
#include "support/MemoryProfile.h"
#include "support/RecordingUiSink.h"

namespace qor32 {
namespace {

using namespace std::string_literals;

struct FixedReference : INavigation {
  std::string UpdatePosition(double, double, double, double, int) override { return {}; }
  void ClearAccuracy() override {}
  Position GetReferenceLocation() const override { return reference; }
  Position reference{52.9103, -6.8667, 20.87, 54.98};
};

class ConfigurationCommands : public testing::Test {
 protected:
  ConfigurationCommands() : engine_(clock_, profile_, ui_, ports_) {
    engine_.SetSearchInProgress(false);
    engine_.SetNavigation(&navigation_);
  }
  void Receiver(int type, int model, int channels, bool traim = false) {
    engine_.SetInterfaceType(type);
    auto& s = engine_.State();
    s.receiverModel = model;
    s.channelCount = s.realChannelCount = channels;
    s.hasTraim = traim;
  }
  // The commands queued since the last call.
  std::vector<std::string> Sent() {
    std::vector<std::string> out;
    while (!engine_.Link().transmitList.IsEmpty()) {
      std::string c = engine_.Link().transmitList.RemoveHead();
      if (c.rfind("@@", 0) == 0) c.pop_back();  // the checksum
      out.push_back(c);
    }
    return out;
  }
  static std::vector<std::string> Ids(const std::vector<std::string>& commands) {
    std::vector<std::string> ids;
    for (const auto& c : commands) ids.push_back(c.substr(0, 4));
    return ids;
  }
  static const std::string* Find(const std::vector<std::string>& commands, std::string_view id) {
    for (const auto& c : commands)
      if (c.compare(0, id.size(), id) == 0) return &c;
    return nullptr;
  }

  test::FakeClock clock_;
  test::MemoryProfile profile_;
  test::RecordingUiSink ui_;
  CMemoryPortFactory ports_;
  FixedReference navigation_;
  CReceiverEngine engine_;
};

TEST_F(ConfigurationCommands, TheFixModeFollowsTheChannelCount) {
  RxModeSettings modes;
  modes.gpsMode = kGpsModeTiming;
  engine_.SetRxModes(modes);

  Receiver(kMotorolaBinary, 4, 12);
  engine_.ApplyReceiverModes();
  auto sent = Sent();
  ASSERT_NE(Find(sent, "@@Gd"), nullptr);
  EXPECT_EQ(*Find(sent, "@@Gd"), "@@Gd\x01"s);
  EXPECT_EQ(Find(sent, "@@At"), nullptr);
  EXPECT_EQ(Find(sent, "@@Av"), nullptr);

  Receiver(kMotorolaBinary, 9, 8);
  engine_.ApplyReceiverModes();
  sent = Sent();
  EXPECT_EQ(*Find(sent, "@@At"), "@@At\x01"s);
  EXPECT_EQ(*Find(sent, "@@Av"), "@@Av\x00"s);
  EXPECT_EQ(Find(sent, "@@Gd"), nullptr);
  EXPECT_EQ(*Find(sent, "@@Ea"), "@@Ea\x01"s);  // the 8-channel output, with its wait
}

TEST_F(ConfigurationCommands, SixChannelEmulationTurnsTheSixChannelOutputsOn) {
  Receiver(kMotorolaBinary, 9, 8);
  RxModeSettings modes;
  modes.emulatePvt6 = true;
  engine_.SetRxModes(modes);
  engine_.ApplyReceiverModes();
  const auto sent = Sent();
  EXPECT_EQ(engine_.State().channelCount, 6);
  for (auto [id, value] : {std::pair{"@@Ba", 1}, {"@@Bk", 1}, {"@@Ea", 0}, {"@@Ek", 0}, {"@@Ha", 0}})
    EXPECT_EQ(*Find(sent, id), std::string(id) + static_cast<char>(value)) << id;
  EXPECT_NE(ui_.statusMessage.find(", PVT6 Mode"), std::string::npos);

  modes.emulatePvt6 = false;
  engine_.SetRxModes(modes);
  engine_.ApplyReceiverModes();
  EXPECT_EQ(engine_.State().channelCount, 8);
  EXPECT_EQ(ui_.statusMessage.find(", PVT6 Mode"), std::string::npos);
}

TEST_F(ConfigurationCommands, TheOneppsOffsetTakesEachModelsForm) {
  TimingCommandValues values;
  values.offsetUs = 1234.5678;
  values.offsetNs = 1'234'568;
  values.coarseMs = 1;
  values.fineNs = 234'568;
  values.cableDelayNs = 0x01020304;
  values.traimLimitNs = 0;

  Receiver(kMotorolaBinary, 10, 8);  // a VP: milliseconds, then the rest in ns
  engine_.ApplyTimingSettings(values);
  auto sent = Sent();
  EXPECT_EQ(*Find(sent, "@@Ax"), "@@Ax\x00\x01"s);
  EXPECT_EQ(*Find(sent, "@@Ay"), "@@Ay\x00\x03\x94\x48"s);  // 234,568 ns
  EXPECT_EQ(*Find(sent, "@@Az"), "@@Az\x01\x02\x03\x04"s);

  Receiver(kMotorolaBinary, 3, 12);  // an M12: one offset in ns
  engine_.ApplyTimingSettings(values);
  sent = Sent();
  EXPECT_EQ(Find(sent, "@@Ax"), nullptr);
  EXPECT_EQ(*Find(sent, "@@Ay"), "@@Ay\x00\x12\xD6\x88"s);  // 1,234,568 ns
  EXPECT_EQ(*Find(sent, "@@Gc"), "@@Gc\x01"s);  // no T-RAIM: the 1PPS always on
}

TEST_F(ConfigurationCommands, TraimLimitsAreClampedAndSentWithTheirControl) {
  Receiver(kMotorolaBinary, 4, 12, true);
  TimingCommandValues values;
  values.traimLimitNs = 100;
  values.killPpsOnFail = true;
  engine_.ApplyTimingSettings(values);
  const auto sent = Sent();
  EXPECT_EQ(*Find(sent, "@@Gc"), "@@Gc\x03"s);
  EXPECT_EQ(*Find(sent, "@@Ge"), "@@Ge\x01"s);
  EXPECT_EQ(*Find(sent, "@@Gf"), "@@Gf\x00\x03"s);  // 1 (100 ns) clamped to 3
  EXPECT_TRUE(engine_.State().traimReportPending);

  auto& traim = engine_.State().traimSetup;
  traim = {1, 1, 0x0102, 3};
  EXPECT_EQ(engine_.BuildTraimCommand(12), "@@Hn\x01"s);
  const std::string eight = engine_.BuildTraimCommand(8);
  EXPECT_EQ(eight, "@@En\x01\x01\x01\x02\x03\x00\x00\x01\x00\x00\x00\x00\x00\x00\x00"s);
  EXPECT_EQ(engine_.BuildTraimCommand(6).substr(0, 4), "@@Bn");
}

TEST_F(ConfigurationCommands, LocalTimeModeSendsTheZoneAndSaysSo) {
  Receiver(kMotorolaBinary, 4, 12);
  engine_.State().gpsRxInLocalTime = true;
  engine_.State().localOffsetMinutes = 300;
  engine_.SendTimeAndZone();
  auto sent = Sent();
  // 2026-11-30 12:00:00 UTC: date, time, then the zone bytes.
  EXPECT_EQ(*Find(sent, "@@Gb"), "@@Gb\x0B\x1E\x07\xEA\x0C\x00\x00\xFF\x05\x00"s);
  EXPECT_NE(ui_.statusMessage.find(", Local Time Mode"), std::string::npos);

  Receiver(kMotorolaBinary, 10, 8);
  engine_.State().gpsRxInLocalTime = false;
  engine_.SendTimeAndZone();
  sent = Sent();
  EXPECT_EQ(Ids(sent), (std::vector<std::string>{"@@Aw", "@@Aa", "@@Ab", "@@Ac"}));
  EXPECT_EQ(*Find(sent, "@@Ab"), "@@Ab\x00\x00\x00"s);
  EXPECT_EQ(ui_.statusMessage.find(", Local Time Mode"), std::string::npos);
}

TEST_F(ConfigurationCommands, TheReferencePositionIsHeldInMilliarcsecondsAndClampedCentimetres) {
  Receiver(kMotorolaBinary, 4, 12);
  navigation_.reference.gpsAltitude = 20'000;
  RxModeSettings modes;
  modes.gpsMode = kGpsModeTiming;
  engine_.SetRxModes(modes);
  engine_.SendReferencePosition();
  const auto sent = Sent();
  EXPECT_EQ(Ids(sent), (std::vector<std::string>{"@@Gd", "@@Ga", "@@As", "@@Au", "@@Gd"}));
  // 52.9103 deg = 190,477,080 mas; -6.8667 deg = -24,720,120 mas; 1,800,000 cm.
  EXPECT_EQ(*Find(sent, "@@Ga"),
            "@@Ga\x0B\x5A\x73\x18\xFE\x86\xCD\x08\x00\x1B\x77\x40\x00"s);
  EXPECT_EQ(sent.back(), "@@Gd\x01"s);
}

TEST_F(ConfigurationCommands, CmcReceiversGetExactRadiansAndTheStoredLinkCode) {
  Receiver(kCmcAllstar, 15, 12);
  profile_.WriteString(kRxSettingsSection, kCmcLinkPasswordValue, "ABCD-123");
  RxModeSettings modes;
  modes.gpsMode = kGpsModeTiming;
  engine_.SetRxModes(modes);
  engine_.ApplyReceiverModes();
  const auto sent = Sent();
  // Date and time first, with the link code; then position hold.
  ASSERT_GE(sent.size(), 4u);
  EXPECT_EQ(static_cast<std::uint8_t>(sent[0][1]), 103);
  EXPECT_EQ(sent[0].substr(4, 8), "ABCD-123");
  const std::string& hold = sent[1];
  EXPECT_EQ(static_cast<std::uint8_t>(hold[1]), 80);
  EXPECT_EQ(static_cast<std::uint8_t>(hold[3]), 32);
  double latitude;
  std::uint64_t bits = 0;
  for (int i = 0; i < 8; ++i) bits |= std::uint64_t{static_cast<std::uint8_t>(hold[4 + 6 + 2 + 8 + i])} << (8 * i);
  latitude = std::bit_cast<double>(bits);
  EXPECT_DOUBLE_EQ(latitude, 52.9103 * std::numbers::pi / 180.0);
  EXPECT_EQ(engine_.NavFixDimension(), 1);
  EXPECT_EQ(sent[2].substr(4, 8), "ABCD-123");  // the tropo model message
  // The raw data window (and the raw log) never show the code.
  for (const auto& line : ui_.Raw()) {
    EXPECT_EQ(line.find("<41><42><43><44>"), std::string::npos) << line;
    EXPECT_EQ(line.find("ABCD"), std::string::npos) << line;
  }
}

TEST_F(ConfigurationCommands, GarminReceiversGetTheirSentences) {
  Receiver(kGarminNmea, 12, -1);
  RxModeSettings modes;
  modes.gpsMode = kGpsMode2d;
  engine_.SetRxModes(modes);
  engine_.SendReferencePosition();
  const auto sent = Sent();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0], "$PGRMC,2,54,100,,,,,,A,,1,2,8,30*30");
  // No receiver command: "A" would be a cold start on the 18x and 16x. The
  // time is of the moment it is sent, after the 3 s the sensor had to
  // answer the configuration (nobody does here).
  EXPECT_EQ(sent[1].substr(0, 45), "$PGRMI,5254.618,N,00652.002,W,301126,120003,*");
}

TEST_F(ConfigurationCommands, ConfirmedTimingValuesFollowTheInterfaceType) {
  TimingCommandValues values;
  Receiver(kMotorolaBinaryRxOnly, 3, 12);
  engine_.ApplyTimingSettings(values);
  EXPECT_TRUE(Sent().empty());  // "Rx Only": never spoken to

  Receiver(kMotorolaBinary, 3, 12);
  engine_.ApplyTimingSettings(values);
  EXPECT_NE(Find(Sent(), "@@Ay"), nullptr);

  // Motorola NMEA: the whole search again, which fails here without a port.
  Receiver(kMotorolaNmea, 3, 12);
  engine_.ApplyTimingSettings(values);
  EXPECT_TRUE(engine_.SearchInProgress());
}

}  // namespace
}  // namespace qor32

namespace qor32 {
namespace {

// A navigation engine that keeps the reference location it is given.
struct KeptReference : FixedReference {
  void SetReferenceLocation(const Position& position, bool) override { reference = position; }
};

// What a confirmed settings dialog leads to, for each interface type: the
// engine is asked through the entry each dialog's OK reaches, and the test
// records what it did: "search" (the whole receiver search again), "-"
// (nothing reached the receiver), or the first command it sent.
TEST(SettingsFollowUp, EachDialogsOkRunsWhatItsInterfaceTypeCallsFor) {
  struct Row {
    int type;
    int model;
    const char* reference;
    const char* timing;
    const char* modes;
  };
  const Row rows[] = {
      {kMotorolaLoran, 0, "search", "search", "search"},
      {kMotorolaNmea, 4, "search", "search", "search"},
      {kMotorolaBinary, 4, "@@Ga", "@@Ay", "@@Aw"},
      {kMotorolaBinary, 10, "@@Ad", "@@Ax", "@@Aw"},
      {kMotorolaBinaryRxOnly, 4, "-", "-", "-"},
      {kGarminNmea, 12, "$PGRMC", "-", "$PGRMC"},
      {kUnnamedType, 0, "search", "search", "search"},
      {kGenericNmea, 14, "search", "-", "-"},
      {kCmcAllstar, 16, "search", "CMC", "CMC"},
      {kCmcRxOnly, 15, "-", "-", "-"},
      {kSearch, 0, "search", "-", "-"},
  };
  enum Dialog { kReference, kTiming, kModes };
  for (const Row& row : rows) {
    for (Dialog dialog : {kReference, kTiming, kModes}) {
      test::FakeClock clock;
      test::MemoryProfile profile;
      test::RecordingUiSink ui;
      CMemoryPortFactory ports;
      KeptReference navigation;
      CReceiverEngine engine(clock, profile, ui, ports);
      engine.SetSearchInProgress(false);
      engine.SetNavigation(&navigation);
      engine.SetInterfaceType(row.type);
      engine.State().receiverModel = row.model;
      engine.State().channelCount = engine.State().realChannelCount = row.model == 10 ? 8 : 12;

      const Position newReference{51.5, -0.12, 80.0, 34.0};
      switch (dialog) {
        case kReference: engine.SetReferenceLocation(newReference, false); break;
        case kTiming: engine.ApplyTimingSettings(TimingCommandValues{}); break;
        case kModes: engine.ApplyRxModes(RxModeSettings{}); break;
      }

      std::string done = "-";
      if (engine.SearchInProgress()) {
        done = "search";
      } else if (!engine.Link().transmitList.IsEmpty()) {
        const std::string first = engine.Link().transmitList.RemoveHead();
        done = first.rfind("@@", 0) == 0 ? first.substr(0, 4)
               : first[0] == '$'         ? first.substr(0, first.find(','))
                                         : "CMC";
      }
      const char* expected = dialog == kReference ? row.reference : dialog == kTiming ? row.timing : row.modes;
      EXPECT_EQ(done, expected) << "type " << row.type << " model " << row.model << " dialog " << dialog;
      if (dialog == kReference) {
        // Whatever the type, the reference is stored first.
        EXPECT_DOUBLE_EQ(navigation.reference.latitude, 51.5) << "type " << row.type;
      }
    }
  }
}

}  // namespace
}  // namespace qor32
