// The desktop program as a child process on a first start against the
// virtual receiver, ended by a signal at different moments of its start:
// during the search, during the set-up and once the seconds run. A logout
// or a service manager must never leave it behind. The child has settings
// of its own (a fresh home), clock setting off by default, and inherits
// this program's seccomp clock guard.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace qor32 {
namespace {

using namespace std::chrono;
using Steady = steady_clock;

class FreshHome {
 public:
  FreshHome() {
    std::string pattern = testing::TempDir() + "qor32-home-XXXXXX";
    path_ = ::mkdtemp(pattern.data()) ? pattern : std::string();
  }
  ~FreshHome() {
    if (!path_.empty()) std::system(("rm -rf '" + path_ + "'").c_str());
  }
  // This program's environment with HOME and the XDG folders in the fresh
  // home, and Qt drawing off screen.
  std::vector<std::string> Environment() const {
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
      const std::string entry = *e;
      if (entry.starts_with("HOME=") || entry.starts_with("XDG_") || entry.starts_with("QT_QPA_PLATFORM=")) continue;
      env.push_back(entry);
    }
    for (const char* name : {"HOME=", "XDG_CONFIG_HOME=", "XDG_DATA_HOME=", "XDG_CACHE_HOME=", "XDG_RUNTIME_DIR="})
      env.push_back(name + path_);
    env.push_back("QT_QPA_PLATFORM=offscreen");
    return env;
  }
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

// The exit status, or nothing when it still runs at the deadline.
std::optional<int> WaitExit(pid_t pid, Steady::time_point deadline) {
  for (;;) {
    int status = 0;
    if (::waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    if (Steady::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(5ms);
  }
}

TEST(ProgramSignals, ASignalAtAnyMomentOfAFirstStartEndsTheProgramWithinTwoSeconds) {
  struct Moment {
    int signal;
    milliseconds after;
  };
  const Moment moments[] = {{SIGTERM, 300ms}, {SIGTERM, 1000ms}, {SIGINT, 2000ms}, {SIGTERM, 3000ms},
                            {SIGHUP, 8000ms}};
  for (const Moment& moment : moments) {
    FreshHome home;
    std::vector<std::string> env = home.Environment();
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string program = QOR32_PATH, simulate = "--simulate=M12+";
    char* argv[] = {program.data(), simulate.data(), nullptr};
    pid_t pid = -1;
    ASSERT_EQ(posix_spawn(&pid, QOR32_PATH, nullptr, nullptr, argv, envp.data()), 0);
    // The moment is a time: the program says nothing on the way.
    std::this_thread::sleep_for(moment.after);
    ASSERT_EQ(::kill(pid, moment.signal), 0);
    const auto signalled = Steady::now();
    const auto status = WaitExit(pid, signalled + 2s);
    if (!status) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
    ASSERT_TRUE(status) << strsignal(moment.signal) << " at " << moment.after.count() << " ms: still running 2 s later";
    // Through the window's close; a signal that comes before the program
    // took the signals in hand ends it by the signal's own action.
    EXPECT_TRUE(*status == 0 || *status == 128 + moment.signal) << *status << " at " << moment.after.count() << " ms";
    std::printf("%s at %lld ms: ended after %lld ms\n", strsignal(moment.signal),
                static_cast<long long>(moment.after.count()),
                static_cast<long long>(duration_cast<milliseconds>(Steady::now() - signalled).count()));
  }
}

// The desktop program started once on the simulator and once on a capture:
// neither is stored, so the next start is a first start again.
TEST(ProgramSignals, TheSimulatorAndTheReplayOfTheCommandLineAreNotStored) {
  const std::string capture = std::string(QOR32_CAPTURES_DIR) + "/garmin15x.log";
  for (const std::vector<std::string>& choice :
       {std::vector<std::string>{"--simulate=Garmin"}, std::vector<std::string>{"--replay", capture, "--replay-fast"}}) {
    FreshHome home;
    std::vector<std::string> env = home.Environment();
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> args = {QOR32_PATH};
    args.insert(args.end(), choice.begin(), choice.end());
    args.push_back("--screenshot=" + home.Path() + "/shot.png");
    args.push_back("--screenshot-after=3");
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    ASSERT_EQ(posix_spawn(&pid, QOR32_PATH, nullptr, nullptr, argv.data(), envp.data()), 0);
    const auto status = WaitExit(pid, Steady::now() + 60s);
    if (!status) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
    ASSERT_TRUE(status) << choice[0];
    EXPECT_EQ(*status, 0) << choice[0];
    std::ifstream in(home.Path() + "/VTQ Systems/Qor32.conf");
    const std::string stored{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    EXPECT_FALSE(stored.empty()) << choice[0];
    for (const char* kept : {"=Simulator", "garmin15x", "\nPort="})
      EXPECT_EQ(stored.find(kept), std::string::npos) << choice[0] << " stored " << kept << "\n" << stored;
  }
}

}  // namespace
}  // namespace qor32
