// The real NMEA and CMC captures through qor32-decode's own path, held
// against what gpsd decoded from the same bytes (the captures' ".chk"
// files): every second for which gpsd reports a fix comes out with the same
// time, position and heights, and each satellite table agrees with gpsd's
// table of the same sentences or message.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <tuple>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/Captures.h"
#include "support/FakeClock.h"
#include "support/MemoryProfile.h"
#include "tools/DecodeCapture.h"

namespace qor32 {
namespace {

using nlohmann::json;

std::vector<json> Records(const std::string& text) {
  std::vector<json> records;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(start, end - start);
    if (!line.empty() && line[0] == '{') records.push_back(json::parse(line));
    start = end + 1;
  }
  return records;
}

std::string Second(const json& record) { return record["time"].get<std::string>().substr(0, 19); }

// The fixes with heights, one per second (gpsd repeats its fix after every
// sentence of the cycle), and the satellite tables.
struct Reading {
  std::map<std::string, json> fixes;
  std::vector<json> skies;
};

Reading ReadingOf(const std::vector<json>& records) {
  Reading reading;
  for (const auto& r : records) {
    if (r["class"] == "TPV" && r.contains("altHAE")) reading.fixes[Second(r)] = r;
    if (r["class"] == "SKY" && r.contains("satellites")) reading.skies.push_back(r);
  }
  return reading;
}

// What we show of a satellite that gpsd reads from the same bytes. The grid
// shows a signal as its level above 17 dB-Hz (0 at or below). gpsd reads
// CMC message 33 otherwise than the receiver's layout: its satellite number
// is ours less one, and it adds the azimuth's high byte as twice its lowest
// bit instead of as the high byte.
struct GpsdView {
  bool cmc;
  int Prn(int ours) const { return cmc ? ours - 1 : ours; }
  int Azimuth(int ours) const { return cmc ? (ours & 0xFF) + ((ours >> 8) & 1) * 2 : ours; }
  static int Signal(double ss) { return std::max(0, static_cast<int>(ss) - 17); }
};

struct CorpusCase {
  const char* name;
  bool cmc;
  bool sendsMsl;  // the receiver sends its MSL height (NMEA's GGA)
};

class NmeaCmcCorpus : public testing::TestWithParam<CorpusCase> {};

TEST_P(NmeaCmcCorpus, FixesAndSatellitesAgreeWithGpsd) {
  const CorpusCase& c = GetParam();
    const std::string capture = test::ReadCapture(std::string(c.name) + ".log");
  ASSERT_FALSE(capture.empty());

  test::FakeClock clock;
  test::MemoryProfile profile;
  std::string ours;
  tools::DecodeCapture(capture, {std::nullopt, true}, clock, profile,
                       [&](const std::string& line) { ours += line + "\n"; });
  const Reading mine = ReadingOf(Records(ours));
  const Reading gpsd = ReadingOf(Records(test::ReadCapture(std::string(c.name) + ".log.chk")));
  ASSERT_FALSE(gpsd.fixes.empty());

  for (const auto& [second, theirs] : gpsd.fixes) {
    SCOPED_TRACE(second);
    const auto found = mine.fixes.find(second);
    ASSERT_NE(found, mine.fixes.end()) << "no fix at " << second;
    const json& fix = found->second;
    EXPECT_NEAR(fix["lat"].get<double>(), theirs["lat"].get<double>(), 1e-6);
    EXPECT_NEAR(fix["lon"].get<double>(), theirs["lon"].get<double>(), 1e-6);
    EXPECT_NEAR(fix["altHAE"].get<double>(), theirs["altHAE"].get<double>(), 0.01);
    EXPECT_EQ(fix["mode"], theirs["mode"]);
    // Without a geoid source we give no MSL height the receiver did not send.
    ASSERT_EQ(fix.contains("altMSL"), c.sendsMsl);
    if (c.sendsMsl) {
      EXPECT_NEAR(fix["altMSL"].get<double>(), theirs["altMSL"].get<double>(), 0.01);
    }
  }

  ASSERT_EQ(mine.skies.size(), gpsd.skies.size());
  const GpsdView view{c.cmc};
  int compared = 0;
  for (std::size_t k = 0; k < gpsd.skies.size(); ++k) {
    const json& theirs = gpsd.skies[k]["satellites"];
    for (const auto& satellite : mine.skies[k]["satellites"]) {
      const int prn = view.Prn(satellite["PRN"].get<int>());
      SCOPED_TRACE(testing::Message() << "table " << k << " PRN " << satellite["PRN"]);
      const auto match = std::find_if(theirs.begin(), theirs.end(),
                                      [&](const json& s) { return s["PRN"].get<int>() == prn; });
      ASSERT_NE(match, theirs.end());
      EXPECT_EQ(satellite["el"].get<int>(), (*match)["el"].get<double>());
      EXPECT_EQ(view.Azimuth(satellite["az"].get<int>()), (*match)["az"].get<double>());
      // gpsd leaves out the signal of a satellite the receiver sent none for.
      EXPECT_EQ(satellite["ss"].get<int>(), GpsdView::Signal(match->value("ss", 0.0)));
      ++compared;
    }
  }
  EXPECT_GT(compared, 0);
}

INSTANTIATE_TEST_SUITE_P(Captures, NmeaCmcCorpus,
                         testing::Values(CorpusCase{"garmin15x", false, true},
                                         CorpusCase{"ublox-lea-4s", false, true},
                                         CorpusCase{"superstar2", true, false}),
                         [](const auto& info) {
                           std::string name = info.param.name;
                           for (char& ch : name)
                             if (ch == '-') ch = '_';
                           return name;
                         });

// Receivers of several systems: a talker per system, a GSA per system, GSV
// runs per talker (and per signal). Every 3-D fix gpsd reads from the bytes
// comes out at the same second and place, once; every satellite gpsd lists
// is ours under the same system and number, where gpsd placed it; and no
// sentence of a known talker is left undecoded.
class MultiGnssCorpus : public testing::TestWithParam<const char*> {};

TEST_P(MultiGnssCorpus, EveryFixAndSatelliteOfGpsdComesOutOnce) {
  const std::string name = GetParam();
  const std::string capture = test::ReadCapture(name + ".log");
  ASSERT_FALSE(capture.empty());

  test::FakeClock clock;
  test::MemoryProfile profile;
  std::vector<json> ours;
  tools::DecodeCapture(capture, {std::nullopt, true}, clock, profile, [&](const std::string& line) {
    if (!line.empty() && line[0] == '{') ours.push_back(json::parse(line));
  });
  std::map<std::string, json> ourFixes;
  std::map<std::string, int> fixesAtTime;
  std::set<std::tuple<int, int, int, int>> ourSatellites;
  for (const json& r : ours) {
    if (r["class"] == "TPV" && r.contains("lat")) {
      ourFixes.emplace(Second(r), r);
      ++fixesAtTime[r["time"].get<std::string>()];
    }
    if (r["class"] == "SKY" && r.contains("satellites"))
      for (const json& s : r["satellites"])
        ourSatellites.insert({s.value("gnssid", -1), s.value("svid", -1), s.value("el", 0), s.value("az", 0)});
  }

  std::map<std::string, json> gpsdFixes;
  std::set<std::pair<int, int>> gpsdIds;
  std::set<std::tuple<int, int, int, int>> gpsdSatellites;
  for (const json& r : Records(test::ReadCapture(name + ".log.chk"))) {
    if (r["class"] == "TPV" && r.value("mode", 0) == 3 && r.contains("lat") && r.contains("time"))
      gpsdFixes.emplace(Second(r), r);
    if (r["class"] != "SKY" || !r.contains("satellites")) continue;
    for (const json& s : r["satellites"]) {
      if (s.value("svid", 0) == 0) continue;
      gpsdIds.insert({s["gnssid"].get<int>(), s["svid"].get<int>()});
      gpsdSatellites.insert({s["gnssid"].get<int>(), s["svid"].get<int>(),
                             static_cast<int>(s.value("el", 0.0)), static_cast<int>(s.value("az", 0.0))});
    }
  }
  ASSERT_FALSE(gpsdFixes.empty());

  for (const auto& [second, theirs] : gpsdFixes) {
    SCOPED_TRACE(second);
    const auto found = ourFixes.find(second);
    ASSERT_NE(found, ourFixes.end()) << "no fix at " << second;
    EXPECT_NEAR(found->second["lat"].get<double>(), theirs["lat"].get<double>(), 1e-6);
    EXPECT_NEAR(found->second["lon"].get<double>(), theirs["lon"].get<double>(), 1e-6);
  }
  // One fix for each time the receiver reports, whatever number of talkers
  // sends the position.
  for (const auto& [time, count] : fixesAtTime) EXPECT_EQ(count, 1) << time;

  std::set<std::pair<int, int>> ourIds;
  for (const auto& [gnssid, svid, el, az] : ourSatellites) {
    ourIds.insert({gnssid, svid});
    SCOPED_TRACE(testing::Message() << "gnssid " << gnssid << " svid " << svid);
    EXPECT_TRUE(gpsdSatellites.contains({gnssid, svid, el, az})) << "el " << el << " az " << az;
  }
  EXPECT_EQ(ourIds, gpsdIds);

  // The raw data window: a sentence of a known talker is decoded; only the
  // unknown ones are marked.
  std::vector<std::string> undecoded;
  int lines = 0;
  tools::DecodeCapture(capture, {std::nullopt, false}, clock, profile, [&](const std::string& line) {
    ++lines;
    if (!line.starts_with("?  $") || line.size() < 6) return;
    const std::string talker = line.substr(4, 2);
    for (const char* known : {"GP", "GN", "GL", "GA", "GB", "BD", "GQ", "QZ", "GI"})
      if (talker == known && undecoded.size() < 5) undecoded.push_back(line);
  });
  EXPECT_GT(lines, 0);
  EXPECT_TRUE(undecoded.empty()) << undecoded.front();
}

INSTANTIATE_TEST_SUITE_P(Captures, MultiGnssCorpus,
                         testing::Values("ublox-neo-m9n-nmea", "quectel-l76k-nmea", "unicore-um621",
                                         "sirfstarv-nmea"),
                         [](const auto& info) {
                           std::string name = info.param;
                           for (char& ch : name)
                             if (ch == '-') ch = '_';
                           return name;
                         });

}  // namespace
}  // namespace qor32
