#pragma once
// A list of messages shared between one I/O thread and the engine. Every
// operation holds the list's own lock for its whole duration and calls out
// to nothing while holding it.

#include <cstddef>
#include <deque>
#include <mutex>
#include <string>

namespace qor32 {

class CThBufferList {
 public:
  void AddTail(std::string text);
  // Adds the text only while fewer than maxCount entries wait; returns
  // whether it was added.
  bool AddTailBounded(std::string text, std::size_t maxCount);
  // The head entry, removed; an empty text when the list is empty.
  std::string RemoveHead();
  bool IsEmpty() const;
  std::size_t GetCount() const;
  void RemoveAll();

 private:
  mutable std::mutex mutex_;
  std::deque<std::string> entries_;
};

}  // namespace qor32
