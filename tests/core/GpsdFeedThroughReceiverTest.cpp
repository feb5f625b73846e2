// What the engine hands the gpsd server, with a virtual receiver behind the
// port and simulated seconds: one report a second with the fix near the
// virtual site, the satellites used, the 1PPS edge and the time message as
// the two marks of the second; and the received messages, as binary
// messages or as NMEA sentences, only while a client watches them.
#include <gtest/gtest.h>

#include <cmath>
#include <mutex>
#include <set>
#include <vector>

#include "gpsd/GpsdFeed.h"
#include "nav/GpsNav.h"
#include "sim/SkyModel.h"
#include "sim/VirtualReceivers.h"

#include "SimulatedReceiverTest.h"

namespace qor32 {
namespace {

using namespace std::chrono_literals;

constexpr std::int64_t kSecondNs = 1'000'000'000;

class CRecordingFeed : public IGpsdFeed {
 public:
  bool Serving() const override { return serving; }
  bool WantsMessages() const override { return wantsMessages; }
  void Second(GpsdSecond second) override { seconds.push_back(std::move(second)); }
  void Message(GpsdMessage message) override { messages.push_back(std::move(message)); }

  bool serving = true;
  bool wantsMessages = false;
  std::vector<GpsdSecond> seconds;
  std::vector<GpsdMessage> messages;
};

double MetresBetween(double lat1, double lon1, double lat2, double lon2) {
  const double north = (lat2 - lat1) * 111'111.1;
  const double east = (lon2 - lon1) * 111'111.1 * std::cos(lat1 * M_PI / 180);
  return std::hypot(north, east);
}

class GpsdFeedThroughReceiver : public sim::test::SimulatedReceiverTest {
 protected:
  void Start(const std::string& model, const Link& link) {
    Attach(sim::MakeVirtualReceiver(*sim::FindVirtualReceiver(model)), link, {}, &navigation_);
    engine_->SetGpsdFeed(&feed_);
    engine_->BeginInitialization();
  }
  ~GpsdFeedThroughReceiver() override {
    if (engine_) engine_->Shutdown();
    engine_.reset();
  }

  CGpsNav navigation_{profile_};
  CRecordingFeed feed_;
};

TEST_F(GpsdFeedThroughReceiver, AnOncoreReportsEachSecondWithItsFixSkyAndBothTimeMarks) {
  Start("M12+", Link{"Motorola Binary"});
  RunSeconds(90, 1ms);
  ASSERT_GT(feed_.seconds.size(), 60u);
  EXPECT_TRUE(feed_.messages.empty());  // nobody watches them
  // Each second once, and once the receiver sends its time message each
  // second, every second the windows show. During its set-up the receiver
  // sends none, and the windows' seconds of those moments have nothing to
  // report.
  const auto labelOf = [](const GpsdSecond& s) { return std::chrono::sys_seconds(std::chrono::seconds(s.fix.utcMs / 1000 + 1)); };
  std::set<std::chrono::sys_seconds> reported;
  for (const GpsdSecond& second : feed_.seconds) reported.insert(labelOf(second));
  EXPECT_EQ(reported.size(), feed_.seconds.size());
  auto steady = reported.begin();
  while (std::next(steady) != reported.end() && *std::next(steady) != *steady + std::chrono::seconds(1)) ++steady;
  ASSERT_LT(*steady, *reported.begin() + std::chrono::seconds(30)) << "no steady seconds after the set-up";
  int missing = 0;
  for (const SecondStatus& second : ui_.seconds)
    if (second.label >= *steady && second.label <= *reported.rbegin()) missing += !reported.contains(second.label);
  EXPECT_EQ(missing, 0);

  const sim::SimPosition site;
  std::int64_t lastFixMs = 0;
  for (std::size_t i = feed_.seconds.size() - 30; i < feed_.seconds.size(); ++i) {
    const GpsdSecond& s = feed_.seconds[i];
    SCOPED_TRACE(i);
    EXPECT_EQ(s.device.path, "/dev/ttyS0");
    EXPECT_TRUE(s.device.driver.starts_with("Motorola M12")) << s.device.driver;
    EXPECT_EQ(s.device.bps, 9600u);
    EXPECT_TRUE(s.device.binary);
    EXPECT_EQ(s.fix.mode, 3);
    EXPECT_LT(MetresBetween(site.latitudeDeg, site.longitudeDeg, s.fix.latitude, s.fix.longitude), 100);
    EXPECT_NEAR(s.fix.ellipsoidHeight, site.heightM, 50);
    ASSERT_TRUE(s.fix.mslHeight);
    EXPECT_NEAR(s.fix.ellipsoidHeight - *s.fix.mslHeight, site.geoidSeparationM, 5);
    if (lastFixMs != 0) {
      EXPECT_EQ(s.fix.utcMs - lastFixMs, 1000);
    }
    lastFixMs = s.fix.utcMs;
    int used = 0;
    for (const auto& satellite : s.sky.satellites) used += satellite.used;
    EXPECT_GE(used, 4);

    // The edge that began the fix's second, stamped by the line some 20
    // microseconds after it (the simulated edges wander by tens of
    // nanoseconds).
    ASSERT_TRUE(s.pps);
    EXPECT_EQ(s.pps->realNs, s.fix.utcMs * 1'000'000);
    EXPECT_NEAR(static_cast<double>(s.pps->clockNs - s.pps->realNs), sim::test::CSimLinkBridge::kLineWakeUpNs, 1000);
    // The time message: the fix's own second, read as it came in, within
    // that second; the report goes out then.
    ASSERT_TRUE(s.toff);
    EXPECT_EQ(s.toff->realNs, s.fix.utcMs * 1'000'000);
    EXPECT_GT(s.toff->clockNs - s.toff->realNs, 0);
    EXPECT_LT(s.toff->clockNs - s.toff->realNs, kSecondNs);
    EXPECT_EQ(s.toff->clockNs, s.pcTimeNs);
  }
  // The error estimates of the navigation engine, once it has them.
  const GpsdFix& last = feed_.seconds.back().fix;
  ASSERT_TRUE(last.ept && last.epx && last.epy && last.epv);
  EXPECT_GT(*last.ept, 0);
  EXPECT_LT(*last.ept, 1e-5);
  EXPECT_LT(*last.epx, 50);

  // A client watches the raw stream: the binary messages come along.
  feed_.wantsMessages = true;
  RunSeconds(3, 1ms);
  ASSERT_FALSE(feed_.messages.empty());
  for (const auto& message : feed_.messages) {
    EXPECT_TRUE(message.bytes.starts_with("@@")) << message.bytes;
    EXPECT_FALSE(message.nmea);
  }

  // The server off: nothing is built.
  feed_.serving = false;
  const std::size_t before = feed_.seconds.size() + feed_.messages.size();
  RunSeconds(3, 1ms);
  EXPECT_EQ(feed_.seconds.size() + feed_.messages.size(), before);
}

TEST_F(GpsdFeedThroughReceiver, AnNmeaReceiversSentencesComeAsTheyWereReceived) {
  feed_.wantsMessages = true;
  Start("Garmin", Link{"Garmin NMEA", 3});
  RunSeconds(60, 1ms);
  ASSERT_GT(feed_.seconds.size(), 30u);
  const GpsdSecond& last = feed_.seconds.back();
  EXPECT_FALSE(last.device.binary);
  EXPECT_EQ(last.device.driver, "Garmin NMEA");
  EXPECT_EQ(last.device.bps, 4800u);
  EXPECT_EQ(last.fix.mode, 3);
  ASSERT_GT(feed_.messages.size(), 60u);
  int rmc = 0;
  for (const auto& message : feed_.messages) {
    EXPECT_TRUE(message.nmea);
    rmc += message.bytes.starts_with("$GPRMC");
  }
  EXPECT_GT(rmc, 30);
}

}  // namespace
}  // namespace qor32
