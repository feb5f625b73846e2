#include "engine/EventQueue.h"

#include <chrono>
#include <limits>

namespace qor32 {

void CEventQueue::Post(Event event) {
  {
    std::lock_guard lock(mutex_);
    events_.push_back(std::move(event));
  }
  wake_.notify_one();
}

void CEventQueue::PostWhenIdle(Event event) {
  {
    std::lock_guard lock(mutex_);
    if (idleEvents_.size() >= kIdleLimit) return;
    idleEvents_.push_back(std::move(event));
  }
  wake_.notify_one();
}

void CEventQueue::SetTimer(int timerId, std::uint32_t intervalMs) {
  {
    std::lock_guard lock(mutex_);
    timers_[timerId] = Timer{intervalMs, clock_.MonotonicNs() + std::int64_t{intervalMs} * 1'000'000};
  }
  wake_.notify_one();
}

void CEventQueue::KillTimer(int timerId) {
  std::lock_guard lock(mutex_);
  timers_.erase(timerId);
}

bool CEventQueue::TimerActive(int timerId) const {
  std::lock_guard lock(mutex_);
  return timers_.count(timerId) != 0;
}

// Takes the first due timer and schedules its next firing. Called locked.
bool CEventQueue::TakeDueTimer(int* timerId) {
  const std::int64_t now = clock_.MonotonicNs();
  for (auto& [id, timer] : timers_) {
    if (timer.dueNs > now) continue;
    timer.dueNs = now + std::int64_t{timer.intervalMs} * 1'000'000;
    *timerId = id;
    return true;
  }
  return false;
}

bool CEventQueue::TakeNext(Event* event, int* timerId, bool* timerDue) {
  if (!events_.empty()) {
    *event = std::move(events_.front());
    events_.pop_front();
    return true;
  }
  if (TakeDueTimer(timerId)) {
    *timerDue = true;
    return true;
  }
  if (!idleEvents_.empty()) {
    *event = std::move(idleEvents_.front());
    idleEvents_.pop_front();
    return true;
  }
  return false;
}

std::int64_t CEventQueue::NextDeadlineNs() const {
  std::int64_t next = std::numeric_limits<std::int64_t>::max();
  for (const auto& [id, timer] : timers_) next = std::min(next, timer.dueNs);
  return next;
}

int CEventQueue::ProcessPending() {
  int ran = 0;
  for (;;) {
    Event event;
    int timerId = 0;
    bool timerDue = false;
    {
      std::lock_guard lock(mutex_);
      if (!TakeNext(&event, &timerId, &timerDue)) return ran;
    }
    if (event) event();
    if (timerDue && timerHandler_) timerHandler_(timerId);
    ++ran;
  }
}

bool CEventQueue::RunOne() {
  Event event;
  int timerId = 0;
  bool timerDue = false;
  {
    std::unique_lock lock(mutex_);
    for (;;) {
      if (quit_) return false;
      if (TakeNext(&event, &timerId, &timerDue)) break;
      const std::int64_t next = NextDeadlineNs();
      if (next == std::numeric_limits<std::int64_t>::max()) {
        wake_.wait(lock);
      } else {
        const std::int64_t waitNs = std::max<std::int64_t>(next - clock_.MonotonicNs(), 0);
        wake_.wait_for(lock, std::chrono::nanoseconds(waitNs));
      }
    }
  }
  if (event) {
    event();
  } else if (timerDue && timerHandler_) {
    timerHandler_(timerId);
  }
  return true;
}

void CEventQueue::Quit() {
  {
    std::lock_guard lock(mutex_);
    quit_ = true;
  }
  wake_.notify_all();
}

bool CEventQueue::Quitting() const {
  std::lock_guard lock(mutex_);
  return quit_;
}

}  // namespace qor32
