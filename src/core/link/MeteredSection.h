#pragma once
// A small counting semaphore with a maximum count. The I/O threads and the
// engine use four of them, each with maximum 1, to keep at most one
// "received" and one "tick" event in flight, to announce queued commands and
// to pass the stop signal from thread to thread.
//
// Named sections can be opened again by name within the process.

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

namespace qor32 {

class MeteredSection {
 public:
  static constexpr std::uint32_t kWaitObject0 = 0;
  static constexpr std::uint32_t kWaitTimeout = 258;
  static constexpr std::uint32_t kInfinite = 0xFFFFFFFF;
  static constexpr std::size_t kMaxNameLength = 128;

  // Returns null with error set to EINVAL when maximumCount <= 0,
  // initialCount < 0, initialCount > maximumCount or the name is longer than
  // 128 characters. Creating a name that exists opens the existing section.
  static std::unique_ptr<MeteredSection> Create(int initialCount, int maximumCount,
                                                const std::string& name = {},
                                                int* error = nullptr);
  // Opens an existing named section; null with ENOENT when there is none.
  static std::unique_ptr<MeteredSection> Open(const std::string& name, int* error = nullptr);

  // Takes one count, waiting at most timeoutMs. Returns kWaitObject0 or
  // kWaitTimeout.
  std::uint32_t Enter(std::uint32_t timeoutMs);
  // Adds releaseCount. Fails, changing nothing, when the count is negative or
  // the sum would pass the maximum. previousCount gets the count before the
  // call either way.
  bool Leave(int releaseCount, int* previousCount = nullptr);

  int AvailableCount() const;
  int MaximumCount() const;

  MeteredSection(const MeteredSection&) = delete;
  MeteredSection& operator=(const MeteredSection&) = delete;
  ~MeteredSection();

  struct Block;  // the shared counts

 private:
  explicit MeteredSection(std::shared_ptr<Block> block);
  std::shared_ptr<Block> block_;
};

}  // namespace qor32
