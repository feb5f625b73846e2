/*
 * These tests cover the port dialog's choices and stored settings. Receiver type names map both
 * ways to interface types through kReceiverTypeChoices, and each type picks its rate buttons.
 * PortSettings::Load reads the profile, takes the port list from the given enumerator when none is
 * stored, and writes back defaults in place of out-of-range values, as SyncSettings::Load and
 * StoredOncoreIdIndex do too. Port lists are split and joined as comma text, and TCP addresses are
 * parsed into host and port.
 */
#include "link/PortChoices.h"

#include <gtest/gtest.h>

#include "model/InterfaceType.h"
#include "link/PortSettings.h"
#include "receiver/OncoreIdentity.h"
#include "timing/SyncSettings.h"
#include "support/MemoryProfile.h"

namespace qor32 {
namespace {

TEST(PortChoices, TypeNamesMapToInterfaceTypesAndBack) {
  for (const auto& choice : kReceiverTypeChoices) {
    PortSettings settings;
    settings.receiverTypeName = std::string(choice.name);
    EXPECT_EQ(settings.InterfaceType(), choice.interfaceType) << choice.name;
    EXPECT_EQ(ReceiverTypeName(choice.interfaceType), choice.name);
  }
  PortSettings settings;
  // "Motorola LORAN" still maps to its interface type although IsListedReceiverType rejects it; an
  // unknown name maps to kSearch.
  settings.receiverTypeName = "Motorola LORAN";
  EXPECT_EQ(settings.InterfaceType(), kMotorolaLoran);
  settings.receiverTypeName = "Trimble";
  EXPECT_EQ(settings.InterfaceType(), kSearch);
  // Interface type 5 has no name in the choices.
  EXPECT_FALSE(ReceiverTypeName(5));
  EXPECT_FALSE(IsListedReceiverType("Motorola LORAN"));
}

TEST(PortChoices, RatesFollowTheirIndexAndEachTypeChoosesItsRate) {
  const unsigned rates[] = {300, 1200, 2400, 4800, 9600, 14400, 19200, 38400, 57600, 115200};
  for (int i = 0; i < 10; ++i) EXPECT_EQ(RateOfIndex(i), rates[i]);
  // Indexes outside 0 to 9 give 4800, the rate at index 3.
  EXPECT_EQ(RateOfIndex(-1), 4800u);
  EXPECT_EQ(RateOfIndex(10), 4800u);

  struct Case {
    const char* type;
    int checked;
    bool ratesEnabled, autoRestart;
  };
  // Checked index 3 is 4800 and 4 is 9600; only Search disables the rates, and only "Motorola
  // Binary" enables auto restart.
  const Case cases[] = {
      {"Search", 3, false, false},          {"Motorola Binary", 4, true, true},
      {"Motorola Binary Rx Only", 4, true, false}, {"Motorola NMEA", 3, true, false},
      {"Garmin NMEA", 3, true, false},      {"CMC Allstar/Superstar", 4, true, false},
      {"CMC Superstar Rx Only", 4, true, false}, {"Generic NMEA", 3, true, false},
  };
  for (const auto& c : cases) {
    const RateButtons buttons = RateButtonsForType(c.type);
    EXPECT_EQ(buttons.checkedIndex, c.checked) << c.type;
    EXPECT_EQ(buttons.ratesEnabled, c.ratesEnabled) << c.type;
    EXPECT_EQ(buttons.autoRestartEnabled, c.autoRestart) << c.type;
  }
}

TEST(PortChoices, StoredPortListsLoseTheirTrailingComma) {
  // Only the trailing comma is dropped, and "," gives no names at all.
  EXPECT_EQ(SplitPortList("ttyS0,ttyUSB0,"), (std::vector<std::string>{"ttyS0", "ttyUSB0"}));
  EXPECT_EQ(SplitPortList("TCP/IP,ttyS0"), (std::vector<std::string>{"TCP/IP", "ttyS0"}));
  EXPECT_TRUE(SplitPortList(",").empty());
  // A name typed by the user need not end in a digit.
  EXPECT_EQ(SplitPortList("ttyS0,gps,"), (std::vector<std::string>{"ttyS0", "gps"}));
  // Names that end in a letter stay whole.
  EXPECT_EQ(SplitPortList("ttyS0,TCP/IP,"), (std::vector<std::string>{"ttyS0", "TCP/IP"}));
  EXPECT_EQ(SplitPortList("gps"), (std::vector<std::string>{"gps"}));
  EXPECT_EQ(JoinPortList({"TCP/IP", "ttyACM0"}), "TCP/IP,ttyACM0");
}

TEST(PortChoices, LoadingPutsPortListPortAndTypeRight) {
  test::MemoryProfile profile;
  PortSettings settings;
  // An empty profile takes the enumerated list, picks its first port, and writes both list and
  // port back.
  settings.Load(profile, [] { return std::vector<std::string>{"ttyUSB0", "ttyS0"}; });
  EXPECT_EQ(settings.portList, "ttyUSB0,ttyS0");
  EXPECT_EQ(settings.portName, "ttyUSB0");
  EXPECT_EQ(settings.receiverTypeName, "Search");
  // Defaults: rate index 4 (9600) and 1PPS line index 1.
  EXPECT_EQ(settings.rateIndex, 4);
  EXPECT_EQ(settings.ppsLineIndex, 1);
  EXPECT_EQ(profile.GetString(kGpsInterfaceSection, "COM Ports", ""), "ttyUSB0,ttyS0");
  EXPECT_EQ(profile.GetString(kGpsInterfaceSection, "Port", ""), "ttyUSB0");

  test::MemoryProfile stored;
  stored.WriteString(kGpsInterfaceSection, "COM Ports", "TCP/IP,ttyS1,");
  stored.WriteString(kGpsInterfaceSection, "Port", "TCP/IP");
  stored.WriteString(kGpsInterfaceSection, "QOR Mode", "Motorola LORAN");
  settings = PortSettings();
  // A stored list is used as is, minus its trailing comma, and the enumerator's "never" does not
  // appear in it.
  settings.Load(stored, [] { return std::vector<std::string>{"never"}; });
  EXPECT_EQ(settings.portList, "TCP/IP,ttyS1");
  EXPECT_EQ(settings.portName, "TCP/IP");
  // The stored LORAN type, which is not a listed choice, loads as Search.
  EXPECT_EQ(settings.receiverTypeName, "Search");

  test::MemoryProfile nothing;  // no port anywhere: the stored name stays
  settings = PortSettings();
  settings.Load(nothing, [] { return std::vector<std::string>{}; });
  // COM1 is the name the test expects when neither the profile nor the enumerator has a port.
  EXPECT_EQ(settings.portName, "COM1");
}

TEST(PortChoices, StoredValuesOutOfRangeGiveTheDefaultWrittenBack) {
  struct Case {
    const char* section;
    const char* name;
    int stored;
    int expected;  // read, and in the store afterwards
  };
  const Case cases[] = {
      {kGpsInterfaceSection, "Port Rate", 10, 4},
      {kGpsInterfaceSection, "Port Rate", -1, 4},
      {kGpsInterfaceSection, "Port Rate", 9, 9},
      {kGpsInterfaceSection, "1PPS Interface", 5, 1},
      {kGpsInterfaceSection, "1PPS Interface", 0, 0},
      {kOncoreIdSection, kOncoreIdIndexValue, 11, -1},
      {kOncoreIdSection, kOncoreIdIndexValue, -2, -1},
      {kOncoreIdSection, kOncoreIdIndexValue, 10, 10},
      {kTimeSyncSection, "Time Sync Mode", 6, 0},
      {kTimeSyncSection, "Time Sync Delta Msec", 9, SyncSettings{}.limitMs},
      {kTimeSyncSection, "Time Sync Max Qty", 1000, SyncSettings{}.maxQty},
      {kTimeSyncSection, "Time Sync Max Units", 3, SyncSettings{}.maxUnits},
      {kTimeSyncSection, "Time Sync Max Units", 2, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.name << " " << c.stored);
    test::MemoryProfile profile;
    // Each case starts with a fresh profile holding only the one stored value.
    profile.WriteInt(c.section, c.name, c.stored);
    PortSettings port;
    port.Load(profile);
    SyncSettings sync;
    sync.Load(profile);
    const std::string name = c.name;
    // Picks the loaded field that matches the case's name; the last branch is Time Sync Max Units.
    const int read = name == "Port Rate"              ? port.rateIndex
                     : name == "1PPS Interface"       ? port.ppsLineIndex
                     : name == kOncoreIdIndexValue    ? StoredOncoreIdIndex(profile)
                     : name == "Time Sync Mode"       ? sync.mode
                     : name == "Time Sync Delta Msec" ? sync.limitMs
                     : name == "Time Sync Max Qty"    ? sync.maxQty
                                                      : sync.maxUnits;
    EXPECT_EQ(read, c.expected);
    // The fallback value is also written back to the profile, not just returned.
    EXPECT_EQ(profile.GetInt(c.section, c.name, -99), c.expected);
  }
  // A value that is not stored is not written.
  test::MemoryProfile empty;
  PortSettings().Load(empty);
  SyncSettings().Load(empty);
  EXPECT_EQ(empty.GetInt(kGpsInterfaceSection, "Port Rate", -99), -99);
  EXPECT_EQ(empty.GetInt(kTimeSyncSection, "Time Sync Mode", -99), -99);
}

TEST(PortChoices, TcpAddresses) {
  struct Case {
    const char* text;
    bool valid;
    const char* host;
    unsigned port;
  };
  const Case cases[] = {
      {"192.168.10.123", true, "192.168.10.123", kDefaultTcpPort},
      {"192.168.10.123:9761", true, "192.168.10.123", 9761},
      {"gps.local:2947", true, "gps.local", 2947},
      {"localhost", true, "localhost", kDefaultTcpPort},
      {"192.168.10", false, "", 0},
      {"256.1.1.1", false, "", 0},
      {"1.2.3.4:", false, "", 0},
      {"1.2.3.4:70000", false, "", 0},
      {"host name", false, "", 0},
      {"-rf", false, "", 0},
      {"", false, "", 0},
  };
  for (const auto& c : cases) {
    auto address = ParseTcpAddress(c.text);
    EXPECT_EQ(address.has_value(), c.valid) << c.text;
    // The host and port are checked only when the address is valid.
    if (address && c.valid) {
      EXPECT_EQ(address->host, c.host);
      EXPECT_EQ(address->port, c.port);
    }
  }
  // The error text quotes the bad input and shows both accepted forms.
  EXPECT_EQ(IllegalAddressText("x"),
            "IP Address error:\n  x\n\nThe format must be like this\n  192.168.10.123\n\nor, if you "
            "want to define the port:\n  192.168.10.123:9761");
}

}  // namespace
}  // namespace qor32
