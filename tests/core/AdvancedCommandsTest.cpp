// Manual satellite select, self test and self survey: which receivers offer
// them, their commands byte for byte, and the stored channel assignments.
#include <gtest/gtest.h>

#include "model/InterfaceType.h"
#include "protocols/oncore/OncoreModels.h"
#include "receiver/AdvancedCommands.h"

namespace qor32 {
namespace {

using namespace std::string_literals;

TEST(AdvancedCommands, EachCommandIsOfferedForTheModelsThatHaveIt) {
  struct Case {
    int model;
    bool satSelect, selfTest, selfSurvey;
  };
  const Case cases[] = {
      {kModelUnknown, false, false, false}, {kModelGt, false, true, false},
      {kModelM12, false, true, true},       {kModelM12Plus, false, true, true},
      {kModelM12M, false, true, true},      {kModelPvt6, true, true, false},
      {kModelUt, false, true, false},       {kModelUtPlus, false, true, true},
      {kModelVp, true, true, false},        {kModelXt, true, true, false},
      {kModelGarmin, false, false, false},  {kModelCmcAllstar, false, false, false},
      {kModelCnxt, false, true, true},      {kModelSignav, false, true, true},
      {19, false, false, false},            {kModelTxOncore, false, true, true},
      {kModelSsr6Tf, false, true, true},    {kModelSsrM8T, false, true, true},
      {25, false, false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ManualSatSelectEnabled(kMotorolaBinary, c.model), c.satSelect) << c.model;
    EXPECT_EQ(SelfTestEnabled(kMotorolaBinary, c.model), c.selfTest) << c.model;
    EXPECT_EQ(SelfSurveyEnabled(kMotorolaBinary, c.model), c.selfSurvey) << c.model;
    // Never to a receiver that is only listened to, nor in another protocol.
    for (int type : {kMotorolaBinaryRxOnly, kMotorolaNmea, kSearch, kCmcAllstar}) {
      EXPECT_FALSE(ManualSatSelectEnabled(type, c.model));
      EXPECT_FALSE(SelfTestEnabled(type, c.model));
      EXPECT_FALSE(SelfSurveyEnabled(type, c.model));
    }
  }
}

TEST(AdvancedCommands, SelfTestAndSurveyCommandsByGeneration) {
  for (int model : {kModelM12, kModelM12Plus, kModelM12M, kModelSignav, kModelTxOncore, kModelSsr6Tf,
                    kModelSsr6Tr, kModelSsrM8F, kModelSsrM8T})
    EXPECT_EQ(SelfTestCommand(model, 12), "@@Ia") << model;
  for (int model : {kModelGt, kModelGtPlus, kModelPvt6, kModelSl, kModelUt, kModelUtPlus, kModelVp, kModelXt,
                    kModelCnxt}) {
    EXPECT_EQ(SelfTestCommand(model, 8), "@@Fa") << model;
    // A unit of six channels knows only the 6-channel self test.
    EXPECT_EQ(SelfTestCommand(model, 6), "@@Ca") << model;
  }

  EXPECT_EQ(SelfSurveyCommand(12), "@@Gd\x03"s);
  EXPECT_EQ(SelfSurveyCommand(8), "@@At\x02"s);
  EXPECT_EQ(SelfSurveyCommand(6), "@@At\x02"s);

  // The questions keep their line ends as the receiver's users know them.
  EXPECT_EQ(std::string(kSelfTestQuestion).rfind("WARNING: Self Test will disable", 0), 0u);
  EXPECT_NE(std::string(kSelfSurveyQuestion).find("of <10m 95%. If the averaging"), std::string::npos);
  EXPECT_TRUE(std::string(kSelfSurveyQuestion).ends_with("\r\n\r\nDo you really want to do this?"));
}

TEST(AdvancedCommands, StoredDataIsTakenOnlyWholeAndInRange) {
  const auto channels = ParseManualSatData("0 5 1 0 0 0 0 12 0 255 1 37 0 0 0 1");
  ASSERT_TRUE(channels.has_value());
  EXPECT_EQ((*channels)[0], (ManualSatChannel{0, 5}));
  EXPECT_EQ((*channels)[1], (ManualSatChannel{1, 0}));
  EXPECT_EQ((*channels)[4], (ManualSatChannel{0, 255}));
  EXPECT_EQ((*channels)[7], (ManualSatChannel{0, 1}));
  EXPECT_EQ(FormatManualSatData(*channels), "0 5 1 0 0 0 0 12 0 255 1 37 0 0 0 1");
  EXPECT_EQ(ParseManualSatData(FormatManualSatData(ManualSatChannels{})), ManualSatChannels{});

  // As a "%d" scan reads them: blanks, signs and a tail after the sixteenth.
  EXPECT_TRUE(ParseManualSatData("  0\t5 1 0 0 0 0 +12 0 255 1 37 0 0 0 1 and more").has_value());

  for (const char* bad : {"", "0 5 1 0 0 0 0 12 0 255 1 37 0 0 0",  // fifteen
                          "2 5 1 0 0 0 0 12 0 255 1 37 0 0 0 1",      // a flag of 2
                          "-1 5 1 0 0 0 0 12 0 255 1 37 0 0 0 1",
                          "0 256 1 0 0 0 0 12 0 255 1 37 0 0 0 1",    // an ID above 255
                          "0 -5 1 0 0 0 0 12 0 255 1 37 0 0 0 1",
                          "0 5 1 0 0 x 0 12 0 255 1 37 0 0 0 1",
                          "0 99999999999 1 0 0 0 0 12 0 255 1 37 0 0 0 1"})
    EXPECT_FALSE(ParseManualSatData(bad).has_value()) << bad;
}

TEST(AdvancedCommands, ManualSatSelectSendsTheSelectionThenEachAssignedChannel) {
  // Nothing assigned: only the selection in force.
  EXPECT_EQ(ManualSatSelectCommands(ManualSatChannels{}, 0),
            (std::vector<ReceiverCommand>{{"@@Ah\x00"s, true}}));
  EXPECT_EQ(ManualSatSelectCommands(ManualSatChannels{}, 1),
            (std::vector<ReceiverCommand>{{"@@Ah\x02"s, true}}));

  ManualSatChannels channels{};
  channels[2] = {1, 0};   // channel 3 off
  channels[4] = {0, 12};  // channel 5 on satellite 12
  channels[7] = {1, 30};  // off wins over an ID
  EXPECT_EQ(ManualSatSelectCommands(channels, 0), (std::vector<ReceiverCommand>{
                                                      {"@@Ah\x00"s, true},
                                                      {"@@Ah\x01"s, false},
                                                      {"@@Ai\x03\x00"s, false},
                                                      {"@@Ai\x05\x0C"s, false},
                                                      {"@@Ai\x08\x00"s, false},
                                                  }));
}

}  // namespace
}  // namespace qor32
