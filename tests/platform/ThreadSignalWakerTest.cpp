#include "platform/posix/ThreadSignalWaker.h"

#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <future>

#include "platform/PtyFixture.h"

namespace qor32::serial {
namespace {

using namespace std::chrono_literals;

// A pipe nobody writes to: read() on it blocks until a signal ends it, as
// TIOCMIWAIT does.
struct Pipe {
  int fds[2] = {-1, -1};
  Pipe() { EXPECT_EQ(pipe(fds), 0); }
  ~Pipe() {
    close(fds[0]);
    close(fds[1]);
  }
};

// The waiter's loop, as WaitForLineChange has it. Returns the number of
// EINTRs seen before it saw the flag.
int BlockUntilWoken(CThreadSignalWaker& waker, int fd, std::atomic<pid_t>& tid,
                    std::chrono::milliseconds pauseBeforeBlocking = 0ms) {
  tid = gettid();
  CSignalWaitScope scope(waker);
  if (!scope.Entered()) return -1;
  int interruptions = 0;
  for (;;) {
    if (waker.Woken()) return interruptions;
    // The race: the flag was clear when checked, the signal comes before the
    // blocking call starts.
    if (pauseBeforeBlocking > 0ms) std::this_thread::sleep_for(pauseBeforeBlocking);
    char byte;
    if (read(fd, &byte, 1) < 0 && errno == EINTR) ++interruptions;
  }
}

TEST(ThreadSignalWakerTest, WakeEndsACallBlockedInTheKernel) {
  CThreadSignalWaker waker;
  Pipe pipe;
  std::atomic<pid_t> tid{0};
  auto waiter = std::async(std::launch::async, [&] { return BlockUntilWoken(waker, pipe.fds[0], tid); });
  while (tid == 0) std::this_thread::yield();
  ASSERT_TRUE(test::WaitUntilInSyscall(tid, {SYS_read}));

  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(waker.Wake());
  ASSERT_EQ(waiter.wait_for(1s), std::future_status::ready);
  EXPECT_GE(waiter.get(), 1);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
}

TEST(ThreadSignalWakerTest, ASignalLandingBeforeTheBlockingCallIsSentAgain) {
  CThreadSignalWaker waker;
  Pipe pipe;
  std::atomic<pid_t> tid{0};
  // The waiter is inside its pause when Wake() sends the first signal: that
  // one ends the pause, not the read; only a repeat ends the read.
  auto waiter = std::async(std::launch::async,
                           [&] { return BlockUntilWoken(waker, pipe.fds[0], tid, 20ms); });
  while (tid == 0) std::this_thread::yield();
  ASSERT_TRUE(test::WaitUntilInSyscall(tid, {SYS_clock_nanosleep, SYS_nanosleep}));

  EXPECT_TRUE(waker.Wake());
  ASSERT_EQ(waiter.wait_for(1s), std::future_status::ready);
  EXPECT_GE(waiter.get(), 0);
}

TEST(ThreadSignalWakerTest, AfterWakeNoThreadEntersAndWakeReturnsAtOnce) {
  CThreadSignalWaker waker;
  EXPECT_TRUE(waker.Wake());
  EXPECT_TRUE(waker.Woken());
  EXPECT_FALSE(waker.Enter());
  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(waker.Wake());
  EXPECT_LT(std::chrono::steady_clock::now() - start, 100ms);
}

TEST(ThreadSignalWakerTest, WakeGivesUpAfterItsBoundWhenTheWaiterNeverLeaves) {
  CThreadSignalWaker waker;
  ASSERT_TRUE(waker.Enter());  // this thread, never blocking: it ignores the signal
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(waker.Wake(30ms));
  EXPECT_GE(std::chrono::steady_clock::now() - start, 30ms);
  waker.Leave();
}

}  // namespace
}  // namespace qor32::serial
