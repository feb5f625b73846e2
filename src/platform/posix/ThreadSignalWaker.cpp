#include "platform/posix/ThreadSignalWaker.h"

#include <signal.h>

#include <algorithm>
#include <thread>

namespace qor32::serial {
namespace {

extern "C" void IgnoreWakeSignal(int) {}

std::once_flag handlerInstalled;

void InstallHandler() {
  std::call_once(handlerInstalled, [] {
    struct sigaction action {};
    action.sa_handler = IgnoreWakeSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART: the blocked call must return EINTR
    sigaction(CThreadSignalWaker::SignalNumber(), &action, nullptr);
  });
}

}  // namespace

int CThreadSignalWaker::SignalNumber() { return SIGRTMIN + 3; }

CThreadSignalWaker::CThreadSignalWaker() { InstallHandler(); }

bool CThreadSignalWaker::Enter() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SignalNumber());
  pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
  std::lock_guard lock(mutex_);
  if (woken_.load()) return false;
  waiters_.push_back(pthread_self());
  return true;
}

void CThreadSignalWaker::Leave() {
  std::lock_guard lock(mutex_);
  const pthread_t self = pthread_self();
  auto it = std::find_if(waiters_.begin(), waiters_.end(),
                         [&](pthread_t waiter) { return pthread_equal(waiter, self); });
  if (it != waiters_.end()) waiters_.erase(it);
}

bool CThreadSignalWaker::Wake(std::chrono::milliseconds bound) {
  woken_.store(true);
  const auto deadline = std::chrono::steady_clock::now() + bound;
  for (;;) {
    {
      // A registered waiter has not returned yet, so its pthread_t is valid.
      std::lock_guard lock(mutex_);
      if (waiters_.empty()) return true;
      for (pthread_t waiter : waiters_) pthread_kill(waiter, SignalNumber());
    }
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

}  // namespace qor32::serial
