#pragma once
// Wakes a thread blocked in a call that no file descriptor can end, such as
// ioctl(TIOCMIWAIT): a real-time signal (SIGRTMIN+3) with a no-op handler
// installed without SA_RESTART makes the call return EINTR.
//
// A signal that lands after the waiter checked Woken() but before it entered
// the call would be lost, so Wake() sends it again every few milliseconds
// until every registered waiter has left, within a bound.

#include <pthread.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <vector>

namespace qor32::serial {

class CThreadSignalWaker {
 public:
  // The signal used, SIGRTMIN+3; its handler is installed, once per process,
  // by the first CThreadSignalWaker.
  static int SignalNumber();

  CThreadSignalWaker();
  CThreadSignalWaker(const CThreadSignalWaker&) = delete;
  CThreadSignalWaker& operator=(const CThreadSignalWaker&) = delete;

  // Registers the calling thread as a waiter and unblocks the signal in it.
  // Returns false, registering nothing, once Wake() has been called.
  bool Enter();
  // Unregisters the calling thread; from then on it receives no signal.
  void Leave();
  bool Woken() const { return woken_.load(); }

  // Sets the sticky flag, then signals the waiters every 2 ms until all have
  // left, for at most bound. Returns whether they all left.
  bool Wake(std::chrono::milliseconds bound = std::chrono::milliseconds(1000));

 private:
  std::atomic<bool> woken_{false};
  std::mutex mutex_;
  std::vector<pthread_t> waiters_;
};

// Enter() and Leave() as a scope.
class CSignalWaitScope {
 public:
  explicit CSignalWaitScope(CThreadSignalWaker& waker) : waker_(waker), entered_(waker.Enter()) {}
  ~CSignalWaitScope() {
    if (entered_) waker_.Leave();
  }
  bool Entered() const { return entered_; }

 private:
  CThreadSignalWaker& waker_;
  bool entered_;
};

}  // namespace qor32::serial
