// The real Oncore captures through qor32-decode's own path, held against what
// gpsd decoded from the same bytes (the captures' ".chk" files): every fix
// that gpsd reports comes out with the same time, position and height, in the
// same order, and the satellites agree where both read the same message.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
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

std::vector<json> Records(const std::vector<std::string>& lines) {
  std::vector<json> records;
  for (const auto& line : lines)
    if (!line.empty() && line[0] == '{') records.push_back(json::parse(line));
  return records;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

// The fixes (TPV with a position), and the satellite tables that follow them.
struct Reading {
  std::vector<json> fixes;
  std::vector<json> skies;
};

Reading ReadingOf(const std::vector<json>& records) {
  Reading reading;
  bool afterFix = false;
  for (const auto& r : records) {
    if (r["class"] == "TPV") {
      afterFix = r.contains("lat");
      if (afterFix) reading.fixes.push_back(r);
    } else if (r["class"] == "SKY" && afterFix) {
      reading.skies.push_back(r);
      afterFix = false;
    }
  }
  return reading;
}

std::string Second(const json& record) { return record["time"].get<std::string>().substr(0, 19); }

struct CorpusCase {
  const char* name;
  // Fixes we report that gpsd does not: its first cycle of the 12-channel
  // capture ends before it has a position.
  std::size_t extraFixes;
};

class OncoreCorpus : public testing::TestWithParam<CorpusCase> {};

TEST_P(OncoreCorpus, FixesAndSatellitesAgreeWithGpsd) {
    const std::string capture = test::ReadCapture(std::string(GetParam().name) + ".log");
  ASSERT_FALSE(capture.empty());

  test::FakeClock clock;
  test::MemoryProfile profile;
  std::vector<std::string> ours;
  // gpsd reports the dates as the receiver sent them.
  tools::DecodeCapture(capture, {.type = std::nullopt, .json = true, .correctRollover = false}, clock,
                       profile, [&](const std::string& line) { ours.push_back(line); });
  const Reading mine = ReadingOf(Records(ours));
  const Reading gpsd = ReadingOf(Records(Lines(test::ReadCapture(std::string(GetParam().name) + ".log.chk"))));
  ASSERT_FALSE(gpsd.fixes.empty());

  // gpsd's fixes, in order, among ours.
  EXPECT_EQ(mine.fixes.size(), gpsd.fixes.size() + GetParam().extraFixes);
  std::size_t next = 0;
  for (const auto& theirs : gpsd.fixes) {
    while (next < mine.fixes.size() && Second(mine.fixes[next]) != Second(theirs)) ++next;
    ASSERT_LT(next, mine.fixes.size()) << "no fix at " << theirs["time"];
    const json& fix = mine.fixes[next++];
    SCOPED_TRACE(Second(theirs));
    EXPECT_NEAR(fix["lat"].get<double>(), theirs["lat"].get<double>(), 1e-6);
    EXPECT_NEAR(fix["lon"].get<double>(), theirs["lon"].get<double>(), 1e-6);
    EXPECT_NEAR(fix["altHAE"].get<double>(), theirs["altHAE"].get<double>(), 0.01);
    // Neither receiver sends an MSL height (the field is 0): gpsd's comes
    // from its own geoid model, ours is left out.
    if (fix.contains("altMSL")) {
      EXPECT_NEAR(fix["altMSL"].get<double>(), theirs["altMSL"].get<double>(), 0.01);
    }
    EXPECT_EQ(fix["mode"], theirs["mode"]);
  }

  // The satellite table of each position message: used flags come from that
  // message, elevation and azimuth from the last "@@Bb" before it.
  ASSERT_EQ(mine.skies.size(), gpsd.skies.size() + GetParam().extraFixes);
  int usedCompared = 0, placesCompared = 0;
  for (std::size_t k = 0; k < gpsd.skies.size(); ++k) {
    const json& theirs = gpsd.skies[k];
    const json& sky = mine.skies[k + GetParam().extraFixes];
    for (const auto& satellite : theirs["satellites"]) {
      const json* match = nullptr;
      for (const auto& candidate : sky["satellites"])
        if (candidate["PRN"] == satellite["PRN"]) match = &candidate;
      if (satellite["used"] == true) {
        ASSERT_NE(match, nullptr) << "PRN " << satellite["PRN"];
      }
      if (match == nullptr) continue;
      SCOPED_TRACE(testing::Message() << theirs["time"] << " PRN " << satellite["PRN"]);
      EXPECT_EQ((*match)["used"], satellite["used"]);
      ++usedCompared;
      if (satellite.contains("el") && match->contains("el")) {
        EXPECT_EQ((*match)["el"].get<double>(), satellite["el"].get<double>());
        EXPECT_EQ((*match)["az"].get<double>(), satellite["az"].get<double>());
        ++placesCompared;
      }
    }
  }
  EXPECT_GT(usedCompared, 0);
  EXPECT_GT(placesCompared, 0);
}

INSTANTIATE_TEST_SUITE_P(Captures, OncoreCorpus,
                         testing::Values(CorpusCase{"oncore-m12", 1}, CorpusCase{"oncore-binary", 0}),
                         [](const auto& info) {
                           std::string name = info.param.name;
                           for (char& c : name)
                             if (c == '-') c = '_';
                           return name;
                         });

}  // namespace
}  // namespace qor32
