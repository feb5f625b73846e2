#include "platform/posix/TcpPort.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "link/PortChoices.h"

namespace qor32 {

namespace {

// A connection attempt looks at its cancel test this often.
constexpr int kConnectSliceMs = 100;

}  // namespace

std::unique_ptr<CTcpPort> CTcpPort::Connect(const std::string& address, std::string* error,
                                            int timeoutMs, const std::function<bool()>& cancelled) {
  auto fail = [&](std::string text) {
    if (error) *error = std::move(text);
    return nullptr;
  };
  const auto parsed = ParseTcpAddress(address);
  if (!parsed) return fail("the address \"" + address + "\" is not of the form a.b.c.d or a.b.c.d:port");

  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  const std::string service = std::to_string(parsed->port);
  if (const int rc = getaddrinfo(parsed->host.c_str(), service.c_str(), &hints, &found); rc != 0)
    return fail(gai_strerror(rc));

  int lastError = ECONNREFUSED;
  std::unique_ptr<CTcpPort> port;
  for (addrinfo* ai = found; ai != nullptr && !port; ai = ai->ai_next) {
    const int fd = socket(ai->ai_family, ai->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, ai->ai_protocol);
    if (fd < 0) {
      lastError = errno;
      continue;
    }
    auto candidate = std::unique_ptr<CTcpPort>(new CTcpPort(address, fd));
    if (connect(fd, ai->ai_addr, ai->ai_addrlen) != 0) {
      if (errno != EINPROGRESS) {
        lastError = errno;
        continue;
      }
      // A refused connection shows as an error on the socket; its reason is
      // in SO_ERROR. The wait goes in slices, so that a program that is
      // closing does not wait for an address that does not answer.
      IoResult ready{IoStatus::Failed, 0, ETIMEDOUT};
      for (int waited = 0; waited < timeoutMs; waited += kConnectSliceMs) {
        if (cancelled && cancelled()) {
          ready = {IoStatus::Failed, 0, ECANCELED};
          break;
        }
        ready = candidate->io_.WaitWritable(std::min(kConnectSliceMs, timeoutMs - waited));
        if (ready.error != ETIMEDOUT) break;
      }
      int soError = 0;
      socklen_t length = sizeof soError;
      if (ready.error != ETIMEDOUT && ready.error != ECANCELED)
        getsockopt(fd, SOL_SOCKET, SO_ERROR, &soError, &length);
      if (ready.status != IoStatus::Ok || soError != 0) {
        lastError = soError != 0 ? soError : ready.error;
        continue;
      }
    }
    const int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
    port = std::move(candidate);
  }
  freeaddrinfo(found);
  if (!port) return fail(std::strerror(lastError));
  return port;
}

}  // namespace qor32
