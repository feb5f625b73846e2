// The CMC decoder: navigation solution, channel status, DGPS status,
// identification and timing status, the time label of messages 113 and 20,
// and frames too short for what their message reads.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "DecoderTestSupport.h"

namespace qor32 {
namespace {

using test::CmcFrame;
using test::DecoderRig;
using test::Utc;

// The data lengths the receiver sends.
constexpr std::size_t kNavigationData = 71;  // message 20
constexpr std::size_t kChannelData = 61;     // message 33
constexpr std::size_t kIdentificationData = 95;
constexpr std::size_t kTimingData = 59;

CmcFrame Navigation(unsigned year, unsigned month, unsigned day, unsigned h, unsigned m, double s) {
  return CmcFrame(20, kNavigationData)
      .U8(4, h).U8(5, m).F64(6, s).U8(14, day).U8(15, month).U16(16, year);
}

CmcFrame Timing(unsigned year, unsigned month, unsigned day, unsigned h, unsigned m, double s,
                unsigned modeFlags = 0x80) {
  return CmcFrame(113, kTimingData)
      .U8(16, 5).U8(20, 18).U8(37, day).U8(38, month).U16(39, year).U8(41, h).U8(42, m).F64(43, s)
      .U8(55, modeFlags);
}

class CmcTest : public testing::Test {
 protected:
  CmcTest() { rig.State().rawDataShown = true; }
  DecoderRig rig{kCmcAllstar};
};

TEST_F(CmcTest, NavigationSolutionGivesPositionModeAndLine) {
  rig.engine.SetGeoidSource([](double, double) { return -18.954; });
  // 53.563112132 N, 113.439571599 W as the receiver sends them, in radians.
  const double latitude = 0.93485527546862;
  const double longitude = -1.97990453573227;
  const std::string text = rig.Cmc(Navigation(2009, 7, 4, 5, 50, 54.99999698519241)
                                       .F64(18, latitude).F64(26, longitude).F32(34, 631.8009f)
                                       .U16(66, 31).U16(68, 33).U8(70, 0x22).U8(71, 5));
  EXPECT_EQ(text, "CMC20  5:50:55.499996985 7/4/2009 ... 5 sats ... \n");
  EXPECT_EQ(rig.logs.pvt, std::vector<std::string>{" 5:50:55.499996985 7/4/2009 ... 5 sats ... "});
  ASSERT_EQ(rig.navigation.fixes.size(), 1u);
  const test::Fix& fix = rig.navigation.fixes[0];
  // The exact 180/pi: a truncated pi would put this longitude 2e-6 degrees off.
  EXPECT_DOUBLE_EQ(fix.latitude, latitude * 180.0 / std::numbers::pi);
  EXPECT_DOUBLE_EQ(fix.longitude, longitude * 180.0 / std::numbers::pi);
  EXPECT_NEAR(fix.ellipsoidHeight, 631.8009, 1e-4);
  EXPECT_NEAR(fix.mslHeight, 631.8009 + 18.954, 1e-4);
  EXPECT_EQ(rig.engine.Nav().solutionQuality, 2);
  EXPECT_EQ(rig.engine.Nav().trackedSatellites, 5);
  EXPECT_EQ(rig.Cell(kReceiverStatusRow, kSummaryColumn), "Nav 3-D");
  EXPECT_EQ(rig.Cell(kCountRow, kTrackedColumn), "5 Used");
  EXPECT_EQ(rig.State().fixTime, Utc(2009, 7, 4, 5, 50, 56));
  EXPECT_TRUE(rig.State().messageDriven);
  EXPECT_EQ(rig.Cell(kDopRow, kSummaryColumn), "");

  rig.engine.NavSetFixDimension(3);
  rig.Cmc(Navigation(2009, 7, 4, 5, 50, 56.0).U16(66, 31).U16(68, 33).U8(70, 9));
  EXPECT_EQ(rig.Cell(kDopRow, kSummaryColumn), "HDOP = 3.1, VDOP = 3.3");
  EXPECT_EQ(rig.Cell(kReceiverStatusRow, kSummaryColumn), "");  // modes 8-31 have no text
  EXPECT_EQ(rig.engine.Nav().solutionQuality, 2);                 // and keep the quality

  // A frame with a valid sum may still carry a NaN: no fix from it.
  rig.Cmc(Navigation(2009, 7, 4, 5, 50, 57.0).F64(18, std::nan("")).F64(26, longitude));
  EXPECT_EQ(rig.navigation.fixes.size(), 2u);
}

TEST(CmcTime, CorrectedFieldsShowButNeverLabelTheSecond) {
  struct Case {
    const char* what;
    CmcFrame frame;
    const char* shown;
    bool labels;  // fixTime from the message (else the old label, counted on)
    UtcSeconds label;
  };
  const UtcSeconds old = Utc(2030, 1, 1, 0, 0, 0);
  const Case cases[] = {
      {"hours 25", Navigation(2030, 6, 1, 25, 10, 4.0), "CMC20  0:10:4.500000000 6/1/2030", false, {}},
      {"year 1969", Navigation(1969, 6, 1, 12, 10, 4.0), "CMC20  12:10:4.500000000 6/1/2000", false, {}},
      {"month 13", Navigation(2030, 13, 1, 12, 10, 4.0), "CMC20  12:10:4.500000000 1/1/2030", false, {}},
      {"NaN seconds", Navigation(2030, 6, 1, 12, 10, std::nan("")), "CMC20  12:10:0.500000000 6/1/2030",
       false, {}},
      {"year 2040", Navigation(2040, 6, 1, 12, 10, 4.0), "CMC20  12:10:4.500000000 6/1/2040", true,
       Utc(2040, 6, 1, 12, 10, 5)},
      {"second 59.6", Navigation(2030, 6, 1, 23, 59, 59.6), "CMC20  23:59:60.100000000 6/1/2030", true,
       Utc(2030, 6, 2, 0, 0, 1)},
      {"113, hours 25", Timing(2030, 6, 1, 25, 10, 4.0), " 0:10:4.400000000 6/1/2030", false, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    DecoderRig rig(kCmcAllstar);
    rig.State().rawDataShown = true;
    rig.State().fixTime = old;
    const std::string text = rig.Cmc(c.frame);
    EXPECT_NE(text.find(c.shown), std::string::npos) << text;
    EXPECT_EQ(rig.State().fixTime, (c.labels ? c.label : old + std::chrono::seconds(1)));
  }
}

TEST_F(CmcTest, Message113LabelsTheSecondAndMessage20ThenLeavesIt) {
  ReceiverState& s = rig.State();
  rig.Tick();
  const std::string text = rig.Cmc(Timing(2009, 7, 4, 5, 50, 53.999997143866494).U8(19, 1)
                                       .F64(21, 4.437976922809453).F64(29, -1.0956462108494285)
                                       .U32(51, static_cast<std::uint32_t>(-2856)));
  EXPECT_EQ(text,
            "CMC113Obs=5, Leap Sec Pending = +1, UTC offset = 18 sec, Clock Bias = 4.437977 nsec, "
            "Clock Drift = -1.095646 ppm,  5:50:54.399997144 7/4/20091PPS Residual = -2856 nsec, "
            "Mode=80\n");
  EXPECT_EQ(s.fixTime, Utc(2009, 7, 4, 5, 50, 55));
  EXPECT_TRUE(s.timeMsgSinceTick);
  EXPECT_FALSE(s.messageDriven);  // the tick came: no stand-in
  EXPECT_EQ(s.leapPending, 1);
  EXPECT_EQ(s.gpsUtcOffset, 18);

  rig.Cmc(Navigation(2009, 7, 4, 5, 50, 57.0));
  EXPECT_EQ(s.fixTime, Utc(2009, 7, 4, 5, 50, 55));

  // Without observations, or with the time flagged unusable, 113 labels
  // nothing and 20 takes over.
  for (const auto& timing : {Timing(2009, 7, 4, 5, 50, 55.0).U8(16, 0), Timing(2009, 7, 4, 5, 50, 55.0, 0xA0),
                             Timing(2009, 7, 4, 5, 50, 55.0, 0x2C)}) {
    rig.Tick();
    rig.Cmc(timing);
    EXPECT_FALSE(s.timeMsgSinceTick);
    rig.Cmc(Navigation(2009, 7, 4, 5, 50, 55.0));
    EXPECT_EQ(s.fixTime, Utc(2009, 7, 4, 5, 50, 56));
  }
}

TEST_F(CmcTest, ChannelBlocksAtOrBelowTheSignalFloorStayOutOfTheTable) {
  CmcFrame frame(33, kChannelData);
  frame.U8(4, 0x1C);                                                // 12 visible
  frame.U8(5, 0x61).U8(6, 76).U16(7, 284).U8(9, 50);                // PRN 2, status 3
  frame.U8(10, 0x0B).U8(11, 67).U16(12, 212).U8(14, 16);            // PRN 12, signal 16
  frame.U8(15, 0x23).U8(16, 41).U16(17, 63).U8(19, 17);             // PRN 4, signal 17
  rig.State().channels[13] = ChannelRecord{30, 1, 2, 3, 1, 8, 0x80, 0};
  const std::string text = rig.Cmc(frame);
  const std::string start =
      "CMC33  12,PRN2, 0x83, El 76, Az 284, SNR 33dB, PRN12, 0x80, El 67, Az 212, SNR 0dB, PRN4, 0x81, "
      "El 41, Az 63, SNR 0dB, PRN1, 0x80, El 0, Az 0, SNR 0dB, ";
  EXPECT_EQ(text.substr(0, start.size()), start);
  const ChannelTable& t = rig.State().channels;
  EXPECT_EQ(t[0], (ChannelRecord{2, 76, 284, 33, 1, 0, 0x83, 0}));
  for (std::size_t i = 1; i < t.size(); ++i) EXPECT_TRUE(t[i].IsEmpty()) << i;
  EXPECT_EQ(rig.Cell(kCountRow, kVisibleColumn), "12 Visible");
  ASSERT_FALSE(rig.ui.updates.empty());
  EXPECT_TRUE(rig.ui.updates.back().refreshed);
}

TEST(CmcIdentification, DeviceTypeByteNamesTheSuperstar) {
  for (const bool superstar : {false, true}) {
    SCOPED_TRACE(superstar);
    DecoderRig rig(kCmcAllstar);
    CmcFrame frame(45, kIdentificationData);
    frame.Text(4, "169-613950-007").Text(18, "150-6044\x01-000").Text(36, "169-613999-001");
    frame.U8(32, 0xAB).U8(33, 0x01).U8(34, 0x00).U8(35, 0xFF).U8(90, 0x12).U8(97, 0x9A);
    frame.U8(98, superstar ? 3 : 0);
    EXPECT_EQ(rig.Cmc(frame), "CMC45 ...\n");
    EXPECT_EQ(rig.State().receiverModel, superstar ? 15 : 16);
    const std::string title = superstar ? "CMC Superstar" : "CMC Allstar";
    EXPECT_EQ(rig.ui.statusMessage, title);
    ASSERT_EQ(rig.ui.idTexts.size(), 1u);
    EXPECT_EQ(rig.ui.idTexts[0], title + "\n"
                                 "S/W Part #169-613950-007\n"
                                 "Model Part #150-6044.-000\n"
                                 "Model Checksum0xAB0100FF\n"
                                 "Boot S/W Part #169-613999-001\n"
                                 "Boot Checksum0x12000000\n"
                                 "Operational Checksum0x0000009A\n");
  }
}

TEST(CmcFrames, AFrameShorterThanItsMessageReadsGivesItsShortTextAndChangesNothing) {
  struct Case {
    std::uint8_t id;
    std::size_t dataLength;  // one byte short of what the message reads
    const char* text;
  };
  for (const Case c : {Case{20, 67, "CMC20  ...\n"}, Case{33, 60, "CMC33  ...\n"}, Case{43, 0, "CMC43  ...\n"},
                       Case{45, 94, "CMC45 ...\n"}, Case{113, 51, "CMC113 ...\n"}}) {
    SCOPED_TRACE(static_cast<int>(c.id));
    DecoderRig rig(kCmcAllstar);
    rig.State().rawDataShown = true;
    CmcFrame frame(c.id, c.dataLength);
    for (std::size_t at = 4; at < 4 + c.dataLength; ++at) frame.U8(at, 0x41);
    const ReceiverState before = rig.State();
    const NavigationInputs navBefore = rig.engine.Nav();
    EXPECT_EQ(rig.Cmc(frame), c.text);
    const ReceiverState& after = rig.State();
    EXPECT_EQ(after.fixTime, before.fixTime);
    EXPECT_EQ(after.channels, before.channels);
    EXPECT_EQ(after.receiverModel, before.receiverModel);
    EXPECT_EQ(rig.engine.Nav(), navBefore);
    EXPECT_TRUE(rig.navigation.fixes.empty());
    EXPECT_TRUE(rig.logs.pvt.empty());
    EXPECT_TRUE(rig.ui.idTexts.empty());
  }
}

TEST(CmcFrames, TextsOfTheOtherMessages) {
  struct Case {
    std::string frame;
    bool rawDataShown;
    const char* text;
  };
  const Case cases[] = {
      {CmcFrame(23, 66), false, "CMC23  ...\n"},
      {CmcFrame(6, 3), false, ""},
      {CmcFrame(6, 3), true, "CMC6   ...\n"},
      {CmcFrame(126, 0), true, "CMC126 ...\n"},
      {CmcFrame(99, 2), false, ""},
      {CmcFrame(99, 2), true, "CMC99 ?~Unknown Message-???\n"},
      {CmcFrame(43, 1).U8(4, 1), true, "CMC43  ...\n"},
      {std::string("\x01\x14\xEB"), true, ""},   // no length byte
      {std::string("\x02\x14\xEB\x00\x00\x00", 6), true, ""},  // no SOH
  };
  for (const auto& c : cases) {
    DecoderRig rig(kCmcRxOnly);
    rig.State().rawDataShown = c.rawDataShown;
    EXPECT_EQ(rig.Cmc(c.frame), c.text);
  }
  DecoderRig rig(kCmcAllstar);
  rig.Cmc(CmcFrame(43, 1).U8(4, 1));
  EXPECT_EQ(rig.Cell(kDgpsRow, kSummaryColumn), "DGPS Enabled");
}

}  // namespace
}  // namespace qor32
