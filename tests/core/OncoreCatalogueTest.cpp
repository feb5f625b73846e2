/*
 * Checks the Oncore catalogue from three sides: the length table with its lookup from the first
 * buffered bytes, whole-frame validation by checksum and CR LF, and the XOR checksum. GoodFrame
 * builds a frame of each listed id at the table's length, so the table, the lookup and the
 * validator are each held against the others.
 */
#include "protocols/oncore/OncoreCatalogue.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>

namespace qor32 {
namespace {

using namespace std::string_literals;

// A frame of the table length for the id: "@@", id, zero payload, checksum, CR LF.
std::string GoodFrame(char classLetter, char messageLetter, std::size_t length) {
  std::string frame = "@@"s + classLetter + messageLetter;
  // Resizing to length - 3 pads the payload with zero bytes and leaves room for the checksum, CR
  // and LF. For example, "@@Bo" at length 8 gets one zero byte, then the checksum at index 5, then
  // CR LF.
  frame.resize(length - 3, '\0');
  frame.push_back(static_cast<char>(OncoreChecksum(frame)));
  return frame + "\r\n";
}

// The lookup gives -1 until seven bytes are buffered, and for any id the table lacks. Ids are
// matched case for case, so "@@Ao" gives -1 while "@@AO" gives 8.
TEST(OncoreCatalogue, LengthNeedsSevenBytesAndAListedId) {
  struct Case {
    std::string buffered;
    int expected;
  };
  const Case cases[] = {
      {"@@Ha\x01\x02", -1},       // six bytes: too few even for a known id
      {"@@Ha\x01\x02\x03", 154},  // seven
      {"@@Tr" + std::string(20, 'x'), 597},
      {"@@Cf\0\0\0"s, 7},
      {"@@Ao...", -1},  // listed neighbours, never accepted itself
      {"@@ha...", -1},  // no case folding either way
      {"@@BO...", -1},
      {"@@AO...", 8},
      {"@@Z\xff...", -1},
      {"@@\0\0..."s, -1},
      {"", -1},
  };
  for (const auto& c : cases) EXPECT_EQ(ExpectedOncoreLength(c.buffered), c.expected) << c.buffered;
  // This only compiles if the lookup can run at compile time on a literal.
  static_assert(ExpectedOncoreLength("@@Ha\x01\x02\x03") == 154);
}

TEST(OncoreCatalogue, EveryListedIdHasOneLengthAndItsGoodFrameChecks) {
  std::set<std::pair<char, char>> ids;
  for (const auto& entry : kOncoreLengths) {
    EXPECT_TRUE(ids.emplace(entry.classLetter, entry.messageLetter).second)
        << "listed twice: " << entry.classLetter << entry.messageLetter;
    const std::string frame = GoodFrame(entry.classLetter, entry.messageLetter, entry.length);
    EXPECT_EQ(ExpectedOncoreLength(frame), entry.length);
    EXPECT_TRUE(IsValidOncoreMessage(frame)) << frame.substr(0, 4);
  }
  EXPECT_EQ(ids.size(), 104u);
  EXPECT_EQ(kOncoreLongestFrame, 597u);
}

TEST(OncoreCatalogue, MessageCheck) {
  const std::string good = GoodFrame('B', 'o', 8);
  std::string badSum = good;
  // In an 8-byte frame, index 5 is the checksum byte, so this flip leaves CR LF intact and breaks
  // only the sum.
  badSum[5] ^= 0x40;
  std::string eqBadSum = GoodFrame('E', 'q', 96);
  // Index 93 is the checksum of a 96-byte frame (96 - 3), yet "@@Eq" is still expected to pass.
  eqBadSum[93] ^= 0x5A;
  struct Case {
    const char* what;
    std::string frame;
    bool valid;
  };
  const Case cases[] = {
      {"good", good, true},
      {"the real @@Bo of a capture", "@@Bo\x12?\r\n", true},
      {"checksum byte wrong", badSum, false},
      {"no carriage return", good.substr(0, 6) + "\n\n", false},
      {"no line feed", good.substr(0, 7) + "\r", false},
      {"@@Eq is taken on its CR LF alone", eqBadSum, true},
      {"@@Eq still needs its CR LF", eqBadSum.substr(0, 95) + "\r", false},
      {"too short to hold a checksum", "\r\n", false},
      {"empty", "", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsValidOncoreMessage(c.frame), c.valid) << c.what;
}

TEST(OncoreCatalogue, ChecksumIsTheSameFromTheFirstAtOrFromTheClassLetter) {
  const std::string body = "@@Bo\x12";
  // The two '@' bytes XOR to zero, so starting the sum at either point gives the same value.
  EXPECT_EQ(OncoreChecksum(body), OncoreChecksum(body.substr(2)));
  EXPECT_EQ(OncoreChecksum(body), 'B' ^ 'o' ^ 0x12);
  EXPECT_EQ(OncoreChecksum(""), 0);
}

}  // namespace
}  // namespace qor32
