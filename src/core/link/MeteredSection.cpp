#include "link/MeteredSection.h"

#include <cerrno>
#include <chrono>
#include <map>

namespace qor32 {

struct MeteredSection::Block {
  mutable std::mutex mutex;
  std::condition_variable available;
  int availableCount = 0;
  int maximumCount = 0;
};

namespace {

// Named sections of this process. Entries expire with their last holder.
std::mutex registryMutex;
std::map<std::string, std::weak_ptr<MeteredSection::Block>>& Registry() {
  static std::map<std::string, std::weak_ptr<MeteredSection::Block>> registry;
  return registry;
}

void SetError(int* error, int value) {
  if (error) *error = value;
}

}  // namespace

MeteredSection::MeteredSection(std::shared_ptr<Block> block) : block_(std::move(block)) {}
MeteredSection::~MeteredSection() = default;

std::unique_ptr<MeteredSection> MeteredSection::Create(int initialCount, int maximumCount,
                                                       const std::string& name, int* error) {
  if (maximumCount <= 0 || initialCount > maximumCount || initialCount < 0 ||
      name.size() > kMaxNameLength) {
    SetError(error, EINVAL);
    return nullptr;
  }
  SetError(error, 0);
  auto fresh = [&] {
    auto block = std::make_shared<Block>();
    block->availableCount = initialCount;
    block->maximumCount = maximumCount;
    return block;
  };
  if (name.empty()) return std::unique_ptr<MeteredSection>(new MeteredSection(fresh()));

  std::lock_guard lock(registryMutex);
  auto& slot = Registry()[name];
  auto block = slot.lock();
  if (!block) {
    block = fresh();
    slot = block;
  }
  return std::unique_ptr<MeteredSection>(new MeteredSection(std::move(block)));
}

std::unique_ptr<MeteredSection> MeteredSection::Open(const std::string& name, int* error) {
  if (name.empty() || name.size() > kMaxNameLength) {
    SetError(error, EINVAL);
    return nullptr;
  }
  std::lock_guard lock(registryMutex);
  auto found = Registry().find(name);
  auto block = found == Registry().end() ? nullptr : found->second.lock();
  if (!block) {
    SetError(error, ENOENT);
    return nullptr;
  }
  SetError(error, 0);
  return std::unique_ptr<MeteredSection>(new MeteredSection(std::move(block)));
}

std::uint32_t MeteredSection::Enter(std::uint32_t timeoutMs) {
  std::unique_lock lock(block_->mutex);
  auto hasCount = [this] { return block_->availableCount > 0; };
  if (timeoutMs == kInfinite) {
    block_->available.wait(lock, hasCount);
  } else if (!block_->available.wait_for(lock, std::chrono::milliseconds(timeoutMs), hasCount)) {
    return kWaitTimeout;
  }
  --block_->availableCount;
  return kWaitObject0;
}

bool MeteredSection::Leave(int releaseCount, int* previousCount) {
  {
    std::lock_guard lock(block_->mutex);
    if (previousCount) *previousCount = block_->availableCount;
    if (releaseCount < 0 || block_->maximumCount - block_->availableCount < releaseCount) {
      errno = EINVAL;
      return false;
    }
    block_->availableCount += releaseCount;
  }
  block_->available.notify_all();
  return true;
}

int MeteredSection::AvailableCount() const {
  std::lock_guard lock(block_->mutex);
  return block_->availableCount;
}

int MeteredSection::MaximumCount() const {
  std::lock_guard lock(block_->mutex);
  return block_->maximumCount;
}

}  // namespace qor32
