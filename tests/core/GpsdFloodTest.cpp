// The gpsd server's hub under floods, on its own steady clock: each thing a
// hostile client can repeat (an over-long line and away, a request, a
// connection when the hub is full, a connection that never speaks, a watch
// it never reads) done 10,000 times. The raw data window gets a line a
// minute of each kind, with the count; the hub's work (requests read,
// records composed) grows with what it answers, not with what it is sent;
// and the engine runs a second's events before any of the server's lines.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <memory>
#include <string>
#include <vector>

#include "engine/EventQueue.h"
#include "gpsd/GpsdHub.h"
#include "support/FakeClock.h"

namespace qor32 {
namespace {

using testing::HasSubstr;

constexpr int kFlood = 10'000;
constexpr std::int64_t kMsNs = 1'000'000;

GpsdSecond ASecond() {
  GpsdSecond second;
  second.device = {"/dev/ttyS0", "Motorola M12+", "", 9600, 'N', 1, true};
  second.fix.mode = 3;
  second.fix.utcMs = 1'797'190'200'000;
  second.sky.satellites = {{2, 45, 123, 44, true}};
  return second;
}

// The hub as the server runs it: its clock moved before each pass.
class FloodedHub : public testing::Test {
 protected:
  void At(std::int64_t ns) {
    nowNs_ = ns;
    hub_->Advance(ns);
    for (std::string& line : hub_->TakeNotices()) notices_.push_back(std::move(line));
    for (GpsdClientId id : hub_->TakeClosing()) hub_->Disconnect(id);
  }
  // The minute's counts, said when it has passed.
  void AMinuteLater() { At(nowNs_ + kGpsdNoticeEveryNs); }
  std::vector<std::string> TakeLines(GpsdClientId id) {
    std::string pending(hub_->Pending(id));
    hub_->Sent(id, pending.size());
    std::vector<std::string> lines;
    for (std::size_t start = 0, end; (end = pending.find("\r\n", start)) != std::string::npos; start = end + 2)
      lines.push_back(pending.substr(start, end - start));
    return lines;
  }

  std::unique_ptr<CGpsdHub> hub_ = std::make_unique<CGpsdHub>("2.7.22");
  std::int64_t nowNs_ = 0;
  std::vector<std::string> notices_;
};

TEST_F(FloodedHub, OverLongLinesFromConnectionsThatComeAndGoAreALineAMinute) {
  const std::string line(5000, 'x');
  for (int i = 0; i < kFlood; ++i) {
    At(i * kMsNs);
    const GpsdClientId id = hub_->Connect("10.0.0.1:" + std::to_string(i));
    hub_->Receive(id, line, 0);
    At(i * kMsNs);
  }
  AMinuteLater();
  EXPECT_THAT(notices_, testing::ElementsAre(HasSubstr("client 10.0.0.1:0 closed: a request line longer than 4096"),
                                             "gpsd server - 9999 more clients closed in the last minute: a request "
                                             "line longer than 4096 bytes"));
  // A greeting and an ERROR for each connection, nothing more.
  EXPECT_LE(hub_->Work(), 2u * kFlood);
  EXPECT_EQ(hub_->ClientCount(), 0u);
}

TEST_F(FloodedHub, RequestsAreAnsweredAtABoundedRateAndTheRestDroppedWithOneError) {
  const GpsdClientId id = hub_->Connect("127.0.0.1:40000");
  hub_->Second(ASecond());
  TakeLines(id);
  // 10,000 polls in one line, as one read brings them.
  std::string polls;
  for (int i = 0; i < kFlood; ++i) polls += "?POLL;";
  const std::uint64_t before = hub_->Work();
  hub_->Receive(id, polls + "\n", 0);
  std::vector<std::string> lines = TakeLines(id);
  ASSERT_EQ(lines.size(), kGpsdRequestBurst + 1u);
  EXPECT_THAT(lines.back(), HasSubstr("Too many requests: 16 are answered at once, then 4 a second"));
  EXPECT_EQ(nlohmann::json::parse(lines.front())["class"], "POLL");
  EXPECT_LE(hub_->Work() - before, kGpsdRequestBurst + 1u);

  // Then 10,000 more over ten seconds: four a second are answered, and the
  // run of drops has had its ERROR.
  int answered = 0;
  for (int i = 1; i <= kFlood; ++i) {
    At(i * kMsNs);
    hub_->Receive(id, "?POLL;", 0);
    for (const std::string& line : TakeLines(id)) answered += line.find("\"POLL\"") != std::string::npos;
  }
  EXPECT_GE(answered, 39);
  EXPECT_LE(answered, 41);
  EXPECT_LE(hub_->Work() - before, kGpsdRequestBurst + 1u + 41u);
  AMinuteLater();
  ASSERT_EQ(notices_.size(), 2u);
  EXPECT_THAT(notices_[0], HasSubstr("client 127.0.0.1:40000: more than 16 requests at once"));
  EXPECT_THAT(notices_[1], testing::MatchesRegex("gpsd server - [0-9]+ more requests dropped in the last minute: 4 "
                                                 "a second are answered"));
  // A client that keeps to the rate is answered every time.
  for (int i = 0; i < 100; ++i) {
    At(nowNs_ + 250 * kMsNs);
    hub_->Receive(id, "?POLL;\n", 0);
    ASSERT_EQ(TakeLines(id).size(), 1u) << i;
  }
}

TEST_F(FloodedHub, IdleClientsAreClosedAfterAQuarterOfAnHourAndRefusalsAreALineAMinute) {
  std::vector<GpsdClientId> idle;
  for (int i = 0; i < kGpsdMaxClients; ++i) idle.push_back(hub_->Connect("10.0.0.2:" + std::to_string(i)));
  // A watcher that reads is never idle.
  At(1 * kMsNs);
  hub_->Disconnect(idle.back());
  idle.pop_back();
  const GpsdClientId watcher = hub_->Connect("127.0.0.1:2947");
  hub_->Receive(watcher, "?WATCH={\"enable\":true,\"json\":true};", 0);
  std::uint64_t refusalsBefore = hub_->Work();
  for (int i = 0; i < kFlood; ++i) {
    At(2 * kMsNs + i * kMsNs);
    EXPECT_EQ(hub_->Connect("10.0.0.3:" + std::to_string(i)), 0u);
  }
  EXPECT_EQ(hub_->Work(), refusalsBefore);  // a refusal composes nothing
  AMinuteLater();
  EXPECT_THAT(notices_, testing::ElementsAre(HasSubstr("client 10.0.0.3:0 refused: 32 clients are connected"),
                                             "gpsd server - 9999 more clients refused in the last minute: 32 clients "
                                             "were connected already"));
  notices_.clear();

  // Nothing from the idle ones for a quarter of an hour: they are closed,
  // said in two lines; the watcher stays, and a new client gets in.
  At(kGpsdIdleNs - kMsNs);
  EXPECT_EQ(hub_->ClientCount(), static_cast<std::size_t>(kGpsdMaxClients));
  EXPECT_EQ(hub_->NextDeadlineNs(), kGpsdIdleNs);
  At(kGpsdIdleNs + 1 * kMsNs);
  EXPECT_EQ(hub_->ClientCount(), 1u);
  EXPECT_TRUE(hub_->PolicyOf(watcher));
  AMinuteLater();
  EXPECT_THAT(notices_, testing::ElementsAre(HasSubstr("client 10.0.0.2:0 closed: no watch and no request for 15 "
                                                       "minutes"),
                                             "gpsd server - 30 more clients closed in the last minute: no watch and "
                                             "no request for 15 minutes"));
  EXPECT_GT(hub_->Connect("127.0.0.1:5000"), 0u);
}

TEST_F(FloodedHub, WatchersThatNeverReadAreDroppedInALineAMinute) {
  hub_ = std::make_unique<CGpsdHub>("2.7.22", 4096);  // dropped within a few seconds each
  for (int i = 0; i < kFlood; ++i) {
    At(i * kMsNs);
    const GpsdClientId id = hub_->Connect("10.0.0.4:" + std::to_string(i));
    hub_->Receive(id, R"(?WATCH={"enable":true,"json":true,"nmea":true};)", 0);
    for (int s = 0; s < 20 && hub_->PolicyOf(id); ++s) {
      hub_->Second(ASecond());
      At(i * kMsNs);
    }
    ASSERT_FALSE(hub_->PolicyOf(id)) << i;
  }
  AMinuteLater();
  EXPECT_THAT(notices_, testing::ElementsAre(HasSubstr("client 10.0.0.4:0 dropped: it stopped reading"),
                                             "gpsd server - 9999 more clients dropped in the last minute: they "
                                             "stopped reading"));
  EXPECT_LE(hub_->Work(), 3u * kFlood);
}

// A client id is 64 bits wide and is never given twice: a hub would need
// 2^64 connections to come round.
static_assert(sizeof(GpsdClientId) == 8 && GpsdClientId(-1) > 0);

// The engine's queue: the server's lines wait for every posted event and
// due timer, whenever they came; and no more of them wait than the limit.
TEST(EngineQueue, ASecondsEventsNeverQueueBehindTheServersLines) {
  test::FakeClock clock;
  CEventQueue queue(clock);
  std::vector<std::string> ran;
  for (int i = 0; i < kFlood; ++i) queue.PostWhenIdle([&ran] { ran.push_back("notice"); });
  queue.Post([&ran] { ran.push_back("received"); });
  queue.Post([&ran] { ran.push_back("tick"); });
  queue.SetTimerHandler([&ran](int) { ran.push_back("timer"); });
  queue.SetTimer(1, 300);
  clock.Advance(std::chrono::milliseconds(300));
  EXPECT_EQ(queue.ProcessPending(), 3 + static_cast<int>(CEventQueue::kIdleLimit));
  ASSERT_EQ(ran.size(), 3 + CEventQueue::kIdleLimit);
  EXPECT_EQ(ran[0], "received");
  EXPECT_EQ(ran[1], "tick");
  EXPECT_EQ(ran[2], "timer");
  EXPECT_EQ(ran.back(), "notice");
}

}  // namespace
}  // namespace qor32
