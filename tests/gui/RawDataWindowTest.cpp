// The raw data window against the virtual receivers, opened and closed the
// way the user does it (the menu command, the window's close): while it is
// open the decoders build their full lines for it, and once it is closed they
// stop. A picture of the window for each receiver family is left in the
// artifacts folder.
#include <QApplication>
#include <QAction>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "GuiTestSupport.h"
#include "engine/ReceiverEngine.h"
#include "core/SimLinkBridge.h"
#include "gui/MainFrame.h"
#include "gui/MenuCommands.h"
#include "gui/Qor32Doc.h"
#include "gui/Qor32View.h"
#include "gui/TrafficWindows.h"
#include "link/PortChoices.h"
#include "sim/VirtualReceivers.h"
#include "support/MemoryProfile.h"

namespace qor32 {
namespace {

QString Q(const char* text) { return QString::fromUtf8(text); }

struct Family {
  const char* model;       // the virtual receiver
  const char* picture;     // file name of the window's picture
  const char* fullLine;    // a line that only a reader gets built
  const char* anyLine;     // a line of this receiver shown either way, if any
  bool fullOnlyWhenOpen;   // NMEA sentences are echoed as received, open or not
};

// "@@Ha" with its date, position and channels; a CMC navigation message with
// its values; a GGA sentence as received.
const Family kFamilies[] = {
    {"M12+", "qor32-rawdata-oncore", R"(^-> @@Ha \d\d/\d\d/\d{4}, \d\d:\d\d:\d\d\.\d+, .+,.+)", R"(^-> @@Ha )", true},
    // Most CMC messages show nothing at all unless someone reads them.
    {"Superstar", "qor32-rawdata-cmc", R"(^-> CMC20 .*\d.*)", nullptr, true},
    {"Garmin", "qor32-rawdata-nmea", R"(^-> \$GPGGA,\d{6}.*,M,.*)", R"(^-> \$GP)", false},
};

class RawDataWindow : public testing::TestWithParam<Family> {
 protected:
  RawDataWindow() : document_(dir_.filePath(Q("Qor32.qor"))) {
    const sim::VirtualReceiverModel& model = *sim::FindVirtualReceiver(GetParam().model);
    port_ = std::make_unique<sim::CSimulatorPort>(clock_, sim::SimulatorOptions{}, sim::MakeVirtualReceiver(model));
    ports_ = std::make_unique<sim::test::CBorrowedPortFactory>(*port_);
    // The receiver's own type and rate, as the port dialog sets them for it.
    profile_.WriteString(kGpsInterfaceSection, "Port", "ttyS0");
    profile_.WriteString(kGpsInterfaceSection, "COM Ports", "ttyS0");
    profile_.WriteString(kGpsInterfaceSection, "QOR Mode", std::string(model.receiverType));
    for (std::size_t i = 0; i < kPortRates.size(); ++i)
      if (kPortRates[i] == sim::ListeningRate(model)) profile_.WriteInt(kGpsInterfaceSection, "Port Rate", static_cast<int>(i));

    frame_ = std::make_unique<CMainFrame>(document_);
    engine_ = std::make_unique<CReceiverEngine>(clock_, profile_, *frame_->View(), *ports_);
    engine_->SetManualLink(true);
    frame_->SetEngine(engine_.get());
    frame_->AttachSettings(profile_, [] { return std::vector<std::string>{"ttyS0"}; });
    bridge_ = std::make_unique<sim::test::CSimLinkBridge>(
        clock_, *port_, engine_->Link(), [this] { return engine_->State().serial.baudRate; },
        LinkCallbacks{[this] { receivedPosted_ = true; }, [this] { tickPosted_ = true; }});
    engine_->InitialUpdate();
  }
  ~RawDataWindow() override {
    bridge_.reset();
    engine_->Shutdown();
    engine_.reset();
    frame_.reset();
  }

  void RunReceiver(int seconds) {
    const std::int64_t end = clock_.MonotonicNs() + std::int64_t{seconds} * 1'000'000'000;
    while (clock_.MonotonicNs() < end) {
      bridge_->RunToNextEvent();
      if (std::exchange(receivedPosted_, false)) engine_->DispatchReceived();
      if (std::exchange(tickPosted_, false)) engine_->OnPpsTick();
      engine_->Queue().ProcessPending();
    }
    QCoreApplication::processEvents();
  }

  // The lines the view was handed since it held `before` (it keeps only
  // the latest, so the oldest may have gone meanwhile).
  std::vector<std::string> LinesSince(const std::vector<std::string>& before) const {
    const std::vector<std::string> after = frame_->View()->RawLines();
    for (std::size_t dropped = 0; dropped <= before.size(); ++dropped) {
      const std::size_t kept = before.size() - dropped;
      if (kept <= after.size() &&
          std::equal(before.begin() + static_cast<std::ptrdiff_t>(dropped), before.end(), after.begin()))
        return {after.begin() + static_cast<std::ptrdiff_t>(kept), after.end()};
    }
    return after;
  }
  static int Count(const std::vector<std::string>& lines, const char* pattern) {
    const std::regex re(pattern);
    int n = 0;
    for (const auto& line : lines) n += std::regex_search(line, re) ? 1 : 0;
    return n;
  }

  QTemporaryDir dir_;
  sim::test::CBridgedClock clock_;
  test::MemoryProfile profile_;
  CQor32Doc document_;
  std::unique_ptr<sim::CSimulatorPort> port_;
  std::unique_ptr<sim::test::CBorrowedPortFactory> ports_;
  std::unique_ptr<CMainFrame> frame_;
  std::unique_ptr<CReceiverEngine> engine_;
  std::unique_ptr<sim::test::CSimLinkBridge> bridge_;
  bool receivedPosted_ = false;
  bool tickPosted_ = false;
};

TEST_P(RawDataWindow, FullLinesWhileOpenAndNoneBuiltOnceClosed) {
  const Family& family = GetParam();
  frame_->show();
  engine_->BeginInitialization();
  RunReceiver(20);
  ASSERT_FALSE(engine_->State().receiverNotFound);

  // Closed: the receiver is echoed, but nothing builds the detailed lines.
  std::vector<std::string> mark = frame_->View()->RawLines();
  RunReceiver(5);
  if (family.anyLine) {
    EXPECT_GT(Count(LinesSince(mark), family.anyLine), 0);
  }
  if (family.fullOnlyWhenOpen) {
    EXPECT_EQ(Count(LinesSince(mark), family.fullLine), 0);
  }

  // The menu command opens it.
  frame_->Action(kIdViewRawData)->trigger();
  engine_->Queue().ProcessPending();
  EXPECT_TRUE(engine_->State().rawDataShown);
  mark = frame_->View()->RawLines();
  RunReceiver(5);
  EXPECT_GE(Count(LinesSince(mark), family.fullLine), 3);
  CRawDataDialog* window = frame_->RawDataDialog();
  ASSERT_NE(window, nullptr);
  ASSERT_TRUE(window->isVisible());
  const QStringList shown = window->Edit().toPlainText().split(QLatin1Char('\n'));
  EXPECT_FALSE(shown.filter(QRegularExpression(QString::fromLatin1(family.fullLine))).isEmpty());
  window->resize(900, 420);
  QCoreApplication::processEvents();
  EXPECT_TRUE(window->grab().save(test::ArtifactPath(Q(family.picture) + Q(".png"))));

  // Closing it (the window's own close) stops the detailed lines.
  window->close();
  QCoreApplication::processEvents();
  engine_->Queue().ProcessPending();
  EXPECT_FALSE(engine_->State().rawDataShown);
  EXPECT_EQ(frame_->RawDataDialog(), nullptr);
  mark = frame_->View()->RawLines();
  RunReceiver(5);
  if (family.anyLine) {
    EXPECT_GT(Count(LinesSince(mark), family.anyLine), 0);
  }
  if (family.fullOnlyWhenOpen) {
    EXPECT_EQ(Count(LinesSince(mark), family.fullLine), 0);
  }

  // Opened again, it shows them again.
  frame_->Action(kIdViewRawData)->trigger();
  engine_->Queue().ProcessPending();
  mark = frame_->View()->RawLines();
  RunReceiver(3);
  EXPECT_GE(Count(LinesSince(mark), family.fullLine), 1);
}

INSTANTIATE_TEST_SUITE_P(EachFamily, RawDataWindow, testing::ValuesIn(kFamilies),
                         [](const testing::TestParamInfo<Family>& info) {
                           std::string name = info.param.model;
                           std::erase_if(name, [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); });
                           return name;
                         });

}  // namespace
}  // namespace qor32
