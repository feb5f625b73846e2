#pragma once
// The files of the data logs as the writers see them. The real files live in
// platform/posix (open, flock, write, fsync); tests put in memory ones.

#include <memory>
#include <string>
#include <string_view>

namespace qor32 {

class ILogFile {
 public:
  virtual ~ILogFile() = default;
  // Hands the bytes to the operating system before returning (no user-space
  // buffer, so a crash of the program loses nothing written). 0 or errno.
  virtual int Write(std::string_view bytes) = 0;
  // Puts what was written on the disk. Fails, like a reopen by name would,
  // when the file was removed or replaced under us. 0 or errno.
  virtual int Sync() = 0;
};

enum class LogOpenMode {
  Append,    // created when missing, never emptied, written at its end
  Truncate,  // created when missing, emptied
};

class ILogFileSystem {
 public:
  virtual ~ILogFileSystem() = default;
  // Opens the file for writing with other writers kept out (an exclusive
  // lock; a file another program holds fails with EWOULDBLOCK). Null with
  // *error set on failure.
  virtual std::unique_ptr<ILogFile> Open(const std::string& path, LogOpenMode mode, int* error) = 0;
};

}  // namespace qor32
