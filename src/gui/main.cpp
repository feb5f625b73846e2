// Qor32: a GPS timing receiver on a serial line as the PC's time source and a
// live monitor of the receiver.

#include <QMessageBox>
#include <QTimer>

#include <atomic>
#include <csignal>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "engine/ReceiverEngine.h"
#include "gui/MainFrame.h"
#include "gui/Qor32App.h"
#include "gui/Qor32Doc.h"
#include "gui/Qor32View.h"
#include "gui/QtSound.h"
#include "gui/AppInfo.h"
#include "logging/DataLogs.h"
#include "nav/GeoidTable.h"
#include "nav/GpsNav.h"
#include "platform/posix/GpsdServer.h"
#include "platform/posix/PortFactory.h"
#include "platform/posix/PosixLogFiles.h"
#include "platform/posix/QualityHistoryFile.h"
#include "platform/posix/SystemClock.h"
#include "platform/posix/TimeExport.h"
#include "model/OverrideProfile.h"
#include "platform/qt/QtProfile.h"
#include "quality/QualityRecorder.h"
#include "quality/QualityTexts.h"
#include "sim/SimulatorPortFactory.h"

namespace {

using namespace qor32;

struct ProgramOptions {
  const sim::VirtualReceiverModel* simulate = nullptr;
  std::string replay;
  bool replayFast = false;
  std::string screenshotPath;
  int screenshotAfterSeconds = 8;
  bool timeQuality = false;
  bool help = false;
};

void PrintUsage(std::FILE* to) {
  std::fprintf(to,
               "Usage: qor32 [--simulate[=MODEL] | --replay FILE [--replay-fast]]\n"
               "             [--screenshot=PNG [--screenshot-after=SECONDS]] [--time-quality]\n"
               "  --simulate[=MODEL]     use a virtual receiver on the port \"Simulator\"\n"
               "                         (models: %s; default %s)\n"
               "  --replay FILE          play a capture of a receiver's bytes on the port\n"
               "                         \"Replay\", one second per cycle of messages\n"
               "  --replay-fast          play it as fast as it is read\n"
               "                         (--simulate and --replay stand for this run only:\n"
               "                         the stored port stays as it was)\n"
               "  --screenshot=PNG       save a picture of the main window, then quit\n"
               "  --screenshot-after=N   take it N seconds after the start (default 8)\n"
               "  --time-quality         open the \"Time Quality\" window at the start\n",
               sim::VirtualReceiverNames().c_str(), std::string(sim::DefaultVirtualReceiver().name).c_str());
}

// Reads our own options and leaves every other argument to Qt. Returns
// false, with the reason printed, for a malformed option.
bool ParseOptions(int argc, char** argv, ProgramOptions& options) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    auto valueOf = [&](std::string_view option) -> std::optional<std::string_view> {
      if (arg.substr(0, option.size()) != option || arg.size() == option.size() || arg[option.size()] != '=')
        return std::nullopt;
      return arg.substr(option.size() + 1);
    };
    if (arg == "--help" || arg == "-h") {
      options.help = true;
    } else if (arg == "--simulate") {
      options.simulate = &sim::DefaultVirtualReceiver();
    } else if (auto model = valueOf("--simulate")) {
      options.simulate = sim::FindVirtualReceiver(*model);
      if (options.simulate == nullptr) {
        std::fprintf(stderr, "qor32: no virtual receiver \"%.*s\"; the models are %s\n",
                     static_cast<int>(model->size()), model->data(), sim::VirtualReceiverNames().c_str());
        return false;
      }
    } else if (arg == "--replay" || valueOf("--replay")) {
      if (arg == "--replay") {
        if (i + 1 >= argc) {
          std::fprintf(stderr, "qor32: --replay needs a capture file\n");
          return false;
        }
        options.replay = argv[++i];
      } else {
        options.replay = std::string(*valueOf("--replay"));
      }
      if (options.replay.empty()) {
        std::fprintf(stderr, "qor32: --replay needs a capture file\n");
        return false;
      }
    } else if (arg == "--time-quality") {
      options.timeQuality = true;
    } else if (arg == "--replay-fast") {
      options.replayFast = true;
    } else if (auto path = valueOf("--screenshot")) {
      options.screenshotPath = std::string(*path);
      if (options.screenshotPath.empty()) {
        std::fprintf(stderr, "qor32: --screenshot needs a file name\n");
        return false;
      }
    } else if (auto seconds = valueOf("--screenshot-after")) {
      char* end = nullptr;
      const std::string text(*seconds);
      const long value = std::strtol(text.c_str(), &end, 10);
      if (text.empty() || *end != '\0' || value < 1 || value > 3600) {
        std::fprintf(stderr, "qor32: --screenshot-after takes 1 to 3600 seconds\n");
        return false;
      }
      options.screenshotAfterSeconds = static_cast<int>(value);
    }
  }
  if (options.simulate != nullptr && !options.replay.empty()) {
    std::fprintf(stderr, "qor32: --simulate and --replay exclude each other\n");
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace qor32;
  ProgramOptions options;
  if (!ParseOptions(argc, argv, options)) {
    PrintUsage(stderr);
    return 2;
  }
  if (options.help) {
    PrintUsage(stdout);
    return 0;
  }
  // A capture that cannot be played is said before any window opens.
  if (std::string error; !options.replay.empty() && !sim::ReadCaptureFile(options.replay, &error)) {
    std::fprintf(stderr, "qor32: %s\n", error.c_str());
    return 1;
  }

  // A write to a link whose far end went away is an error the link
  // reports, never a signal that ends the program.
  std::signal(SIGPIPE, SIG_IGN);
  CQor32App app(argc, argv);
  if (app.InitInstance() == CInstanceGuard::Role::AnotherRunning) return 0;

  CSystemClock clock;
  CQtProfile store;
  // --simulate and --replay set the link for this run only; the port
  // dialog's OK stores what the user chose there.
  COverrideProfile profile(store);
  CPortFactory serialPorts;
  sim::CSimulatorPortFactory ports(clock, serialPorts);
  auto probe = [&ports] { return ports.ProbePorts(); };
  // Before anything reads the link settings: they decide which port opens.
  if (std::string error;
      !sim::ChooseCommandLinePort(profile, ports, options.simulate, options.replay, options.replayFast, &error)) {
    std::fprintf(stderr, "qor32: %s\n", error.c_str());
    return 2;
  }
  if (options.simulate == nullptr && options.replay.empty()) sim::ChooseSimulatorOnFirstStart(profile, probe);
  CQor32Doc document(CQor32Doc::DefaultFilePath());
  // Made before the engine and ended after it: it saves the averages as it
  // ends.
  CGpsNav navigation(profile);

  // Made before the engine and ended after it: the engine thread exports.
  CPosixTimeExport timeExport;
  // The gpsd server likewise: the engine thread hands it the seconds, and it
  // hands its notices to the engine, so it stops before the engine ends.
  std::atomic<CReceiverEngine*> engineForNotices{nullptr};
  CGpsdServer gpsdServer(std::string(ReleaseNumber()), [&engineForNotices](const std::string& line) {
    if (CReceiverEngine* engine = engineForNotices.load()) engine->EchoWhenIdle(line);
  });
  struct GpsdServerStopper {
    CGpsdServer& server;
    ~GpsdServerStopper() { server.Stop(); }
  };

  // The time quality of each second, kept in the history file; made before
  // the engine and ended after it, as the engine thread records.
  CQualityRecorder quality;
  CQualityHistoryFile history(CQualityHistoryFile::DefaultPath());
  std::string historyProblem;
  {
    HistoryContents contents;
    std::string notes;
    if (history.Open(&contents, &historyProblem, &notes)) {
      quality.Restore(contents);
      quality.SetStore(&history);
      if (!notes.empty()) std::fprintf(stderr, "qor32: time quality history: %s\n", notes.c_str());
    }
  }

  // The frame owns the view; the engine is made after it and ends before it,
  // so the engine never speaks to a window that is gone.
  CMainFrame frame(document);
  CReceiverEngine engine(clock, profile, *frame.View(), ports);
  serialPorts.SetCancelTest([&engine] { return engine.Closing(); });
  frame.SetEngine(&engine);
  engine.SetTimeExport(&timeExport);
  engine.SetGpsdFeed(&gpsdServer);
  engineForNotices = &engine;
  GpsdServerStopper gpsdServerStopper{gpsdServer};
  engine.SetQualitySink(&quality);
  CQtSound sound;
  engine.SetSound(&sound);
  frame.AttachSettings(profile, probe, [&ports] { return ports.ProbePpsDevices(); });
  frame.SetLinkChosenHook([&profile] { profile.Commit(kGpsInterfaceSection); });
  CPosixLogFileSystem logFiles;
  CDataLogs dataLogs(engine, logFiles, std::string(kVersionText));
  engine.SetLogs(&dataLogs);
  frame.SetDataLogs(&dataLogs);
  // The engine outlives the logs: it must not reach them once they are gone.
  struct LogsUninstaller {
    CReceiverEngine& engine;
    ~LogsUninstaller() { engine.SetLogs(nullptr); }
  } logsUninstaller{engine};
  engine.SetNavigation(&navigation);
  engine.SetGeoidSource(GeoidSeparation);
  frame.AttachNavigation(navigation);

  frame.AttachQuality(
      quality, [&clock] { return clock.MonotonicNs(); },
      [&timeExport] { return ExportedCounts{timeExport.ShmExported(), timeExport.SockExported()}; });

  frame.OpenDocument();
  frame.AttachGpsdServer([&gpsdServer](const GpsdServerSettings& settings) { return gpsdServer.Configure(settings); });
  engine.InitialUpdate();
  engine.StartThread();
  if (!options.screenshotPath.empty()) {
    QTimer::singleShot(options.screenshotAfterSeconds * 1000, &frame, [&frame, &options] {
      const QString path = QString::fromStdString(options.screenshotPath);
      if (!frame.grab().save(path, "PNG"))
        std::fprintf(stderr, "qor32: cannot save the picture to %s\n", options.screenshotPath.c_str());
      frame.close();
    });
  }
  if (!historyProblem.empty()) {
    QTimer::singleShot(0, &frame, [&frame, historyProblem] {
      QMessageBox::warning(&frame, QString::fromLatin1(kAppKey),
                           QString::fromStdString("The time quality history cannot be kept: " + historyProblem +
                                                  ".\nThe \"Time Quality\" window shows this run only."));
    });
  }
  if (options.timeQuality) QTimer::singleShot(0, &frame, [&frame] { frame.OnViewTimeQuality(); });
  const int result = app.Run(frame);
  // The engine has stopped: the minute begun goes to the history too.
  quality.Flush();
  history.Close();
  return result;
}
