#pragma once
// SIGTERM, SIGINT and SIGHUP as requests that the main thread takes when it
// is ready, for programs without an event loop: the signals are blocked in
// the thread that makes this object and in every thread it starts later, so
// none of them is cut short by one, and Wait() takes them synchronously.

#include <chrono>

#include <signal.h>

namespace qor32 {

class CStopSignals {
 public:
  // Make it before any thread starts.
  CStopSignals();
  // The calling thread's signal mask as it was.
  ~CStopSignals();
  CStopSignals(const CStopSignals&) = delete;
  CStopSignals& operator=(const CStopSignals&) = delete;

  // Waits up to timeout for one of the signals: its number, or 0.
  int Wait(std::chrono::milliseconds timeout);
  // Unblocks the signals in the calling thread with their own action: the
  // next one ends the program at once. For the shutdown after the first.
  void Release();

 private:
  sigset_t stopSet_;
  sigset_t previousMask_;
};

}  // namespace qor32
