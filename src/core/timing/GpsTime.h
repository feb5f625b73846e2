#pragma once
// UTC of the receiver with the derived astronomical values. The calendar
// arithmetic and the sidereal time come with the time display; the engine
// keeps the value from its first moment on.

#include <chrono>
#include <cstdint>

namespace qor32 {

using UtcSeconds = std::chrono::sys_seconds;

class CGpsTime {
 public:
  void SetUtcNs(std::int64_t utcNs) { utcNs_ = utcNs; }
  std::int64_t UtcNs() const { return utcNs_; }
  UtcSeconds WholeSeconds() const {
    return UtcSeconds(std::chrono::seconds(utcNs_ >= 0 ? utcNs_ / 1'000'000'000
                                                       : -((-utcNs_ + 999'999'999) / 1'000'000'000)));
  }

 private:
  std::int64_t utcNs_ = 0;
};

}  // namespace qor32
