// The history file on disk: opened, mended, refused, appended to, compacted,
// and killed in the middle of its work; and the statistics file written
// whole.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <utility>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/posix/QualityHistoryFile.h"
#include "support/TempDir.h"

namespace qor32 {
namespace {

constexpr std::int64_t kStart = 1'796'040'000;  // a minute's start

using test::TempDir;

std::vector<std::uint8_t> Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void Write(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Each second's offset follows from its label, so that a record read wrong
// shows.
QualitySample Second(std::int64_t utc) {
  QualitySample s;
  s.utcSecond = utc;
  s.pcMinusUtcNs = (utc - kStart) * 7 + 1000;
  s.flags = QualitySample::kEdge | QualitySample::kLinkUp;
  return s;
}

TEST(QualityHistoryFile, ANewFileThenItsRecordsAfterARestart) {
  TempDir dir("qor32-history");
  const std::string path = dir.File("sub/folder/time-quality.history");
  {
    CQualityHistoryFile file(path);
    HistoryContents contents;
    std::string problem;
    ASSERT_TRUE(file.Open(&contents, &problem)) << problem;
    EXPECT_EQ(contents.verdict, HistoryContents::Verdict::New);
    CQualityRecorder recorder;
    recorder.SetStore(&file);
    for (int s = 0; s < 150; ++s) recorder.Record(Second(kStart + s));
    recorder.Flush();
    file.Close();
    EXPECT_EQ(file.BatchesWritten(), 3u);
    EXPECT_EQ(file.LastError(), "");
  }
  struct stat st {};
  ASSERT_EQ(::stat(dir.File("sub").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);  // the folders it made are the user's own
  EXPECT_EQ(Read(path).size(), 64u + (150 + 3) * 64);

  CQualityHistoryFile file(path);
  HistoryContents contents;
  std::string problem;
  ASSERT_TRUE(file.Open(&contents, &problem)) << problem;
  EXPECT_EQ(contents.verdict, HistoryContents::Verdict::Good);
  ASSERT_EQ(contents.seconds.size(), 150u);
  EXPECT_EQ(contents.seconds[149].pcMinusUtcNs, Second(kStart + 149).pcMinusUtcNs);
  EXPECT_EQ(contents.minutes.size(), 3u);

  // Another program of ours cannot write it at the same time.
  CQualityHistoryFile second(path);
  EXPECT_FALSE(second.Open(nullptr, &problem));
  EXPECT_EQ(problem, path + " is in use by another running Qor32");
}

TEST(QualityHistoryFile, ADamagedEndIsCutAForeignFileLeftAlone) {
  TempDir dir("qor32-history");
  const std::string path = dir.File("h");
  std::vector<std::uint8_t> good;
  const HistoryRecord header = EncodeHistoryHeader(kStart);
  good.insert(good.end(), header.begin(), header.end());
  for (int s = 0; s < 10; ++s) {
    const HistoryRecord r = EncodeSecondRecord(Second(kStart + s));
    good.insert(good.end(), r.begin(), r.end());
  }
  std::vector<std::uint8_t> torn = good;
  torn.insert(torn.end(), good.begin() + 64, good.begin() + 64 + 40);  // a record cut short
  Write(path, torn);
  {
    CQualityHistoryFile file(path);
    HistoryContents contents;
    std::string problem, notes;
    ASSERT_TRUE(file.Open(&contents, &problem, &notes)) << problem;
    EXPECT_EQ(contents.seconds.size(), 10u);
    EXPECT_EQ(notes, "cut a damaged end of 40 bytes from " + path + ". ");
  }
  EXPECT_EQ(Read(path), good);

  for (const std::vector<std::uint8_t>& foreign :
       {std::vector<std::uint8_t>{'#', '!', '/', 'b', 'i', 'n', '/', 's', 'h', '\n'}, [&] {
          std::vector<std::uint8_t> newer = good;
          newer[8] = 9;  // a later format
          const std::uint32_t crc = Crc32(std::span(newer.data(), 60));
          for (int i = 0; i < 4; ++i) newer[60 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(crc >> (8 * i));
          newer.resize(newer.size() + 13, 0xEE);  // and what would be a torn end of ours
          return newer;
        }()}) {
    Write(path, foreign);
    struct stat before {};
    ::stat(path.c_str(), &before);
    CQualityHistoryFile file(path);
    std::string problem;
    EXPECT_FALSE(file.Open(nullptr, &problem));
    EXPECT_THAT(problem, testing::EndsWith("; it is left as it is (move it away to start a new history)"));
    file.Append(std::vector<std::uint8_t>(64, 1));  // nothing goes to a refused file
    file.Close();
    EXPECT_EQ(Read(path), foreign);
    struct stat after {};
    ::stat(path.c_str(), &after);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
  }
}

// Bytes this process has read through system calls so far.
std::uint64_t BytesRead() {
  std::ifstream io("/proc/self/io");
  std::string key;
  std::uint64_t value = 0;
  while (io >> key >> value)
    if (key == "rchar:") return value;
  return 0;
}

// A file of ours larger than a history ever grows (100 GB, sparse) and a
// foreign file of 2 GB are refused from their heads: neither body is read,
// and neither file is touched.
TEST(QualityHistoryFile, AHugeFileIsRefusedFromItsHeadWithoutReadingItsBody) {
  TempDir dir("qor32-history");
  const std::string path = dir.File("h");
  const HistoryRecord header = EncodeHistoryHeader(kStart);
  struct Case {
    const char* name;
    std::vector<std::uint8_t> head;
    std::uint64_t size;
    const char* problem;
  };
  const Case cases[] = {
      {"ours, 100 GB", {header.begin(), header.end()}, 100ull << 30, "holds 107374182400 bytes, more than"},
      {"ours, just too large", {header.begin(), header.end()}, LargestHistoryBytes() + 64, "more than a time quality"},
      {"a zip archive of 2 GB", {'P', 'K', 3, 4, 20, 0, 0, 0}, 2ull << 30, "is not a Qor32 time quality history"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Write(path, c.head);
    if (::truncate(path.c_str(), static_cast<off_t>(c.size)) != 0) GTEST_SKIP() << "no sparse files of this size here";
    struct stat before {};
    ASSERT_EQ(::stat(path.c_str(), &before), 0);
    const std::uint64_t readBefore = BytesRead();
    CQualityHistoryFile file(path);
    HistoryContents contents;
    std::string problem;
    EXPECT_FALSE(file.Open(&contents, &problem));
    EXPECT_LT(BytesRead() - readBefore, 64u * 1024) << "the body was read";
    EXPECT_THAT(problem, testing::HasSubstr(c.problem));
    EXPECT_THAT(problem, testing::EndsWith("it is left as it is (move it away to start a new history)"));
    file.Close();
    struct stat after {};
    ASSERT_EQ(::stat(path.c_str(), &after), 0);
    EXPECT_EQ(static_cast<std::uint64_t>(after.st_size), c.size);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
  }
}

TEST(QualityHistoryFile, GrownADayPastWhatIsKeptItIsRewritten) {
  TempDir dir("qor32-history");
  const std::string path = dir.File("h");
  CQualityHistoryFile file(path, 100, 10);
  std::string problem;
  ASSERT_TRUE(file.Open(nullptr, &problem)) << problem;
  // An hour a batch, to keep the test quick.
  const int seconds = 86400 + 200;
  std::vector<std::uint8_t> batch;
  for (int s = 0; s < seconds; ++s) {
    const HistoryRecord r = EncodeSecondRecord(Second(kStart + s));
    batch.insert(batch.end(), r.begin(), r.end());
    if (s % 3600 == 3599 || s == seconds - 1) file.Append(std::exchange(batch, {}));
  }
  file.Drain();
  EXPECT_EQ(file.Compactions(), 1u);
  EXPECT_EQ(file.LastError(), "");
  file.Close();
  const std::vector<std::uint8_t> bytes = Read(path);
  const HistoryContents contents = ReadHistory(bytes, path, 1'000'000, 1'000'000);
  ASSERT_EQ(contents.verdict, HistoryContents::Verdict::Good);
  EXPECT_EQ(contents.validBytes, bytes.size());
  // What was kept at the rewrite, and everything after it.
  EXPECT_LT(contents.secondRecords, 86400u);
  EXPECT_EQ(contents.seconds.back().utcSecond, kStart + seconds - 1);
  for (std::size_t i = 1; i < contents.seconds.size(); ++i)
    ASSERT_EQ(contents.seconds[i].utcSecond, contents.seconds[i - 1].utcSecond + 1);
  EXPECT_FALSE(std::ifstream(path + ".compact").good());
}

// A run killed while its minute went to the disk leaves the first of the
// minute's seconds there without the aggregate, which is written last: the
// next run goes on with that minute, and its aggregate is the one an
// uninterrupted run writes, every second counted.
TEST(QualityHistoryFile, AMinuteTornByAKillIsMadeWholeByTheNextRun) {
  const auto record = [](const std::string& path, std::int64_t from, std::int64_t to) {
    CQualityHistoryFile file(path);
    HistoryContents contents;
    std::string problem;
    ASSERT_TRUE(file.Open(&contents, &problem)) << problem;
    CQualityRecorder recorder;
    recorder.Restore(contents);
    recorder.SetStore(&file);
    for (std::int64_t utc = from; utc < to; ++utc) recorder.Record(Second(utc));
    recorder.Flush();
    file.Close();
  };
  const auto minutes = [](const std::string& path) {
    return ReadHistory(Read(path), path, 1'000'000, 1'000'000);
  };
  TempDir dir("qor32-history");
  const std::string whole = dir.File("whole");
  record(whole, kStart, kStart + 300);
  const HistoryContents uninterrupted = minutes(whole);
  ASSERT_EQ(uninterrupted.minutes.size(), 5u);

  const struct {
    const char* what;
    int secondsOnDisk;    // of the torn minute (kStart + 60), its aggregate not written
    std::int64_t resume;  // the next run's first second
  } cases[] = {
      {"two seconds written, the next run at once", 2, kStart + 62},
      {"every second but the aggregate, the next run minutes later", 60, kStart + 180},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = dir.File(std::string("torn-") + std::to_string(c.secondsOnDisk));
    record(path, kStart, kStart + 120);
    // What the killed writer got onto the disk: minute 0 and its aggregate,
    // then the first seconds of minute 60.
    const std::vector<std::uint8_t> bytes = Read(path);
    const std::size_t kept = 64 + (61 + static_cast<std::size_t>(c.secondsOnDisk)) * 64;
    ASSERT_GT(bytes.size(), kept);
    ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(kept)), 0);

    record(path, c.resume, kStart + 300);
    const HistoryContents read = minutes(path);
    ASSERT_EQ(read.verdict, HistoryContents::Verdict::Good);
    ASSERT_FALSE(read.minutes.empty());
    const MinuteAggregate* torn = nullptr;
    for (const MinuteAggregate& m : read.minutes)
      if (m.minuteStart == kStart + 60) torn = &m;
    ASSERT_NE(torn, nullptr);
    const MinuteAggregate& expected = uninterrupted.minutes[1];
    EXPECT_EQ(torn->count, 60);
    EXPECT_EQ(torn->seconds, 60);
    EXPECT_EQ(torn->meanNs, expected.meanNs);
    EXPECT_EQ(torn->rmsNs, expected.rmsNs);
    EXPECT_EQ(torn->minNs, expected.minNs);
    EXPECT_EQ(torn->maxNs, expected.maxNs);
    EXPECT_EQ(torn->phaseNs, expected.phaseNs);
  }
}

// The writer killed at any moment: every minute that was on the disk before
// the kill reads back, exactly, and nothing else is read.
TEST(QualityHistoryFile, SurvivesSigkillLosingAtMostTheMinuteInProgress) {
  TempDir dir("qor32-history");
  const std::string path = dir.File("h");
  std::int64_t next = kStart;  // the first second each writer records
  for (const int minutesBeforeKill : {2, 5, 1, 9, 3}) {
    int report[2];
    ASSERT_EQ(::pipe(report), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(report[0]);
      CQualityHistoryFile file(path);
      HistoryContents contents;
      std::string problem;
      if (!file.Open(&contents, &problem)) ::_exit(3);
      CQualityRecorder recorder;
      recorder.Restore(contents);
      recorder.SetStore(&file);
      std::int64_t utc = contents.seconds.empty() ? kStart : contents.seconds.back().utcSecond + 1;
      for (;; ++utc) {
        recorder.Record(Second(utc));
        if (MinuteOf(utc) != utc) continue;
        // A minute went to the file: once it is on the disk, say which.
        file.Drain();
        const std::int64_t written = utc - 60;
        if (::write(report[1], &written, sizeof written) != sizeof written) ::_exit(4);
      }
    }
    ::close(report[1]);
    std::int64_t lastWritten = 0;
    for (int i = 0; i < minutesBeforeKill; ++i)
      ASSERT_EQ(::read(report[0], &lastWritten, sizeof lastWritten), static_cast<ssize_t>(sizeof lastWritten));
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    ::close(report[0]);
    ASSERT_TRUE(WIFSIGNALED(status));

    CQualityHistoryFile file(path);
    HistoryContents contents;
    std::string problem;
    ASSERT_TRUE(file.Open(&contents, &problem)) << problem;
    file.Close();
    ASSERT_EQ(contents.verdict, HistoryContents::Verdict::Good);
    EXPECT_EQ(contents.damagedRecords, 0u);
    // Every second from the very first, each once, each as recorded.
    ASSERT_FALSE(contents.seconds.empty());
    EXPECT_EQ(contents.seconds.front().utcSecond, kStart);
    for (std::size_t i = 0; i < contents.seconds.size(); ++i) {
      ASSERT_EQ(contents.seconds[i].utcSecond, kStart + static_cast<std::int64_t>(i));
      ASSERT_EQ(contents.seconds[i].pcMinusUtcNs, Second(kStart + static_cast<std::int64_t>(i)).pcMinusUtcNs);
    }
    // The minute reported last is there with all of its seconds.
    EXPECT_GE(contents.seconds.back().utcSecond, lastWritten + 59);
    ASSERT_FALSE(contents.minutes.empty());
    EXPECT_GE(contents.minutes.back().minuteStart, lastWritten);
    for (const MinuteAggregate& m : contents.minutes) EXPECT_EQ(m.count, 60) << m.minuteStart;
    EXPECT_GE(contents.seconds.back().utcSecond + 1, next);
    next = contents.seconds.back().utcSecond + 1;
  }
}

TEST(QualityHistoryFile, TheStatisticsFileIsReplacedWhole) {
  TempDir dir("qor32-history");
  const std::string path = dir.File("qor32.prom");
  std::string error;
  ASSERT_TRUE(WriteFileAtomically(path, "a 1\n", &error)) << error;
  ASSERT_TRUE(WriteFileAtomically(path, "a 2\n", &error)) << error;
  const std::vector<std::uint8_t> bytes = Read(path);
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "a 2\n");
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);  // node_exporter runs as another user
  EXPECT_EQ(std::system(("test $(ls '" + dir.File("") + "' | wc -l) -eq 1").c_str()), 0);
  EXPECT_FALSE(WriteFileAtomically(dir.File("missing/qor32.prom"), "a 1\n", &error));
  EXPECT_THAT(error, testing::HasSubstr("missing/qor32.prom"));
}

}  // namespace
}  // namespace qor32
