// The command-line tools on inputs made to exhaust them, run as a user runs
// them: qor32-decode on 300 MB of zeros and on one 300 MB note line, and
// qor32-adev asked for averaging factors far beyond its data and given a
// line of megabytes. Each ends with its answer in a bounded memory (the
// child's peak resident size, as the kernel counts it) and says a bad line
// in a few words.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/TempDir.h"

extern char** environ;

namespace qor32 {
namespace {

using test::TempDir;

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A file of `head` followed by zeros up to `size` bytes, sparse.
void MakeFile(const std::string& path, const std::string& head, off_t size) {
  std::ofstream(path, std::ios::binary) << head;
  ASSERT_EQ(::truncate(path.c_str(), size), 0);
}

struct ToolRun {
  int status = -1;
  long peakKb = 0;  // the child's largest resident size
  std::string out, err;
};

// The tool with its output and errors in files, waited for with its usage.
ToolRun RunTool(const std::vector<std::string>& args, const TempDir& dir) {
  const std::string out = dir.File("stdout"), err = dir.File("stderr");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  ToolRun run;
  pid_t pid = 0;
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) return run;
  posix_spawn_file_actions_destroy(&actions);
  rusage usage{};
  int status = 0;
  if (::wait4(pid, &status, 0, &usage) != pid) return run;
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  run.peakKb = usage.ru_maxrss;
  run.out = ReadFile(out);
  run.err = ReadFile(err);
  return run;
}

constexpr off_t k300Mb = off_t{300} << 20;
// What the tools need for themselves and a capture's pieces; the inputs are
// ten times that and more.
constexpr long kBoundKb = 32 * 1024;

TEST(QorDecodeOnHostileInput, ZerosAndAHugeNoteLineAreDecodedInBoundedMemory) {
  TempDir dir("qor32-tools");
  struct Case {
    const char* name;
    std::string head;
  };
  const Case cases[] = {{"300 MB of zeros", ""}, {"one note line of 300 MB", "# Date: 2026-11-30 and then "}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string input = dir.File("capture");
    MakeFile(input, c.head, k300Mb);
    const ToolRun run = RunTool({QOR32_DECODE_PATH, input}, dir);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_LT(run.peakKb, kBoundKb);
    EXPECT_EQ(run.err, "");
  }
}

TEST(QorAdevOnHostileInput, FactorsBeyondTheDataAndAHugeLineCostNoMemory) {
  TempDir dir("qor32-tools");
  const std::string data = dir.File("phase");
  std::ofstream(data) << "1e-9\n2e-9\n4e-9\n3e-9\n5e-9\n";
  // An averaging factor of a hundred million on five points: left out,
  // with a word, and the table printed at once.
  ToolRun run = RunTool({QOR32_ADEV_PATH, "--taus", "1,100000000", data}, dir);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_LT(run.peakKb, kBoundKb);
  EXPECT_EQ(run.err, "qor32-adev: averaging factors above 1 (a third of the 5 points) left out: 100000000\n");
  EXPECT_THAT(run.out, testing::StartsWith("# tau adev mdev tdev n\n1 "));
  run = RunTool({QOR32_ADEV_PATH, "--taus", "100000000", data}, dir);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_LT(run.peakKb, kBoundKb);
  EXPECT_EQ(run.out, "# tau adev mdev tdev n\n");

  // A bad line of 5 MB is said cut to 80 characters; a good file of 300 MB
  // of a note costs no more than its values.
  std::ofstream(data) << "1e-9\n2e-9\n" << std::string(5 << 20, '7') << "x\n3e-9\n";
  run = RunTool({QOR32_ADEV_PATH, data}, dir);
  EXPECT_EQ(run.status, 1);
  EXPECT_LT(run.peakKb, kBoundKb);
  EXPECT_EQ(run.err, "qor32-adev: " + data + ", line 3: \"" + std::string(80, '7') + "...\" is not a number\n");
  MakeFile(data, "1e-9\n2e-9\n3e-9\n4e-9\n# a note of zeros ", k300Mb);
  run = RunTool({QOR32_ADEV_PATH, data}, dir);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_LT(run.peakKb, kBoundKb);
  EXPECT_THAT(run.out, testing::StartsWith("# tau adev mdev tdev n\n1 "));
}

}  // namespace
}  // namespace qor32
