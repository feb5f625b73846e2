// qor32d: the receiver engine without windows, as a service. It runs the
// link, the search, the decoders, the averaging, the second and its clock
// setting, and the data log on the desktop program's settings, and reports
// each second as a line on standard output.

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <sys/stat.h>
#include <unistd.h>

#include "engine/ReceiverEngine.h"
#include "gpsd/GpsdFeed.h"
#include "gui/AppInfo.h"
#include "headless/HeadlessSink.h"
#include "headless/LinkOptions.h"
#include "model/OverrideProfile.h"
#include "link/PortChoices.h"
#include "link/PortSettings.h"
#include "logging/DataLogs.h"
#include "logging/LogType.h"
#include "nav/GeoidTable.h"
#include "nav/GpsNav.h"
#include "platform/posix/GpsdServer.h"
#include "platform/posix/PortFactory.h"
#include "platform/posix/PosixLogFiles.h"
#include "platform/posix/QualityHistoryFile.h"
#include "platform/posix/StopSignals.h"
#include "platform/posix/SystemClock.h"
#include "platform/posix/TimeExport.h"
#include "platform/qt/QtProfile.h"
#include "quality/QualityRecorder.h"
#include "quality/QualitySettings.h"
#include "quality/QualityTexts.h"
#include "sim/SimulatorPortFactory.h"

namespace {

using namespace qor32;

// Exit codes.
constexpr int kExitFound = 0;     // stopped cleanly; the receiver was found
constexpr int kExitFailure = 1;   // bad command line, or the data log could not be opened
constexpr int kExitNotFound = 2;  // stopped; no receiver was found

struct LogKindName {
  std::string_view name;
  int kind;
};
constexpr LogKindName kLogKindNames[] = {
    {"raw", kLogRaw}, {"binary", kLogBinary}, {"pvt", kLogPvt}, {"nmea", kLogNmeaCommon}, {"rinex", kLogRinex}};

struct ProgramOptions {
  const sim::VirtualReceiverModel* simulate = nullptr;
  std::string replay;
  bool replayFast = false;
  bool raw = false;
  std::optional<long> seconds;
  std::string settingsPath;
  std::string logPath;
  int logKind = kLogRaw;
  int logEveryIndex = 0;
  bool noClockSet = false;
  std::optional<GpsdListenAddress> gpsd;
  std::string statsPath;
  int statsEverySeconds = 10;
  bool statsEveryGiven = false;
  std::string historyPath;
  bool noHistory = false;
  bool help = false;
  LinkOptions link;
};

// The receiver types, quoted, wrapped under the options' text column.
std::string ReceiverTypeList() {
  constexpr std::size_t kWidth = 54;
  std::string names, line;
  for (const auto& choice : kReceiverTypeChoices) {
    const std::string name = "\"" + std::string(choice.name) + "\"";
    if (!line.empty() && line.size() + name.size() + 2 > kWidth) {
      names += line + ",\n                         ";
      line.clear();
    } else if (!line.empty()) {
      line += ", ";
    }
    line += name;
  }
  return names + line;
}

std::string RateList() {
  std::string rates;
  for (unsigned rate : kPortRates) rates += (rates.empty() ? "" : " ") + std::to_string(rate);
  return rates;
}

void PrintUsage(std::FILE* to) {
  std::fprintf(to,
               "Usage: qor32d [options]\n"
               "Runs the receiver on the link of the stored settings, without windows, and\n"
               "prints one status line a second:\n"
               "  2026-12-13 19:30:01 UTC  pc-utc     +0.123 ms  fix 3D    sats  8  locked    pps  set\n"
               "  date and time: the UTC second the receiver labelled;\n"
               "  pc-utc  the PC's time at that second's mark minus its UTC, in milliseconds;\n"
               "  fix     none, 0D (position hold, or acquiring), 2D or 3D;\n"
               "  sats    the satellites the receiver reports using (- until it does);\n"
               "  locked  the averaging's lock: enough satellites for the receiver's mode\n"
               "          (unlocked: the clock is not set from the second);\n"
               "  pps     a 1PPS edge marked the second; msg: the time message stood in for\n"
               "          it, and is milliseconds late;\n"
               "  set     the settings set the PC clock from the seconds; export: they hand\n"
               "          them to an NTP daemon (\"Time Export\"); off: neither;\n"
               "  then, when something kept this second from that, \"not used:\" and why.\n"
               "While the receiver is searched for and set up, or says nothing, the line has\n"
               "the PC's own second and the state of the link:\n"
               "  2026-12-13 19:30:03 UTC  setting up  Initialization: Searching for GPS Receiver...\n"
               "and while the link is down:\n"
               "  2026-12-13 19:30:05 UTC  link lost\n"
               "Options:\n"
               "  --settings FILE        an ini file of settings in place of the desktop\n"
               "                         program's store\n"
               "  --simulate[=MODEL]     a virtual receiver on the port \"Simulator\"\n"
               "                         (models: %s; default %s)\n"
               "  --replay FILE          play a capture of a receiver's bytes on the port \"Replay\"\n"
               "  --replay-fast          play it as fast as it is read\n"
               "  --port NAME            the serial device (ttyUSB0, /dev/ttyS0,\n"
               "                         /dev/serial/by-id/...), or TCP/IP\n"
               "  --tcp HOST:PORT        the receiver on a TCP/IP link at this address\n"
               "  --type TYPE            the receiver type (with --port or --tcp \"Search\"\n"
               "                         unless given):\n"
               "                         %s\n"
               "  --rate BPS             the port's rate:\n"
               "                         %s\n"
               "  --pps-line LINE        the 1PPS on a modem line: none, dcd, cts or dsr\n"
               "  --pps-device /dev/ppsN the 1PPS from a kernel PPS device\n"
               "  --raw                  print the raw data window's lines too\n"
               "  --log FILE             write a data log to FILE (appended to when it exists)\n"
               "  --log-kind KIND        raw (default), binary, pvt, nmea or rinex\n"
               "  --log-every SECONDS    1 (default), 2, 3, 4, 5, 6, 10, 12, 15, 20, 30 or 60\n"
               "  --no-clock-set         never set the PC clock, whatever the settings say\n"
               "  --gpsd [ADDR:]PORT     serve gpsd's protocol to other programs, read-only\n"
               "                         (ADDR 127.0.0.1 unless given; PORT 0: any free port)\n"
               "  --stats FILE           write the time quality figures to FILE in the\n"
               "                         Prometheus text format (for node_exporter's\n"
               "                         textfile collector), replaced whole each time\n"
               "  --stats-every SECONDS  how often (1 to 3600, default 10); without --stats,\n"
               "                         the store's \"Time Quality\" setting is used\n"
               "  --history FILE         the time quality history file (default\n"
               "                         $XDG_DATA_HOME/qor32/time-quality.history)\n"
               "  --no-history           keep no time quality history\n"
               "  --seconds N            stop after N seconds\n"
               "  --help                 this text\n"
               "The link options (--simulate, --replay, --port to --pps-device) stand for\n"
               "this run only: the stored settings keep what they hold.\n"
               "SIGTERM, SIGINT and SIGHUP stop it: the data log is closed, the settings\n"
               "are saved; a second signal ends it at once.\n"
               "Exit status: 0 stopped with the receiver found, 1 bad command line, a path\n"
               "that is a directory or cannot be read, or a data log that could not be\n"
               "opened, 2 no receiver was found.\n",
               sim::VirtualReceiverNames().c_str(), std::string(sim::DefaultVirtualReceiver().name).c_str(),
               ReceiverTypeList().c_str(), RateList().c_str());
}

bool Fail(const std::string& text) {
  std::fprintf(stderr, "qor32d: %s\n", text.c_str());
  return false;
}

struct LinkOptionEntry {
  const char* option = nullptr;
  std::string (*take)(std::string_view, LinkOptions&) = nullptr;
};

// The link option that arg names ("--port" or "--port=..."), if any.
LinkOptionEntry LinkOptionTaker(std::string_view arg) {
  static constexpr LinkOptionEntry kEntries[] = {
      {"--port", TakePortOption},       {"--tcp", TakeTcpOption},
      {"--type", TakeTypeOption},       {"--rate", TakeRateOption},
      {"--pps-line", TakePpsLineOption}, {"--pps-device", TakePpsDeviceOption},
  };
  for (const auto& entry : kEntries) {
    const std::string_view name = entry.option;
    if (arg == name || (arg.size() > name.size() && arg.starts_with(name) && arg[name.size()] == '='))
      return entry;
  }
  return {};
}

bool ParseOptions(int argc, char** argv, ProgramOptions& options) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    // "--name=value" or "--name value".
    auto valueOf = [&](std::string_view name, std::string& value) -> bool {
      if (arg == name) {
        if (i + 1 >= argc) return false;
        value = argv[++i];
        return true;
      }
      if (arg.size() > name.size() && arg.substr(0, name.size()) == name && arg[name.size()] == '=') {
        value = std::string(arg.substr(name.size() + 1));
        return true;
      }
      return false;
    };
    auto named = [&](std::string_view name) {
      return arg == name || (arg.size() > name.size() && arg.substr(0, name.size()) == name && arg[name.size()] == '=');
    };
    std::string value;
    if (arg == "--help" || arg == "-h") {
      options.help = true;
    } else if (arg == "--raw") {
      options.raw = true;
    } else if (arg == "--no-clock-set") {
      options.noClockSet = true;
    } else if (arg == "--replay-fast") {
      options.replayFast = true;
    } else if (arg == "--simulate") {
      options.simulate = &sim::DefaultVirtualReceiver();
    } else if (arg.starts_with("--simulate=")) {
      const std::string_view model = arg.substr(std::string_view("--simulate=").size());
      options.simulate = sim::FindVirtualReceiver(model);
      if (options.simulate == nullptr)
        return Fail("no virtual receiver \"" + std::string(model) + "\"; the models are " +
                    sim::VirtualReceiverNames());
    } else if (named("--replay")) {
      if (!valueOf("--replay", value) || value.empty()) return Fail("--replay needs a capture file");
      options.replay = value;
    } else if (const auto take = LinkOptionTaker(arg); take.option != nullptr) {
      if (!valueOf(take.option, value)) return Fail(std::string(take.option) + " needs a value");
      if (const std::string problem = take.take(value, options.link); !problem.empty()) return Fail(problem);
    } else if (named("--settings")) {
      if (!valueOf("--settings", value) || value.empty()) return Fail("--settings needs a file name");
      options.settingsPath = value;
    } else if (named("--log")) {
      if (!valueOf("--log", value) || value.empty()) return Fail("--log needs a file name");
      options.logPath = value;
    } else if (named("--log-kind")) {
      valueOf("--log-kind", value);
      bool known = false;
      for (const auto& [name, kind] : kLogKindNames)
        if (value == name) {
          options.logKind = kind;
          known = true;
        }
      if (!known) return Fail("--log-kind takes raw, binary, pvt, nmea or rinex");
    } else if (named("--log-every")) {
      valueOf("--log-every", value);
      int index = -1;
      for (std::size_t k = 0; k < kLogEveryItems.size(); ++k)
        if (value == std::to_string(kLogEveryItems[k].seconds)) index = static_cast<int>(k);
      if (index < 0) return Fail("--log-every takes 1, 2, 3, 4, 5, 6, 10, 12, 15, 20, 30 or 60 seconds");
      options.logEveryIndex = index;
    } else if (named("--gpsd")) {
      if (!valueOf("--gpsd", value)) return Fail("--gpsd needs [ADDR:]PORT, e.g. 2947 or 127.0.0.1:2947");
      std::string error;
      options.gpsd = ParseGpsdListenAddress(value, &error);
      if (!options.gpsd) return Fail("--gpsd " + value + ": " + error);
    } else if (arg == "--no-history") {
      options.noHistory = true;
    } else if (named("--history")) {
      if (!valueOf("--history", value) || value.empty()) return Fail("--history needs a file name");
      options.historyPath = value;
    } else if (named("--stats-every")) {
      valueOf("--stats-every", value);
      char* end = nullptr;
      const long seconds = std::strtol(value.c_str(), &end, 10);
      if (value.empty() || *end != '\0' || seconds < 1 || seconds > 3600)
        return Fail("--stats-every takes 1 to 3600 seconds");
      options.statsEverySeconds = static_cast<int>(seconds);
      options.statsEveryGiven = true;
    } else if (named("--stats")) {
      if (!valueOf("--stats", value) || value.empty()) return Fail("--stats needs a file name");
      options.statsPath = value;
    } else if (named("--seconds")) {
      valueOf("--seconds", value);
      char* end = nullptr;
      const long seconds = std::strtol(value.c_str(), &end, 10);
      if (value.empty() || *end != '\0' || seconds < 1 || seconds > 100'000'000)
        return Fail("--seconds takes a whole number of seconds from 1 on");
      options.seconds = seconds;
    } else {
      return Fail("unknown option \"" + std::string(arg) + "\"");
    }
  }
  if (options.simulate != nullptr && !options.replay.empty())
    return Fail("--simulate and --replay exclude each other");
  if (options.noHistory && !options.historyPath.empty()) return Fail("--history and --no-history exclude each other");
  if ((options.simulate != nullptr || !options.replay.empty()) && options.link.NamesLink())
    return Fail("--port and --tcp name a link of their own: not with --simulate or --replay");
  return true;
}

// A path given on the command line: a directory, or a file that cannot be
// read, is said before anything starts.
bool CheckReadableFile(const std::string& what, const std::string& path, bool mayBeMissing) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) {
    if (mayBeMissing && errno == ENOENT) return true;
    return Fail("cannot use the " + what + " " + path + ": " + std::strerror(errno));
  }
  if (S_ISDIR(info.st_mode)) return Fail("cannot use the " + what + " " + path + ": it is a directory");
  return true;
}

// The machine's clock with the setting taken away: every step is refused as
// an unprivileged one would be, and the engine then reports it and stops
// trying.
class CClockWithoutSetting : public CSystemClock {
 public:
  int SetRealtimeNs(std::int64_t) override { return EPERM; }
};

}  // namespace

int main(int argc, char** argv) {
  ProgramOptions options;
  if (!ParseOptions(argc, argv, options)) {
    std::fprintf(stderr, "Try \"qor32d --help\".\n");
    return kExitFailure;
  }
  if (options.help) {
    PrintUsage(stdout);
    return 0;
  }
  if (!options.settingsPath.empty() && !CheckReadableFile("settings file", options.settingsPath, true))
    return kExitFailure;
  if (!options.logPath.empty() && !CheckReadableFile("data log", options.logPath, true)) return kExitFailure;
  if (std::string error; !options.replay.empty() && !sim::ReadCaptureFile(options.replay, &error)) {
    std::fprintf(stderr, "qor32d: %s\n", error.c_str());
    return kExitFailure;
  }

  // The settings store reports nothing when it cannot read or write its
  // file: a file that cannot be used is said here.
  if (!options.settingsPath.empty()) {
    const std::string& path = options.settingsPath;
    const std::size_t slash = path.rfind('/');
    const std::string directory = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    const bool usable = ::access(path.c_str(), F_OK) == 0 ? ::access(path.c_str(), R_OK | W_OK) == 0
                                                          : ::access(directory.c_str(), W_OK | X_OK) == 0;
    if (!usable) {
      std::fprintf(stderr, "qor32d: cannot use the settings file %s: %s\n", path.c_str(), std::strerror(errno));
      return kExitFailure;
    }
  }

  // Before any thread starts, so that every thread inherits the mask; a
  // reader of standard output that went away is noticed by the write.
  CStopSignals stopSignals;
  std::signal(SIGPIPE, SIG_IGN);
  std::setvbuf(stdout, nullptr, _IOLBF, 0);

  CSystemClock systemClock;
  CClockWithoutSetting clockWithoutSetting;
  IClock& clock = options.noClockSet ? static_cast<IClock&>(clockWithoutSetting) : systemClock;
  auto store = options.settingsPath.empty()
                   ? std::make_unique<CQtProfile>()
                   : std::make_unique<CQtProfile>(QString::fromStdString(options.settingsPath));
  // The link options are set over the stored settings for this run only.
  COverrideProfile profile(*store);
  if (const std::string problem = ApplyLinkOptions(options.link, profile); !problem.empty()) {
    Fail(problem);
    return kExitFailure;
  }
  CPortFactory serialPorts;
  sim::CSimulatorPortFactory ports(clock, serialPorts);
  // Unlike the desktop program, a first start does not fall back to the
  // simulator: a service must not keep time from a receiver that is not there.
  if (std::string error;
      !sim::ChooseCommandLinePort(profile, ports, options.simulate, options.replay, options.replayFast, &error)) {
    std::fprintf(stderr, "qor32d: %s\n", error.c_str());
    return kExitFailure;
  }

  // The statistics file: the command line's, or the desktop program's
  // setting in the store.
  if (options.statsPath.empty()) {
    StatsFileSettings stats;
    stats.Load(profile);
    if (stats.Active()) {
      options.statsPath = stats.path;
      if (!options.statsEveryGiven) options.statsEverySeconds = stats.everySeconds;
    }
  }

  CHeadlessSink sink(stdout, stderr, options.raw);
  std::atomic<CReceiverEngine*> engineForNotices{nullptr};
  // Made before the engine and ended after it: it saves the averages as it ends.
  CGpsNav navigation(profile);
  // The seconds handed to an NTP daemon ("Time Export"); made before the
  // engine and ended after it, as the engine thread exports.
  CPosixTimeExport timeExport;
  // The gpsd server: made before the engine, whose thread hands it each
  // second, and stopped after that thread ends.
  CGpsdServer gpsdServer(std::string(ReleaseNumber()), [&](const std::string& line) {
    if (CReceiverEngine* engine = engineForNotices.load()) engine->EchoWhenIdle(line);
  });
  // The time quality of each second: kept in the history file, and the
  // figures written for a dashboard. Made before the engine, ended after it.
  CQualityRecorder quality;
  std::unique_ptr<CQualityHistoryFile> history;
  if (!options.noHistory) {
    history = std::make_unique<CQualityHistoryFile>(options.historyPath.empty() ? CQualityHistoryFile::DefaultPath()
                                                                                : options.historyPath);
    HistoryContents contents;
    std::string problem, notes;
    if (history->Open(&contents, &problem, &notes)) {
      quality.Restore(contents);
      quality.SetStore(history.get());
      if (!notes.empty()) std::fprintf(stderr, "qor32d: time quality history: %s\n", notes.c_str());
    } else {
      std::fprintf(stderr, "qor32d: time quality history: %s; no history is kept this run\n", problem.c_str());
      history.reset();
    }
  }
  // The type asked for, before a failed search puts its fallback in place.
  const std::string typeAskedFor = profile.GetString(kGpsInterfaceSection, "QOR Mode", "Search");
  CReceiverEngine engine(clock, profile, sink, ports);
  engineForNotices = &engine;
  serialPorts.SetCancelTest([&engine] { return engine.Closing(); });
  engine.SetTimeExport(&timeExport);
  engine.SetGpsdFeed(&gpsdServer);
  engine.SetQualitySink(&quality);
  CPosixLogFileSystem logFiles;
  CDataLogs dataLogs(engine, logFiles, std::string(kVersionText));
  engine.SetLogs(&dataLogs);
  struct LogsUninstaller {
    CReceiverEngine& engine;
    ~LogsUninstaller() { engine.SetLogs(nullptr); }
  } logsUninstaller{engine};
  engine.SetNavigation(&navigation);
  engine.SetGeoidSource(GeoidSeparation);

  // The stored settings serve as the desktop program's do; --gpsd serves
  // where it says, for this run only.
  GpsdServerSettings gpsd;
  gpsd.Load(profile);
  if (options.gpsd) {
    gpsd.enabled = true;
    gpsd.address = *options.gpsd;
  }
  if (gpsd.enabled) {
    if (const std::string problem = gpsdServer.Configure(gpsd); !problem.empty()) {
      std::fprintf(stderr, "qor32d: gpsd server: %s\n", problem.c_str());
      return kExitFailure;
    }
    const GpsdListenAddress listening = gpsdServer.Listening().value_or(gpsd.address);
    std::fprintf(stderr, "qor32d: serving gpsd clients on %s\n", GpsdListenText(listening).c_str());
    if (!IsLoopbackHost(listening.host))
      std::fprintf(stderr, "qor32d: warning: %s is not this machine's loopback address. %s\n",
                   listening.host.c_str(), kGpsdExposureText);
  }

  // -1 while the first search runs, then whether it found the receiver.
  std::atomic<int> found{-1};
  std::atomic<bool> logFailed{false};
  engine.InitialUpdate();
  // As with the raw data window open: every message builds its full line.
  // Set before the engine thread starts, which owns the state from then on.
  engine.State().rawDataShown = options.raw;
  engine.StartThread();
  engine.Post([&](CReceiverEngine& e) {
    e.BeginInitialization();
    if (e.Closing()) return;
    found.store(e.State().receiverNotFound ? 0 : 1);
    if (options.logPath.empty()) return;
    if (!LogKindAllowed(options.logKind, e.InterfaceType())) {
      sink.ShowMessage(MessageIcon::Warning, "The receiver's interface type cannot write a log of this kind.");
      logFailed.store(true);
      return;
    }
    LogTypeSettings settings;
    settings.logType = options.logKind;
    settings.comboIndex = options.logEveryIndex;
    settings.periodSeconds = LogPeriodOfIndex(options.logEveryIndex);
    struct stat existing {};
    const bool isNew = ::stat(options.logPath.c_str(), &existing) != 0;
    if (!dataLogs.OpenLog(options.logKind, isNew, options.logPath, settings)) logFailed.store(true);
  });

  // The figures for a dashboard, replaced whole; a failure is told once
  // and again once it works after all.
  std::string statsProblem;
  // At the end the figures are those of a link that is down: nothing
  // measures the clock any more.
  auto writeStats = [&](bool ending) {
    if (options.statsPath.empty()) return;
    const std::int64_t now = clock.MonotonicNs() + (ending ? QualityFigures::kFreshNs + 1 : 0);
    const std::string text = PrometheusText(quality.Figures(now),
                                            {timeExport.ShmExported(), timeExport.SockExported()});
    std::string error;
    if (WriteFileAtomically(options.statsPath, text, &error)) {
      if (!statsProblem.empty()) std::fprintf(stderr, "qor32d: the statistics file is written again\n");
      statsProblem.clear();
    } else if (error != statsProblem) {
      std::fprintf(stderr, "qor32d: %s\n", error.c_str());
      statsProblem = error;
    }
  };

  using Steady = std::chrono::steady_clock;
  const auto start = Steady::now();
  auto nextStats = start;
  int stoppedBy = 0;
  // A signal ends the wait at once; the rest is looked at every quarter of
  // a second, which keeps a daemon without a receiver all but idle.
  constexpr std::chrono::milliseconds kLookEvery{250};
  for (;;) {
    auto wait = kLookEvery;
    if (options.seconds) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          start + std::chrono::seconds(*options.seconds) - Steady::now());
      if (left.count() <= 0) break;
      wait = std::min(wait, left);
    }
    stoppedBy = stopSignals.Wait(wait);
    if (stoppedBy != 0 || sink.OutputClosed() || logFailed.load()) break;
    sink.FillSilence(std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now()));
    if (Steady::now() >= nextStats) {
      writeStats(false);
      nextStats += std::chrono::seconds(options.statsEverySeconds);
      if (nextStats < Steady::now()) nextStats = Steady::now() + std::chrono::seconds(options.statsEverySeconds);
    }
  }

  // A second signal from here on ends the program at once, whatever the
  // shutdown below is waiting for.
  stopSignals.Release();
  // Every engine handler returns at once from here on, so a receiver
  // dialogue in progress ends at its next step; then the footers go out.
  engine.SetClosing();
  engine.Shutdown();
  gpsdServer.Stop();
  dataLogs.CloseLogs();
  // The minute begun goes to the history too.
  quality.Flush();
  if (history) history->Close();
  writeStats(true);
  if (stoppedBy != 0) std::fprintf(stderr, "qor32d: stopped by %s\n", strsignal(stoppedBy));
  if (logFailed.load()) return kExitFailure;
  const bool receiverFound = found.load() == 1 || sink.SecondsShown() > 0;
  if (!receiverFound) {
    // Which link was tried, and as what, so that a wrong stored port shows.
    const PortSettings& tried = engine.Settings();
    std::fprintf(stderr, "qor32d: no receiver was found on %s (%s, %u bit/s); --port names another\n",
                 PortDescription(tried).c_str(), typeAskedFor.c_str(), tried.BaudRate());
  }
  return receiverFound ? kExitFound : kExitNotFound;
}
