// qor32d --simulate serving gpsd's protocol, read by gpsd's own Python
// client library (Debian's python3-gps, which scripts/deps.sh --tests
// installs without the daemon): a three-dimensional fix near the virtual
// site with the satellites used, and NMEA sentences with correct checksums.
// The server listens on a port the system chose, which qor32d names on
// standard error, so that parallel runs never meet.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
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

#include "platform/qt/QtProfile.h"
#include "receiver/RxModeSettings.h"
#include "sim/SkyModel.h"
#include "timing/SyncSettings.h"
#include "timing/WeekRollover.h"

extern char** environ;

namespace qor32 {
namespace {

using namespace std::chrono;
using Steady = steady_clock;

// The library is Debian's, so the interpreter must be too: a python3 of
// another make first on the PATH would not find it.
constexpr const char* kDebianPython = "/usr/bin/python3";

// A child program with its standard output and error read into strings.
class Program {
 public:
  explicit Program(std::vector<std::string> args) {
    int out[2], err[2];
    if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    ::close(err[1]);
    out_ = out[0];
    err_ = err[0];
  }
  ~Program() {
    if (pid_ > 0 && !exited_) {
      ::kill(pid_, SIGTERM);
      if (!WaitExit(Steady::now() + 3s)) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
      }
    }
    ::close(out_);
    ::close(err_);
  }
  bool Started() const { return pid_ > 0; }

  // Reads what both streams have now, waiting up to waitMs for something.
  void Pump(int waitMs) {
    pollfd p[2] = {{out_, POLLIN, 0}, {err_, POLLIN, 0}};
    if (::poll(p, 2, waitMs) <= 0) return;
    char buffer[4096];
    for (int i = 0; i < 2; ++i) {
      if (!(p[i].revents & (POLLIN | POLLHUP))) continue;
      const ssize_t n = ::read(p[i].fd, buffer, sizeof buffer);
      if (n > 0) (i == 0 ? out : err).append(buffer, static_cast<std::size_t>(n));
    }
  }
  std::optional<int> WaitExit(Steady::time_point deadline) {
    for (;;) {
      Pump(10);
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        exited_ = true;
        for (int i = 0; i < 10; ++i) Pump(0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      if (Steady::now() >= deadline) return std::nullopt;
    }
  }

  std::string out;
  std::string err;

 private:
  pid_t pid_ = -1;
  int out_ = -1;
  int err_ = -1;
  bool exited_ = false;
};

class GpsdClients : public testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = testing::TempDir() + "qor32d-gpsd-XXXXXX";
    ASSERT_TRUE(::mkdtemp(pattern.data()));
    dir_ = pattern;
    settings_ = dir_ + "/qor32.ini";
    // Clock setting off; the week-rollover correction off, as the virtual
    // receiver reports today's dates.
    CQtProfile profile(QString::fromStdString(settings_));
    SyncSettings sync;
    sync.mode = kSyncDisable;
    sync.Save(profile);
    profile.WriteInt(kRxSettingsSection, kWeekRolloverValue, 0);
  }
  void TearDown() override { std::system(("rm -rf '" + dir_ + "'").c_str()); }

  // qor32d with its gpsd server on a free port; the port, once it says.
  std::optional<unsigned> StartServer(Program& qor32d) {
    const std::regex serving(R"(serving gpsd clients on 127\.0\.0\.1:(\d+))");
    const auto deadline = Steady::now() + 20s;
    while (Steady::now() < deadline) {
      qor32d.Pump(50);
      std::smatch m;
      if (std::regex_search(qor32d.err, m, serving)) return static_cast<unsigned>(std::stoul(m[1]));
    }
    return std::nullopt;
  }

  std::vector<std::string> Qor32d() const {
    return {QOR32D_PATH, "--settings", settings_, "--simulate=M12+", "--no-clock-set", "--gpsd", "127.0.0.1:0",
            "--seconds", "150"};
  }

  static std::string Script() { return std::string(QOR32_SOURCE_DIR) + "/tests/headless/gpsd_client_check.py"; }

  std::string dir_;
  std::string settings_;
};

TEST_F(GpsdClients, TheClientLibraryReadsAThreeDimensionalFixAndTheUsedSatellites) {
  Program qor32d(Qor32d());
  ASSERT_TRUE(qor32d.Started());
  const auto port = StartServer(qor32d);
  ASSERT_TRUE(port) << qor32d.err;

  const sim::SimPosition site;
  Program client({kDebianPython, Script(), "json", std::to_string(*port), std::to_string(site.latitudeDeg),
                  std::to_string(site.longitudeDeg)});
  ASSERT_TRUE(client.Started());
  const auto status = client.WaitExit(Steady::now() + 90s);
  ASSERT_TRUE(status) << client.out << client.err;
  ASSERT_NE(*status, 2) << client.out;  // the library is missing
  EXPECT_EQ(*status, 0) << client.out << client.err << "\nqor32d:\n" << qor32d.err;
  EXPECT_THAT(client.out, testing::HasSubstr("version: ('2.7.22', 3, 14)"));
  std::printf("%s", client.out.c_str());
}

TEST_F(GpsdClients, NmeaWatchersGetEachSentenceWithItsChecksum) {
  Program qor32d(Qor32d());
  ASSERT_TRUE(qor32d.Started());
  const auto port = StartServer(qor32d);
  ASSERT_TRUE(port) << qor32d.err;

  Program client({kDebianPython, Script(), "nmea", std::to_string(*port)});
  ASSERT_TRUE(client.Started());
  const auto status = client.WaitExit(Steady::now() + 90s);
  ASSERT_TRUE(status) << client.out << client.err;
  ASSERT_NE(*status, 2) << client.out;
  EXPECT_EQ(*status, 0) << client.out << client.err << "\nqor32d:\n" << qor32d.err;
  std::printf("%s", client.out.c_str());
}

TEST_F(GpsdClients, ABadAddressOrABusyPortStopsQor32dWithItsReason) {
  for (const std::string& address : {std::string("host.example:2947"), std::string("70000")}) {
    Program qor32d({QOR32D_PATH, "--settings", settings_, "--simulate", "--no-clock-set", "--gpsd", address});
    const auto status = qor32d.WaitExit(Steady::now() + 10s);
    ASSERT_TRUE(status);
    EXPECT_EQ(*status, 1);
    EXPECT_THAT(qor32d.err, testing::HasSubstr("--gpsd " + address + ": ")) << qor32d.err;
  }
  Program first(Qor32d());
  const auto port = StartServer(first);
  ASSERT_TRUE(port) << first.err;
  Program second({QOR32D_PATH, "--settings", dir_ + "/second.ini", "--simulate", "--no-clock-set", "--gpsd",
                  "127.0.0.1:" + std::to_string(*port)});
  const auto status = second.WaitExit(Steady::now() + 10s);
  ASSERT_TRUE(status);
  EXPECT_EQ(*status, 1);
  EXPECT_THAT(second.err, testing::HasSubstr("Address already in use"));
}

}  // namespace
}  // namespace qor32
