#include "platform/posix/PosixLogFiles.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qor32 {
namespace {

class CPosixLogFile : public ILogFile {
 public:
  CPosixLogFile(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
  ~CPosixLogFile() override { ::close(fd_); }  // the lock goes with the descriptor
  CPosixLogFile(const CPosixLogFile&) = delete;
  CPosixLogFile& operator=(const CPosixLogFile&) = delete;

  int Write(std::string_view bytes) override {
    while (!bytes.empty()) {
      const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
      if (n < 0) {
        if (errno == EINTR) continue;
        return errno;
      }
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return 0;
  }

  int Sync() override {
    if (::fsync(fd_) != 0) return errno;
    // A reopen by name would fail for a file that was removed or replaced:
    // so does this, rather than writing on into a file nobody can see.
    struct stat held {}, named {};
    if (::fstat(fd_, &held) != 0) return errno;
    if (::stat(path_.c_str(), &named) != 0) return errno;
    if (held.st_dev != named.st_dev || held.st_ino != named.st_ino) return ENOENT;
    return 0;
  }

 private:
  int fd_;
  std::string path_;
};

}  // namespace

std::unique_ptr<ILogFile> CPosixLogFileSystem::Open(const std::string& path, LogOpenMode mode, int* error) {
  int fd = -1;
  // Not through a symbolic link, as the history file: a link planted where
  // the log goes would have it written over another file.
  do fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0644);
  while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    if (error) *error = errno;
    return nullptr;
  }
  // Emptied only once the lock is ours: a file another program holds is
  // left as it is.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || (mode == LogOpenMode::Truncate && ::ftruncate(fd, 0) != 0)) {
    if (error) *error = errno;
    ::close(fd);
    return nullptr;
  }
  return std::make_unique<CPosixLogFile>(fd, path);
}

}  // namespace qor32
