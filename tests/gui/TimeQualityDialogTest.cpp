// The "Time Quality" window: its charts over each span against two days of
// recorded seconds, hover texts, the picture and CSV files, its place kept,
// the statistics file for dashboards; and the window against the virtual
// receiver with a jittering 1PPS that misses edges, which leaves the
// pictures of the help page (QOR32_TEST_ARTIFACTS, or the temporary folder;
// QOR32_QUALITY_HOURS hours of receiver time, 2 by default, 48 for the help).
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QToolBar>
#include <QtCharts/QChartView>

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "GuiTestSupport.h"
#include "engine/ReceiverEngine.h"
#include "core/SimLinkBridge.h"
#include "gui/MainFrame.h"
#include "gui/MenuCommands.h"
#include "gui/Qor32Doc.h"
#include "gui/Qor32View.h"
#include "gui/QualityStatsWriter.h"
#include "gui/TimeQualityDialog.h"
#include "nav/GpsNav.h"
#include "quality/QualityRecorder.h"
#include "receiver/CommandBytes.h"
#include "sim/OncoreReceiver.h"
#include "support/MemoryProfile.h"
#include "support/PrometheusReader.h"

namespace qor32 {
namespace {

using namespace std::chrono_literals;

constexpr std::int64_t kStart = 1'796'040'000;  // 2026-11-30 12:00:00 UTC

QString Q(const char* text) { return QString::fromUtf8(text); }

void Settle() {
  for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
}

QString PictureDirectory() {
  const QString dir = qEnvironmentVariable("QOR32_TEST_ARTIFACTS");
  return dir.isEmpty() ? QDir::tempPath() : dir;
}

// Two days of a PC clock 1 ppm fast, set back each hour; the 1PPS edge
// jitters by 2 us and one second in a hundred has none.
void FillTwoDays(CQualityRecorder& recorder, int* steps) {
  std::mt19937_64 random(5);
  std::uniform_real_distribution<double> jitter(-2000, 2000);
  std::int64_t aheadNs = 0;
  *steps = 0;
  for (std::int64_t s = 0; s < 2 * 86400; ++s) {
    QualitySample sample;
    sample.utcSecond = kStart + s;
    const bool edge = s % 100 != 37;
    sample.flags = QualitySample::kLinkUp | (edge ? QualitySample::kEdge : 0);
    sample.pcMinusUtcNs = edge ? aheadNs + static_cast<std::int64_t>(jitter(random)) : 180'000'000;
    if (s % 3600 == 1800) {
      sample.flags |= QualitySample::kClockSet;
      sample.clockStepNs = -aheadNs;
      aheadNs = 0;
      ++*steps;
    }
    sample.receiverErrorNs = static_cast<float>(jitter(random) / 100);
    sample.receiverAccuracyNs = 20;
    sample.satellitesUsed = static_cast<std::int8_t>(6 + (s / 1000) % 5);
    sample.fixDimension = 3;
    recorder.Record(sample);
    aheadNs += 1000;
  }
}

class TimeQualityWindow : public testing::Test {
 protected:
  void SetUp() override { FillTwoDays(recorder_, &steps_); }
  test::MemoryProfile profile_;
  CQualityRecorder recorder_;
  int steps_ = 0;
};

TEST_F(TimeQualityWindow, EachSpanShowsTheRecordedSecondsTheirStepsAndGaps) {
  CTimeQualityDialog window(profile_, recorder_);
  window.resize(1100, 760);
  window.ShowRestored();
  Settle();
  const struct {
    CTimeQualityDialog::Span span;
    int points;          // offset line points
    int steps;           // step marks
    int missing;         // marks of seconds (or minutes, hours) without an edge
    const char* unit;
    int largestTau;      // seconds
  } cases[] = {
      {CTimeQualityDialog::kTenMinutes, 594, 0, 6, "ms", 128},
      {CTimeQualityDialog::kHour, 3564, 1, 36, "ms", 1024},
      {CTimeQualityDialog::kDay, 1440, 24, 864, "ms", 16384},
      {CTimeQualityDialog::kMonth, 48, 48, 48, "ms", 60 * 1024},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.span);
    window.SetSpan(c.span);
    Settle();
    EXPECT_EQ(window.OffsetPoints(), c.points);
    EXPECT_EQ(window.StepMarks(), c.steps);
    EXPECT_EQ(window.MissingEdgeMarks(), c.missing);
    EXPECT_EQ(window.OffsetUnit(), Q(c.unit));
    ASSERT_FALSE(window.Deviations().empty());
    EXPECT_EQ(window.Deviations().back().tau, c.largestTau);
    EXPECT_EQ(window.Deviations().front().tau, c.span == CTimeQualityDialog::kMonth ? 60 : 1);
    // The jitter of the edges at 1 s, the steps taken out.
    if (c.span != CTimeQualityDialog::kMonth) {
      EXPECT_GT(window.Deviations().front().adev, 1e-6);
      EXPECT_LT(window.Deviations().front().adev, 4e-6);
    }
    QImage image(window.ChartsArea()->size(), QImage::Format_ARGB32);
    window.ChartsArea()->render(&image);
    image.save(QDir(PictureDirectory()).filePath(QStringLiteral("timequality-synthetic-%1.png").arg(c.span)));
  }
  EXPECT_EQ(profile_.GetInt(kTimeQualitySection, "Span", -1), CTimeQualityDialog::kMonth);

  // Hovering: the step of the last hour, a second without an edge, a
  // deviation.
  window.SetSpan(CTimeQualityDialog::kHour);
  const std::int64_t stepAt = kStart + 86400 + 86400 - 1800;
  const QString step = window.HoverText(CTimeQualityDialog::Chart::Offset, QPointF(stepAt, 0));
  EXPECT_TRUE(step.contains(Q("2026-12-02 11:30:00 UTC"))) << step.toStdString();
  EXPECT_TRUE(step.contains(Q("clock stepped by -3.600 ms"))) << step.toStdString();
  const QString gap = window.HoverText(CTimeQualityDialog::Chart::Offset, QPointF(kStart + 2 * 86400 - 63, 0));
  EXPECT_TRUE(gap.contains(Q("+180.000 ms at the time message (no 1PPS edge)"))) << gap.toStdString();
  const QString tau = window.HoverText(CTimeQualityDialog::Chart::Deviations, QPointF(60, 0));
  EXPECT_TRUE(tau.startsWith(Q("τ = 64 s\nADEV "))) << tau.toStdString();
  EXPECT_TRUE(tau.contains(Q("terms, 68 % intervals"))) << tau.toStdString();
  EXPECT_TRUE(window.HoverText(CTimeQualityDialog::Chart::Receiver, QPointF(stepAt, 0))
                  .contains(Q("T-RAIM accuracy 20 ns")));
  EXPECT_TRUE(window.SummaryText().contains(Q("over 1 hour: RMS "))) << window.SummaryText().toStdString();
  EXPECT_TRUE(window.SummaryText().contains(Q("1 clock step, 36 of 3600 seconds without a 1PPS edge")))
      << window.SummaryText().toStdString();

  // Live: new seconds come in, the hour moves on.
  for (std::int64_t s = 2 * 86400; s < 2 * 86400 + 30; ++s) {
    QualitySample sample;
    sample.utcSecond = kStart + s;
    sample.flags = QualitySample::kEdge | QualitySample::kLinkUp;
    sample.pcMinusUtcNs = 5000;
    recorder_.Record(sample);
  }
  window.Refresh();
  EXPECT_TRUE(window.SummaryText().startsWith(Q("12:00:29 UTC: +5.000 µs (1PPS)"))) << window.SummaryText().toStdString();
  EXPECT_EQ(window.OffsetPoints(), 3564);

  // The files.
  QTemporaryDir dir;
  QStringList asked;
  window.SetFileChooser([&](const QString& title, const QString& suggested, const QString&) {
    asked << title;
    return dir.filePath(suggested.endsWith(Q(".png")) ? Q("charts.png") : Q("hour.csv"));
  });
  window.OnSaveImage();
  window.OnExportCsv();
  EXPECT_EQ(asked, QStringList({Q("Save Image"), Q("Export CSV")}));
  QImage saved(dir.filePath(Q("charts.png")));
  EXPECT_EQ(saved.size(), window.ChartsArea()->size());
  QFile csv(dir.filePath(Q("hour.csv")));
  ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
  const QStringList lines = QString::fromUtf8(csv.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  ASSERT_EQ(lines.size(), 3601);
  EXPECT_TRUE(lines[0].startsWith(Q("utc,unix_seconds,pc_minus_utc_ns,marked_by,clock_step_ns")));
  EXPECT_EQ(lines.last(), Q("2026-12-02T12:00:29Z,1796212829,5000,pps,,,,,0,,up"));
  window.SetSpan(CTimeQualityDialog::kMonth);
  ASSERT_TRUE(window.ExportCsv(dir.filePath(Q("month.csv")), nullptr));
  QFile month(dir.filePath(Q("month.csv")));
  ASSERT_TRUE(month.open(QIODevice::ReadOnly));
  EXPECT_EQ(QString::fromUtf8(month.readAll()).count(QLatin1Char('\n')), 1 + 2 * 1440 + 1);
  QString error;
  EXPECT_FALSE(window.ExportCsv(dir.filePath(Q("no/such/folder.csv")), &error));
  EXPECT_FALSE(error.isEmpty());

  // It comes back where it was left.
  window.move(140, 90);
  window.resize(900, 640);
  Settle();
  window.close();
  EXPECT_FALSE(profile_.GetString("Dialog TimeQuality size", "Rect", "").empty());
  CTimeQualityDialog again(profile_, recorder_);
  again.ShowRestored();
  Settle();
  EXPECT_EQ(again.size(), QSize(900, 640));
  EXPECT_EQ(again.CurrentSpan(), CTimeQualityDialog::kMonth);
}

TEST_F(TimeQualityWindow, TheStatisticsFileForDashboards) {
  QTemporaryDir dir;
  std::int64_t now = 2 * 86400 * 1'000'000'000LL;
  CQualityStatsWriter writer(recorder_, [&] { return now; }, [] { return ExportedCounts{3, 4}; });
  CTimeQualityDialog window(profile_, recorder_);
  window.SetStatsWriter(&writer);
  window.show();
  auto* enabled = window.findChild<QCheckBox*>(Q("statsEnabled"));
  auto* path = window.findChild<QLineEdit*>(Q("statsPath"));
  ASSERT_TRUE(enabled && path);
  const QString file = dir.filePath(Q("qor32.prom"));
  path->setText(file);
  enabled->setChecked(true);
  StatsFileSettings stored;
  stored.Load(profile_);
  EXPECT_TRUE(stored.enabled);
  EXPECT_EQ(stored.path, file.toStdString());
  EXPECT_EQ(stored.everySeconds, 10);
  QFile written(file);
  ASSERT_TRUE(written.open(QIODevice::ReadOnly));
  test::PrometheusExposition exposition;
  std::string error;
  ASSERT_TRUE(test::ReadPrometheusText(written.readAll().toStdString(), exposition, &error)) << error;
  EXPECT_EQ(exposition.Value(R"(qor32_exported_samples_total{kind="sock"})"), 4);
  EXPECT_EQ(exposition.Value("qor32_clock_steps_total"), 48);
  EXPECT_TRUE(window.findChild<QLabel*>(Q("statsResult"))->text().startsWith(Q("written at ")));

  // A folder that is not there: told, and the next good path clears it.
  bool failing = false;
  QObject::connect(&writer, &CQualityStatsWriter::FailureChanged, [&](bool f, const QString&) { failing = f; });
  path->setText(dir.filePath(Q("missing/qor32.prom")));
  emit path->editingFinished();
  EXPECT_TRUE(failing);
  EXPECT_TRUE(window.findChild<QLabel*>(Q("statsResult"))->text().contains(Q("missing/qor32.prom")));
  path->setText(file);
  emit path->editingFinished();
  EXPECT_FALSE(failing);
}

// The window against the engine and the 12-channel virtual receiver: the
// 1PPS jitters by 3 us and misses an edge now and then (and once for two
// minutes); the PC clock runs half a part per million fast, wandering, and
// is set every hour; the receiver reports its sawtooth each second.
TEST(TimeQualityLive, AgainstTheVirtualReceiverWithJitterAndMissingEdges) {
  const int hours = qEnvironmentVariableIsSet("QOR32_QUALITY_HOURS")
                        ? std::max(1, qEnvironmentVariableIntValue("QOR32_QUALITY_HOURS"))
                        : 2;
  QTemporaryDir dir;
  test::MemoryProfile profile;
  sim::test::CBridgedClock clock;
  sim::SimulatorOptions options;
  options.ppsJitter = 3us;
  auto port = std::make_unique<sim::CSimulatorPort>(clock, options, std::make_unique<sim::COncoreReceiver>());
  sim::test::CBorrowedPortFactory ports(*port);
  profile.WriteString(kGpsInterfaceSection, "Port", "ttyS0");
  profile.WriteString(kGpsInterfaceSection, "COM Ports", "ttyS0");
  profile.WriteString(kGpsInterfaceSection, "QOR Mode", "Motorola Binary");
  profile.WriteInt(kGpsInterfaceSection, "Port Rate", 4);
  CQualityRecorder recorder;
  CQor32Doc document(dir.filePath(Q("Qor32.qor")));
  auto frame = std::make_unique<CMainFrame>(document);
  auto engine = std::make_unique<CReceiverEngine>(clock, profile, *frame->View(), ports);
  engine->SetManualLink(true);
  frame->SetEngine(engine.get());
  frame->AttachSettings(profile, [] { return std::vector<std::string>{"ttyS0"}; });
  frame->AttachQuality(recorder, [&clock] { return clock.MonotonicNs(); }, [] { return ExportedCounts{}; });
  CGpsNav navigation(profile);
  const sim::SimPosition site;
  navigation.SetReferenceLocation({site.latitudeDeg, site.longitudeDeg, site.heightM, site.MslHeightM()}, false);
  engine->SetNavigation(&navigation);
  engine->SetQualitySink(&recorder);
  bool received = false, ticked = false;
  auto bridge = std::make_unique<sim::test::CSimLinkBridge>(
      clock, *port, engine->Link(), [&] { return engine->State().serial.baudRate; },
      LinkCallbacks{[&] { received = true; }, [&] { ticked = true; }});
  engine->InitialUpdate();
  SyncSettings sync;
  sync.mode = kSyncEveryHour;
  engine->ApplySyncSettings(sync);
  engine->BeginInitialization();

  // The PC clock's rate: half a part per million, wandering by a fifth of
  // one over six hours.
  const std::int64_t trueStart = port->TrueUtcNs();
  std::int64_t lastNudge = trueStart;
  std::mt19937_64 random(11);
  std::uniform_int_distribution<int> pick(0, 199);
  std::int64_t decided = -1;  // the last second the faults were decided for
  auto run = [&](std::int64_t seconds, bool faulty) {
    const std::int64_t end = clock.MonotonicNs() + seconds * 1'000'000'000;
    while (clock.MonotonicNs() < end) {
      bridge->RunToNextEvent();
      if (std::exchange(received, false)) engine->DispatchReceived();
      const std::int64_t trueNow = port->TrueUtcNs();
      const std::int64_t second = (trueNow - trueStart) / 1'000'000'000;
      if (faulty && second != decided) {
        // One edge in 200 missing, and once two minutes without any.
        decided = second;
        sim::SimFaults faults;
        faults.missingPps = pick(random) == 0 || (second > 5000 && second < 5120);
        port->SetFaults(faults);
        if (second % 600 == 0) QCoreApplication::processEvents();
      }
      if (!std::exchange(ticked, false)) continue;
      engine->OnPpsTick();
      engine->Queue().ProcessPending();
      const double hoursIn = static_cast<double>(trueNow - trueStart) / 3.6e12;
      const double rate = 0.5e-6 + 0.2e-6 * std::sin(hoursIn * 2 * 3.14159265358979 / 6);
      clock.SetRealtimeNs(clock.RealtimeNs() + std::llround(rate * static_cast<double>(trueNow - lastNudge)));
      lastNudge = trueNow;
    }
  };
  run(60, false);
  engine->SendCommand(CommandBytes::Oncore("Hn").U8(1));
  run(std::int64_t{hours} * 3600, true);
  QCoreApplication::processEvents();

  // The window, opened from its menu command.
  QAction* action = frame->Action(kIdViewTimeQuality);
  ASSERT_NE(action, nullptr);
  EXPECT_TRUE(action->isEnabled());
  EXPECT_TRUE(frame->ToolBar()->actions().contains(action));
  action->trigger();
  CTimeQualityDialog* window = frame->TimeQuality();
  ASSERT_NE(window, nullptr);
  ASSERT_TRUE(window->isVisible());
  window->resize(1180, 780);
  const struct {
    CTimeQualityDialog::Span span;
    const char* picture;
  } spans[] = {{CTimeQualityDialog::kTenMinutes, "timequality-10min.png"},
               {CTimeQualityDialog::kDay, "timequality-24h.png"},
               {CTimeQualityDialog::kMonth, "timequality-30d.png"},
               {CTimeQualityDialog::kHour, "timequality.png"}};
  int stepsShown = 0, missingShown = 0;
  for (const auto& s : spans) {
    window->SetSpan(s.span);
    run(2, true);
    window->Refresh();
    Settle();
    SCOPED_TRACE(s.picture);
    EXPECT_GT(window->OffsetPoints(), 0);
    EXPECT_FALSE(window->Deviations().empty());
    stepsShown = std::max(stepsShown, window->StepMarks());
    missingShown = std::max(missingShown, window->MissingEdgeMarks());
    EXPECT_TRUE(window->grab().save(QDir(PictureDirectory()).filePath(Q(s.picture)), "PNG"));
  }
  EXPECT_GE(stepsShown, hours - 1);
  EXPECT_GT(missingShown, 0);
  // The receiver's sawtooth, and the edges' jitter at 1 s.
  const std::vector<QualitySample> last = recorder.SecondsAfter(recorder.Recorded() - 600);
  int withError = 0;
  for (const QualitySample& s : last) withError += std::isfinite(s.receiverErrorNs);
  EXPECT_GT(withError, 500);
  EXPECT_GT(window->Deviations().front().adev, 1e-6);
  EXPECT_LT(window->Deviations().front().adev, 8e-6);
  std::printf("%d hours: %llu seconds recorded, %d step marks, %d missing-edge marks, ADEV(1 s) %.3g\n", hours,
              static_cast<unsigned long long>(recorder.Recorded()), stepsShown, missingShown,
              window->Deviations().front().adev);

  bridge.reset();
  engine->Shutdown();
  frame->SetEngine(nullptr);
  engine.reset();
  frame.reset();
}

}  // namespace
}  // namespace qor32
