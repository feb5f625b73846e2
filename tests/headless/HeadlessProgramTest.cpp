// qor32d as a child process against the built-in virtual receiver. The child
// inherits this program's seccomp clock guard, is told never to set the clock
// and has clock setting off in its settings: the machine's clock is safe
// three times over.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <memory>
#include <iterator>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "model/MemoryProfile.h"
#include "headless/HeadlessSink.h"
#include "quality/HistoryFormat.h"
#include "support/PrometheusReader.h"
#include "headless/LinkOptions.h"
#include "model/OverrideProfile.h"
#include "link/PortSettings.h"
#include "platform/qt/QtProfile.h"
#include "receiver/RxModeSettings.h"
#include "timing/SyncSettings.h"
#include "timing/WeekRollover.h"

extern char** environ;

namespace qor32 {
namespace {

using namespace std::chrono;
using Steady = steady_clock;

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class TempDir {
 public:
  TempDir() {
    std::string pattern = testing::TempDir() + "qor32d-XXXXXX";
    path_ = ::mkdtemp(pattern.data()) ? pattern : std::string();
  }
  ~TempDir() {
    if (!path_.empty()) std::system(("rm -rf '" + path_ + "'").c_str());
  }
  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// The child with its standard output and error on pipes; qor32d unless
// another program is named.
class Child {
 public:
  explicit Child(std::vector<std::string> args, const char* program = QOR32D_PATH) {
    int out[2], err[2];
    if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
    args.insert(args.begin(), program);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (posix_spawn(&pid_, program, &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    ::close(err[1]);
    out_ = out[0];
    err_ = err[0];
  }
  ~Child() {
    if (pid_ > 0 && !exited_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (out_ >= 0) ::close(out_);
    if (err_ >= 0) ::close(err_);
  }
  bool Started() const { return pid_ > 0; }
  pid_t Pid() const { return pid_; }

  // The next line of standard output, or nothing by the deadline or at its end.
  std::optional<std::string> NextLine(Steady::time_point deadline) {
    for (;;) {
      if (const auto end = pending_.find('\n'); end != std::string::npos) {
        std::string line = pending_.substr(0, end);
        pending_.erase(0, end + 1);
        return line;
      }
      const auto left = duration_cast<milliseconds>(deadline - Steady::now()).count();
      if (left <= 0) return std::nullopt;
      pollfd p{out_, POLLIN, 0};
      if (::poll(&p, 1, static_cast<int>(left)) <= 0) continue;
      char buffer[4096];
      const ssize_t n = ::read(out_, buffer, sizeof buffer);
      if (n <= 0) return std::nullopt;
      pending_.append(buffer, static_cast<std::size_t>(n));
    }
  }

  // The exit status once it ended by the deadline.
  std::optional<int> WaitExit(Steady::time_point deadline) {
    for (;;) {
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        exited_ = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      if (Steady::now() >= deadline) return std::nullopt;
      std::this_thread::sleep_for(5ms);
    }
  }

  // Standard error written since the last call.
  std::string Stderr() {
    std::string text;
    char buffer[4096];
    ::fcntl(err_, F_SETFL, O_NONBLOCK);
    for (ssize_t n; (n = ::read(err_, buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
    return text;
  }
  // Standard error so far, kept.
  const std::string& Errors() {
    errors_ += Stderr();
    return errors_;
  }

 private:
  pid_t pid_ = -1;
  int out_ = -1;
  int err_ = -1;
  bool exited_ = false;
  std::string pending_;
  std::string errors_;
};

// Settings with clock setting off. The week-rollover correction is off
// too: the virtual receiver reports today's dates, which a build dated a year
// on would take for wrapped ones.
void WriteSafeSettings(const std::string& path) {
  CQtProfile profile(QString::fromStdString(path));
  SyncSettings sync;
  sync.mode = kSyncDisable;
  sync.Save(profile);
  profile.WriteInt(kRxSettingsSection, kWeekRolloverValue, 0);
}

TEST(Qor32d, PrintsASecondALineAndStopsCleanlyOnSigterm) {
  TempDir dir;
  const std::string settings = dir.File("qor32.ini");
  const std::string log = dir.File("raw.txt");
  WriteSafeSettings(settings);

  Child child({"--settings", settings, "--simulate=M12+", "--no-clock-set", "--log", log, "--seconds", "120"});
  ASSERT_TRUE(child.Started());
  // The clock guard came along: the child runs under a seccomp filter.
  EXPECT_THAT(ReadFile("/proc/" + std::to_string(child.Pid()) + "/status"), testing::HasSubstr("Seccomp:\t2"));

  // "2026-12-13 19:30:01 UTC  pc-utc     +0.123 ms  fix 3D    sats  8  locked    pps  off"
  const std::regex statusLine(
      R"((\d{4}-\d\d-\d\d \d\d:\d\d:\d\d) UTC  pc-utc +[+-]\d+\.\d{3} ms  fix (none|0D|2D|3D) +sats +(\d+|-)  (locked|unlocked) +(pps|msg)  off)");
  // While the set-up holds the receiver's seconds back, or the receiver has
  // yet to send its first after it: the PC's second.
  const std::regex waitingLine(
      R"((\d{4}-\d\d-\d\d \d\d:\d\d:\d\d) UTC  (setting up|no second from the receiver).*)");
  const auto deadline = Steady::now() + 90s;
  const auto parse = [](const std::string& text) {
    std::tm tm{};
    ::strptime(text.c_str(), "%Y-%m-%d %H:%M:%S", &tm);
    return ::timegm(&tm);
  };
  int lines = 0, fromTick = 0, threeD = 0;
  std::time_t lastTickLabel = 0, lastLineAt = 0;
  while (lines < 20) {
    const auto line = child.NextLine(deadline);
    ASSERT_TRUE(line) << "status lines so far: " << lines << "\n" << child.Stderr();
    std::smatch m;
    // No second goes without a line, set-up or not.
    if (std::regex_match(*line, m, waitingLine)) {
      const std::time_t second = parse(m[1]);
      if (lastLineAt != 0) EXPECT_LE(second - lastLineAt, 2) << *line;
      lastLineAt = second;
      continue;
    }
    ASSERT_TRUE(std::regex_match(*line, m, statusLine)) << *line;
    if (lastLineAt != 0) EXPECT_LE(parse(m[1]) - lastLineAt, 2) << *line;
    lastLineAt = parse(m[1]);
    ++lines;
    threeD += m[2] == "3D";
    // Once the 1PPS edges mark the seconds (the set-up over), one line a
    // second, each a second after the one before.
    if (m[5] != "pps") continue;
    const std::time_t label = parse(m[1]);
    if (fromTick++ > 0) EXPECT_EQ(label - lastTickLabel, 1) << *line;
    lastTickLabel = label;
  }
  EXPECT_GT(fromTick, 10);
  EXPECT_GT(threeD, 10);

  ASSERT_EQ(::kill(child.Pid(), SIGTERM), 0);
  const auto stopped = child.WaitExit(Steady::now() + 1s);
  ASSERT_TRUE(stopped) << "still running a second after SIGTERM";
  EXPECT_EQ(*stopped, 0) << child.Stderr();

  const std::string written = ReadFile(log);
  EXPECT_THAT(written, testing::HasSubstr("-> "));
  ASSERT_FALSE(written.empty());
  std::string lastLine = written.substr(0, written.find_last_not_of('\n') + 1);
  lastLine = lastLine.substr(lastLine.rfind('\n') + 1);
  EXPECT_THAT(lastLine, testing::StartsWith("; Closed ")) << lastLine;
  EXPECT_THAT(child.Stderr(), testing::Not(testing::HasSubstr("System Time")));
}

// The end of the run closes a "Rinex Data" log while the link still runs:
// the commands that switch the receiver's measurements off go out.
TEST(Qor32d, ARinexLogOpenAtTheEndSwitchesTheMeasurementsOff) {
  TempDir dir;
  const std::string settings = dir.File("qor32.ini");
  WriteSafeSettings(settings);
  Child child({"--settings", settings, "--simulate=M12+", "--no-clock-set", "--raw", "--log", dir.File("rinex.bin"),
               "--log-kind", "rinex", "--seconds", "25"});
  ASSERT_TRUE(child.Started());
  std::vector<std::string> echoes;
  const auto deadline = Steady::now() + 60s;
  while (const auto line = child.NextLine(deadline))
    if (line->starts_with("<- @@Eg") || line->starts_with("<- @@Bi")) echoes.push_back(line->substr(3, 8));
  const auto stopped = child.WaitExit(Steady::now() + 5s);
  ASSERT_TRUE(stopped);
  EXPECT_EQ(*stopped, 0) << child.Stderr();
  // Off in the set-up, on when the log opened, off again when the run ended.
  EXPECT_EQ(echoes, (std::vector<std::string>{"@@Eg<00>", "@@Bi<00>", "@@Eg<01>", "@@Bi<01>", "@@Eg<00>",
                                              "@@Bi<00>"}));
}

TEST(Qor32d, SaysWhenNoReceiverWasFound) {
  TempDir dir;
  const std::string settings = dir.File("qor32.ini");
  WriteSafeSettings(settings);
  {
    CQtProfile profile(QString::fromStdString(settings));
    profile.WriteString(kGpsInterfaceSection, "COM Ports", "ttyQOR32-absent");
    profile.WriteString(kGpsInterfaceSection, "Port", "ttyQOR32-absent");
    profile.WriteString(kGpsInterfaceSection, "QOR Mode", "Motorola Binary");
  }
  Child child({"--settings", settings, "--no-clock-set", "--seconds", "2"});
  ASSERT_TRUE(child.Started());
  const auto status = child.WaitExit(Steady::now() + 20s);
  ASSERT_TRUE(status);
  EXPECT_EQ(*status, 2);
  const std::string errors = child.Stderr();
  EXPECT_THAT(errors, testing::HasSubstr("GPS Receiver not found."));
  // The port tried is named, so that a wrong stored one shows.
  EXPECT_THAT(errors, testing::HasSubstr("no receiver was found on /dev/ttyQOR32-absent (Motorola Binary"));
}

// --simulate and --replay stand for their run only, as the link options do:
// a later run on the same store does not hand virtual or recorded time on.
TEST(Qor32d, TheSimulatorAndTheReplayHoldForTheirRunOnly) {
  const std::string capture = std::string(QOR32_CAPTURES_DIR) + "/garmin15x.log";
  for (const std::vector<std::string>& choice :
       {std::vector<std::string>{"--simulate=Garmin"}, std::vector<std::string>{"--replay", capture, "--replay-fast"}}) {
    TempDir dir;
    const std::string settings = dir.File("qor32.ini");
    WriteSafeSettings(settings);
    std::vector<std::string> args = {"--settings", settings, "--no-clock-set", "--seconds", "3"};
    args.insert(args.end(), choice.begin(), choice.end());
    {
      Child first(args);
      ASSERT_TRUE(first.Started());
      const auto status = first.WaitExit(Steady::now() + 30s);
      ASSERT_TRUE(status) << choice[0];
      EXPECT_EQ(*status, 0) << choice[0] << "\n" << first.Stderr();
    }
    const std::string stored = ReadFile(settings);
    EXPECT_THAT(stored, testing::Not(testing::HasSubstr("Simulator"))) << choice[0] << "\n" << stored;
    EXPECT_THAT(stored, testing::Not(testing::HasSubstr("Replay"))) << choice[0] << "\n" << stored;

    Child second({"--settings", settings, "--no-clock-set", "--seconds", "3"});
    ASSERT_TRUE(second.Started());
    // No second of a receiver: only the lines of the link's state.
    while (const auto line = second.NextLine(Steady::now() + 30s))
      EXPECT_THAT(*line, testing::Not(testing::HasSubstr("pc-utc"))) << choice[0];
    const auto status = second.WaitExit(Steady::now() + 30s);
    ASSERT_TRUE(status) << choice[0];
    EXPECT_EQ(*status, 2) << choice[0];
    const std::string errors = second.Stderr();
    EXPECT_THAT(errors, testing::HasSubstr("no receiver was found on /dev/")) << choice[0] << "\n" << errors;
  }
}

TEST(Qor32d, RefusesABadCommandLine) {
  for (const auto& args : std::vector<std::vector<std::string>>{
           {"--simulate=NoSuchModel"},
           {"--seconds", "0"},
           {"--log-every", "7"},
           {"--frobnicate"},
           {"--stats-every", "0"},
           {"--stats"},
           {"--history", "h", "--no-history"},
           {"--settings", "/nonexistent-qor32/qor32.ini"},
           {"--port", "../etc/passwd"},
           {"--port", "Simulator"},
           {"--port"},
           {"--tcp", "1.2.3"},
           {"--type", "Trimble"},
           {"--rate", "1234"},
           {"--pps-line", "ri"},
           {"--pps-device", "/dev/sda"},
           {"--port", "ttyS0", "--tcp", "127.0.0.1:9761"},
           {"--pps-line", "dcd", "--pps-device", "/dev/pps0"},
           {"--simulate", "--port", "ttyS0"}}) {
    Child child(args);
    ASSERT_TRUE(child.Started());
    const auto status = child.WaitExit(Steady::now() + 10s);
    ASSERT_TRUE(status) << args[0];
    EXPECT_EQ(*status, 1) << args[0];
    EXPECT_THAT(child.Stderr(), testing::StartsWith("qor32d: ")) << args[0];
  }
}

// The time quality of each second: the statistics file for node_exporter
// replaced whole each second while it runs, and the seconds in the history
// file when it stops; a history of another program is left alone.
TEST(Qor32d, WritesTheStatisticsFileAndKeepsTheHistory) {
  TempDir dir;
  const std::string settings = dir.File("qor32.ini");
  const std::string stats = dir.File("qor32.prom");
  const std::string history = dir.File("data/time-quality.history");
  WriteSafeSettings(settings);

  Child child({"--settings", settings, "--simulate=M12+", "--no-clock-set", "--history", history, "--stats", stats,
               "--stats-every", "1", "--seconds", "120"});
  ASSERT_TRUE(child.Started());
  const auto deadline = Steady::now() + 90s;
  int pps = 0;
  while (pps < 12) {
    const auto line = child.NextLine(deadline);
    ASSERT_TRUE(line) << child.Stderr();
    pps += line->find("  pps  ") != std::string::npos;
  }
  std::this_thread::sleep_for(1500ms);  // one more write of the file
  test::PrometheusExposition exposition;
  std::string error;
  ASSERT_TRUE(test::ReadPrometheusText(ReadFile(stats), exposition, &error)) << error << "\n" << ReadFile(stats);
  EXPECT_EQ(exposition.Value("qor32_link_up"), 1);
  EXPECT_EQ(exposition.Value("qor32_pps_present"), 1);
  EXPECT_EQ(exposition.Value("qor32_fix_dimension"), 3);
  EXPECT_GE(exposition.Value("qor32_satellites_used").value_or(0), 4);
  EXPECT_LT(std::abs(exposition.Value("qor32_pc_offset_seconds").value_or(1)), 0.01);
  EXPECT_GE(exposition.Value("qor32_samples_total").value_or(0), 12);
  EXPECT_EQ(exposition.Value(R"(qor32_exported_samples_total{kind="shm"})"), 0);
  EXPECT_TRUE(exposition.Value(R"(qor32_adev{tau="1"})"));

  ASSERT_EQ(::kill(child.Pid(), SIGTERM), 0);
  const auto stopped = child.WaitExit(Steady::now() + 5s);
  ASSERT_TRUE(stopped);
  EXPECT_EQ(*stopped, 0) << child.Stderr();
  // Stopped: the link is down as far as the dashboard knows.
  ASSERT_TRUE(test::ReadPrometheusText(ReadFile(stats), exposition, &error)) << error;
  EXPECT_EQ(exposition.Value("qor32_link_up"), 0);
  const std::string bytes = ReadFile(history);
  const HistoryContents contents =
      ReadHistory(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), history);
  ASSERT_EQ(contents.verdict, HistoryContents::Verdict::Good);
  EXPECT_EQ(contents.validBytes, bytes.size());
  EXPECT_GE(contents.seconds.size(), 12u);
  int edges = 0;
  for (const QualitySample& s : contents.seconds) edges += s.Edge();
  EXPECT_GE(edges, 12);
  EXPECT_FALSE(contents.minutes.empty());

  // Another program's file in its place: refused, untouched, said once.
  const std::string foreign = "not a history\n";
  std::ofstream(history, std::ios::trunc) << foreign;
  Child second({"--settings", settings, "--simulate=M12+", "--no-clock-set", "--history", history, "--seconds", "3"});
  ASSERT_TRUE(second.Started());
  ASSERT_TRUE(second.WaitExit(Steady::now() + 30s));
  EXPECT_THAT(second.Stderr(), testing::HasSubstr(history + " is not a Qor32 time quality history; it is left as it "
                                                             "is (move it away to start a new history); no history "
                                                             "is kept this run"));
  EXPECT_EQ(ReadFile(history), foreign);
}

// A directory or a missing file where a file is wanted is said, with exit
// status 1, by every program; none of them aborts.
TEST(Qor32d, ThePathsOfTheCommandLineAreCheckedBeforeAnythingStarts) {
  TempDir dir;
  const std::string settings = dir.File("qor32.ini");
  WriteSafeSettings(settings);
  const std::string folder = testing::TempDir();
  const struct {
    const char* program;
    std::vector<std::string> args;
    const char* says;
  } cases[] = {
      {QOR32_DECODE_PATH, {"--type", "oncore", folder}, "is a directory"},
      {QOR32_DECODE_PATH, {dir.File("absent.log")}, "No such file or directory"},
      {QOR32D_PATH, {"--settings", folder}, "is a directory"},
      {QOR32D_PATH, {"--settings", settings, "--log", folder}, "is a directory"},
      {QOR32D_PATH, {"--settings", settings, "--replay", folder}, "is a directory"},
      {QOR32D_PATH, {"--settings", settings, "--replay", dir.File("absent.log")}, "No such file or directory"},
  };
  for (const auto& c : cases) {
    Child child(c.args, c.program);
    ASSERT_TRUE(child.Started());
    const auto status = child.WaitExit(Steady::now() + 10s);
    ASSERT_TRUE(status) << c.args.back();
    EXPECT_EQ(*status, 1) << c.program << " " << c.args.back();
    EXPECT_THAT(child.Stderr(), testing::HasSubstr(c.says)) << c.program << " " << c.args.back();
  }
}

// The first start of a virtual receiver, cut by SIGTERM at its different
// moments: the identification probe, the start, middle and end of the
// set-up's dialogue. The moments are found in the raw data lines, not in
// elapsed time.
TEST(Qor32d, EndsWithinTwoSecondsOfASignalAtAnyMomentOfAFirstStart) {
  const char* moments[] = {"<- @@Cj", "<- @@Cg", "<- @@Bn", "-> @@Gc"};
  for (const char* moment : moments) {
    TempDir dir;
    const std::string settings = dir.File("qor32.ini");
    WriteSafeSettings(settings);
    Child child({"--settings", settings, "--simulate=M12+", "--no-clock-set", "--raw"});
    ASSERT_TRUE(child.Started());
    const auto deadline = Steady::now() + 60s;
    bool reached = false;
    while (!reached) {
      const auto line = child.NextLine(deadline);
      ASSERT_TRUE(line) << "never reached " << moment;
      reached = line->starts_with(moment);
    }
    ASSERT_EQ(::kill(child.Pid(), SIGTERM), 0);
    const auto signalled = Steady::now();
    const auto status = child.WaitExit(signalled + 2s);
    ASSERT_TRUE(status) << "still running 2 s after SIGTERM at " << moment;
    std::printf("SIGTERM at \"%s\": ended after %lld ms\n", moment,
                static_cast<long long>(duration_cast<milliseconds>(Steady::now() - signalled).count()));
  }
}

// The receiver on a TCP/IP link that goes away for five seconds, as a user
// meets it: qor32-sim stopped and started again on the same port. qor32d
// says the loss once, prints a "link lost" line a second meanwhile, says
// once that the link is back and resumes the receiver's seconds.
TEST(Qor32d, ResumesItsSecondsWhenItsTcpReceiverComesBack) {
  TempDir dir;
  const std::string settings = dir.File("qor32.ini");
  WriteSafeSettings(settings);
  auto simulator = std::make_unique<Child>(std::vector<std::string>{"--model=M12+", "--tcp=0"}, QOR32_SIM_PATH);
  const auto where = simulator->NextLine(Steady::now() + 10s);  // "127.0.0.1:PORT"
  ASSERT_TRUE(where);
  const std::string port = where->substr(where->rfind(':') + 1);
  Child child({"--settings", settings, "--tcp", *where, "--no-clock-set"});
  ASSERT_TRUE(child.Started());

  const std::regex receiverSecond(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d UTC  pc-utc .*)");
  const std::regex lostSecond(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d UTC  link lost)");
  const std::regex silentSecond(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d UTC  no second from the receiver  .*)");
  auto waitForReceiverSeconds = [&](int count, Steady::time_point deadline) {
    for (int seen = 0; seen < count;) {
      const auto line = child.NextLine(deadline);
      if (!line) return false;
      seen += std::regex_match(*line, receiverSecond);
    }
    return true;
  };
  ASSERT_TRUE(waitForReceiverSeconds(3, Steady::now() + 60s)) << child.Errors();

  ASSERT_EQ(::kill(simulator->Pid(), SIGTERM), 0);
  ASSERT_TRUE(simulator->WaitExit(Steady::now() + 5s));
  simulator.reset();
  const auto gone = Steady::now();
  int lostLines = 0;
  for (auto line = child.NextLine(gone + 5s); line; line = child.NextLine(gone + 5s)) {
    lostLines += std::regex_match(*line, lostSecond);
    // A second the engine has not put out yet is said by qor32d itself.
    EXPECT_TRUE(std::regex_match(*line, lostSecond) || std::regex_match(*line, receiverSecond) ||
                std::regex_match(*line, silentSecond))
        << *line;
  }
  EXPECT_GE(lostLines, 3);

  simulator = std::make_unique<Child>(std::vector<std::string>{"--model=M12+", "--tcp=" + port}, QOR32_SIM_PATH);
  ASSERT_TRUE(simulator->NextLine(Steady::now() + 10s));
  const auto back = Steady::now();
  ASSERT_TRUE(waitForReceiverSeconds(1, back + 30s)) << child.Errors();
  std::printf("seconds again %lld ms after the receiver came back, %d \"link lost\" lines meanwhile\n",
              static_cast<long long>(duration_cast<milliseconds>(Steady::now() - back).count()), lostLines);
  ASSERT_TRUE(waitForReceiverSeconds(3, Steady::now() + 10s));

  const std::string& errors = child.Errors();
  const std::string lost = "qor32d: Receiver link lost: TCP/IP " + *where + " - the other end closed the link\n";
  const auto count = [&](const std::string& text) {
    int n = 0;
    for (auto at = errors.find(text); at != std::string::npos; at = errors.find(text, at + 1)) ++n;
    return n;
  };
  EXPECT_EQ(count(lost), 1) << errors;
  EXPECT_EQ(count("qor32d: Receiver link restored\n"), 1) << errors;

  ASSERT_EQ(::kill(child.Pid(), SIGTERM), 0);
  const auto status = child.WaitExit(Steady::now() + 2s);
  ASSERT_TRUE(status);
  EXPECT_EQ(*status, 0);
}

TEST(Qor32d, LinkOptionsAreCheckedAndStandForTheRunOnly) {
  LinkOptions options;
  EXPECT_EQ(TakePortOption("/dev/serial/by-id/usb-FTDI_FT232R-if00-port0", options), "");
  EXPECT_EQ(options.port, "serial/by-id/usb-FTDI_FT232R-if00-port0");
  EXPECT_EQ(TakePortOption("ttyS0", options), "");
  EXPECT_THAT(TakePortOption("/etc/passwd", options), testing::HasSubstr("--port /etc/passwd: "));
  EXPECT_EQ(TakeTypeOption("Motorola Binary", options), "");
  EXPECT_THAT(TakeTypeOption("Trimble", options), testing::HasSubstr("\"Garmin NMEA\""));
  EXPECT_EQ(TakeRateOption("4800", options), "");
  EXPECT_EQ(options.rateIndex, 3);
  EXPECT_THAT(TakeRateOption("4800x", options), testing::HasSubstr("115200"));
  EXPECT_EQ(TakePpsLineOption("dcd", options), "");
  EXPECT_EQ(options.ppsLine, 1);
  EXPECT_EQ(TakePpsDeviceOption("/dev/pps1", options), "");
  EXPECT_EQ(options.ppsDevice, "pps1");
  EXPECT_NE(TakePpsDeviceOption("/dev/pps", options), "");
  EXPECT_NE(TakeTcpOption("localhost:99999", options), "");
  CMemoryProfile empty;
  COverrideProfile emptyRun(empty);
  EXPECT_EQ(ApplyLinkOptions(options, emptyRun), "--pps-line and --pps-device exclude each other");

  CMemoryProfile store;
  store.WriteString(kGpsInterfaceSection, "Port", "ttyUSB0");
  store.WriteString(kGpsInterfaceSection, "COM Ports", "ttyUSB0");
  store.WriteString(kGpsInterfaceSection, "QOR Mode", "Garmin NMEA");
  COverrideProfile run(store);
  LinkOptions tcp;
  EXPECT_THAT(ApplyLinkOptions(LinkOptions{.port = "TCP/IP"}, run), testing::HasSubstr("needs --tcp"));
  ASSERT_EQ(TakeTcpOption("127.0.0.1:9761", tcp), "");
  ASSERT_EQ(TakePpsLineOption("none", tcp), "");
  ASSERT_EQ(ApplyLinkOptions(tcp, run), "");
  PortSettings settings;
  settings.Load(run);
  EXPECT_EQ(settings.portName, "TCP/IP");
  EXPECT_EQ(settings.tcpAddress, "127.0.0.1:9761");
  EXPECT_EQ(settings.receiverTypeName, "Search");  // a link named without a type
  EXPECT_EQ(settings.rateIndex, 3);                // with the rate the port dialog gives it
  EXPECT_EQ(settings.ppsLineIndex, 0);
  // What the search finds is kept for the run, not stored.
  run.WriteString(kGpsInterfaceSection, "QOR Mode", "Motorola Binary");
  EXPECT_EQ(run.GetString(kGpsInterfaceSection, "QOR Mode", ""), "Motorola Binary");
  EXPECT_EQ(store.GetString(kGpsInterfaceSection, "QOR Mode", ""), "Garmin NMEA");
  EXPECT_EQ(store.GetString(kGpsInterfaceSection, "Port", ""), "ttyUSB0");
  EXPECT_FALSE(store.Has(kGpsInterfaceSection, "QOR TCP/IP Address"));
}

// A value kept for the run reads the store until the program writes it;
// the port dialog's OK hands the run's values to the store.
TEST(Qor32d, ValuesKeptForTheRunReachTheStoreOnlyWhenCommitted) {
  CMemoryProfile store;
  store.WriteString(kGpsInterfaceSection, "Port", "ttyUSB0");
  COverrideProfile run(store);
  run.KeepForRun(kGpsInterfaceSection, "Port");
  run.KeepForRun(kGpsInterfaceSection, "Simulator Model");
  EXPECT_EQ(run.GetString(kGpsInterfaceSection, "Port", ""), "ttyUSB0");
  EXPECT_EQ(run.GetString(kGpsInterfaceSection, "Simulator Model", "none"), "none");
  run.WriteString(kGpsInterfaceSection, "Port", "Simulator");
  run.WriteString(kGpsInterfaceSection, "QOR Mode", "Garmin NMEA");  // not kept: stored at once
  EXPECT_EQ(run.GetString(kGpsInterfaceSection, "Port", ""), "Simulator");
  EXPECT_EQ(store.GetString(kGpsInterfaceSection, "Port", ""), "ttyUSB0");
  EXPECT_EQ(store.GetString(kGpsInterfaceSection, "QOR Mode", ""), "Garmin NMEA");
  EXPECT_FALSE(store.Has(kGpsInterfaceSection, "Simulator Model"));

  run.WriteString(kGpsInterfaceSection, "Port", "ttyACM0");
  run.Commit(kGpsInterfaceSection);
  EXPECT_EQ(store.GetString(kGpsInterfaceSection, "Port", ""), "ttyACM0");
  EXPECT_FALSE(store.Has(kGpsInterfaceSection, "Simulator Model"));  // never written: nothing to keep
  run.WriteString(kGpsInterfaceSection, "Port", "ttyS1");
  EXPECT_EQ(store.GetString(kGpsInterfaceSection, "Port", ""), "ttyS1");
}

TEST(Qor32d, StatusLineFormat) {
  SecondStatus second;
  second.label = sys_days{2026y / December / 13} + 19h + 30min + 1s;
  second.pcMinusUtcNs = 123'456;
  second.fromTick = true;
  second.fixDimension = 3;
  second.satellitesUsed = 8;
  second.locked = true;
  second.handOff = ClockHandOff::Set;
  EXPECT_EQ(StatusLine(second),
            "2026-12-13 19:30:01 UTC  pc-utc     +0.123 ms  fix 3D    sats  8  locked    pps  set");
  second.pcMinusUtcNs = -2'500'000'000;
  second.fromTick = false;
  second.fixDimension = 0;
  second.satellitesUsed = -1;
  second.locked = false;
  second.handOff = ClockHandOff::Export;
  second.gate = SecondGate::NoEdge;
  EXPECT_EQ(StatusLine(second),
            "2026-12-13 19:30:01 UTC  pc-utc  -2500.000 ms  fix none  sats  -  unlocked  msg  export  "
            "not used: no 1PPS edge");
  // With neither, nothing is kept from anything.
  second.handOff = ClockHandOff::Off;
  EXPECT_EQ(StatusLine(second), "2026-12-13 19:30:01 UTC  pc-utc  -2500.000 ms  fix none  sats  -  unlocked  msg  off");
  second.linkLost = true;
  EXPECT_EQ(StatusLine(second), "2026-12-13 19:30:01 UTC  link lost");
  EXPECT_EQ(WaitingLine(second.label, true, "Initialization: Searching for GPS Receiver..."),
            "2026-12-13 19:30:01 UTC  setting up  Initialization: Searching for GPS Receiver...");
  EXPECT_EQ(WaitingLine(second.label, false, ""), "2026-12-13 19:30:01 UTC  no second from the receiver");
}

// Standard output and error as the sink writes them.
struct CapturedStreams {
  CapturedStreams() : out(open_memstream(&outText, &outSize)), err(open_memstream(&errText, &errSize)) {}
  ~CapturedStreams() {
    std::fclose(out);
    std::fclose(err);
    std::free(outText);
    std::free(errText);
  }
  std::string Out() { std::fflush(out); return std::string(outText, outSize); }
  std::string Err() { std::fflush(err); return std::string(errText, errSize); }
  char* outText = nullptr;
  std::size_t outSize = 0;
  char* errText = nullptr;
  std::size_t errSize = 0;
  std::FILE* out;
  std::FILE* err;
};

TEST(Qor32d, SinkPutsEachThingWhereItBelongs) {
  SecondStatus second;
  for (const bool raw : {false, true}) {
    second.label = sys_days{2026y / December / 13} + 19h;
    CapturedStreams streams;
    CHeadlessSink sink(streams.out, streams.err, raw);
    sink.AppendRawData("-> @@Ha...");
    sink.SetSecondStatus(second);
    second.fixDimension = 3;
    sink.SetSecondStatus(second);  // the same second once more: no second line
    second.label += 1s;
    sink.SetSecondStatus(second);
    sink.ShowMessage(MessageIcon::Warning, "GPS Receiver not found.  Go to the menu and select\nEdit/Set Serial Port.");
    sink.ReportLink("Receiver link lost: /dev/ttyUSB0 - Input/output error");
    SecondStatus lost;
    lost.label = second.label;
    lost.linkLost = true;
    sink.SetSecondStatus(lost);  // the PC's second, though the receiver had it already
    const std::string out = streams.Out();
    EXPECT_EQ(out.find("-> @@Ha...") != std::string::npos, raw) << out;
    EXPECT_EQ(sink.SecondsShown(), 2);  // the receiver's seconds only
    EXPECT_THAT(out, testing::HasSubstr("19:00:00 UTC"));
    EXPECT_THAT(out, testing::HasSubstr("19:00:01 UTC  pc-utc"));
    EXPECT_THAT(out, testing::HasSubstr("19:00:01 UTC  link lost"));
    EXPECT_EQ(streams.Err(),
              "qor32d: warning: GPS Receiver not found.  Go to the menu and select\n    Edit/Set Serial Port.\n"
              "qor32d: Receiver link lost: /dev/ttyUSB0 - Input/output error\n");
    EXPECT_FALSE(sink.OutputClosed());
  }

  // A reader that went away.
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  ::close(fds[0]);
  const auto previous = std::signal(SIGPIPE, SIG_IGN);
  std::FILE* out = ::fdopen(fds[1], "w");
  CHeadlessSink sink(out, stderr, false);
  sink.SetSecondStatus(second);
  EXPECT_TRUE(sink.OutputClosed());
  std::fclose(out);
  std::signal(SIGPIPE, previous);
}

}  // namespace
}  // namespace qor32
