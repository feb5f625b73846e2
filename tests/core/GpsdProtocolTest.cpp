// The gpsd server's protocol without sockets: the request parser, the JSON
// records, the NMEA sentences built for a binary receiver, and the hub that
// answers clients and queues each second's reports, driven here with
// simulated seconds.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "gpsd/GpsdFeed.h"
#include "gpsd/GpsdHub.h"
#include "gpsd/GpsdJson.h"
#include "gpsd/GpsdNmea.h"
#include "gpsd/GpsdRequest.h"

namespace qor32 {
namespace {

using nlohmann::json;
using testing::HasSubstr;

constexpr std::int64_t kSecondNs = 1'000'000'000;
// 2026-12-13 19:30:01 UTC
constexpr std::int64_t kLabelSeconds = 1'797'190'201;

GpsdSecond MakeSecond(int n, bool binary = true) {
  GpsdSecond second;
  const std::int64_t label = kLabelSeconds + n;
  second.pcTimeNs = label * kSecondNs + 250'000;
  second.device = {"/dev/ttyS0", "Motorola M12+", "Bin, 12 ch, V2.0", 9600, 'N', 1, binary};
  GpsdFix& fix = second.fix;
  fix.mode = 3;
  fix.utcMs = (label - 1) * 1000;
  fix.latitude = 40.015001234;
  fix.longitude = -105.270456789;
  fix.ellipsoidHeight = 1638.12;
  fix.mslHeight = 1655.02;
  fix.speed = 0.05;
  fix.track = 123.4;
  fix.ept = 667e-9;
  fix.epx = 1.234;
  fix.epy = 2.5;
  fix.leapSeconds = 18;
  second.sky.utcMs = fix.utcMs;
  second.sky.satellites = {{2, 45, 123, 44, true}, {7, 12, 301, 38, true}, {13, 0, 0, 0, false},
                           {19, 70, 5, 47, true},  {23, 33, 200, 41, true}};
  second.sky.pdop = 1.8;
  second.sky.hdop = 1.1;
  second.sky.vdop = 1.4;
  second.toff = GpsdTimeMark{(label - 1) * kSecondNs, (label - 1) * kSecondNs + 312'000'000, -4};
  second.pps = GpsdTimeMark{label * kSecondNs, label * kSecondNs + 250'000, -20};
  return second;
}

// --- Requests ----------------------------------------------------------------------

TEST(GpsdRequest, EachCommandIsReadAndWhatWouldChangeTheDeviceIsRefused) {
  using K = GpsdCommandKind;
  struct Case {
    const char* line;
    std::vector<K> kinds;
    const char* error;  // in the last command's message, or null
  };
  const Case cases[] = {
      {"?VERSION;", {K::Version}, nullptr},
      {"?DEVICES;", {K::Devices}, nullptr},
      {"?POLL;", {K::Poll}, nullptr},
      {"?DEVICE;", {K::Device}, nullptr},
      {"?DEVICE={};", {K::Device}, nullptr},
      {"?WATCH;", {K::Watch}, nullptr},
      {"?WATCH", {K::Watch}, nullptr},  // the end of the line ends a command too
      {"?WATCH={\"enable\":true,\"json\":true};?POLL;", {K::Watch, K::Poll}, nullptr},
      {"  ;?VERSION;;  ?DEVICES;\r", {K::Version, K::Devices}, nullptr},
      {"", {}, nullptr},
      {"?DEVICE={\"path\":\"/dev/ttyUSB0\"}", {K::Error}, "Read-only"},
      {"?DEVICE={\"bps\":4800};", {K::Error}, "Read-only"},
      {"?DEVICE={\"class\":\"DEVICE\",\"native\":1};", {K::Error}, "Read-only"},
      {"?DEVICE={\"hexdata\":\"4040\"};", {K::Error}, "Read-only"},
      {"&/dev/ttyS0=4040436601;", {K::Error}, "raw writes"},
      {"?VERSION;&/dev/ttyS0=40", {K::Version, K::Error}, "raw writes"},
      {"?FOO;", {K::Error}, "Unrecognized request '?FOO'"},
      {"?version;", {K::Error}, "Unrecognized request"},
      {"r+", {K::Error}, "Unrecognized request 'r+'"},
      {"?WATCH={\"enable\":true;", {K::Error}, "Invalid WATCH"},
      {"?WATCH={\"enable\":\"yes\"};", {K::Error}, "\"enable\" takes true or false"},
      {"?WATCH={\"raw\":3};", {K::Error}, "\"raw\" takes 0, 1 or 2"},
      {"?WATCH={\"raw\":1.5};", {K::Error}, "\"raw\" takes 0, 1 or 2"},
      {"?WATCH={\"device\":7};", {K::Error}, "\"device\" takes a path"},
      {"?WATCH={\"json\":{\"a\":1}};", {K::Error}, "nested"},
      {"?WATCH={\"json\":true}x;?POLL;", {K::Error}, "Unrecognized request"},
      {"?WATCH={\"d\\u00e9vice\":\"\\\"\"};", {K::Watch}, nullptr},  // unknown attributes pass
      {"?WATCH={\"json\":true,\"newer\":[1,2]};", {K::Error}, "nested"},
  };
  for (const Case& c : cases) {
    const auto commands = ParseGpsdRequest(c.line);
    std::vector<K> kinds;
    for (const auto& command : commands) kinds.push_back(command.kind);
    EXPECT_EQ(kinds, c.kinds) << c.line;
    if (c.error) {
      ASSERT_FALSE(commands.empty()) << c.line;
      EXPECT_THAT(commands.back().error, HasSubstr(c.error)) << c.line;
    }
  }
}

TEST(GpsdRequest, WatchChangesOnlyWhatItNames) {
  const auto commands = ParseGpsdRequest(R"(?WATCH={"class":"WATCH","enable":true,"nmea":true,"raw":2,"pps":true};)");
  ASSERT_EQ(commands.size(), 1u);
  GpsdPolicy policy = ApplyWatch({}, commands[0].watch);
  EXPECT_TRUE(policy.watcher);
  EXPECT_TRUE(policy.nmea);
  EXPECT_TRUE(policy.pps);
  EXPECT_FALSE(policy.json);
  EXPECT_EQ(policy.raw, 1);  // raw 2 would send binary bytes as they are: served as hex
  policy = ApplyWatch(policy, ParseGpsdRequest(R"(?WATCH={"nmea":false})")[0].watch);
  EXPECT_TRUE(policy.watcher);
  EXPECT_TRUE(policy.pps);
  EXPECT_EQ(policy.raw, 1);
  // Enabled with nothing to send: JSON, as clients expect.
  policy = ApplyWatch({}, ParseGpsdRequest(R"(?WATCH={"enable":true})")[0].watch);
  EXPECT_TRUE(policy.json);
}

// --- Records -------------------------------------------------------------------------

TEST(GpsdJson, TheReportsOfASecondCarryTheirFields) {
  const GpsdSecond second = MakeSecond(0);
  const json tpv = json::parse(GpsdTpvJson(second.fix, second.device.path));
  EXPECT_EQ(tpv["class"], "TPV");
  EXPECT_EQ(tpv["device"], "/dev/ttyS0");
  EXPECT_EQ(tpv["mode"], 3);
  EXPECT_EQ(tpv["time"], "2026-12-13T19:30:00.000Z");
  EXPECT_DOUBLE_EQ(tpv["lat"].get<double>(), 40.015001234);
  EXPECT_DOUBLE_EQ(tpv["lon"].get<double>(), -105.270456789);
  EXPECT_DOUBLE_EQ(tpv["altHAE"].get<double>(), 1638.12);
  EXPECT_DOUBLE_EQ(tpv["altMSL"].get<double>(), 1655.02);
  EXPECT_DOUBLE_EQ(tpv["ept"].get<double>(), 6.67e-7);
  EXPECT_DOUBLE_EQ(tpv["epx"].get<double>(), 1.234);
  EXPECT_DOUBLE_EQ(tpv["epy"].get<double>(), 2.5);
  EXPECT_FALSE(tpv.contains("epv"));
  EXPECT_EQ(tpv["leapseconds"], 18);

  GpsdFix none;
  none.mode = 1;
  none.utcMs = second.fix.utcMs;
  none.latitude = 12;  // no position goes out without a fix
  EXPECT_EQ(GpsdTpvJson(none), R"({"class":"TPV","mode":1,"time":"2026-12-13T19:30:00.000Z"})");

  const json sky = json::parse(GpsdSkyJson(second.sky, "/dev/ttyS0"));
  EXPECT_EQ(sky["time"], "2026-12-13T19:30:00.000Z");
  EXPECT_DOUBLE_EQ(sky["hdop"].get<double>(), 1.1);
  EXPECT_FALSE(sky.contains("gdop"));
  ASSERT_EQ(sky["satellites"].size(), 5u);
  EXPECT_EQ(sky["satellites"][0], json::parse(R"({"PRN":2,"el":45,"az":123,"ss":44,"used":true})"));
  EXPECT_EQ(sky["satellites"][2], json::parse(R"({"PRN":13,"ss":0,"used":false})"));

  EXPECT_EQ(GpsdTimeMarkJson("PPS", {-1, 1'797'190'201'000'250'000, -20}, "/dev/ttyS0"),
            R"({"class":"PPS","device":"/dev/ttyS0","real_sec":-1,"real_nsec":999999999,)"
            R"("clock_sec":1797190201,"clock_nsec":250000,"precision":-20})");
}

// The times and satellite objects are written digit by digit: byte for byte
// what the format strings they replaced write, at the edges of their fields.
TEST(GpsdJson, TimesAndSatellitesAreWrittenAsTheirFormats) {
  const auto byFormat = [](std::int64_t utcMs) {
    using namespace std::chrono;
    const sys_time<milliseconds> moment{milliseconds(utcMs)};
    const sys_days day = floor<days>(moment);
    const year_month_day date{day};
    const hh_mm_ss time{moment - day};
    return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}.{:03}Z", static_cast<int>(date.year()),
                       static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()), time.hours().count(),
                       time.minutes().count(), time.seconds().count(), time.subseconds().count());
  };
  for (const std::int64_t utcMs : {std::int64_t{0}, std::int64_t{-1}, std::int64_t{999}, kLabelSeconds * 1000 + 7,
                                   std::int64_t{253'402'300'799'999},    // 9999-12-31T23:59:59.999
                                   std::int64_t{253'402'300'800'000},    // the year 10000
                                   std::int64_t{-62'167'219'200'000},    // the year 0
                                   std::int64_t{-62'167'219'200'001}})   // the year -1
    EXPECT_EQ(IsoTimeMs(utcMs), byFormat(utcMs)) << utcMs;

  GpsdSky sky;
  sky.satellites = {{1, 0, 0, 0, false}, {255, 90, 359, 99, true}, {-3, -5, 0, 40, true},
                    {12, 0, 7, -1, false}, {2147483647, -2147483647 - 1, 0, 0, true}};
  std::string expected = "[";
  for (const GpsdSatellite& s : sky.satellites) {
    if (expected.size() > 1) expected += ',';
    expected += s.elevation != 0 || s.azimuth != 0
                    ? fmt::format(R"({{"PRN":{},"el":{},"az":{},"ss":{},"used":{}}})", s.prn, s.elevation,
                                  s.azimuth, s.signal, s.used)
                    : fmt::format(R"({{"PRN":{},"ss":{},"used":{}}})", s.prn, s.signal, s.used);
  }
  EXPECT_EQ(GpsdSkyJson(sky), R"({"class":"SKY","satellites":)" + expected + "]}");
}

// A satellite of any system as gpsd 3.22 lists it: its PRN in gpsd's
// numbering, then its system and its number there.
TEST(GpsdJson, SkyNamesEachSatellitesSystemAndNumberAsGpsdDoes) {
  struct Case {
    Gnss gnss;
    int svid;
    std::int8_t inSolution;
    const char* expected;
  };
  const Case cases[] = {
      {Gnss::Gps, 12, -1, R"({"PRN":12,"gnssid":0,"svid":12,"el":40,"az":100,"ss":30,"used":true})"},
      {Gnss::Sbas, 131, 0, R"({"PRN":44,"gnssid":1,"svid":131,"el":40,"az":100,"ss":30,"used":false})"},
      {Gnss::Glonass, 5, 1, R"({"PRN":69,"gnssid":6,"svid":5,"el":40,"az":100,"ss":30,"used":true})"},
      {Gnss::Galileo, 11, 1, R"({"PRN":311,"gnssid":2,"svid":11,"el":40,"az":100,"ss":30,"used":true})"},
      {Gnss::BeiDou, 20, 1, R"({"PRN":420,"gnssid":3,"svid":20,"el":40,"az":100,"ss":30,"used":true})"},
      {Gnss::Qzss, 3, 1, R"({"PRN":195,"gnssid":5,"svid":3,"el":40,"az":100,"ss":30,"used":true})"},
      // GPS-numbered, outside GPS's own numbers: by its PRN alone.
      {Gnss::Gps, 120, -1, R"({"PRN":120,"el":40,"az":100,"ss":30,"used":true})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    ChannelRecord channel{c.svid, 40, 100, 30, 1, 8, 0x80, 0};
    channel.gnss = c.gnss;
    channel.inSolution = c.inSolution;
    GpsdSky sky;
    sky.satellites = {GpsdSatelliteOf(channel)};
    EXPECT_EQ(GpsdSkyJson(sky), std::string(R"({"class":"SKY","satellites":[)") + c.expected + "]}");
  }
}

TEST(GpsdJson, DevicesVersionAndErrorsAreWellFormedWhateverTheirText) {
  EXPECT_EQ(GpsdVersionJson("2.7.22"),
            R"({"class":"VERSION","release":"2.7.22","rev":"Qor32 2.7.22","proto_major":3,"proto_minor":14})");
  GpsdDevice device{"/dev/tty\"odd\\\x01\xE9", "Motorola M12+", "", 4800, 'E', 2, true};
  const json record = json::parse(GpsdDeviceJson(device, 1'797'190'200'000));
  EXPECT_EQ(record["path"], "/dev/tty\"odd\\\x01\xC3\xA9");  // read back as Latin-1
  EXPECT_EQ(record["activated"], "2026-12-13T19:30:00.000Z");
  EXPECT_EQ(record["bps"], 4800);
  EXPECT_EQ(record["parity"], "E");
  EXPECT_EQ(record["stopbits"], 2);
  EXPECT_EQ(record["native"], 1);
  device.bps = 0;  // no serial line: no serial parameters
  EXPECT_FALSE(json::parse(GpsdDeviceJson(device, std::nullopt)).contains("bps"));
  EXPECT_EQ(json::parse(GpsdDevicesJson(nullptr, std::nullopt))["devices"].size(), 0u);
  EXPECT_EQ(json::parse(GpsdErrorJson("bad \"thing\"\n"))["message"], "bad \"thing\"\n");
  EXPECT_EQ(JsonNumber(100.0), "100.0");
  EXPECT_EQ(JsonNumber(-105.270456789), "-105.270456789");
  EXPECT_EQ(JsonNumber(6.67e-7), "6.67e-07");
}

// --- NMEA ---------------------------------------------------------------------------

bool ChecksumHolds(const std::string& sentence) {
  if (sentence.size() < 4 || sentence[0] != '$' || sentence[sentence.size() - 3] != '*') return false;
  unsigned sum = 0;
  for (std::size_t i = 1; i + 3 < sentence.size(); ++i) sum ^= static_cast<unsigned char>(sentence[i]);
  return std::stoul(sentence.substr(sentence.size() - 2), nullptr, 16) == sum;
}

int FieldCount(const std::string& sentence) {
  return static_cast<int>(std::count(sentence.begin(), sentence.end(), ',')) + 1;
}

TEST(GpsdNmea, ABinaryReceiversSecondBecomesTheUsualSentences) {
  GpsdSecond second = MakeSecond(0);
  const auto sentences = GpsdNmeaSentences(second.fix, second.sky);
  const std::vector<std::string> expected = {
      "$GPGGA,193000.00,4000.90007,N,10516.22741,W,1,04,1.1,1655.0,M,-16.9,M,,",
      "$GPRMC,193000.00,A,4000.90007,N,10516.22741,W,0.10,123.4,131226,,,A",
      "$GPGSA,A,3,02,07,19,23,,,,,,,,,1.8,1.1,1.4",
      "$GPGSV,2,1,05,02,45,123,44,07,12,301,38,13,,,,19,70,005,47",
      "$GPGSV,2,2,05,23,33,200,41",
      "$GPZDA,193000.00,13,12,2026,00,00",
  };
  ASSERT_EQ(sentences.size(), expected.size());
  for (std::size_t i = 0; i < sentences.size(); ++i) {
    EXPECT_EQ(sentences[i].substr(0, sentences[i].size() - 3), expected[i]);
    EXPECT_TRUE(ChecksumHolds(sentences[i])) << sentences[i];
  }
  // Each sentence has the field count of its kind.
  EXPECT_EQ(FieldCount(sentences[0]), 15);
  EXPECT_EQ(FieldCount(sentences[1]), 13);
  EXPECT_EQ(FieldCount(sentences[2]), 18);

  // No fix yet: empty positions, status V, and still a time.
  second.fix.mode = 1;
  second.sky.satellites.clear();
  const auto waiting = GpsdNmeaSentences(second.fix, second.sky);
  ASSERT_EQ(waiting.size(), 5u);
  EXPECT_EQ(waiting[0].substr(0, waiting[0].size() - 3), "$GPGGA,193000.00,,,,,0,00,1.1,,,,,,");
  EXPECT_EQ(waiting[1].substr(0, waiting[1].size() - 3), "$GPRMC,193000.00,V,,,,,0.10,123.4,131226,,,N");
  EXPECT_EQ(waiting[3].substr(0, waiting[3].size() - 3), "$GPGSV,1,1,00");
  for (const auto& sentence : waiting) EXPECT_TRUE(ChecksumHolds(sentence)) << sentence;
  for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(FieldCount(waiting[i]), FieldCount(sentences[i])) << waiting[i];
  second.fix.mode = 0;
  EXPECT_TRUE(GpsdNmeaSentences(second.fix, second.sky).empty());
}

// --- The hub --------------------------------------------------------------------------

// A client's side of the hub: what it was sent, line by line, as it reads.
struct Reader {
  CGpsdHub& hub;
  GpsdClientId id;
  std::vector<std::string> Take() {
    std::vector<std::string> lines;
    std::string pending(hub.Pending(id));
    hub.Sent(id, pending.size());
    for (std::size_t start = 0, end; (end = pending.find("\r\n", start)) != std::string::npos; start = end + 2)
      lines.push_back(pending.substr(start, end - start));
    return lines;
  }
  std::vector<std::string> Ask(const std::string& request) {
    hub.Receive(id, request, 0);
    return Take();
  }
  static std::vector<std::string> Classes(const std::vector<std::string>& lines) {
    std::vector<std::string> classes;
    for (const auto& line : lines)
      classes.push_back(line.starts_with("{") ? json::parse(line)["class"].get<std::string>() : line.substr(0, 6));
    return classes;
  }
};

using Lines = std::vector<std::string>;

TEST(GpsdHub, AClientGetsTheVersionThenWhatItWatchesEachSecond) {
  CGpsdHub hub("2.7.22");
  Reader client{hub, hub.Connect("127.0.0.1:40000")};
  EXPECT_EQ(Reader::Classes(client.Take()), Lines{"VERSION"});
  // Before the receiver reports: no devices, an error for ?DEVICE, an
  // empty POLL.
  EXPECT_EQ(json::parse(client.Ask("?DEVICES;\n")[0])["devices"].size(), 0u);
  EXPECT_EQ(Reader::Classes(client.Ask("?DEVICE;\n")), Lines{"ERROR"});
  EXPECT_EQ(json::parse(client.Ask("?POLL;\n")[0])["active"], 0);
  // Not watching: a second sends nothing.
  hub.Second(MakeSecond(0));
  EXPECT_TRUE(client.Take().empty());

  EXPECT_EQ(Reader::Classes(client.Ask("?WATCH={\"enable\":true,\"json\":true};\r\n")), (Lines{"DEVICES", "WATCH"}));
  hub.Second(MakeSecond(1));
  EXPECT_EQ(Reader::Classes(client.Take()), (Lines{"TPV", "SKY"}));
  // A new device is news to the watchers.
  const auto faster = [](int n) {
    GpsdSecond second = MakeSecond(n);
    second.device.bps = 19200;
    return second;
  };
  hub.Second(faster(2));
  EXPECT_EQ(Reader::Classes(client.Take()), (Lines{"DEVICE", "TPV", "SKY"}));
  const json poll = json::parse(client.Ask("?POLL;\n")[0]);
  EXPECT_EQ(poll["active"], 1);
  EXPECT_EQ(poll["tpv"][0]["time"], "2026-12-13T19:30:02.000Z");
  EXPECT_EQ(poll["sky"][0]["satellites"].size(), 5u);
  const json device = json::parse(client.Ask("?DEVICE;\n")[0]);
  EXPECT_EQ(device["driver"], "Motorola M12+");
  EXPECT_EQ(device["bps"], 19200);

  // PPS and TOFF; NMEA built from the fix; raw messages as hex.
  client.Ask(R"(?WATCH={"json":false,"pps":true,"nmea":true,"raw":1})" "\n");
  hub.Message({std::string("@@Ha\x01\x02", 6), false});
  EXPECT_EQ(client.Take(), Lines{"40404861" "0102"});
  hub.Second(faster(3));
  EXPECT_EQ(Reader::Classes(client.Take()),
            (Lines{"TOFF", "PPS", "$GPGGA", "$GPRMC", "$GPGSA", "$GPGSV", "$GPGSV", "$GPZDA"}));
  // Off again: nothing more.
  client.Ask("?WATCH={\"enable\":false}\n");
  hub.Second(faster(4));
  hub.Message({"@@Ha", false});
  EXPECT_TRUE(client.Take().empty());
  EXPECT_FALSE(hub.WantsMessages());
}

TEST(GpsdHub, AnNmeaReceiversSentencesGoOutAsTheyCame) {
  CGpsdHub hub("2.7.22");
  Reader nmea{hub, hub.Connect("a")};
  Reader raw{hub, hub.Connect("b")};
  Reader json{hub, hub.Connect("c")};
  nmea.Ask("?WATCH={\"enable\":true,\"nmea\":true}\n");
  raw.Ask("?WATCH={\"enable\":true,\"raw\":1}\n");
  json.Ask("?WATCH={\"enable\":true,\"json\":true}\n");
  EXPECT_TRUE(hub.WantsMessages());
  nmea.Take(), raw.Take(), json.Take();
  hub.Message({"$GPZDA,193000.00,13,12,2026,00,00*6B\r\n", true});
  hub.Message({"?garbage", true});
  hub.Second(MakeSecond(0, false));
  EXPECT_EQ(nmea.Take(), Lines{"$GPZDA,193000.00,13,12,2026,00,00*6B"});  // nothing built for it
  EXPECT_EQ(raw.Take(), Lines{"$GPZDA,193000.00,13,12,2026,00,00*6B"});
  EXPECT_EQ(Reader::Classes(json.Take()), (Lines{"DEVICE", "TPV", "SKY"}));
}

TEST(GpsdHub, MalformedInputIsAnsweredAndTheConnectionStaysUsable) {
  CGpsdHub hub("2.7.22");
  Reader client{hub, hub.Connect("a")};
  client.Take();
  hub.Second(MakeSecond(0));
  const Lines answers = client.Ask("?WATCH={\"enable\":tru\n?DEVICE={\"bps\":115200}\n\x01\xff\n&/dev/ttyS0=4040\n");
  ASSERT_EQ(Reader::Classes(answers), (Lines{"ERROR", "ERROR", "ERROR", "ERROR"}));
  EXPECT_THAT(json::parse(answers[1])["message"].get<std::string>(), HasSubstr("Read-only"));
  EXPECT_FALSE(hub.PolicyOf(client.id)->watcher);
  // A request in pieces, and the connection still answers.
  hub.Receive(client.id, "?VERS", 0);
  EXPECT_TRUE(client.Take().empty());
  EXPECT_EQ(Reader::Classes(client.Ask("ION;\n")), Lines{"VERSION"});
  // gpsd's own clients (libgps, cgps) end a command with its ';' alone.
  EXPECT_EQ(Reader::Classes(client.Ask("?VERSION;?POLL;")), (Lines{"VERSION", "POLL"}));
  EXPECT_TRUE(hub.TakeClosing().empty());
  EXPECT_TRUE(hub.TakeNotices().empty());
}

TEST(GpsdHub, ALineOverFourKilobytesClosesTheConnection) {
  CGpsdHub hub("2.7.22");
  Reader exact{hub, hub.Connect("a")};
  Reader over{hub, hub.Connect("127.0.0.1:4711")};
  Reader unended{hub, hub.Connect("c")};
  for (Reader* r : {&exact, &over, &unended}) r->Take();
  // 4096 bytes are a line; 4097 are too many, with or without a line end.
  EXPECT_EQ(Reader::Classes(exact.Ask("?POLL;" + std::string(kGpsdLineLimit - 6, ' ') + "\n")), Lines{"POLL"});
  const Lines last = over.Ask(std::string(kGpsdLineLimit + 1, 'x') + "\n?VERSION;\n");
  ASSERT_EQ(Reader::Classes(last), Lines{"ERROR"});
  EXPECT_EQ(hub.TakeClosing(), std::vector<GpsdClientId>{over.id});
  hub.Receive(unended.id, std::string(kGpsdLineLimit, 'x'), 0);
  EXPECT_TRUE(hub.TakeClosing().empty());
  hub.Receive(unended.id, "x", 0);
  EXPECT_EQ(hub.TakeClosing(), std::vector<GpsdClientId>{unended.id});
  // Two such clients in a minute: the first said, the second counted.
  EXPECT_THAT(hub.TakeNotices(),
              testing::ElementsAre(HasSubstr("client 127.0.0.1:4711 closed: a request line longer than 4096 bytes")));
  hub.Advance(kGpsdNoticeEveryNs);
  EXPECT_THAT(hub.TakeNotices(), testing::ElementsAre("gpsd server - 1 more clients closed in the last minute: a "
                                                      "request line longer than 4096 bytes"));
  // What comes after the close is not answered.
  EXPECT_TRUE(over.Ask("?VERSION;\n").empty());
}

TEST(GpsdHub, AClientThatStopsReadingIsDroppedAndTheOthersGetEverySecond) {
  CGpsdHub hub("2.7.22");
  Reader reader{hub, hub.Connect("127.0.0.1:40001")};
  Reader sleeper{hub, hub.Connect("127.0.0.1:40002")};
  const std::string everything = R"(?WATCH={"enable":true,"json":true,"nmea":true,"raw":1,"pps":true})" "\n";
  reader.Ask(everything);
  sleeper.Ask(everything);
  int secondsRead = 0, droppedAt = -1;
  std::size_t waitingBefore = 0;
  for (int n = 0; n < 600 && droppedAt < 0; ++n) {
    waitingBefore = hub.Pending(sleeper.id).size();
    for (int m = 0; m < 8; ++m) hub.Message({std::string(154, static_cast<char>(m)), false});  // "@@Ha" and friends
    hub.Second(MakeSecond(n));
    for (const auto& line : reader.Take()) secondsRead += line.find("\"TPV\"") != std::string::npos;
    if (!hub.TakeClosing().empty()) droppedAt = n;
  }
  // Some 4 kB a second: the 256 kB queue lasts about a minute, and the
  // client goes at the second that passes it.
  ASSERT_GT(droppedAt, 30);
  EXPECT_LE(waitingBefore, kGpsdQueueLimit);
  EXPECT_GT(hub.Pending(sleeper.id).size(), kGpsdQueueLimit);
  EXPECT_EQ(secondsRead, droppedAt + 1);
  EXPECT_THAT(hub.TakeNotices(),
              testing::ElementsAre(HasSubstr("gpsd server - client 127.0.0.1:40002 dropped: it stopped reading")));
  hub.Disconnect(sleeper.id);
  hub.Second(MakeSecond(droppedAt + 1));
  EXPECT_EQ(Reader::Classes(reader.Take()).size(), 10u);  // TPV, SKY, TOFF, PPS and six sentences
}

TEST(GpsdHub, AtMost32ClientsAndTheRefusalsOfAMinuteAreOneLine) {
  CGpsdHub hub("2.7.22");
  std::vector<GpsdClientId> ids;
  for (int i = 0; i < kGpsdMaxClients; ++i) ids.push_back(hub.Connect("c" + std::to_string(i)));
  EXPECT_EQ(hub.Connect("one too many"), 0u);
  EXPECT_EQ(hub.Connect("again"), 0u);
  EXPECT_THAT(hub.TakeNotices(), testing::ElementsAre(HasSubstr("client one too many refused: 32 clients")));
  hub.Disconnect(ids[0]);
  EXPECT_GT(hub.Connect("room again"), ids.back());
  EXPECT_EQ(hub.Connect("full again"), 0u);
  EXPECT_TRUE(hub.TakeNotices().empty());
  hub.Advance(kGpsdNoticeEveryNs);
  EXPECT_THAT(hub.TakeNotices(), testing::ElementsAre("gpsd server - 2 more clients refused in the last minute: 32 "
                                                      "clients were connected already"));
  // A quiet minute ends the count; the next refusal is said at once.
  hub.Advance(2 * kGpsdNoticeEveryNs);
  EXPECT_TRUE(hub.TakeNotices().empty());
  EXPECT_EQ(hub.Connect("later"), 0u);
  EXPECT_THAT(hub.TakeNotices(), testing::ElementsAre(HasSubstr("client later refused")));
}

TEST(GpsdHub, WatchingAnotherDeviceIsRefused) {
  CGpsdHub hub("2.7.22");
  Reader client{hub, hub.Connect("a")};
  client.Take();
  hub.Second(MakeSecond(0));
  const Lines refused = client.Ask(R"(?WATCH={"enable":true,"json":true,"device":"/dev/ttyUSB3"})" "\n");
  EXPECT_THAT(refused, testing::ElementsAre(HasSubstr("no device /dev/ttyUSB3; the receiver is on /dev/ttyS0")));
  EXPECT_FALSE(hub.PolicyOf(client.id)->watcher);
  EXPECT_EQ(Reader::Classes(client.Ask(R"(?WATCH={"enable":true,"device":"/dev/ttyS0"})" "\n")),
            (Lines{"DEVICES", "WATCH"}));
}

// --- Settings -------------------------------------------------------------------------

TEST(GpsdSettings, ListenAddressesAndWhatIsLoopback) {
  struct Case {
    const char* text;
    const char* host;  // null: refused
    unsigned port;
  };
  const Case cases[] = {
      {"2947", "127.0.0.1", 2947},      {"0", "127.0.0.1", 0},
      {"127.0.0.1:2948", "127.0.0.1", 2948}, {"0.0.0.0:2947", "0.0.0.0", 2947},
      {"localhost", "localhost", 2947},  {"[::1]:3000", "::1", 3000},
      {"::", "::", 2947},                {"192.168.1.7", "192.168.1.7", 2947},
      {"", nullptr, 0},                  {"65536", nullptr, 0},
      {"host.example:2947", nullptr, 0}, {"127.0.0.1:", nullptr, 0},
      {"[::1", nullptr, 0},              {"1.2.3:2947", nullptr, 0},
      {"127.0.0.1:x", nullptr, 0},       {"[::1]2947", nullptr, 0},
  };
  for (const Case& c : cases) {
    std::string error;
    const auto address = ParseGpsdListenAddress(c.text, &error);
    ASSERT_EQ(address.has_value(), c.host != nullptr) << c.text << ": " << error;
    if (!address) {
      EXPECT_FALSE(error.empty()) << c.text;
      continue;
    }
    EXPECT_EQ(address->host, c.host) << c.text;
    EXPECT_EQ(address->port, c.port) << c.text;
  }
  // The loopback address in each of the forms an address is written in.
  for (const char* host : {"127.0.0.1", "127.1.2.3", "localhost", "::1", "[::1]", "[0:0:0:0:0:0:0:1]",
                           "0:0:0:0:0:0:0:1", "0000:0000:0000:0000:0000:0000:0000:0001", "::0:1", "0::1",
                           "::ffff:127.0.0.1", "0:0:0:0:0:ffff:127.0.0.1", "::ffff:7f00:1", "[::FFFF:7F01:203]"})
    EXPECT_TRUE(IsLoopbackHost(host)) << host;
  for (const char* host : {"0.0.0.0", "::", "192.168.1.7", "128.0.0.1", "1270.0.0.1", "::2", "1::1",
                           "0:0:0:0:0:0:0:1:0", "0:0:0:0:0:0:1", ":::1", "::1::", "::ffff:128.0.0.1",
                           "::fffe:127.0.0.1", "::127.0.0.1", "::00001", "::1:", "[::1", "fe80::1"})
    EXPECT_FALSE(IsLoopbackHost(host)) << host;
  EXPECT_EQ(GpsdListenText({"::1", 2947}), "[::1]:2947");
}

}  // namespace
}  // namespace qor32
