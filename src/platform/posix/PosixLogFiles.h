#pragma once
// The data log files on disk: written straight to the descriptor (no user
// buffer), kept locked against other writers while open, synced on demand.

#include "logging/LogFiles.h"

namespace qor32 {

class CPosixLogFileSystem : public ILogFileSystem {
 public:
  std::unique_ptr<ILogFile> Open(const std::string& path, LogOpenMode mode, int* error) override;
};

}  // namespace qor32
