// The 1PPS from a kernel PPS device through its seam: the line thread
// fetches the device's edges and posts them with the kernel's stamp, once per
// sequence number; and the engine opens the device the port settings name,
// saying so when it cannot.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>

#include "model/InterfaceType.h"
#include "engine/ReceiverEngine.h"
#include "model/IPpsSource.h"
#include "link/LinkThreads.h"
#include "sim/MemoryPort.h"
#include "support/FakeClock.h"
#include "support/MemoryProfile.h"
#include "support/RecordingUiSink.h"
#include "support/WaitUntil.h"

namespace qor32 {
namespace {

using test::WaitUntil;
using namespace std::chrono_literals;

// A PPS device whose edges the test hands in. A fetch waits for one as the
// kernel's does, and times out without one.
class CFakePpsDevice : public IPpsSource {
 public:
  std::string Name() const override { return "/dev/pps7"; }
  PpsFetch Fetch(std::chrono::milliseconds timeout) override {
    std::unique_lock lock(mutex_);
    ++fetches_;
    idle_ = true;
    changed_.notify_all();
    changed_.wait_for(lock, timeout, [&] { return !pending_.empty(); });
    idle_ = false;
    if (pending_.empty()) return PpsFetch{};
    PpsFetch fetch = pending_.front();
    pending_.pop_front();
    return fetch;
  }
  void Edge(std::uint32_t sequence, std::int64_t assertNs) {
    Push({PpsFetch::Status::Edge, assertNs, sequence, 0});
  }
  void Fail(int error) { Push({PpsFetch::Status::Failed, 0, 0, error}); }
  // Waits until the line thread has taken everything and waits again.
  bool Drained() {
    return WaitUntil([&] {
      std::lock_guard lock(mutex_);
      return pending_.empty() && idle_;
    });
  }
  int Fetches() {
    std::lock_guard lock(mutex_);
    return fetches_;
  }

 private:
  void Push(PpsFetch fetch) {
    std::lock_guard lock(mutex_);
    pending_.push_back(fetch);
    idle_ = false;
    changed_.notify_all();
  }
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<PpsFetch> pending_;
  bool idle_ = false;
  int fetches_ = 0;
};

class PpsDeviceLine : public testing::Test {
 protected:
  PpsDeviceLine() : threads_(shared_, clock_, LinkCallbacks{{}, [this] { ++ticks_; }}) {
    shared_.interfaceType = kGenericNmea;
    shared_.searchInProgress = false;
    shared_.ppsLine = kPpsDeviceLine;
    shared_.ppsReady->Leave(1);
  }
  ~PpsDeviceLine() override { threads_.Stop(); }

  test::FakeClock clock_;
  LinkShared shared_;
  CMemoryPort port_;
  CFakePpsDevice device_;
  std::atomic<int> ticks_{0};
  CLinkThreads threads_;
};

TEST_F(PpsDeviceLine, EachNewEdgeIsPostedWithTheKernelsStampNotTheClocks) {
  threads_.Start(port_, &device_);
  constexpr std::int64_t kEdge = 1'796'040'001'000'000'123LL;
  device_.Edge(41, kEdge);
  ASSERT_TRUE(WaitUntil([&] { return ticks_ == 1; }));
  EXPECT_EQ(shared_.ppsEdgeTimeNs.load(), kEdge);
  EXPECT_NE(clock_.RealtimeNs(), kEdge);

  // The engine has handled the tick; the same sequence again is no edge.
  shared_.ppsReady->Leave(1);
  device_.Edge(41, kEdge);
  ASSERT_TRUE(device_.Drained());
  EXPECT_EQ(ticks_, 1);
  device_.Edge(42, kEdge + 1'000'000'000);
  ASSERT_TRUE(WaitUntil([&] { return ticks_ == 2; }));
  EXPECT_EQ(shared_.ppsEdgeTimeNs.load(), kEdge + 1'000'000'000);
}

TEST_F(PpsDeviceLine, EdgesDuringASearchOrWithEdgesSwitchedOffOrATickInFlightAreDropped) {
  threads_.Start(port_, &device_);
  shared_.searchInProgress = true;
  device_.Edge(1, 1'000);
  ASSERT_TRUE(device_.Drained());
  shared_.searchInProgress = false;
  shared_.ppsEventsEnabled = false;
  device_.Edge(2, 2'000);
  ASSERT_TRUE(device_.Drained());
  EXPECT_EQ(ticks_, 0);
  shared_.ppsEventsEnabled = true;
  device_.Edge(3, 3'000);
  ASSERT_TRUE(WaitUntil([&] { return ticks_ == 1; }));
  // The first tick is not handled yet: the next edge is stamped, not posted.
  device_.Edge(4, 4'000);
  ASSERT_TRUE(device_.Drained());
  EXPECT_EQ(ticks_, 1);
  EXPECT_EQ(shared_.ppsEdgeTimeNs.load(), 4'000);
}

TEST_F(PpsDeviceLine, AFailingDeviceIsTriedAgainAndTheStopIsNotHeldUp) {
  threads_.Start(port_, &device_);
  device_.Fail(ENODEV);
  device_.Edge(9, 9'000);
  // The try after the failure comes a second later.
  ASSERT_TRUE(WaitUntil([&] { return ticks_ == 1; }, 3s));
  EXPECT_EQ(shared_.ppsEdgeTimeNs.load(), 9'000);
  device_.Fail(ENODEV);
  ASSERT_TRUE(WaitUntil([&] { return device_.Fetches() >= 3; }));
  EXPECT_TRUE(threads_.Stop(500ms));
}

TEST_F(PpsDeviceLine, WithoutADeviceTheChoiceWaitsForNoLineAndStopsPromptly) {
  // The device did not open: the line thread has nothing to wait for.
  threads_.Start(port_);
  port_.SetLine(ModemLine::Dcd, false);
  port_.SetLine(ModemLine::Dcd, true);
  EXPECT_TRUE(threads_.Stop(500ms));
  EXPECT_EQ(ticks_, 0);
}

// --- The engine opens the device --------------------------------------------------------

class CPpsPortFactory : public CMemoryPortFactory {
 public:
  std::unique_ptr<IPpsSource> OpenPpsDevice(const std::string& name, std::string* error) override {
    opened.push_back(name);
    if (!failure.empty()) {
      *error = failure;
      return nullptr;
    }
    return std::make_unique<Borrowed>(device);
  }
  std::vector<std::string> opened;
  std::string failure;
  CFakePpsDevice device;

 private:
  struct Borrowed : IPpsSource {
    explicit Borrowed(CFakePpsDevice& d) : d(d) {}
    std::string Name() const override { return d.Name(); }
    PpsFetch Fetch(std::chrono::milliseconds t) override { return d.Fetch(t); }
    CFakePpsDevice& d;
  };
};

class PpsDeviceEngine : public testing::Test {
 protected:
  void Start(const std::string& failure = {}) {
    profile_.WriteString(kGpsInterfaceSection, "Port", "ttyS9");
    profile_.WriteString(kGpsInterfaceSection, "QOR Mode", "Generic NMEA");
    profile_.WriteInt(kGpsInterfaceSection, "NoGpsInit", 1);
    profile_.WriteInt(kGpsInterfaceSection, "1PPS Interface", kPpsDeviceLine);
    profile_.WriteString(kGpsInterfaceSection, "1PPS Device", "pps7");
    ports_.failure = failure;
    engine_ = std::make_unique<CReceiverEngine>(clock_, profile_, ui_, ports_);
    engine_->InitialUpdate();
    engine_->BeginInitialization();
  }
  ~PpsDeviceEngine() override {
    if (engine_) engine_->Shutdown();
  }

  test::FakeClock clock_;
  test::MemoryProfile profile_;
  test::RecordingUiSink ui_;
  CPpsPortFactory ports_;
  std::unique_ptr<CReceiverEngine> engine_;
};

TEST_F(PpsDeviceEngine, TheChosenDeviceDrivesTheTicks) {
  Start();
  EXPECT_EQ(ports_.opened, std::vector<std::string>{"pps7"});
  ASSERT_NE(engine_->PpsDevice(), nullptr);
  EXPECT_EQ(engine_->Link().ppsLine.load(), kPpsDeviceLine);
  ports_.device.Edge(5, clock_.RealtimeNs() - 30'000);
  ASSERT_TRUE(WaitUntil([&] { return engine_->Link().ppsEdgeTimeNs.load() == clock_.RealtimeNs() - 30'000; }));
  EXPECT_TRUE(ui_.messages.empty());
}

TEST_F(PpsDeviceEngine, ADeviceThatDoesNotOpenIsReportedAndTheLinkRunsWithoutIt) {
  Start("Permission denied");
  const std::string text = "ERROR: while opening the 1PPS device pps7 - Permission denied";
  ASSERT_FALSE(ui_.messages.empty());
  EXPECT_EQ(ui_.messages.front(), std::make_pair(MessageIcon::Warning, text));
  EXPECT_TRUE(engine_->PortOpen());
  EXPECT_EQ(engine_->PpsDevice(), nullptr);
}

}  // namespace
}  // namespace qor32
