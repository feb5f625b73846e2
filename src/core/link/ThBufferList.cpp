#include "link/ThBufferList.h"

namespace qor32 {

void CThBufferList::AddTail(std::string text) {
  std::lock_guard lock(mutex_);
  entries_.push_back(std::move(text));
}

bool CThBufferList::AddTailBounded(std::string text, std::size_t maxCount) {
  std::lock_guard lock(mutex_);
  if (entries_.size() >= maxCount) return false;
  entries_.push_back(std::move(text));
  return true;
}

std::string CThBufferList::RemoveHead() {
  std::lock_guard lock(mutex_);
  if (entries_.empty()) return {};
  std::string head = std::move(entries_.front());
  entries_.pop_front();
  if (entries_.empty()) std::deque<std::string>().swap(entries_);  // release the node storage
  return head;
}

bool CThBufferList::IsEmpty() const {
  std::lock_guard lock(mutex_);
  return entries_.empty();
}

std::size_t CThBufferList::GetCount() const {
  std::lock_guard lock(mutex_);
  return entries_.size();
}

void CThBufferList::RemoveAll() {
  std::lock_guard lock(mutex_);
  std::deque<std::string>().swap(entries_);
}

}  // namespace qor32
