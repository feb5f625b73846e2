#include "platform/posix/FdIo.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace qor32 {

CWakeableFd::CWakeableFd(int fd, bool socket)
    : fd_(fd), wakeFd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)), socket_(socket) {}

CWakeableFd::~CWakeableFd() {
  if (fd_ >= 0) close(fd_);
  if (wakeFd_ >= 0) close(wakeFd_);
}

void CWakeableFd::Wake() {
  woken_.store(true);
  const std::uint64_t one = 1;
  [[maybe_unused]] auto n = write(wakeFd_, &one, sizeof one);
}

int CWakeableFd::Wait(short events, int timeoutMs) {
  for (;;) {
    if (woken_.load()) return -1;
    pollfd fds[2] = {{fd_, events, 0}, {wakeFd_, POLLIN, 0}};
    const int n = poll(fds, 2, timeoutMs);
    if (n < 0) {
      if (errno == EINTR) continue;
      return -2;
    }
    if (woken_.load() || (fds[1].revents & POLLIN)) return -1;
    if (n == 0) return 0;
    return fds[0].revents;
  }
}

IoResult CWakeableFd::Read(std::span<std::uint8_t> buffer) {
  for (;;) {
    const ssize_t n = read(fd_, buffer.data(), buffer.size());
    if (n > 0) return {IoStatus::Ok, static_cast<std::size_t>(n)};
    if (n == 0) return {IoStatus::Failed, 0, 0};  // the peer closed the link
    if (errno != EAGAIN && errno != EINTR) return {IoStatus::Failed, 0, errno};
    const int revents = Wait(POLLIN, -1);
    if (revents == -1) return {IoStatus::Interrupted};
    if (revents == -2) return {IoStatus::Failed, 0, errno};
    if ((revents & (POLLERR | POLLNVAL)) && !(revents & POLLIN)) return {IoStatus::Failed, 0, EIO};
  }
}

IoResult CWakeableFd::Write(std::span<const std::uint8_t> bytes) {
  for (;;) {
    if (woken_.load()) return {IoStatus::Interrupted};
    const ssize_t n = socket_ ? send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL)
                              : write(fd_, bytes.data(), bytes.size());
    if (n >= 0) return {IoStatus::Ok, static_cast<std::size_t>(n)};
    if (errno != EAGAIN && errno != EINTR) return {IoStatus::Failed, 0, errno};
    IoResult ready = WaitWritable(-1);
    if (ready.status != IoStatus::Ok) return ready;
  }
}

IoResult CWakeableFd::WaitWritable(int timeoutMs) {
  const int revents = Wait(POLLOUT, timeoutMs);
  if (revents == -1) return {IoStatus::Interrupted};
  if (revents == -2) return {IoStatus::Failed, 0, errno};
  if (revents == 0) return {IoStatus::Failed, 0, ETIMEDOUT};
  if (revents & (POLLERR | POLLHUP | POLLNVAL)) return {IoStatus::Failed, 0, EIO};
  return {IoStatus::Ok};
}

}  // namespace qor32
