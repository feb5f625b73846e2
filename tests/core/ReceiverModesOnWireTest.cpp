// The receiver modes and the advanced commands end to end: the engine
// against a virtual receiver on the fake clock, the commands on the wire and
// what the receiver made of them.
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/ReceiverEngine.h"
#include "receiver/AdvancedCommands.h"
#include "receiver/RxModeRules.h"
#include "sim/OncoreReceiver.h"
#include "sim/VirtualReceivers.h"

#include "SimulatedReceiverTest.h"

namespace qor32::sim {
namespace {

using namespace std::chrono_literals;
using namespace std::string_literals;

class ReceiverModesOnWire : public test::SimulatedReceiverTest {
 protected:
  RxReceiver Receiver() const {
    const ReceiverState& s = engine_->State();
    return {engine_->InterfaceType(), s.receiverModel, s.firmwareVersion, s.hasDgps};
  }
  // The commands written since the last call, as the program built them.
  std::vector<std::string> Heard() {
    std::vector<std::string> out;
    for (const auto& bytes : bridge_->Written()) out.push_back(CommandAsBuilt(bytes));
    bridge_->ClearWritten();
    return out;
  }
  static std::vector<std::string> Ids(const std::vector<std::string>& commands) {
    std::vector<std::string> ids;
    for (const auto& c : commands) ids.push_back(c.substr(0, 4));
    return ids;
  }
  static std::string Find(const std::vector<std::string>& commands, std::string_view id) {
    for (const auto& c : commands)
      if (c.compare(0, id.size(), id) == 0) return c;
    return {};
  }
  OncoreSettings ReceiverSettings() {
    return port_->WithReceiver([](IVirtualReceiver& r) { return static_cast<COncoreReceiver&>(r).Settings(); });
  }
};

TEST_F(ReceiverModesOnWire, TheWindowsHearOfTheChannelCountAndTRaimTheDialogsLeadTo) {
  Attach(MakeVirtualReceiver(*FindVirtualReceiver("UT+")), Link{"Motorola Binary"});
  Initialise();
  ASSERT_FALSE(ui_.identities.empty());
  EXPECT_FALSE(ui_.identities.back().settingUp);
  EXPECT_EQ(ui_.identities.back().channelCount, 8);
  // The probes of the set-up were told as such.
  EXPECT_TRUE(std::any_of(ui_.identities.begin(), ui_.identities.end(),
                          [](const ReceiverIdentity& i) { return i.settingUp; }));

  RxModeSettings modes = engine_->RxModes();
  modes.emulatePvt6 = true;
  engine_->ApplyRxModes(modes);
  EXPECT_EQ(ui_.identities.back().channelCount, 6);
  EXPECT_EQ(ui_.receiverModes.back().emulatePvt6, true);
  modes.emulatePvt6 = false;
  engine_->ApplyRxModes(modes);
  EXPECT_EQ(ui_.identities.back().channelCount, 8);
  EXPECT_TRUE(ui_.identities.back().hasTraim);  // the T-RAIM command was answered

  const std::size_t told = ui_.identities.size();
  engine_->ApplyTimingSettings(engine_->Timing());
  EXPECT_EQ(ui_.identities.size(), told + 1);
  EXPECT_TRUE(ui_.identities.back().hasTraim);
}

TEST_F(ReceiverModesOnWire, OkOnATwelveChannelReceiverSendsTheModesAndTheReceiverTakesThem) {
  Attach(std::make_unique<COncoreReceiver>(kOncoreM12Plus), Link{"Motorola Binary"});
  Initialise();
  Heard();
  EXPECT_EQ(engine_->State().gpsMode, kGpsMode3d);

  // What the dialog hands over on OK: opened for this receiver, "Precision
  // Timing", a higher mask and satellites 1 and 3 left out.
  RxModeSettings modes = OpenRxModes(engine_->RxModes(), Receiver()).settings;
  modes = ApplyRxDefaults(modes, Receiver(), RxDefaults::PrecisionTiming);
  modes.elevationMask = 15;
  modes.satEnableMask = ~0x5u;
  modes.pulseMode = 1;  // confirmed 100 PPS
  modes.Save(profile_);
  engine_->ApplyRxModes(modes);
  bridge_->Run(0ns);
  RunSeconds(2, 2ms);

  const std::vector<std::string> sent = Heard();
  const std::vector<std::string> expected = {"@@Aw", "@@Gb", "@@AP", "@@Ag", "@@Gd", "@@Aq", "@@Bh",
                                             "@@Am", "@@Ba", "@@Bk", "@@Ea", "@@Ha", "@@Hb", "@@Ek",
                                             "@@Bn", "@@En", "@@Hn", "@@Hn"};
  EXPECT_EQ(Ids(sent), expected);
  EXPECT_EQ(Find(sent, "@@Ag"), "@@Ag\x0F"s);
  EXPECT_EQ(Find(sent, "@@Gd"), "@@Gd\x01"s);  // 0-D: position hold
  EXPECT_EQ(Find(sent, "@@Aq"), "@@Aq\x03"s);  // iono and tropo
  EXPECT_EQ(Find(sent, "@@Am"), "@@Am\x00\x00\x00\x00\x05"s);
  EXPECT_EQ(Find(sent, "@@AP"), "@@AP\x01"s);

  const OncoreSettings taken = ReceiverSettings();
  EXPECT_EQ(taken.elevationMask, 15);
  EXPECT_EQ(taken.positionControl, 1);
  EXPECT_EQ(taken.ignoredSatellites, 0x5u);
  EXPECT_EQ(taken.corrections, 3);
  EXPECT_EQ(taken.pulseMode, 1);
  EXPECT_EQ(engine_->State().gpsMode, kGpsModeTiming);  // the averaging follows the mode

  // A new search reads the stored settings again and sends them; the pulse
  // rate, never stored, holds for the run.
  engine_->StartReceiver();
  EXPECT_EQ(engine_->RxModes().elevationMask, 15);
  EXPECT_EQ(engine_->State().gpsMode, kGpsModeTiming);
  EXPECT_EQ(engine_->RxModes().pulseMode, 1);
  EXPECT_EQ(Find(Heard(), "@@AP"), "@@AP\x01"s);
}

TEST_F(ReceiverModesOnWire, SelfSurveyAndSelfTestReachTheReceiverOnlyInBinary) {
  Attach(std::make_unique<COncoreReceiver>(kOncoreM12Plus), Link{"Motorola Binary"});
  Initialise();
  Heard();
  engine_->StartSelfSurvey();
  engine_->StartSelfTest();
  bridge_->Run(1s);  // the receiver reads its input once a second
  EXPECT_EQ(Heard(), (std::vector<std::string>{"@@Gd\x03"s, "@@Ia"}));
  EXPECT_EQ(ReceiverSettings().positionControl, 3);  // surveying

  engine_->SetInterfaceType(kMotorolaBinaryRxOnly);
  engine_->StartSelfSurvey();
  engine_->StartSelfTest();
  bridge_->Run(0ns);
  EXPECT_TRUE(Heard().empty());
}

TEST_F(ReceiverModesOnWire, ManualSatSelectOnASixChannelReceiver) {
  Attach(std::make_unique<COncoreReceiver>(kOncoreVp), Link{"Motorola Binary"});
  Initialise();
  Heard();
  ASSERT_TRUE(ManualSatSelectEnabled(engine_->InterfaceType(), engine_->State().receiverModel));
  RxModeSettings modes = engine_->RxModes();
  modes.satelliteSelection = 1;  // highest in the sky
  engine_->SetRxModes(modes);

  ManualSatChannels channels{};
  channels[2] = {1, 0};
  channels[4] = {0, 12};
  engine_->SendManualSatSelect(channels);
  bridge_->Run(1s);  // the receiver reads its input once a second
  EXPECT_EQ(Heard(), (std::vector<std::string>{"@@Ah\x02"s, "@@Ah\x01"s, "@@Ai\x03\x00"s, "@@Ai\x05\x0C"s}));
  EXPECT_EQ(ReceiverSettings().satelliteSelection, 1);  // by hand
}

TEST_F(ReceiverModesOnWire, AStoredTimingModeBecomes2dForAGarminAtStart) {
  profile_.WriteInt(kRxSettingsSection, "GPS Mode", kGpsModeTiming);
  Attach(MakeVirtualReceiver(*FindVirtualReceiver("Garmin")), Link{"Garmin NMEA", 3});
  EXPECT_EQ(engine_->State().gpsMode, kGpsMode2d);
  EXPECT_EQ(engine_->RxModes().gpsMode, kGpsMode2d);
  EXPECT_EQ(profile_.GetInt(kRxSettingsSection, "GPS Mode", -1), kGpsMode2d);
}

}  // namespace
}  // namespace qor32::sim
