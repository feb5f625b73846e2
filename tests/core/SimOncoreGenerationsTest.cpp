// The three Oncore generations against the program's engine: the set-up
// dialogue of the Motorola family, command by command with the engine's own
// reply rules, and the messages each generation sends.
#include <gtest/gtest.h>

#include <cmath>

#include "protocols/Decoders.h"

#include "SimEngineBridge.h"

namespace qor32::sim {
namespace {

using namespace std::chrono_literals;
using namespace std::string_literals;
using test::EngineWithReceiver;
using test::FakeClock;
using test::FrameOncore;
using test::MakeOncorePort;
using test::OncoreCommand;
using test::RunFor;
using test::RunToFraction;
using test::Send;
using test::U16At;
using test::U8At;
using test::WithId;
using test::WithReceiverAs;

std::string B(std::initializer_list<int> bytes) {
  std::string s;
  for (int b : bytes) s += static_cast<char>(b);
  return s;
}

struct GenerationCase {
  const char* name;
  const OncoreModel* model;
  int receiverModel;  // what the identification makes of it
  int channels;
  bool traim;
};

const GenerationCase kGenerations[] = {
    {"M12+", &kOncoreM12Plus, 4, 12, true},
    {"M12", &kOncoreM12, 3, 12, false},
    {"UT+", &kOncoreUtPlus, 9, 8, true},
    {"VP", &kOncoreVp, 10, 6, true},
};

std::string TraimCommand(int channels) {
  if (channels > 8) return "@@Hn" + B({0});
  return (channels == 8 ? "@@En" : "@@Bn") + B({0, 1, 0, 10, 3, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0});
}

// The identification, the channel-count and capability probes and the
// commands of the set-up, sent as the engine sends them: each probe gets
// the answer of the generation, and every command reaches the receiver.
TEST(SimOncoreGenerations, TheSetUpDialogueGetsEachGenerationsAnswers) {
  for (const auto& c : kGenerations) {
    SCOPED_TRACE(c.name);
    EngineWithReceiver rig(std::make_unique<COncoreReceiver>(*c.model));
    CReceiverEngine& engine = rig.engine;
    engine.SetInterfaceType(kMotorolaBinary);
    std::vector<std::string> sent;
    auto send = [&](const std::string& command) {
      engine.SendCommand(command);
      sent.push_back(command);
    };
    auto wait = [&](const std::string& command) {
      sent.push_back(command);
      return engine.SendCommandWaitReply(command);
    };

    EXPECT_FALSE(wait("@@Wb"s + B({0, 0})));  // a module's command: no Motorola answers it
    ASSERT_TRUE(wait("@@Cj"));
    EXPECT_EQ(engine.State().receiverModel, c.receiverModel);
    EXPECT_FALSE(engine.State().firmwareVersionText.empty());

    send("@@Cg" + B({1}));
    send("@@Ba" + B({0}));
    send("@@Ea" + B({0}));
    engine.State().channelCount = -1;
    if (!wait("@@Ha" + B({0})) && !wait("@@Ea" + B({0}))) wait("@@Ba" + B({0}));
    EXPECT_EQ(engine.State().channelCount, c.channels);
    EXPECT_EQ(wait("@@Hb" + B({0})), c.channels == 12);
    EXPECT_FALSE(wait("@@Bh" + B({0})));
    EXPECT_FALSE(engine.State().hasDgps);
    send(c.channels == 12 ? "@@Gj" : "@@Bj");
    send("@@Bo" + B({1}));
    // Timing: the M12 and UT classes take the whole offset in "@@Ay", the
    // VP class an epoch offset and the rest.
    if (c.channels == 6) {
      send("@@Ax" + B({0, 1}));
      send("@@Ay" + B({0, 3, 0x94, 0x38}));
    } else {
      send("@@Ay" + B({0, 0x12, 0xD6, 0x88}));
    }
    EXPECT_TRUE(wait("@@Az" + B({0, 0, 0, 80})));
    EXPECT_EQ(wait(TraimCommand(c.channels)), c.traim);
    EXPECT_EQ(engine.State().hasTraim, c.traim);

    EXPECT_EQ(rig.port->HeardCommands(), sent);
    const OncoreSettings settings = WithReceiverAs<COncoreReceiver>(*rig.port, [](auto& r) { return r.Settings(); });
    EXPECT_EQ(settings.cableDelayNs, 80u);
    EXPECT_EQ(settings.ppsOffsetNs, c.channels == 6 ? 234'552 : 1'234'568);
    EXPECT_EQ(settings.epochOffsetMs, c.channels == 6 ? 1 : 0);
    if (c.traim && c.channels < 12) {
      EXPECT_EQ(settings.traimEnabled, 1);
      EXPECT_EQ(settings.ppsControl, 3);
    }
  }
}

// One command, sent half-way between two output windows; what comes back
// before the next window.
std::vector<std::string> Exchange(FakeClock& clock, CSimulatorPort& port, const std::string& command) {
  RunToFraction(clock, port, 500ms);
  port.TakeReceived();
  Send(port, OncoreCommand(command));
  RunFor(clock, port, 100ms);
  return FrameOncore(port.TakeReceived());
}

struct CommandCase {
  std::string command;
  std::string ut;  // the 8-channel reply, "" for none
  std::string vp;  // the 6-channel reply
};

TEST(SimOncoreGenerations, TheEightAndSixChannelCommandSetsAreEchoedAndKept) {
  const CommandCase cases[] = {
      {"At" + B({1}), "@@At" + B({1}), "@@At" + B({1})},
      {"At" + B({2}), "@@At" + B({2}), "@@At" + B({1})},  // the site survey is the UT's
      {"At" + B({0}), "@@At" + B({0}), "@@At" + B({0})},
      {"Av" + B({1}), "@@Av" + B({1}), "@@Av" + B({1})},
      {"At" + B({0}), "@@At" + B({0}), "@@At" + B({0})},  // altitude hold stays
      {"Av" + B({0}), "@@Av" + B({0}), "@@Av" + B({0})},
      {"Ar" + B({0}), "@@Ar" + B({0}), "@@Ar" + B({0})},
      {"Ah" + B({2}), "@@Ah" + B({2}), "@@Ah" + B({2})},
      {"Aj" + B({5}), "@@Aj" + B({1}), "@@Aj" + B({1})},  // out of range: the setting in force
      {"AB" + B({3}), "@@AB" + B({3}), "@@AB" + B({3})},
      {"AE" + B({1}), "@@AE" + B({1}), "@@AE" + B({1})},
      {"Ax" + B({0x01, 0xF4}), "@@Ax" + B({0x01, 0xF4}), "@@Ax" + B({0x01, 0xF4})},
      {"Ab" + B({0xFF, 5, 30}), "@@Ab" + B({0xFF, 5, 30}), "@@Ab" + B({0xFF, 5, 30})},
      {"Ad" + B({0x08, 0x95, 0xC1, 0x80}), "@@Ad" + B({0x08, 0x95, 0xC1, 0x80}), "@@Ad" + B({0x08, 0x95, 0xC1, 0x80})},
      {"Af" + B({0, 2, 0x7F, 0x20, 0}), "@@Af" + B({0, 2, 0x7F, 0x20, 0, 0, 0, 0}),
       "@@Af" + B({0, 2, 0x7F, 0x20, 0, 0, 0, 0})},
      {"Bj", "@@Bj" + B({0}), "@@Bj" + B({0})},
      {"Bo" + B({0}), "@@Bo" + B({18}), "@@Bo" + B({18})},
      {"Cg" + B({1}), "@@Cg" + B({1}), "@@Cg" + B({1})},
      // The twelve-channel set and the other class's messages: not heard.
      {"Gd" + B({1}), "", ""},
      {"Ha" + B({0}), "", ""},
      {"Gj", "", ""},
      {"Ia", "", ""},
  };
  FakeClock clock;
  auto ut = MakeOncorePort(clock, {}, kOncoreUtPlus);
  auto vp = MakeOncorePort(clock, {}, kOncoreVp);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command.substr(0, 2));
    for (auto [port, expected] : {std::pair{ut.get(), &c.ut}, std::pair{vp.get(), &c.vp}}) {
      const auto replies = Exchange(clock, *port, c.command);
      if (expected->empty()) {
        EXPECT_TRUE(replies.empty());
      } else {
        ASSERT_EQ(replies.size(), 1u);
        EXPECT_EQ(replies[0], *expected);
      }
    }
  }
  // The time and the date are the receiver's own, from the sky.
  const auto aa = Exchange(clock, *ut, "Aa" + B({1, 2, 3}));
  ASSERT_EQ(aa.size(), 1u);
  const std::int64_t second = ut->TrueUtcNs() / 1'000'000'000;
  EXPECT_EQ(U8At(aa[0], 6), static_cast<unsigned>(second % 60));
  const auto ac = Exchange(clock, *vp, "Ac" + B({1, 1, 0x07, 0xD0}));
  ASSERT_EQ(ac.size(), 1u);
  EXPECT_EQ(U16At(ac[0], 6), 2026u);

  const OncoreSettings settings = WithReceiverAs<COncoreReceiver>(*ut, [](auto& r) { return r.Settings(); });
  EXPECT_EQ(settings.epochOffsetMs, 500);
  EXPECT_EQ(settings.fixMode, 0);
  EXPECT_EQ(settings.satelliteSelection, 2);
  EXPECT_EQ(settings.applicationType, 3);
  EXPECT_EQ(settings.gmtSign, 0xFF);
  EXPECT_EQ(settings.gmtHours, 5);
}

// The last message with this id of the next seconds.
std::string Last(FakeClock& clock, CSimulatorPort& port, std::string_view id, std::chrono::seconds run = 2s) {
  RunFor(clock, port, run);
  const auto found = WithId(FrameOncore(port.TakeReceived()), id);
  return found.empty() ? std::string() : found.back();
}

TEST(SimOncoreGenerations, PositionDopAndTraimMessagesOfTheEightAndSixChannelClasses) {
  for (const auto* model : {&kOncoreUtPlus, &kOncoreVp}) {
    const bool eight = model == &kOncoreUtPlus;
    SCOPED_TRACE(eight ? "UT+" : "VP");
    FakeClock clock;
    auto port = MakeOncorePort(clock, {}, *model);
    const std::string position = Last(clock, *port, eight ? "Ea" : "Ba");
    ASSERT_EQ(position.size(), eight ? 73u : 65u);
    const SimSolution s = WithReceiverAs<COncoreReceiver>(*port, [](auto& r) { return r.LastSolution(); });
    const unsigned status = U8At(position, eight ? 72 : 64);
    EXPECT_EQ(status, 0x20u) << "3-D fix";
    EXPECT_EQ(U8At(position, 37), 0u) << "PDOP, antenna fine";
    EXPECT_NEAR(U16At(position, 35) * 0.1, s.dops.pdop, 0.051);
    EXPECT_EQ(U8At(position, 39), static_cast<unsigned>(s.tracked));
    for (int ch = 0; ch < (eight ? 8 : 6); ++ch) {
      const std::size_t at = 40 + static_cast<std::size_t>(ch) * 4;
      const SimChannel& sent = s.channels[static_cast<std::size_t>(ch)];
      EXPECT_EQ(U8At(position, at), static_cast<unsigned>(sent.prn));
      EXPECT_EQ(U8At(position, at + 3), sent.used ? 0x80u : 0u);
      if (sent.mode != 8) continue;
      // The VP's level is linear: 20 log10 of it gives C/No back.
      const unsigned raw = U8At(position, at + 2);
      if (eight) EXPECT_EQ(raw, static_cast<unsigned>(sent.cno));
      else EXPECT_NEAR(20 * std::log10(raw) + 4.6, std::min(sent.cno, 46), 0.6);
    }

    // Polled DOPs and T-RAIM status, their lengths the catalogue's.
    const auto dops = Exchange(clock, *port, (eight ? "Ek" : "Bk") + B({0}));
    ASSERT_EQ(dops.size(), 1u);
    EXPECT_EQ(dops[0].size() + 3, static_cast<std::size_t>(eight ? 71 : 69));
    EXPECT_GE(U16At(dops[0], 4), U16At(dops[0], 6)) << "GDOP >= PDOP";
    EXPECT_GE(U16At(dops[0], 6), U16At(dops[0], 8)) << "PDOP >= HDOP";
    const auto traim = Exchange(clock, *port, TraimCommand(eight ? 8 : 6).substr(2));
    ASSERT_EQ(traim.size(), 1u);
    EXPECT_EQ(traim[0].size() + 3, static_cast<std::size_t>(eight ? 69 : 59));
    EXPECT_EQ(U8At(traim[0], 5), 1u) << "T-RAIM on, as set";
    EXPECT_EQ(U16At(traim[0], 6), 10u);
    EXPECT_EQ(U8At(traim[0], 8), 3u);

    // An open antenna: the fix goes, the 8-channel class says why.
    SimFaults faults;
    faults.antenna = AntennaFault::Open;
    port->SetFaults(faults);
    const std::string lost = Last(clock, *port, eight ? "Ea" : "Ba");
    EXPECT_EQ(U8At(lost, eight ? 72 : 64), 0x0Au) << "acquiring, too few satellites";
    EXPECT_EQ(U8At(lost, 37) >> 6, 2u) << "undercurrent";
    // The self test reports it, and leaves the receiver idle.
    EXPECT_TRUE(Exchange(clock, *port, eight ? "Fa" : "Ca").empty());
    RunFor(clock, *port, 1s);
    const auto after = FrameOncore(port->TakeReceived());
    const auto test = WithId(after, eight ? "Fa" : "Ca");
    ASSERT_EQ(test.size(), 1u);
    EXPECT_EQ(U8At(test[0], 4), eight ? 0x80u : 0u);
    EXPECT_TRUE(WithId(after, eight ? "Ea" : "Ba").empty());
  }
}

TEST(SimOncoreGenerations, TheGmtOffsetShiftsTheReportedTime) {
  FakeClock clock;
  auto port = MakeOncorePort(clock, {}, kOncoreUtPlus);
  Exchange(clock, *port, "Ab" + B({0xFF, 5, 30}));
  const std::string ea = Last(clock, *port, "Ea");
  const std::int64_t second = port->TrueUtcNs() / 1'000'000'000 - 1;  // the last window's
  const std::int64_t local = second - (5 * 3600 + 30 * 60);
  EXPECT_EQ(U8At(ea, 8), static_cast<unsigned>(local / 3600 % 24));
  EXPECT_EQ(U8At(ea, 9), static_cast<unsigned>(local / 60 % 60));
}

}  // namespace
}  // namespace qor32::sim
