// The NMEA-speaking virtual receivers: the Oncore switched to NMEA, the
// Garmin sensor and a generic receiver. Their sentences go through the
// program's text framing (which checks every checksum) and are read back
// here, field by field, against the receiver's own solution; their commands
// go through the engine's sending and reply rules.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>

#include "sim/NmeaReceivers.h"
#include "sim/NmeaWriter.h"
#include "sim/SimTime.h"
#include "sim/VirtualReceivers.h"

#include "SimEngineBridge.h"

namespace qor32::sim {
namespace {

using namespace std::chrono_literals;
using namespace std::string_literals;
using test::EngineWithReceiver;
using test::FakeClock;
using test::FrameLines;
using test::FrameOncore;
using test::MakeOncorePort;
using test::MakePort;
using test::OncoreCommand;
using test::RunFor;
using test::RunToFraction;
using test::Send;
using test::WithId;
using test::WithReceiverAs;

std::vector<std::string> Split(const std::string& line) {
  std::vector<std::string> fields;
  std::size_t start = 0;
  for (;;) {
    const std::size_t comma = line.find(',', start);
    fields.push_back(line.substr(start, comma - start));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return fields;
}

// "ddmm.mmmm" and "N" (or "dddmm.mmmm" and "E") in degrees.
double Degrees(const std::string& value, const std::string& hemisphere, int degreeDigits) {
  const double degrees = std::stod(value.substr(0, static_cast<std::size_t>(degreeDigits)));
  const double minutes = std::stod(value.substr(static_cast<std::size_t>(degreeDigits)));
  return (degrees + minutes / 60) * (hemisphere == "S" || hemisphere == "W" ? -1 : 1);
}

std::string Hhmmss(std::int64_t second) {
  const CivilTime c = CivilOf(second);
  char text[16];
  std::snprintf(text, sizeof text, "%02d%02d%02d", c.hour, c.minute, c.second);
  return text;
}

// The sentences of the next output window, by their address; GSV keeps
// every part.
std::multimap<std::string, std::vector<std::string>> NextWindow(FakeClock& clock, CSimulatorPort& port) {
  RunToFraction(clock, port, 500ms);
  std::multimap<std::string, std::vector<std::string>> sentences;
  for (const auto& line : FrameLines(port.TakeReceived())) {
    EXPECT_FALSE(line.empty()) << "a sentence failed its checksum";
    if (line.empty()) continue;
    auto fields = Split(line);
    sentences.emplace(fields[0], std::move(fields));
  }
  return sentences;
}

struct NmeaCase {
  const char* name;
  std::function<std::unique_ptr<CSimulatorPort>(FakeClock&)> make;
  std::function<SimSolution(CSimulatorPort&)> solution;
  std::vector<std::string> sentences;  // sent every second
  double minuteStep;                   // the resolution of the coordinates, minutes
};

TEST(SimNmea, EverySentenceFramesAndReadsBackToTheSolution) {
  const NmeaCase cases[] = {
      {"Oncore in NMEA mode",
       [](FakeClock& c) {
         return MakePort<COncoreReceiver>(c, {}, kOncoreM12Plus, true);
       },
       [](CSimulatorPort& p) { return WithReceiverAs<COncoreReceiver>(p, [](auto& r) { return r.LastSolution(); }); },
       {"$GPGGA", "$GPGSA", "$GPGSV", "$GPRMC"},
       1e-4},
      {"Garmin",
       [](FakeClock& c) {
         return MakePort<CGarminReceiver>(c, {}, 4800u);
       },
       [](CSimulatorPort& p) { return WithReceiverAs<CGarminReceiver>(p, [](auto& r) { return r.LastSolution(); }); },
       {"$GPRMC", "$GPGGA", "$GPGSA", "$GPGSV", "$PGRME", "$PGRMV"},
       1e-4},
      {"generic",
       [](FakeClock& c) {
         return MakePort<CGenericNmeaReceiver>(c, {}, 4800u);
       },
       [](CSimulatorPort& p) {
         return WithReceiverAs<CGenericNmeaReceiver>(p, [](auto& r) { return r.LastSolution(); });
       },
       {"$GPRMC", "$GPGGA", "$GPGSA", "$GPGSV", "$GPZDA"},
       1e-5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeClock clock;
    auto port = c.make(clock);
    int gsvSatellites = 0;
    for (int second = 0; second < 20; ++second) {
      const auto window = NextWindow(clock, *port);
      const SimSolution s = c.solution(*port);
      for (const auto& address : c.sentences) EXPECT_TRUE(window.count(address)) << address;
      const std::string time = Hhmmss(s.utcSecond);
      const CivilTime civil = CivilOf(s.utcSecond);
      for (const auto& [address, f] : window) {
        SCOPED_TRACE(address);
        if (address == "$GPGGA") {
          ASSERT_GE(f.size(), 15u);
          EXPECT_EQ(f[1].substr(0, 6), time);
          EXPECT_NEAR(Degrees(f[2], f[3], 2), s.position.latitudeDeg, c.minuteStep / 60 * 0.51);
          EXPECT_NEAR(Degrees(f[4], f[5], 3), s.position.longitudeDeg, c.minuteStep / 60 * 0.51);
          EXPECT_EQ(f[6], "1");
          EXPECT_EQ(std::stoi(f[7]), s.usedCount);
          EXPECT_NEAR(std::stod(f[9]), s.position.MslHeightM(), 0.051);
          EXPECT_NEAR(std::stod(f[11]), s.position.geoidSeparationM, 0.051);
        } else if (address == "$GPRMC") {
          EXPECT_EQ(f[1].substr(0, 6), time);
          EXPECT_EQ(f[2], "A");
          EXPECT_NEAR(Degrees(f[3], f[4], 2), s.position.latitudeDeg, c.minuteStep / 60 * 0.51);
          char date[8];
          std::snprintf(date, sizeof date, "%02d%02d%02d", civil.day, civil.month, civil.year % 100);
          EXPECT_EQ(f[9], date);
        } else if (address == "$GPZDA") {
          EXPECT_EQ(f[1].substr(0, 6), time);
          EXPECT_EQ(std::stoi(f[2]), civil.day);
          EXPECT_EQ(std::stoi(f[3]), civil.month);
          EXPECT_EQ(std::stoi(f[4]), civil.year);
        } else if (address == "$GPGSA") {
          EXPECT_EQ(f[2], "3");
          int listed = 0;
          for (int i = 3; i < 15; ++i) listed += f[static_cast<std::size_t>(i)].empty() ? 0 : 1;
          EXPECT_EQ(listed, s.usedCount);
          EXPECT_NEAR(std::stod(f[15]), s.dops.pdop, 0.051);
          EXPECT_NEAR(std::stod(f[17]), s.dops.vdop, 0.051);
        } else if (address == "$GPGSV") {
          // Groups of four: PRN, elevation, azimuth, C/No while tracked.
          for (std::size_t at = 4; at + 3 < f.size(); at += 4) {
            const int prn = std::stoi(f[at]);
            const auto* channel = std::find_if(s.channels.begin(), s.channels.end(),
                                               [prn](const SimChannel& ch) { return ch.prn == prn; });
            ASSERT_NE(channel, s.channels.end()) << prn;
            EXPECT_EQ(std::stoi(f[at + 1]), std::lround(channel->elevationDeg));
            EXPECT_EQ(std::stoi(f[at + 2]), std::lround(channel->azimuthDeg) % 360);
            EXPECT_EQ(f[at + 3], channel->mode == 8 ? std::to_string(channel->cno) : "");
            ++gsvSatellites;
          }
        }
      }
    }
    EXPECT_GE(gsvSatellites, 20 * 8);
  }
}

TEST(SimNmea, TheOncoreSwitchesToNmeaAndBackAtItsRates) {
  FakeClock clock;
  auto port = MakeOncorePort(clock);
  RunToFraction(clock, *port, 500ms);
  port->TakeReceived();
  // In one stream: a command answered in binary, the switch, and a sentence
  // heard in NMEA.
  Send(*port, OncoreCommand("Cj") + OncoreCommand("Ci\x01"s) + NmeaSentence("PMOTG,ZDA,0001"));
  RunFor(clock, *port, 100ms);  // read at the receiver's moment of the second
  EXPECT_EQ(WithReceiverAs<COncoreReceiver>(*port, [](auto& r) { return r.Listening().baudRate; }), 4800u);
  EXPECT_EQ(WithId(FrameOncore(port->TakeReceived()), "Cj").size(), 1u);
  port->SetRate(4800);
  // The switch turns every sentence off; the ZDA asked for in the same
  // stream is the only one.
  auto window = NextWindow(clock, *port);
  EXPECT_FALSE(window.count("$GPGGA"));
  EXPECT_TRUE(window.count("$GPZDA"));
  // Rates by "$PMOTG", a bad checksum ignored, binary commands not heard.
  Send(*port, NmeaSentence("PMOTG,ZDA,0001"));
  Send(*port, NmeaSentence("PMOTG,GGA,0001"));
  std::string bad = NmeaSentence("PMOTG,GSV,0001");
  bad[bad.size() - 3] ^= 0x01;
  Send(*port, bad);
  Send(*port, OncoreCommand("Cj"));
  window = NextWindow(clock, *port);
  EXPECT_TRUE(window.count("$GPZDA"));
  EXPECT_TRUE(window.count("$GPGGA"));
  EXPECT_FALSE(window.count("$GPGSV"));
  // Back to binary: silence at 4800, "@@Ha" at 9600.
  Send(*port, NmeaSentence("PMOTG,FOR,0"));
  RunFor(clock, *port, 2s);
  EXPECT_TRUE(FrameLines(port->TakeReceived()).empty());
  port->SetRate(9600);
  RunFor(clock, *port, 2s);
  EXPECT_EQ(WithId(FrameOncore(port->TakeReceived()), "Ha").size(), 2u);
}

// The Motorola NMEA probe of the search, with the engine's own rules. Its
// reply rule takes any "$GPZDA": a receiver that sends ZDA of its own
// accord passes for a Motorola one.
TEST(SimNmea, TheMotorolaNmeaProbeIsAnsweredByZdaSentences) {
  struct ProbeCase {
    const char* model;
    bool found;
  };
  for (const auto& c : {ProbeCase{"M12+/NMEA", true}, ProbeCase{"Garmin", false}, ProbeCase{"NMEA", true}}) {
    SCOPED_TRACE(c.model);
    EngineWithReceiver rig(FindVirtualReceiver(c.model)->make());
    rig.engine.SetInterfaceType(kMotorolaNmea);
    rig.SetRate(4800);
    for (const char* off : {"$PMOTG,RMC,0000", "$PMOTG,GGA,0000", "$PMOTG,GSA,0000", "$PMOTG,GSV,0000",
                            "$PMOTG,GLL,0000", "$PMOTG,VTG,0000"})
      rig.engine.SendCommand(off);
    rig.engine.Link().receiveList.RemoveAll();
    EXPECT_EQ(rig.engine.SendCommandWaitReply("$PMOTG,ZDA,0001"), c.found);
    if (std::string_view(c.model) != "M12+/NMEA") continue;
    // Only ZDA is left on.
    rig.engine.Link().receiveList.RemoveAll();
    rig.Step(2s);
    std::set<std::string> addresses;
    while (!rig.engine.Link().receiveList.IsEmpty()) addresses.insert(rig.engine.Link().receiveList.RemoveHead().substr(0, 6));
    EXPECT_EQ(addresses, std::set<std::string>{"$GPZDA"});
  }
}

TEST(SimNmea, TheGarminAnswersItsSentencesAndIsFoundAtItsOwnRate) {
  for (unsigned rate : {4800u, 9600u}) {
    SCOPED_TRACE(rate);
    EngineWithReceiver rig(std::make_unique<CGarminReceiver>(rate));
    CReceiverEngine& engine = rig.engine;
    engine.SetInterfaceType(kGarminNmea);
    // The search tries 4800, then 9600.
    for (unsigned tried : {4800u, 9600u}) {
      rig.SetRate(tried);
      EXPECT_EQ(engine.SendCommandWaitReply("$PGRMC,A,0,100,,,,,,A,,1,2,8,30"), tried == rate) << tried;
    }
    rig.SetRate(rate);
    // The set-up: everything off, then the sentences the program reads;
    // "$PGRMO" is taken without an answer, as the sensor's manuals say.
    engine.SendCommand("$PGRMO,,2");
    rig.Step(100ms);
    engine.Link().receiveList.RemoveAll();
    rig.Step(2s);
    EXPECT_TRUE(engine.Link().receiveList.IsEmpty()) << "all sentences off, and no echo";
    engine.SendCommand("$PGRMO,GPGGA,1");
    for (const char* on : {"$PGRMO,GPGSA,1", "$PGRMO,GPGSV,1", "$PGRMO,GPRMC,1", "$PGRMO,PGRMT,1", "$PGRMO,PGRME,1"})
      engine.SendCommand(on);
    engine.SendCommand("$PGRMC,2,1234,100,,,,,,A,,1,2,8,30");  // 2-D at 1234 m
    engine.Link().receiveList.RemoveAll();
    std::map<std::string, int> seen;
    std::string gga;
    for (int second = 0; second < 61; ++second) {
      rig.Step(1s);
      while (!engine.Link().receiveList.IsEmpty()) {
        const std::string line = engine.Link().receiveList.RemoveHead();
        ++seen[line.substr(0, 6)];
        if (line.starts_with("$GPGGA")) gga = line;
      }
    }
    EXPECT_EQ(seen.count("$PGRMV"), 0u);
    EXPECT_GE(seen["$PGRMT"], 1);
    EXPECT_GE(seen["$GPGGA"], 1);
    EXPECT_EQ(Split(gga).at(9), "1234.0") << "the altitude held";

    const std::vector<std::string> expected = {"$PGRMC,A,0,100,,,,,,A,,1,2,8,30", "$PGRMO,,2", "$PGRMO,GPGGA,1",
                                               "$PGRMO,GPGSA,1", "$PGRMO,GPGSV,1", "$PGRMO,GPRMC,1",
                                               "$PGRMO,PGRMT,1", "$PGRMO,PGRME,1",
                                               "$PGRMC,2,1234,100,,,,,,A,,1,2,8,30"};
    EXPECT_EQ(rig.port->HeardCommands(), expected);
  }
}

TEST(SimNmea, TheGarminKeepsItsConfigurationAndTakesANewRateAtPowerOn) {
  FakeClock clock;
  auto port = MakePort<CGarminReceiver>(clock, {}, 4800u);
  auto reply = [&](const std::string& sentence) {
    RunToFraction(clock, *port, 500ms);
    port->TakeReceived();
    Send(*port, NmeaSentence(sentence));
    RunFor(clock, *port, 100ms);
    const auto lines = FrameLines(port->TakeReceived());
    return lines.empty() ? std::string() : lines.front();
  };
  EXPECT_EQ(reply("PGRMCE"), "$PGRMC,A,0.0,100,6378137.000,298.257223563,0.0,0.0,0.0,A,3,1,2,0,30");
  // A bad field changes nothing; the answer is the configuration in force.
  EXPECT_EQ(reply("PGRMC,X,,,,,,,,,4"), "$PGRMC,A,0.0,100,6378137.000,298.257223563,0.0,0.0,0.0,A,3,1,2,0,30");
  EXPECT_EQ(reply("PGRMC,,,,,,,,,,4"), "$PGRMC,A,0.0,100,6378137.000,298.257223563,0.0,0.0,0.0,A,4,1,2,0,30");
  EXPECT_EQ(reply("PGRMI,3723.465,N,12202.269,W,301126,120000,A"), "$PGRMI,3723.465,N,12202.269,W,301126,120000,A");
  EXPECT_EQ(reply("PGRMO,GPXYZ,1"), "") << "no such sentence";
  EXPECT_EQ(reply("PGRMO,GPVTG,1"), "") << "taken without an echo";
  // The new rate waits for the power-on; the sentences chosen stay.
  port->PowerOff();
  port->PowerOn();
  RunFor(clock, *port, 2s);
  EXPECT_TRUE(FrameLines(port->TakeReceived()).empty()) << "still at 4800";
  port->SetRate(9600);
  const auto window = NextWindow(clock, *port);
  EXPECT_TRUE(window.count("$GPVTG"));
  EXPECT_TRUE(window.count("$GPGGA"));
}

TEST(SimNmea, TheGenericReceiverAnswersNothing) {
  FakeClock clock;
  auto port = MakePort<CGenericNmeaReceiver>(clock, {}, 4800u);
  RunToFraction(clock, *port, 500ms);
  port->TakeReceived();
  Send(*port, NmeaSentence("PGRMC,A,0,100,,,,,,A,,1,2,8,30"));
  Send(*port, NmeaSentence("PMOTG,ZDA,0001"));
  Send(*port, OncoreCommand("Cj"));
  RunFor(clock, *port, 400ms);
  EXPECT_TRUE(port->TakeReceived().empty());
  EXPECT_EQ(port->HeardCommands().size(), 3u);
}

}  // namespace
}  // namespace qor32::sim
