// The time quality history file: open and check, append on a thread,
// compact; and the atomic write of the statistics file.
#include "platform/posix/QualityHistoryFile.h"

#include <algorithm>
#include <cerrno>
#include <exception>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

namespace qor32 {
namespace {

using history::kSlackMinutes;
using history::kSlackSeconds;

std::string ErrorText(int error) { return std::strerror(error); }

std::string DirectoryOf(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// mkdir -p, owner-only for what it makes.
bool MakeDirectories(const std::string& directory, std::string* error) {
  struct stat st {};
  if (::stat(directory.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return true;
    *error = directory + " is not a folder";
    return false;
  }
  const std::string parent = DirectoryOf(directory);
  if (parent != directory && !MakeDirectories(parent, error)) return false;
  if (::mkdir(directory.c_str(), 0700) != 0 && errno != EEXIST) {
    *error = "cannot make the folder " + directory + ": " + ErrorText(errno);
    return false;
  }
  return true;
}

bool WriteAll(int fd, const std::uint8_t* data, std::size_t size, int* error) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      *error = errno;
      return false;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// Reads from offset to the end, at most limit bytes (a file that grew
// past it since it was looked at is read up to it).
bool ReadFrom(int fd, std::uint64_t offset, std::uint64_t limit, std::vector<std::uint8_t>& bytes, int* error) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    *error = errno;
    return false;
  }
  const auto size = static_cast<std::uint64_t>(st.st_size);
  bytes.resize(static_cast<std::size_t>(size > offset ? std::min(size - offset, limit) : 0));
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::pread(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(offset + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      *error = errno;
      return false;
    }
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  bytes.resize(done);
  return true;
}

}  // namespace

std::string CQualityHistoryFile::DefaultPath() {
  std::string base;
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg != nullptr && xdg[0] == '/') {
    base = xdg;
  } else {
    std::string home;
    if (const char* h = std::getenv("HOME"); h != nullptr && h[0] == '/') {
      home = h;
    } else {
      passwd entry{};
      passwd* found = nullptr;
      char buffer[4096];
      if (::getpwuid_r(::getuid(), &entry, buffer, sizeof buffer, &found) == 0 && found != nullptr &&
          found->pw_dir != nullptr && found->pw_dir[0] == '/')
        home = found->pw_dir;
    }
    if (home.empty()) return {};
    base = home + "/.local/share";
  }
  return base + "/qor32/time-quality.history";
}

CQualityHistoryFile::CQualityHistoryFile(std::string path, std::size_t keepSeconds, std::size_t keepMinutes)
    : path_(std::move(path)),
      keepSeconds_(keepSeconds),
      keepMinutes_(keepMinutes),
      largest_(LargestHistoryBytes(std::max(keepSeconds, history::kKeepSeconds),
                                   std::max(keepMinutes, history::kKeepMinutes))) {}

CQualityHistoryFile::~CQualityHistoryFile() { Close(); }

bool CQualityHistoryFile::Open(HistoryContents* contents, std::string* problem, std::string* notes) {
  // A file that cannot be read (or memory that runs out reading it) costs
  // the history, never the program.
  try {
    return OpenFile(contents, problem, notes);
  } catch (const std::exception& e) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    *problem = "cannot read " + path_ + ": " + e.what();
    return false;
  }
}

bool CQualityHistoryFile::OpenFile(HistoryContents* contents, std::string* problem, std::string* notes) {
  auto fail = [&](std::string text) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    *problem = std::move(text);
    return false;
  };
  if (path_.empty()) return fail("there is no home folder to keep it in");
  if (!MakeDirectories(DirectoryOf(path_), problem)) return false;
  fd_ = ::open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd_ < 0) return fail("cannot open " + path_ + ": " + ErrorText(errno));
  struct stat st {};
  if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) return fail(path_ + " is not a regular file");
  // One writer at a time: a second program (qor32 beside qor32d) keeps none.
  if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EWOULDBLOCK) return fail(path_ + " is in use by another running Qor32");
    return fail("cannot lock " + path_ + ": " + ErrorText(errno));
  }
  // The header and the file's length first: a file of another program, or
  // larger than a history ever grows, is refused before its body is read.
  std::vector<std::uint8_t> bytes;
  if (int error = 0; !ReadFrom(fd_, 0, history::kHeaderSize, bytes, &error))
    return fail("cannot read " + path_ + ": " + ErrorText(error));
  if (::fstat(fd_, &st) != 0) return fail("cannot read " + path_ + ": " + ErrorText(errno));
  const HistoryContents head = CheckHistoryHead(bytes, static_cast<std::uint64_t>(st.st_size), path_, largest_);
  HistoryContents read;
  if (head.verdict == HistoryContents::Verdict::Good) {
    if (int error = 0; !ReadFrom(fd_, 0, largest_, bytes, &error))
      return fail("cannot read " + path_ + ": " + ErrorText(error));
    read = ReadHistory(bytes, path_, keepSeconds_, CQualityRecorder::kMemoryMinutes);
  } else {
    read = head;
  }
  switch (read.verdict) {
    case HistoryContents::Verdict::Refused:
      return fail(read.problem + "; it is left as it is (move it away to start a new history)");
    case HistoryContents::Verdict::New: {
      const HistoryRecord header = EncodeHistoryHeader(static_cast<std::int64_t>(::time(nullptr)));
      int error = 0;
      if (::ftruncate(fd_, 0) != 0 || ::lseek(fd_, 0, SEEK_SET) < 0 ||
          !WriteAll(fd_, header.data(), header.size(), &error) || ::fdatasync(fd_) != 0)
        return fail("cannot write " + path_ + ": " + ErrorText(error ? error : errno));
      size_ = header.size();
      break;
    }
    case HistoryContents::Verdict::Good:
      if (read.validBytes < bytes.size()) {
        if (::ftruncate(fd_, static_cast<off_t>(read.validBytes)) != 0)
          return fail("cannot cut the damaged end of " + path_ + ": " + ErrorText(errno));
        if (notes != nullptr)
          *notes += fmt::format("cut a damaged end of {} bytes from {}. ", bytes.size() - read.validBytes, path_);
      }
      if (read.damagedRecords > 0 && notes != nullptr)
        *notes += fmt::format("skipped {} damaged records in {}. ", read.damagedRecords, path_);
      size_ = read.validBytes;
      break;
  }
  if (::lseek(fd_, static_cast<off_t>(size_), SEEK_SET) < 0) return fail("cannot seek in " + path_);
  secondsInFile_ = read.secondRecords;
  minutesInFile_ = read.minuteRecords;
  if (contents != nullptr) *contents = std::move(read);
  stop_ = false;
  thread_ = std::thread([this] { Run(); });
  return true;
}

void CQualityHistoryFile::Append(std::vector<std::uint8_t> records) {
  if (records.empty()) return;
  {
    std::lock_guard lock(mutex_);
    if (fd_ < 0 || stop_) return;
    queue_.push_back(std::move(records));
  }
  work_.notify_one();
}

void CQualityHistoryFile::Drain() {
  std::unique_lock lock(mutex_);
  idle_.wait(lock, [this] { return (queue_.empty() && !writing_) || !thread_.joinable(); });
}

void CQualityHistoryFile::Close() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  work_.notify_one();
  if (thread_.joinable()) thread_.join();
  idle_.notify_all();
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

std::string CQualityHistoryFile::LastError() const {
  std::lock_guard lock(mutex_);
  return lastError_;
}

std::uint64_t CQualityHistoryFile::BatchesWritten() const {
  std::lock_guard lock(mutex_);
  return batchesWritten_;
}

std::uint64_t CQualityHistoryFile::Compactions() const {
  std::lock_guard lock(mutex_);
  return compactions_;
}

void CQualityHistoryFile::Run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    work_.wait(lock, [this] { return stop_ || !queue_.empty(); });
    if (queue_.empty()) break;  // stopping, everything written
    std::vector<std::uint8_t> batch = std::move(queue_.front());
    queue_.pop_front();
    writing_ = true;
    lock.unlock();
    const bool written = WriteBatch(batch);
    if (written) CompactIfDue();
    lock.lock();
    writing_ = false;
    if (written) ++batchesWritten_;
    if (queue_.empty()) idle_.notify_all();
  }
  idle_.notify_all();
}

bool CQualityHistoryFile::WriteBatch(const std::vector<std::uint8_t>& batch) {
  int error = 0;
  // Only a file that could not be rewritten grows this far; beyond it the
  // next start would refuse it.
  if (size_ + batch.size() > largest_) {
    std::lock_guard lock(mutex_);
    lastError_ = fmt::format("{} has reached the largest size a history may have ({} bytes); nothing more is "
                             "kept this run",
                             path_, largest_);
    return false;
  }
  if (WriteAll(fd_, batch.data(), batch.size(), &error)) {
    size_ += batch.size();
    Count(batch);
    // The minute is on the disk before the next one is made.
    ::fdatasync(fd_);
    std::lock_guard lock(mutex_);
    lastError_.clear();
    return true;
  }
  // A part written (a full disk) would put every later record out of step:
  // the file goes back to its last whole record.
  if (::ftruncate(fd_, static_cast<off_t>(size_)) != 0 || ::lseek(fd_, static_cast<off_t>(size_), SEEK_SET) < 0)
    error = errno;
  std::lock_guard lock(mutex_);
  lastError_ = "cannot write " + path_ + ": " + ErrorText(error);
  return false;
}

void CQualityHistoryFile::Count(const std::vector<std::uint8_t>& batch) {
  for (std::size_t at = 0; at + history::kRecordSize <= batch.size(); at += history::kRecordSize) {
    secondsInFile_ += batch[at] == history::kSecondKind;
    minutesInFile_ += batch[at] == history::kMinuteKind;
  }
}

void CQualityHistoryFile::CompactIfDue() {
  if (compactionFailed_) return;
  if (secondsInFile_ <= keepSeconds_ + kSlackSeconds && minutesInFile_ <= keepMinutes_ + kSlackMinutes) return;
  std::vector<std::uint8_t> bytes;
  int error = 0;
  std::string failure;
  const std::string temporary = path_ + ".compact";
  if (!ReadFrom(fd_, 0, largest_, bytes, &error)) {
    failure = "cannot read " + path_ + ": " + ErrorText(error);
  } else {
    const std::vector<std::uint8_t> kept = CompactHistory(bytes, keepSeconds_, keepMinutes_);
    ::unlink(temporary.c_str());
    const int fd = ::open(temporary.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) {
      failure = "cannot make " + temporary + ": " + ErrorText(errno);
    } else if (!WriteAll(fd, kept.data(), kept.size(), &error) || ::fsync(fd) != 0 ||
               ::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::rename(temporary.c_str(), path_.c_str()) != 0) {
      failure = "cannot rewrite " + path_ + ": " + ErrorText(error ? error : errno);
      ::close(fd);
      ::unlink(temporary.c_str());
    } else {
      if (const int directory = ::open(DirectoryOf(path_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
          directory >= 0) {
        ::fsync(directory);
        ::close(directory);
      }
      ::close(fd_);
      fd_ = fd;
      size_ = kept.size();
      ::lseek(fd_, static_cast<off_t>(size_), SEEK_SET);
      const HistoryContents counted = ReadHistory(kept, path_, 0, 0);
      secondsInFile_ = counted.secondRecords;
      minutesInFile_ = counted.minuteRecords;
      std::lock_guard lock(mutex_);
      ++compactions_;
      return;
    }
  }
  compactionFailed_ = true;
  std::lock_guard lock(mutex_);
  lastError_ = failure;
}

bool WriteFileAtomically(const std::string& path, std::string_view content, std::string* error) {
  std::string temporary = path + ".XXXXXX";
  const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) {
    *error = "cannot make a file beside " + path + ": " + ErrorText(errno);
    return false;
  }
  int failure = 0;
  // On the disk before the rename: after a crash the name holds the old
  // content or the new, never an empty file.
  const bool ok = ::fchmod(fd, 0644) == 0 &&
                  WriteAll(fd, reinterpret_cast<const std::uint8_t*>(content.data()), content.size(), &failure) &&
                  ::fsync(fd) == 0;
  if (!ok && failure == 0) failure = errno;
  if (::close(fd) != 0 && ok && failure == 0) failure = errno;
  if (!ok || failure != 0 || ::rename(temporary.c_str(), path.c_str()) != 0) {
    if (failure == 0) failure = errno;
    ::unlink(temporary.c_str());
    *error = "cannot write " + path + ": " + ErrorText(failure);
    return false;
  }
  return true;
}

}  // namespace qor32
