// The data logs written by the 12-channel virtual receiver for minutes of
// fake time, into real files: each kind started with New and with Open, the
// logging seconds, the lock against other writers, and what another reader
// sees while the log is still open.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <csignal>
#include <sys/wait.h>

#include <fmt/format.h>

#include "engine/ReceiverEngine.h"
#include "link/Checksums.h"
#include "logging/DataLogs.h"
#include "logging/LogFormats.h"
#include "platform/posix/PosixLogFiles.h"
#include "protocols/oncore/OncoreCatalogue.h"
#include "sim/MemoryPort.h"
#include "sim/OncoreReceiver.h"
#include "support/FakeClock.h"
#include "support/MemoryProfile.h"
#include "support/RecordingUiSink.h"
#include "tools/DecodeCapture.h"

#include "core/SimLinkBridge.h"

namespace qor32::sim {
namespace {

using namespace std::chrono_literals;
using test::CBorrowedPortFactory;
using test::CBridgedClock;
using test::CSimLinkBridge;

constexpr std::string_view kVersion = "Version 2.7.22";

// The raw data window, remembering which lines came in a logging second.
struct CLoggedRawSink : qor32::test::RecordingUiSink {
  void AppendRawData(const std::string& line) override {
    RecordingUiSink::AppendRawData(line);
    if (engine && logs && engine->State().logSecond && logs->Active()) logged.push_back(line);
  }
  CReceiverEngine* engine = nullptr;
  CDataLogs* logs = nullptr;
  std::vector<std::string> logged;
};

struct FixedNavigation : INavigation {
  std::string UpdatePosition(double, double, double, double, int) override { return {}; }
  void ClearAccuracy() override {}
  bool UpdateLockState(int, UtcSeconds) override { return true; }
  std::optional<std::string> PvtqaFields() override { return "4807.0380,N,01131.0000,E,000.0,N,000.0,08,1"; }
};

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

std::vector<std::string> Lines(std::string_view text) {
  std::vector<std::string> lines;
  while (!text.empty()) {
    const auto end = text.find('\n');
    lines.emplace_back(text.substr(0, end));
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
  }
  return lines;
}

std::string UtcText(std::int64_t ns) {
  const std::time_t t = static_cast<std::time_t>(ns / 1'000'000'000);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buffer[64];
  std::strftime(buffer, sizeof buffer, "%a %b %d %H:%M:%S %Y", &tm);
  return buffer;
}

class DataLogsThroughReceiver : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           fmt::format("qor32-logs-{}-{}", ::getpid(), testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    port_ = std::make_unique<CSimulatorPort>(clock_, SimulatorOptions{}, std::make_unique<COncoreReceiver>());
    ports_ = std::make_unique<CBorrowedPortFactory>(*port_);
    for (auto [name, value] : {std::pair{"Port", "ttyS0"}, {"COM Ports", "ttyS0"}, {"QOR Mode", "Motorola Binary"}})
      profile_.WriteString(kGpsInterfaceSection, name, value);
    engine_ = std::make_unique<CReceiverEngine>(clock_, profile_, ui_, *ports_);
    engine_->SetManualLink(true);
    engine_->SetNavigation(&navigation_);
    logs_ = std::make_unique<CDataLogs>(*engine_, files_, std::string(kVersion));
    engine_->SetLogs(logs_.get());
    ui_.engine = engine_.get();
    ui_.logs = logs_.get();
    bridge_ = std::make_unique<CSimLinkBridge>(
        clock_, *port_, engine_->Link(), [this] { return engine_->State().serial.baudRate; },
        LinkCallbacks{[this] { receivedPosted_ = true; }, [this] { tickPosted_ = true; }});
    engine_->InitialUpdate();
    engine_->BeginInitialization();
    RunSeconds(65);  // set up, and the GPS-UTC offset known
  }
  void TearDown() override {
    engine_->Shutdown();
    engine_->SetLogs(nullptr);
    std::filesystem::remove_all(dir_);
  }
  void RunSeconds(int seconds, const std::function<void()>& afterTick = {}) {
    const std::int64_t end = clock_.MonotonicNs() + std::int64_t{seconds} * 1'000'000'000;
    while (clock_.MonotonicNs() < end) {
      bridge_->RunToNextEvent();
      if (receivedPosted_) {
        receivedPosted_ = false;
        engine_->DispatchReceived();
      }
      if (tickPosted_) {
        tickPosted_ = false;
        engine_->OnPpsTick();
        if (afterTick) afterTick();
      }
    }
  }
  std::string Path(std::string_view name) const { return (dir_ / name).string(); }
  LogTypeSettings Every(int comboIndex, int offset = kZeroOffset, bool gpsSeconds = false) {
    LogTypeSettings s;
    s.comboIndex = comboIndex;
    s.periodSeconds = LogPeriodOfIndex(comboIndex);
    s.offsetChoice = offset;
    s.useGpsSeconds = gpsSeconds;
    return s;
  }

  std::filesystem::path dir_;
  CBridgedClock clock_;
  qor32::test::MemoryProfile profile_;
  CLoggedRawSink ui_;
  FixedNavigation navigation_;
  CPosixLogFileSystem files_;
  std::unique_ptr<CSimulatorPort> port_;
  std::unique_ptr<CBorrowedPortFactory> ports_;
  std::unique_ptr<CReceiverEngine> engine_;
  std::unique_ptr<CDataLogs> logs_;
  std::unique_ptr<CSimLinkBridge> bridge_;
  bool receivedPosted_ = false;
  bool tickPosted_ = false;
};

// The seconds field of the "hh:mm:ss.fffffffff" time of a PVT line.
int PvtSecond(const std::string& line) {
  static const std::regex time(R"(^\d\d/\d\d/\d{4}, \d\d:\d\d:(\d\d)\.\d{9}, )");
  std::smatch m;
  if (!std::regex_search(line, m, time)) return -1;
  return std::stoi(m[1]);
}

TEST_F(DataLogsThroughReceiver, RawLogHoldsTheWindowsLinesOfLoggedSecondsBetweenItsOpenedAndClosedLines) {
  for (bool isNew : {true, false}) {
    ui_.logged.clear();
    const std::string path = Path(isNew ? "raw-new.txt" : "raw-open.txt");
    const std::string opened = UtcText(clock_.RealtimeNs());
    ASSERT_TRUE(logs_->OpenLog(kLogRaw, isNew, path, Every(6, kPlusOneSecond)));
    RunSeconds(130);
    const std::string closed = UtcText(clock_.RealtimeNs());
    ASSERT_TRUE(logs_->CloseLogs());
    std::string expected = "; Opened Qor32 " + std::string(kVersion) + " Raw Data Log at " + opened + " UTC\n";
    for (const auto& line : ui_.logged) expected += line + "\n";
    expected += "; Closed Qor32 " + std::string(kVersion) + " Log at " + closed + " UTC\n";
    EXPECT_GE(ui_.logged.size(), 13u) << "a line at least in each logged second";
    EXPECT_EQ(ReadFile(path), expected);
  }
}

TEST_F(DataLogsThroughReceiver, PvtLogEveryTenSecondsOnePastAndEveryMinuteOnTheGpsSecond) {
  struct Case {
    bool isNew;
    LogTypeSettings settings;
    std::set<int> seconds;
  } cases[] = {
      {true, Every(6, kPlusOneSecond), {1, 11, 21, 31, 41, 51}},
      {false, Every(11, kZeroOffset, true), {60 - engine_->State().gpsUtcOffset}},
      {true, Every(11), {0}},
      {false, Every(0), {}},
  };
  ASSERT_GT(engine_->State().gpsUtcOffset, 0);
  int n = 0;
  for (const Case& c : cases) {
    const std::string path = Path(fmt::format("pvt{}.txt", n++));
    const std::string opened = UtcText(clock_.RealtimeNs());
    ASSERT_TRUE(logs_->OpenLog(kLogPvt, c.isNew, path, c.settings));
    RunSeconds(180);
    const std::string closed = UtcText(clock_.RealtimeNs());
    ASSERT_TRUE(logs_->CloseLogs());
    const auto lines = Lines(ReadFile(path));
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0], fmt::format("; Opened {} {} PVT Data Log at {} UTC", c.isNew ? "Qor32" : "QOR32",
                                    kVersion, opened));
    EXPECT_EQ(lines[1] + "\n", PvtColumnHeader(kMotorolaBinary, 12));
    EXPECT_EQ(lines.back(), fmt::format("; Closed Qor32 {} Log at {} UTC", kVersion, closed));
    const auto columns = std::count(lines[1].begin(), lines[1].end(), ',') + 1;
    std::set<int> seen;
    for (std::size_t i = 2; i + 1 < lines.size(); ++i) {
      const int second = PvtSecond(lines[i]);
      ASSERT_GE(second, 0) << lines[i];
      seen.insert(second);
      EXPECT_EQ(std::count(lines[i].begin(), lines[i].end(), ',') + 1, columns - 4) << lines[i];
    }
    if (c.seconds.empty()) {
      EXPECT_EQ(seen.size(), 60u);
      EXPECT_GE(lines.size(), 170u + 3);
    } else {
      EXPECT_EQ(seen, c.seconds);
      EXPECT_EQ(lines.size() - 3, 180 / 60 * c.seconds.size()) << "one line per logged second";
    }
  }
}

TEST_F(DataLogsThroughReceiver, NmeaCommonLogHasOnePvtqaSentencePerLoggedSecond) {
  for (bool isNew : {true, false}) {
    const std::string path = Path(isNew ? "nmea-new.txt" : "nmea-open.txt");
    const std::string opened = UtcText(clock_.RealtimeNs());
    ASSERT_TRUE(logs_->OpenLog(kLogNmeaCommon, isNew, path, Every(4)));
    RunSeconds(120);
    const std::string closed = UtcText(clock_.RealtimeNs());
    ASSERT_TRUE(logs_->CloseLogs());
    const auto lines = Lines(ReadFile(path));
    ASSERT_EQ(lines.size(), 2u + 120 / 5);
    EXPECT_EQ(lines.front(), fmt::format("$PVTQM Opened Qor32 {} Log at {} UTC", kVersion, opened));
    EXPECT_EQ(lines.back(), fmt::format("$PVTQM Closed Qor32 {} Log at {} UTC", kVersion, closed));
    static const std::regex pvtqa(
        R"(^\$PVTQA,\d{8},\d{4}(\d\d)\.\d\d,4807\.0380,N,01131\.0000,E,000\.0,N,000\.0,08,1$)");
    for (std::size_t i = 1; i + 1 < lines.size(); ++i) {
      std::smatch m;
      ASSERT_TRUE(std::regex_match(lines[i], m, pvtqa)) << lines[i];
      // The sentence carries the second before the label that was logged.
      EXPECT_EQ((std::stoi(m[1]) + 1) % 5, 0) << lines[i];
    }
  }
}

TEST_F(DataLogsThroughReceiver, BinaryLogReplaysIntoTheLiveTextsAndNewEmptiesIt) {
  const std::string path = Path("binary.bin");
  {
    std::ofstream(path) << "old contents";
  }
  // Open keeps what is there; New empties the file.
  ASSERT_TRUE(logs_->OpenLog(kLogBinary, false, path, Every(1)));
  ASSERT_TRUE(logs_->CloseLogs());
  EXPECT_EQ(ReadFile(path), "old contents");
  ui_.logged.clear();
  ASSERT_TRUE(logs_->OpenLog(kLogBinary, true, path, Every(1)));
  RunSeconds(120);
  ASSERT_TRUE(logs_->CloseLogs());
  const std::string bytes = ReadFile(path);

  // Record by record: "@@", the message, its checksum, CR LF.
  std::size_t records = 0;
  for (std::size_t at = 0; at < bytes.size(); ++records) {
    ASSERT_EQ(bytes.compare(at, 2, "@@"), 0) << "at " << at;
    const std::size_t end = bytes.find("\r\n", at + 2);  // no record of the run holds CR LF inside
    ASSERT_NE(end, std::string::npos);
    const std::string_view message(bytes.data() + at, end - at - 1);
    EXPECT_EQ(static_cast<std::uint8_t>(bytes[end - 1]), XorOf(message.substr(2))) << message.substr(0, 4);
    at = end + 2;
  }
  std::vector<std::string> live;
  for (const auto& line : ui_.logged)
    if (line.starts_with("-> ")) live.push_back(line.substr(3));
  EXPECT_EQ(records, live.size());

  std::vector<std::string> replayed;
  qor32::test::FakeClock replayClock;
  qor32::test::MemoryProfile replayProfile;
  tools::DecodeCapture(bytes, {CaptureType::Oncore, false}, replayClock, replayProfile,
                       [&](const std::string& line) { replayed.push_back(line.starts_with("-> ") ? line.substr(3) : line); });
  EXPECT_EQ(replayed, live);
}

// Oncore records of a binary log: "@@", the message, its checksum, CR LF,
// each as long as the catalogue says.
std::vector<std::string> BinaryRecords(const std::string& bytes) {
  std::vector<std::string> records;
  for (std::size_t at = 0; at < bytes.size();) {
    EXPECT_EQ(bytes.compare(at, 2, "@@"), 0) << "at " << at;
    const int found = at + 4 <= bytes.size() ? OncoreMessageLength(bytes[at + 2], bytes[at + 3]) : 0;
    const auto length = static_cast<std::size_t>(std::max(found, 0));
    if (length < 7 || at + length > bytes.size()) {
      ADD_FAILURE() << "no whole record at " << at;
      break;
    }
    const std::string_view record(bytes.data() + at, length);
    EXPECT_TRUE(record.ends_with("\r\n"));
    EXPECT_EQ(static_cast<std::uint8_t>(record[length - 3]), XorOf(record.substr(2, length - 5)));
    records.emplace_back(record);
    at += length;
  }
  return records;
}

TEST_F(DataLogsThroughReceiver, RinexLogSwitchesTheMeasurementsOnAndHoldsPositionAndMeasurementOfLoggedSeconds) {
  for (bool isNew : {true, false}) {
    const std::string path = Path(isNew ? "rinex-new.bin" : "rinex-open.bin");
    const std::size_t rawBefore = ui_.Raw().size();
    ui_.logged.clear();
    ASSERT_TRUE(logs_->OpenLog(kLogRinex, isNew, path, Every(4, kPlusOneSecond)));
    RunSeconds(120);
    ASSERT_TRUE(logs_->CloseLogs());
    RunSeconds(5);
    const auto raw = ui_.Raw();
    std::vector<std::string> echoes, measurements, loggedMeasurements;
    for (std::size_t i = rawBefore; i < raw.size(); ++i) {
      if (raw[i].starts_with("<- @@Eg") || raw[i].starts_with("<- @@Bi")) echoes.push_back(raw[i].substr(3, 4));
      if (raw[i].starts_with("-> @@Eg")) measurements.push_back(raw[i]);
    }
    for (const auto& line : ui_.logged)
      if (line.starts_with("-> @@Eg,")) loggedMeasurements.push_back(line);
    EXPECT_EQ(echoes, (std::vector<std::string>{"@@Eg", "@@Bi", "@@Eg", "@@Bi"}));
    // One message a second while the log is open (spelt out in the logged
    // seconds), none once it is closed.
    EXPECT_GE(measurements.size(), 118u);
    EXPECT_LE(measurements.size(), 121u);
    ASSERT_EQ(loggedMeasurements.size(), 120u / 5);

    // Each logged second: its "@@Ha", then its "@@Eg"; nothing else.
    const auto records = BinaryRecords(ReadFile(path));
    ASSERT_EQ(records.size(), 2 * loggedMeasurements.size());
    for (std::size_t i = 0; i < records.size(); ++i)
      EXPECT_EQ(records[i].substr(0, 4), i % 2 == 0 ? "@@Ha" : "@@Eg") << i;

    std::vector<std::string> replayed;
    qor32::test::FakeClock replayClock;
    qor32::test::MemoryProfile replayProfile;
    std::string measurementRecords;
    for (std::size_t i = 1; i < records.size(); i += 2) measurementRecords += records[i];
    tools::DecodeCapture(measurementRecords, {CaptureType::Oncore, false}, replayClock, replayProfile,
                         [&](const std::string& line) {
                           if (line.starts_with("@@Eg,")) replayed.push_back("-> " + line);
                         });
    EXPECT_EQ(replayed, loggedMeasurements);
    // The seconds of the week step by five between the records.
    for (std::size_t i = 1; i < loggedMeasurements.size(); ++i)
      EXPECT_NEAR(std::stod(loggedMeasurements[i].substr(8)) - std::stod(loggedMeasurements[i - 1].substr(8)), 5.0,
                  1e-9);
  }
}

TEST_F(DataLogsThroughReceiver, NewTextLogAppendsAndEveryLoggedSecondIsReadableAtOnce) {
  const std::string path = Path("pvt.txt");
  ASSERT_TRUE(logs_->OpenLog(kLogPvt, true, path, Every(0)));
  RunSeconds(5);
  ASSERT_TRUE(logs_->CloseLogs());
  const std::string before = ReadFile(path);
  ASSERT_TRUE(logs_->OpenLog(kLogPvt, true, path, Every(0)));
  // Another reader sees each logged second's line once the second is done.
  std::size_t lastSize = ReadFile(path).size();
  int grew = 0, ticks = 0;
  RunSeconds(20, [&] {
    ++ticks;
    const std::size_t size = ReadFile(path).size();
    if (size > lastSize) ++grew;
    lastSize = size;
  });
  EXPECT_GE(grew, ticks - 2);
  ASSERT_TRUE(logs_->CloseLogs());
  const std::string after = ReadFile(path);
  ASSERT_GT(after.size(), before.size());
  EXPECT_EQ(after.substr(0, before.size()), before);
  EXPECT_TRUE(after.substr(before.size()).starts_with("; Opened Qor32 "));
}

TEST_F(DataLogsThroughReceiver, AFileAnotherProgramHoldsOrCannotOpenIsReported) {
  const std::string path = Path("held.bin");
  {
    std::ofstream(path) << "theirs";
  }
  const int fd = ::open(path.c_str(), O_RDWR);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
  EXPECT_FALSE(logs_->OpenLog(kLogBinary, true, path, Every(0)));
  EXPECT_FALSE(logs_->AnyOpen());
  EXPECT_EQ(ReadFile(path), "theirs") << "not emptied under the other program";
  EXPECT_NE(ui_.statusMessage.find("in use by another program"), std::string::npos) << ui_.statusMessage;
  ::close(fd);

  EXPECT_FALSE(logs_->OpenLog(kLogRaw, true, Path("no/such/dir/log.txt"), Every(0)));
  EXPECT_NE(ui_.statusMessage.find(std::strerror(ENOENT)), std::string::npos) << ui_.statusMessage;
  ASSERT_FALSE(ui_.Raw().empty());
  EXPECT_NE(ui_.Raw().back().find(std::strerror(ENOENT)), std::string::npos);

  // A symbolic link where the log goes is not followed: the file it points
  // at is neither emptied nor written.
  const std::string target = Path("precious.txt");
  std::ofstream(target) << "keep me";
  std::filesystem::create_symlink(target, Path("link.txt"));
  EXPECT_FALSE(logs_->OpenLog(kLogRaw, true, Path("link.txt"), Every(0)));
  EXPECT_FALSE(logs_->AnyOpen());
  EXPECT_NE(ui_.statusMessage.find("symbolic link"), std::string::npos) << ui_.statusMessage;
  EXPECT_EQ(ReadFile(target), "keep me");
}

TEST_F(DataLogsThroughReceiver, ARemovedLogEndsLoggingAtTheMinuteWithAReport) {
  const std::string path = Path("gone.txt");
  ASSERT_TRUE(logs_->OpenLog(kLogRaw, true, path, Every(0)));
  std::filesystem::remove(path);
  RunSeconds(61);
  EXPECT_FALSE(logs_->Active());
  EXPECT_NE(ui_.statusMessage.find(std::strerror(ENOENT)), std::string::npos) << ui_.statusMessage;
  EXPECT_TRUE(logs_->CloseLogs());
}

}  // namespace
}  // namespace qor32::sim

namespace qor32::sim {
namespace {

// Killed outright after writing: every line handed over is in the file.
TEST(DataLogsKilled, SigkillLosesNoLineAlreadyWritten) {
  const std::string path =
      (std::filesystem::temp_directory_path() / fmt::format("qor32-killed-{}.txt", ::getpid())).string();
  std::filesystem::remove(path);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    qor32::test::FakeClock clock;
    qor32::test::MemoryProfile profile;
    qor32::test::RecordingUiSink ui;
    CMemoryPortFactory ports;
    CReceiverEngine engine(clock, profile, ui, ports);
    CPosixLogFileSystem files;
    CDataLogs logs(engine, files, "Version 2.7.22");
    if (!logs.OpenLog(kLogRaw, true, path, {})) ::_exit(3);
    engine.State().logSecond = true;
    for (int i = 0; i < 1000; ++i) logs.WriteRawLine(fmt::format("-> line {}", i));
    ::kill(::getpid(), SIGKILL);
    ::_exit(4);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
  const auto lines = Lines(ReadFile(path));
  ASSERT_EQ(lines.size(), 1001u);
  EXPECT_TRUE(lines[0].starts_with("; Opened Qor32 Version 2.7.22 Raw Data Log at "));
  EXPECT_EQ(lines.back(), "-> line 999");
  std::filesystem::remove(path);
}

}  // namespace
}  // namespace qor32::sim
