// The common part of DecodeOncoreMessage and its dispatch: what every id of
// the length table shows at its own length and at any other, the early
// "????" returns, the log hand-offs and the precedence of the position
// messages.
#include <gtest/gtest.h>

#include "OncoreTestSupport.h"

namespace qor32 {
namespace {

using test::OncoreEngineTest;
using test::OncoreMessage;
using test::OncoreRig;

std::string IdOf(const OncoreLengthEntry& entry) {
  return std::string("@@") + entry.classLetter + entry.messageLetter;
}

bool IsHClassPosition(const std::string& id) {
  return id == "@@Ha" || id == "@@Hb" || id == "@@Hn" || id == "@@Hr";
}

TEST_F(OncoreEngineTest, TextsThatAreNotOncoreMessagesGiveNothingAndAreNotLogged) {
  for (const std::string text : {"", "@@A", "$GPGGA,123519,4807.038,N", "@X@Xabcdef", "A@@Ha"}) {
    EXPECT_EQ(Decode(text), "") << text;
  }
  EXPECT_TRUE(logs.binary.empty());
}

// Every id of the table, whatever its payload, yields its id (the self
// tests their common title), a blank and a line end at its own length; at any other length it is accepted without
// being decoded, except the 12-channel position class, which says "????".
TEST_F(OncoreEngineTest, EveryIdIsDecodedOnlyAtItsOwnLength) {
  for (const auto& entry : kOncoreLengths) {
    const std::string id = IdOf(entry);
    OncoreMessage message(id);
    const std::string text = Decode(message);
    ASSERT_GE(text.size(), 6u) << id;
    // The 6-channel self test reports under the title of the others.
    EXPECT_EQ(text.substr(0, 4), id == "@@Ca" ? "@@Fa" : id);
    EXPECT_EQ(text.back(), '\n') << id;

    for (std::size_t other : {message.str().size() - 1, message.str().size() + 1, std::size_t{4}}) {
      // Below 4 it is no Oncore message at all; 4 is the own length of some.
      if (other < 4 || other == message.str().size()) continue;
      OncoreRig rig;
      const UtcSeconds before = rig.State().fixTime;
      OncoreMessage wrong(id);
      if (wrong.str().size() >= 15) wrong.Time(2026, 1, 21, 7, 33, 30);
      wrong.Resize(other);
      const std::string expected = IsHClassPosition(id) ? id + " ????" : id + " ...\n";
      EXPECT_EQ(rig.Decode(wrong), expected) << id << " at " << other;
      EXPECT_EQ(rig.State().fixTime, before) << id;
      EXPECT_TRUE(rig.navigation.fixes.empty()) << id;
      EXPECT_TRUE(rig.logs.pvt.empty()) << id;
      EXPECT_EQ(rig.logs.binary.size(), 1u) << id;
    }
  }
}

TEST_F(OncoreEngineTest, AcceptedIdsShowTheirIdAndThreeDots) {
  for (const char* id : {"@@Bc", "@@Bl", "@@Cd", "@@Ch", "@@Co", "@@Ec", "@@Fd", "@@Gl", "@@Ip",
                         "@@Tf", "@@Ti", "@@Tn", "@@To", "@@Tq", "@@Ts"}) {
    OncoreMessage message(id);
    message.U8(4, 0x55);
    EXPECT_EQ(Decode(message), std::string(id) + " ...\n");
  }
}

TEST_F(OncoreEngineTest, AnIdOutsideTheTableIsShownWithItsBytesMadePrintable) {
  EXPECT_EQ(Decode("@@Ao\x01\x02"), "@@Ao ...\n");
  EXPECT_EQ(Decode(std::string("@@\x01\x7f\x00", 5)), "@@.. ...\n");
}

TEST_F(OncoreEngineTest, AShortHaSaysFourQuestionMarksWithoutALineEndOrPvtLine) {
  OncoreMessage ha("@@Ha");
  ha.Resize(150).Time(2026, 1, 21, 7, 33, 30);
  EXPECT_EQ(Decode(ha), "@@Ha ????");
  EXPECT_EQ(logs.binary, std::vector<std::string>{ha.str()});
  EXPECT_TRUE(logs.pvt.empty());
}

TEST_F(OncoreEngineTest, TheBinaryLogGetsEachMessageAndThePvtLogOnlyRealLines) {
  OncoreMessage bc("@@Bc");
  OncoreMessage ha("@@Ha");
  ha.Time(2026, 1, 21, 7, 33, 30);
  Decode(bc);
  const std::string text = Decode(ha);
  EXPECT_EQ(logs.binary, (std::vector<std::string>{bc.str(), ha.str()}));
  ASSERT_EQ(logs.pvt.size(), 1u);
  EXPECT_EQ(text, "@@Ha " + logs.pvt[0] + "\n");
}

TEST_F(OncoreEngineTest, EqShowsItsTextWithControlBytesReplaced) {
  OncoreMessage eq("@@Eq");
  std::string ascii(89, ' ');
  ascii.replace(0, 12, "12,34\x07\x1b\xff""56.7");
  eq.Text(4, ascii);
  EXPECT_EQ(Decode(eq), "@@Eq 12,34...56.7" + std::string(77, ' ') + "\n");
}

// The richer position message wins while it is fresh; the lesser one still
// shows its line and refreshes the satellites, and becomes fresh itself.
TEST(OncorePrecedence, ALesserPositionMessageWaitsWhileARicherOneIsFresh) {
  struct Case {
    const char* id;
    int haFresh, eaFresh;
    bool taken;
  };
  const Case cases[] = {
      {"@@Ea", 3, 0, false}, {"@@Ea", 0, 4, true},  {"@@Ba", 0, 1, false},
      {"@@Ba", 2, 0, false}, {"@@Ba", 0, 0, true},  {"@@Ha", 5, 5, true},
  };
  for (const auto& c : cases) {
    OncoreRig rig;
    rig.State().haFresh = c.haFresh;
    rig.State().eaFresh = c.eaFresh;
    rig.State().tickConsumed = true;
    const UtcSeconds before = rig.State().fixTime;
    OncoreMessage message(c.id);
    message.Time(2026, 1, 21, 7, 33, 30).S32(15, 190477129);
    const std::string text = rig.Decode(message);
    SCOPED_TRACE(std::string(c.id) + " ha " + std::to_string(c.haFresh) + " ea " + std::to_string(c.eaFresh));
    EXPECT_EQ(rig.navigation.fixes.size(), c.taken ? 1u : 0u);
    EXPECT_EQ(rig.State().fixTime != before, c.taken);
    EXPECT_EQ(rig.logs.pvt.size(), 1u);
    EXPECT_EQ(text.substr(0, 5), std::string(c.id) + (std::string(c.id) == "@@Ha" ? " " : ","));
    EXPECT_FALSE(rig.ui.updates.empty() || !rig.ui.updates.back().refreshed);
    const int ReceiverState::*fresh = std::string(c.id) == "@@Ha"   ? &ReceiverState::haFresh
                                      : std::string(c.id) == "@@Ea" ? &ReceiverState::eaFresh
                                                                    : &ReceiverState::baFresh;
    EXPECT_EQ(rig.State().*fresh, 5);
  }
}

}  // namespace
}  // namespace qor32
