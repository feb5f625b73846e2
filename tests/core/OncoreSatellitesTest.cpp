// "@@Bb", "@@Sa", "@@Bd", the DOP messages "@@Bk"/"@@Ek" with the DGPS age,
// "@@Ck" and the measurement lines "@@Bg"/"@@Eg".
#include <gtest/gtest.h>

#include "OncoreTestSupport.h"
#include "model/SatelliteRows.h"

namespace qor32 {
namespace {

using test::OncoreEngineTest;
using test::OncoreMessage;

// One satellite's fields as this test writes them into an "@@Bb" block; doppler is signed and is
// stored as its low 16 bits, so -2222 goes in as two's complement.
struct BbBlock {
  unsigned svid;
  int doppler;
  unsigned elevation, azimuth, health;
};

// Count byte at offset 4, then 7-byte blocks from offset 5 (SV ID, doppler U16, elevation, azimuth
// U16, health), so block 2 starts at 5 + 14 = 19; the buffer size comes from the message table,
// and a negative count keeps only its low byte (-16 becomes 0xF0).
OncoreMessage Bb(int count, const std::vector<BbBlock>& blocks) {
  OncoreMessage bb("@@Bb");
  bb.U8(4, static_cast<unsigned>(count) & 0xFF);
  for (std::size_t k = 0; k < blocks.size(); ++k) {
    const std::size_t at = 5 + 7 * k;
    bb.U8(at, blocks[k].svid).U16(at + 1, static_cast<unsigned>(blocks[k].doppler) & 0xFFFF);
    bb.U8(at + 3, blocks[k].elevation).U16(at + 4, blocks[k].azimuth).U8(at + 6, blocks[k].health);
  }
  return bb;
}

TEST_F(OncoreEngineTest, BbPlacesEachSatelliteOnItsChannelOrAFreeEntry) {
  // With 8 receiver channels, table entries 8 and up count as free, though the loop below fills
  // every entry with SV 99.
  State().channelCount = 8;
  ChannelTable& channels = State().channels;
  for (auto& c : channels) c = {99, 5, 5, 0, 0, 0, 0, 1};
  channels[0] = {14, 10, 10, 29, 1, 8, 0x80, 1};
  // SV 14 is already in entry 0; SVs 23 and 24 are not in the table.
  const std::string text =
      Decode(Bb(3, {{23, 302, 34, 292, 0}, {14, -2222, 41, 60, 0}, {24, 0, 46, 272, 2}}));
  // The text repeats the count and each block's five fields, with the doppler shown signed.
  EXPECT_EQ(text, "@@Bb 3 23 302 34 292 0 14 -2222 41 60 0 24 0 46 272 2 \n");
  EXPECT_EQ((std::tuple{channels[0].svid, channels[0].elevation, channels[0].azimuth, channels[0].direction}),
            (std::tuple{14, 41, 60, -1}));
  // Entries past the receiver's channels are free: the others go there.
  EXPECT_EQ((std::tuple{channels[8].svid, channels[8].elevation, channels[8].direction}), (std::tuple{23, 34, 1}));
  EXPECT_EQ((std::tuple{channels[9].svid, channels[9].azimuth, channels[9].direction}), (std::tuple{24, 272, 1}));
  EXPECT_EQ(channels[9].signal, 0);
  // SV 99 is not in the message: it keeps its entry, but its elevation and direction drop to 0.
  EXPECT_EQ((std::tuple{channels[3].svid, channels[3].elevation, channels[3].direction}), (std::tuple{99, 0, 0}));
  // Entries past the two that were filled end up with SV 256, although the loop above set them to
  // 99.
  for (std::size_t k = 10; k < channels.size(); ++k) EXPECT_EQ(channels[k].svid, 256) << k;
  // The decode also hands the satellite grid a refreshed set of rows.
  ASSERT_FALSE(ui.updates.empty());
  EXPECT_TRUE(ui.updates.back().refreshed);
}

// More satellites in view than the message lists (a real 8-channel capture
// says 13 and lists 12): the listed ones are read.
TEST_F(OncoreEngineTest, BbReadsTheBlocksThatTheMessageHolds) {
  // Twelve blocks with SV k, elevation 10+k and azimuth 100+k, so the last block is SV 12,
  // elevation 22, azimuth 112.
  std::vector<BbBlock> blocks;
  for (unsigned k = 1; k <= 12; ++k) blocks.push_back({k, -1, 10 + k, 100 + k, 0});
  const std::string text = Decode(Bb(13, blocks));
  EXPECT_EQ(text.substr(0, 8), "@@Bb 13 ");
  EXPECT_NE(text.find(" 12 -1 22 112 0 \n"), std::string::npos);
  // The fixture's 12 channels leave entries 0 to 11 for the twelve SVs, so SV 12 lands in entry
  // 11.
  EXPECT_EQ(State().channels[11].svid, 12);
  EXPECT_EQ(State().channels[11].elevation, 22);
}

// The existing entry keeps its SV but loses elevation and azimuth when no block is listed.
TEST_F(OncoreEngineTest, BbWithoutBlocksClearsElevationsOnly) {
  State().channels[0] = {14, 41, 60, 29, 1, 8, 0x80, 1};
  EXPECT_EQ(Decode(Bb(0, {})), "@@Bb 0 \n");
  // 4294967280 is 2^32 - 16, the signed byte printed as a 32-bit unsigned value.
  EXPECT_EQ(Decode(Bb(-16, {})), "@@Bb 4294967280 \n");  // the count byte is read signed
  EXPECT_EQ((std::tuple{State().channels[0].svid, State().channels[0].elevation, State().channels[0].azimuth}),
            (std::tuple{14, 0, 0}));
}

// Every entry up to the 16 channels already holds an SV, so SV 30 has nowhere to go.
TEST_F(OncoreEngineTest, BbSatellitesWithoutARoomAreShownButNotStored) {
  ChannelTable& channels = State().channels;
  State().channelCount = 16;
  for (int k = 0; k < 16; ++k) channels[static_cast<std::size_t>(k)] = {k + 1, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(Decode(Bb(1, {{30, 5, 20, 90, 0}})), "@@Bb 1 30 5 20 90 0 \n");
  for (const auto& c : channels) EXPECT_NE(c.svid, 30);
}

TEST_F(OncoreEngineTest, DopMessagesSetTheDopsAndShowTheDgpsAgeWhileCorrectionsCome) {
  OncoreMessage ek("@@Ek");
  // The DOPs are tenths at offsets 4 to 12 (31 shows as 3.1), and the DGPS age is tenths at offset
  // 22 (57 shows as 5.7 sec).
  ek.U16(4, 31).U16(6, 25).U16(8, 14).U16(10, 21).U16(12, 12).U16(22, 57);
  EXPECT_EQ(Decode(ek), "@@Ek GDOP = 3.1, PDOP =  2.5, HDOP =  1.4, VDOP =  2.1 TDOP = 1.2 ... \n");
  EXPECT_EQ(engine.NavDopText(), "DOPs: G=3.1 P=2.5 H=1.4 V=2.1 T=1.2 ");
  // No "@@Ck" has been seen yet, so the age is not shown.
  EXPECT_EQ(Cell(kDgpsRow, kSummaryColumn), "");

  // "@@Ck" sets dgpsActive, and only after that does the next DOP message fill the DGPS summary
  // cell.
  EXPECT_EQ(Decode(OncoreMessage("@@Ck")), "@@Ck: incoming DGPS\n");
  EXPECT_TRUE(State().dgpsActive);
  Decode(ek);
  EXPECT_EQ(Cell(kDgpsRow, kSummaryColumn), "Receiving DGPS, Age 5.7 sec");
  EXPECT_TRUE(State().dgpsActive);

  // An age of 0: shown once, then the corrections count as stopped.
  OncoreMessage bk("@@Bk");
  bk.U16(4, 40).U16(22, 0);
  // Only GDOP was set (40 shows as 4.0); the unset DOPs print as 0.0.
  EXPECT_EQ(Decode(bk), "@@Bk GDOP = 4.0, PDOP =  0.0, HDOP =  0.0, VDOP =  0.0 TDOP = 0.0 ... \n");
  EXPECT_EQ(Cell(kDgpsRow, kSummaryColumn), "Receiving DGPS, Age 0.0 sec");
  EXPECT_FALSE(State().dgpsActive);
  const std::size_t updates = ui.updates.size();
  Decode(bk);
  EXPECT_EQ(ui.updates.size(), updates);  // nothing more for the grid
}

TEST_F(OncoreEngineTest, BdReportsTheAlmanac) {
  struct Case {
    unsigned state;
    std::string text;
  };
  // The state byte picks the text; the week, time, count and mask fields are the same in every
  // case but only state 1 prints them, with the mask in hex.
  const Case cases[] = {
      {0, "@@Bd No almanac in the receiver\n"},
      {1, "@@Bd Valid almanac in the receiver, week = 12, time = 144, Sats = 31, SV id mask = 0xFFFFFFFE \n"},
      {2, "@@Bd  - Message field error\n"},
  };
  for (const auto& c : cases) {
    OncoreMessage bd("@@Bd");
    bd.U8(4, c.state).U8(5, 12).U8(6, 144).U8(7, 31).U32(8, 0xFFFFFFFE);
    EXPECT_EQ(Decode(bd), c.text);
  }
}

TEST_F(OncoreEngineTest, SaListsItsTwentyFourBlocks) {
  OncoreMessage sa("@@Sa");
  // Month, day, year, hour, minute and second at offsets 4 to 10, then the SV count and ST bytes,
  // then 7-byte blocks from offset 13: SV ID, type, C/No, azimuth U16, elevation, used.
  sa.U8(4, 1).U8(5, 21).U16(6, 2026).U8(8, 7).U8(9, 33).U8(10, 30).U8(11, 8).U8(12, 1);
  sa.U8(13, 5).U8(14, 0).U8(15, 45).U16(16, 300).U8(18, 60).U8(19, 1);
  std::string expected = "@@Sa 01/21/2026, 07:33:30, SV=8, ST=1, [SVID 5, Type 0, C/No=45, AZ=300, EL=60, Used=1]";
  // All 24 blocks are printed, and the unset ones read as zeros.
  for (int k = 1; k < 24; ++k) expected += "[SVID 0, Type 0, C/No=0, AZ=0, EL=0, Used=0]";
  EXPECT_EQ(Decode(sa), expected + "\n");
  // "@@Sa" gives text only, with no satellite grid update.
  EXPECT_TRUE(ui.updates.empty());
}

TEST_F(OncoreEngineTest, MeasurementLinesReachTheWindowButNotThePvtLog) {
  // The same layout is used with 6 channel blocks for "@@Bg" and 8 for "@@Eg".
  for (auto [id, channels] : {std::pair{"@@Bg", 6}, std::pair{"@@Eg", 8}}) {
    OncoreMessage message(id);
    // A U24 whole part at offset 4 and U32 nanoseconds at offset 7 print together as
    // 100.500000000.
    message.U24(4, 100).U32(7, 500000000);
    // Channel block from offset 11: SV, a status byte in hex, a U24+U32 pair printed as
    // 70000.123456789, and two U16 words where 1 and 32768 show as 1.5000.
    message.U8(11, 5).U8(12, 0xA2).U24(13, 70000).U32(16, 123456789).U16(20, 1).U16(22, 32768);
    // The last U16 is signed, so 0xFFFD prints as -3.
    message.U24(24, 77).U16(27, 0xFFFD);
    std::string line = "100.500000000,5,0xA2,70000.123456789,1.5000,77,-3";
    for (int k = 1; k < channels; ++k) line += ",0,0x00,0.000000000,0.0000,0,0";
    EXPECT_EQ(Decode(message), std::string(id).substr(0, 4) + "," + line + "\n");
  }
  EXPECT_TRUE(logs.pvt.empty());
}

}  // namespace
}  // namespace qor32
