// Finding and setting up a receiver, end to end: the engine against a
// virtual receiver on the fake clock, the commands on the wire compared with
// the sequence each family gets.
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/ReceiverEngine.h"
#include "link/PortSettings.h"
#include "receiver/OncoreIdentity.h"
#include "sim/NmeaReceivers.h"
#include "sim/OncoreReceiver.h"
#include "SimTestSupport.h"
#include "sim/VirtualReceivers.h"
#include "support/MemoryProfile.h"
#include "support/RecordingUiSink.h"

#include "SimulatedReceiverTest.h"

namespace qor32::sim {
namespace {

using namespace std::chrono_literals;
using test::WithReceiverAs;

// The command part of a written command: "@@" and its id, "$..." up to its
// checksum, a CMC message by its id.
std::string CommandName(const std::string& bytes) {
  if (bytes.rfind("@@", 0) == 0) return bytes.substr(0, 4);
  if (!bytes.empty() && bytes[0] == '$') return bytes.substr(0, bytes.find('*'));
  if (!bytes.empty() && bytes[0] == '\x01' && bytes.size() > 1)
    return "CMC " + std::to_string(static_cast<std::uint8_t>(bytes[1]));
  return bytes;
}

class ReceiverSearch : public test::SimulatedReceiverTest {
 protected:
  void Attach(std::unique_ptr<IVirtualReceiver> receiver, const std::string& type, int rateIndex = 4,
              bool minimize = false) {
    SimulatedReceiverTest::Attach(std::move(receiver), Link{type, rateIndex, minimize});
  }
  std::vector<std::string> CommandsSent() const {
    std::vector<std::string> names;
    for (const auto& bytes : bridge_->Written()) names.push_back(CommandName(bytes));
    return names;
  }
};

// The Motorola binary set-up of a 12-channel receiver of the G class, in
// order, after the identification.
const std::vector<std::string> kM12SetUp = {
    "@@Wb", "@@Cj", "@@Cg", "@@Ba", "@@Ea", "@@Ha", "@@Hb", "@@Bb", "@@Bk", "@@Ek", "@@Bl", "@@Bh",
    "@@Bg", "@@Eg", "@@Bi", "@@Gj", "@@Bo", "@@AQ",
    // ApplyReceiverModes
    "@@Aw", "@@Gb", "@@AP", "@@Ag", "@@Gd", "@@Aq", "@@Bh", "@@Am", "@@Ba", "@@Bk", "@@Ea", "@@Ha",
    "@@Hb", "@@Ek", "@@Bn", "@@En", "@@Hn", "@@Hn",
    // ApplyTimingSettings, with T-RAIM
    "@@Ay", "@@Az", "@@Hn", "@@Gc", "@@Ge", "@@Gf",
    // back to the binary family
    "@@Bb", "@@Gk"};

TEST_F(ReceiverSearch, AMotorolaBinaryM12IsSetUpWithItsCommandsInOrder) {
  Attach(std::make_unique<COncoreReceiver>(kOncoreM12Plus), "Motorola Binary");
  Initialise();
  std::vector<std::string> expected = {"@@Cj"};  // the quick probe of the configured type
  expected.insert(expected.end(), kM12SetUp.begin(), kM12SetUp.end());
  EXPECT_EQ(CommandsSent(), expected);

  const ReceiverState& s = engine_->State();
  EXPECT_EQ(s.receiverModel, 4);
  EXPECT_EQ(s.channelCount, 12);
  EXPECT_TRUE(s.hasTraim);
  EXPECT_FALSE(s.receiverNotFound);
  EXPECT_FALSE(engine_->SearchInProgress());
  EXPECT_EQ(ui_.statusMessage.rfind("Motorola M12+, Bin, 12 ch, V", 0), 0u) << ui_.statusMessage;
  EXPECT_NE(ui_.statusMessage.find(", TRAIM"), std::string::npos);
  EXPECT_EQ(profile_.GetInt(kViewSection, "Mode", -1), kMotorolaBinary);
  EXPECT_TRUE(ui_.messages.empty());
}

TEST_F(ReceiverSearch, SearchFindsTheOncoreAndStoresItsType) {
  Attach(std::make_unique<COncoreReceiver>(kOncoreM12), "Search");
  Initialise();
  const auto sent = CommandsSent();
  // The NMEA probe at 4800 bit/s first, then "@@Cj" at 9600 answers.
  const std::vector<std::string> probes = {"$PMOTG,RMC,0000", "$PMOTG,GGA,0000", "$PMOTG,GSA,0000",
                                           "$PMOTG,GSV,0000", "$PMOTG,GLL,0000", "$PMOTG,VTG,0000",
                                           "$PMOTG,ZDA,0001", "@@Cj"};
  ASSERT_GE(sent.size(), probes.size());
  EXPECT_EQ(std::vector(sent.begin(), sent.begin() + static_cast<std::ptrdiff_t>(probes.size())), probes);
  EXPECT_EQ(profile_.GetString(kGpsInterfaceSection, "QOR Mode", ""), "Motorola Binary");
  EXPECT_EQ(engine_->InterfaceType(), kMotorolaBinary);
  EXPECT_EQ(engine_->State().receiverModel, 3);
  EXPECT_EQ(ui_.statusMessage.rfind("Motorola M12, Bin, 12 ch, V", 0), 0u) << ui_.statusMessage;
  // Without T-RAIM the probe of "@@Hn" times out and says so.
  EXPECT_FALSE(engine_->State().hasTraim);
  const auto& ids = ui_.receiverIdLines;
  EXPECT_NE(std::find(ids.begin(), ids.end(), "@@Hn Timeout - must not have T-RAIM"), ids.end());
  EXPECT_NE(std::find(ids.begin(), ids.end(), "@@Ha OK - must be a 12-channel Rcvr"), ids.end());
}

TEST_F(ReceiverSearch, RxOnlySendsNothingAtAllAndTakesTheHandChosenIdentity) {
  StoreOncoreIdIndex(profile_, 6);  // UT+ 2.0 and up, as the port dialog stored it
  Attach(std::make_unique<COncoreReceiver>(), "Motorola Binary Rx Only");
  Initialise();
  bridge_->Run(30s);  // seconds 20 and 21 pass: no queries either
  for (int i = 0; i < 30; ++i) {
    engine_->Queue().ProcessPending();
    bridge_->Run(1s);
  }
  EXPECT_TRUE(bridge_->Written().empty());
  EXPECT_EQ(engine_->State().receiverModel, 9);
  EXPECT_EQ(engine_->State().channelCount, 8);
  EXPECT_EQ(ui_.statusMessage, "Motorola UT+, Bin, 8 ch, V2.3, Rx Only, TRAIM");
}

TEST_F(ReceiverSearch, MinimizedInitialisationSkipsTheMotorolaProbesAndTheSetUpDialogue) {
  Attach(std::make_unique<COncoreReceiver>(kOncoreM12Plus), "Search", 4, true);
  Initialise();
  const auto sent = CommandsSent();
  // No "$PMOTG" probe and no channel or DGPS probes; Garmin and CMC probes
  // still run before the binary set-up is tried.
  EXPECT_TRUE(std::none_of(sent.begin(), sent.end(), [](auto& c) { return c.rfind("$PMOTG", 0) == 0; }));
  EXPECT_NE(std::find(sent.begin(), sent.end(), "$PGRMC,A,0,100,,,,,,A,,1,2,8,30"), sent.end());
  EXPECT_NE(std::find(sent.begin(), sent.end(), "CMC 45"), sent.end());
  EXPECT_EQ(std::count(sent.begin(), sent.end(), "@@Cg"), 0);
  EXPECT_EQ(std::count(sent.begin(), sent.end(), "@@Ha"), 1);  // only the output rate
  EXPECT_EQ(engine_->State().channelCount, 12);  // from the model
}

TEST_F(ReceiverSearch, ASearchOfASilentPortTakesTheSumOfItsWaits) {
  Attach(std::make_unique<COncoreReceiver>(), "Search");
  port_->PowerOff();
  const auto took = Initialise();
  // Rates: 250 ms for each of the 15 changes. Motorola probes: six NMEA
  // commands with 250 ms each, "$PMOTG,ZDA" 3 s, "@@Cj" 200 ms + 4 s, "T0"
  // 2 s. Garmin: 3 s at each of two rates. CMC: 4 s at each of four rates.
  // The binary set-up that follows: "@@Wb" 200 ms + 4 s, "@@Cj" twice
  // 200 ms + 4 s.
  const auto expected = 15 * 250ms + 6 * 250ms + 3s + 4200ms + 2s + 6s + 16s + 4200ms + 2 * 4200ms;
  EXPECT_GE(took, expected);
  EXPECT_LT(took, expected + 300ms);
  EXPECT_EQ(ui_.statusMessage, "i-Lotus M12M, Bin, 0 ch, V");
  ASSERT_FALSE(ui_.messages.empty());
  EXPECT_EQ(ui_.messages.back().second.substr(0, 23), "GPS Receiver not found.");
  std::printf("full search of a silent port: %lld ms\n", static_cast<long long>(took.count()));
}

TEST_F(ReceiverSearch, ClosingTheProgramCutsASearchShort) {
  Attach(std::make_unique<COncoreReceiver>(), "Search");
  port_->PowerOff();
  const std::int64_t start = clock_.MonotonicNs();
  clock_.OnSleep([&](std::chrono::nanoseconds d) {
    bridge_->Run(d);
    if (clock_.MonotonicNs() - start > 2'000'000'000) engine_->SetClosing();
  });
  const auto took = Initialise();
  EXPECT_LT(took, 2100ms);
  EXPECT_TRUE(engine_->Closing());
  // Nothing was found because nothing was asked: no box that would outlive
  // the main window.
  EXPECT_TRUE(ui_.messages.empty());
}

TEST_F(ReceiverSearch, GarminAndCmcSetUpsSendTheirSequencesInOrder) {
  auto tail = [](const std::vector<std::string>& sent, std::size_t n) {
    return std::vector<std::string>(sent.end() - static_cast<std::ptrdiff_t>(std::min(n, sent.size())), sent.end());
  };
  Attach(MakeVirtualReceiver(*FindVirtualReceiver("Garmin")), "Garmin NMEA", 3);
  Initialise();
  // The quick probe asks for the settings; the set-up turns every sentence
  // off, GGA on and waits for a GGA, then turns on the rest, one command at
  // a time.
  const std::vector<std::string> garmin = {
      "$PGRMCE",        "$PGRMO,,2",      "$PGRMO,GPGGA,1", "$PGRMO,GPGSA,1",
      "$PGRMO,GPGSV,1", "$PGRMO,GPRMC,1", "$PGRMO,PGRMT,1", "$PGRMO,PGRME,1"};
  EXPECT_EQ(CommandsSent(), garmin);
  // Old sensors drop a burst: the commands leave 100 ms apart at least.
  std::int64_t last = -1;
  for (const SimWrite& write : port_->Written()) {
    if (!write.bytes.starts_with("$PGRMO")) continue;
    if (last >= 0) {
      EXPECT_GE(write.monotonicNs - last, 100'000'000) << write.bytes;
    }
    last = write.monotonicNs;
  }

  Attach(MakeVirtualReceiver(*FindVirtualReceiver("Superstar")), "CMC Allstar/Superstar", 4);
  Initialise();
  // The probe and the identification request, the reports, the settings
  // (time, position hold release, tropo model off, mask angle, timing), the
  // timing reports.
  const std::vector<std::string> cmc = {"CMC 45", "CMC 6",   "CMC 21",  "CMC 43",  "CMC 48",
                                        "CMC 49", "CMC 50", "CMC 51",  "CMC 113", "CMC 103", "CMC 80",
                                        "CMC 212", "CMC 81", "CMC 69", "CMC 148", "CMC 161", "CMC 241"};
  EXPECT_EQ(tail(CommandsSent(), cmc.size()), cmc);
  EXPECT_EQ(ui_.statusMessage, "CMC Superstar");
}

// The CMC set-up stands or falls with the identification: a receiver that
// answered it is found, whatever the report requests after it bring.
TEST_F(ReceiverSearch, ACmcSetUpStandsOrFallsWithItsIdentification) {
  for (bool silentFromTheStart : {false, true}) {
    SCOPED_TRACE(silentFromTheStart);
    ui_.messages.clear();
    Attach(MakeVirtualReceiver(*FindVirtualReceiver("Superstar")), "CMC Allstar/Superstar", 4);
    if (silentFromTheStart) port_->PowerOff();
    clock_.OnSleep([&](std::chrono::nanoseconds d) {
      bridge_->Run(d);
      const auto sent = CommandsSent();
      if (std::find(sent.begin(), sent.end(), "CMC 6") != sent.end()) port_->PowerOff();
    });
    Initialise();
    EXPECT_EQ(engine_->State().receiverNotFound, silentFromTheStart);
    EXPECT_EQ(ui_.messages.size(), silentFromTheStart ? 1u : 0u);
    ASSERT_FALSE(ui_.busyChanges.empty());
    EXPECT_FALSE(ui_.busyChanges.back());
  }
}

// A unit given a link password of its own acknowledges none of the commands
// that carry ours: the set-up says so where the user looks, and the unit is
// still found (its messages need no password).
TEST_F(ReceiverSearch, ARefusedCmcLinkPasswordIsSaidInTheStatusBarAndTheRawDataWindow) {
  Attach(MakeVirtualReceiver(*FindVirtualReceiver("Superstar/password")), "CMC Allstar/Superstar", 4);
  Initialise();
  EXPECT_FALSE(engine_->State().receiverNotFound);
  EXPECT_EQ(ui_.statusMessage.rfind("CMC ERROR: the receiver refused the link password", 0), 0u) << ui_.statusMessage;
  const auto lines = ui_.Raw();
  EXPECT_NE(std::find_if(lines.begin(), lines.end(),
                         [](const std::string& l) { return l.find("refused the link password") != std::string::npos; }),
            lines.end());

  // The factory password is taken: no such word.
  Attach(MakeVirtualReceiver(*FindVirtualReceiver("Superstar")), "CMC Allstar/Superstar", 4);
  Initialise();
  EXPECT_EQ(ui_.statusMessage, "CMC Superstar");
}

// The GPS 18x takes fix mode A or 3 only and reads "A" in $PGRMI as a cold
// start: the 2-D mode the user chose is refused and said, and the position
// handed over restarts no receiver from scratch.
TEST_F(ReceiverSearch, AGarminSaysWhatItsModelRefusedAndIsNeverColdStarted) {
  for (const char* model : {"Garmin", "Garmin18x"}) {
    SCOPED_TRACE(model);
    profile_.WriteInt(kRxSettingsSection, "GPS Mode", kGpsMode2d);
    Attach(MakeVirtualReceiver(*FindVirtualReceiver(model)), "Garmin NMEA", 3);
    Initialise();
    ASSERT_FALSE(engine_->State().receiverNotFound);
    ui_.Raw();
    engine_->SendReferencePosition();
    bridge_->Run(2s);
    const bool x = std::string(model) == "Garmin18x";
    const auto lines = ui_.Raw();
    const bool said = std::any_of(lines.begin(), lines.end(), [](const std::string& l) {
      return l.find("refused fix mode 2 and keeps A") != std::string::npos;
    });
    EXPECT_EQ(said, x);
    EXPECT_EQ(WithReceiverAs<CGarminReceiver>(*port_, [](auto& r) { return r.ColdStarts(); }), 0);
    EXPECT_EQ(WithReceiverAs<CGarminReceiver>(*port_, [](auto& r) { return r.Config().fixMode; }), x ? 'A' : '2');
  }
}

// A model's name as a test's name: "M12+/NMEA" gives "M12Plus_NMEA".
std::string ModelTestName(const char* model) {
  std::string name;
  for (char ch : std::string(model))
    if (std::isalnum(static_cast<unsigned char>(ch))) name += ch;
    else if (ch == '+') name += "Plus";
    else name += '_';
  return name;
}

// Every virtual receiver is found and set up: by "Search" where the search
// covers its family, by its own type where it does not (generic NMEA).
struct FoundCase {
  const char* model;
  const char* configuredType;
  int rateIndex;  // 3: 4800 bit/s, 4: 9600 bit/s
  const char* typeFound;
  const char* status;  // the status message, or its beginning up to "V"
};

class EveryReceiver : public ReceiverSearch, public testing::WithParamInterface<FoundCase> {};

TEST_P(EveryReceiver, IsFoundAndDescribed) {
  const FoundCase& c = GetParam();
  const VirtualReceiverModel* model = FindVirtualReceiver(c.model);
  ASSERT_NE(model, nullptr);
  Attach(MakeVirtualReceiver(*model), c.configuredType, c.rateIndex);
  Initialise();
  EXPECT_EQ(profile_.GetString(kGpsInterfaceSection, "QOR Mode", ""), c.typeFound);
  EXPECT_EQ(std::string(InterfaceTypeInfoOf(engine_->InterfaceType()).name), c.typeFound);
  EXPECT_EQ(ui_.statusMessage.rfind(c.status, 0), 0u) << ui_.statusMessage;
  EXPECT_TRUE(ui_.messages.empty()) << ui_.messages.front().second;
  EXPECT_FALSE(engine_->State().receiverNotFound);
  EXPECT_FALSE(engine_->SearchInProgress());
  std::printf("%-12s %s\n", c.model, ui_.statusMessage.c_str());
}

INSTANTIATE_TEST_SUITE_P(
    Models, EveryReceiver,
    testing::Values(FoundCase{"M12+", "Search", 4, "Motorola Binary", "Motorola M12+, Bin, 12 ch, V2.1, TRAIM"},
                    FoundCase{"M12", "Search", 4, "Motorola Binary", "Motorola M12, Bin, 12 ch, V1.3"},
                    FoundCase{"M12M", "Search", 4, "Motorola Binary", "i-Lotus M12M, Bin, 12 ch, V3.0, TRAIM"},
                    FoundCase{"UT+", "Search", 4, "Motorola Binary", "Motorola UT+, Bin, 8 ch, V3.1"},
                    FoundCase{"VP", "Search", 4, "Motorola Binary", "Motorola VP, Bin, 6 ch, V10.0"},
                    FoundCase{"M12+/NMEA", "Search", 4, "Motorola NMEA", "Motorola M12+, NMEA Mode, 12 ch, V2.1"},
                    FoundCase{"Garmin", "Search", 3, "Garmin NMEA", "Ready - Garmin NMEA Mode"},
                    FoundCase{"Garmin/9600", "Search", 4, "Garmin NMEA", "Ready - Garmin NMEA Mode"},
                    FoundCase{"NMEA", "Generic NMEA", 3, "Generic NMEA", "Generic NMEA GPS Receiver"},
                    FoundCase{"Superstar", "Search", 4, "CMC Allstar/Superstar", "CMC Superstar"},
                    FoundCase{"Allstar", "Search", 4, "CMC Allstar/Superstar", "CMC Allstar"}),
    [](const testing::TestParamInfo<FoundCase>& info) { return ModelTestName(info.param.model); });

// An Oncore reads its input once a second, at a moment of the second that
// nobody chooses: wherever that moment falls, the search finds it and its
// set-up completes, identification and channel probes included.
TEST_F(ReceiverSearch, AnOncoreIsFoundAndSetUpWhateverThePhaseItReadsAt) {
  int found = 0;
  for (std::uint64_t seed = 1; seed <= 200; ++seed) {
    SCOPED_TRACE(seed);
    SimulatorOptions options;
    options.seed = seed;
    ui_.messages.clear();
    SimulatedReceiverTest::Attach(std::make_unique<COncoreReceiver>(kOncoreM12Plus), Link{"Search", 3}, options);
    Initialise();
    ASSERT_FALSE(engine_->State().receiverNotFound);
    ASSERT_EQ(engine_->State().channelCount, 12);
    ASSERT_TRUE(engine_->State().hasTraim);
    ASSERT_EQ(ui_.statusMessage.rfind("Motorola M12+, Bin, 12 ch, V2.1", 0), 0u) << ui_.statusMessage;
    ++found;
  }
  EXPECT_EQ(found, 200);
}

// The search hands its rate on: from "Search" at the rate the port dialog
// stores with it, and from the family's own type at the other rate, the
// receiver is found and set up, and the stored rate and type are then the
// receiver's own, so that the next start finds it at once; and so it does.
struct StartCase {
  const char* model;
  bool search;  // else the model's own type at a rate it does not talk at
};

class SearchHandsItsRateOn : public ReceiverSearch, public testing::WithParamInterface<StartCase> {};

int RateIndexOf(unsigned rate) {
  return static_cast<int>(std::find(kPortRates.begin(), kPortRates.end(), rate) - kPortRates.begin());
}

TEST_P(SearchHandsItsRateOn, TwoStartsFindAndSetUpTheReceiverAndStoreItsRate) {
  const StartCase& c = GetParam();
  const VirtualReceiverModel* model = FindVirtualReceiver(c.model);
  ASSERT_NE(model, nullptr);
  const unsigned rate = ListeningRate(*model);
  const int wrongRate = RateIndexOf(rate == 4800 ? 9600 : 4800);
  Attach(MakeVirtualReceiver(*model), c.search ? "Search" : std::string(model->receiverType),
         c.search ? RateIndexOf(4800) : wrongRate);
  for (int start = 1; start <= 2; ++start) {
    SCOPED_TRACE(testing::Message() << "start " << start);
    if (start == 2) StartAgain();
    ui_.messages.clear();
    Initialise();
    EXPECT_FALSE(engine_->State().receiverNotFound);
    EXPECT_TRUE(ui_.messages.empty()) << ui_.messages.front().second;
    EXPECT_EQ(ui_.statusMessage.find("ERROR"), std::string::npos) << ui_.statusMessage;
    EXPECT_EQ(profile_.GetString(kGpsInterfaceSection, "QOR Mode", ""), model->receiverType);
    EXPECT_EQ(profile_.GetInt(kGpsInterfaceSection, "Port Rate", -1), RateIndexOf(rate));
    EXPECT_EQ(engine_->State().serial.baudRate, rate);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Families, SearchHandsItsRateOn,
    testing::Values(StartCase{"M12+", true}, StartCase{"M12+", false}, StartCase{"UT+", true},
                    StartCase{"UT+", false}, StartCase{"VP", true}, StartCase{"VP", false},
                    StartCase{"M12+/NMEA", true}, StartCase{"M12+/NMEA", false}, StartCase{"Garmin", true},
                    StartCase{"Garmin", false}, StartCase{"Garmin/9600", true}, StartCase{"Garmin/9600", false},
                    StartCase{"Superstar", true}, StartCase{"Superstar", false},
                    StartCase{"Superstar/19200", true}, StartCase{"Superstar/19200", false},
                    StartCase{"Allstar", true}, StartCase{"Allstar", false}),
    [](const testing::TestParamInfo<StartCase>& info) {
      return ModelTestName(info.param.model) + (info.param.search ? "_Search" : "_OwnTypeWrongRate");
    });

}  // namespace
}  // namespace qor32::sim
