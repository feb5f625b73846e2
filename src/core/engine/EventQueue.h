#pragma once
// The engine's event queue and window-style timers. Other threads post; the
// engine thread runs one event at a time, so the receiver state needs no
// locks. Tests run the queue on their own thread with ProcessPending().

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>

#include "model/IClock.h"

namespace qor32 {

class CEventQueue {
 public:
  using Event = std::function<void()>;
  using TimerHandler = std::function<void(int timerId)>;

  explicit CEventQueue(IClock& clock) : clock_(clock) {}

  void Post(Event event);
  // An event that runs only when no posted event and no due timer waits:
  // news from other parts of the program (the gpsd server's notices), which
  // must never hold up a second. At most kIdleLimit wait; more are dropped.
  void PostWhenIdle(Event event);
  static constexpr std::size_t kIdleLimit = 256;
  // Starts (or restarts) a timer that fires every intervalMs from now.
  void SetTimer(int timerId, std::uint32_t intervalMs);
  void KillTimer(int timerId);
  bool TimerActive(int timerId) const;
  void SetTimerHandler(TimerHandler handler) { timerHandler_ = std::move(handler); }

  // Runs the posted events and the due timers, then returns how many ran.
  int ProcessPending();
  // Waits for an event or a due timer and runs it; returns false once Quit()
  // has been called.
  bool RunOne();
  void Quit();
  bool Quitting() const;

 private:
  bool TakeDueTimer(int* timerId);
  // The next thing to run, posted events first, then a due timer, then an
  // idle event. Called locked.
  bool TakeNext(Event* event, int* timerId, bool* timerDue);
  std::int64_t NextDeadlineNs() const;

  IClock& clock_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Event> events_;
  std::deque<Event> idleEvents_;
  struct Timer {
    std::uint32_t intervalMs;
    std::int64_t dueNs;
  };
  std::map<int, Timer> timers_;
  TimerHandler timerHandler_;
  bool quit_ = false;
};

}  // namespace qor32
