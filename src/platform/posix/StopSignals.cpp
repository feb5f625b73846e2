#include "platform/posix/StopSignals.h"

#include <cerrno>
#include <ctime>
#include <initializer_list>

#include <pthread.h>

namespace qor32 {

CStopSignals::CStopSignals() {
  sigemptyset(&stopSet_);
  for (int signalNumber : {SIGTERM, SIGINT, SIGHUP}) sigaddset(&stopSet_, signalNumber);
  pthread_sigmask(SIG_BLOCK, &stopSet_, &previousMask_);
}

CStopSignals::~CStopSignals() { pthread_sigmask(SIG_SETMASK, &previousMask_, nullptr); }

int CStopSignals::Wait(std::chrono::milliseconds timeout) {
  if (timeout.count() < 0) timeout = std::chrono::milliseconds(0);
  timespec wait{};
  wait.tv_sec = static_cast<time_t>(timeout.count() / 1000);
  wait.tv_nsec = static_cast<long>((timeout.count() % 1000) * 1'000'000);
  siginfo_t info{};
  const int taken = sigtimedwait(&stopSet_, &info, &wait);
  return taken > 0 ? taken : 0;  // EAGAIN: the time passed; EINTR: another signal's handler ran
}

void CStopSignals::Release() {
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  for (int signalNumber : {SIGTERM, SIGINT, SIGHUP}) sigaction(signalNumber, &action, nullptr);
  pthread_sigmask(SIG_UNBLOCK, &stopSet_, nullptr);
}

}  // namespace qor32
