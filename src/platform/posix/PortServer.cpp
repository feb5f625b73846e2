#include "platform/posix/PortServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

namespace qor32 {
namespace {

constexpr int kPollMs = 50;

std::string SystemText(int error) { return std::strerror(error); }

struct RateCode {
  unsigned rate;
  speed_t code;
};
constexpr RateCode kRates[] = {{300, B300},     {1200, B1200},   {2400, B2400},   {4800, B4800},
                               {9600, B9600},   {19200, B19200}, {38400, B38400}, {57600, B57600},
                               {115200, B115200}};

speed_t CodeOf(unsigned rate) {
  for (const auto& r : kRates)
    if (r.rate == rate) return r.code;
  return B9600;
}

unsigned RateOf(speed_t code) {
  for (const auto& r : kRates)
    if (r.code == code) return r.rate;
  return 0;  // 14400 and other rates a terminal cannot name
}

bool SameLink(const SerialSettings& a, const SerialSettings& b) {
  return a.baudRate == b.baudRate && a.dataBits == b.dataBits && a.parityEnabled == b.parityEnabled &&
         (!a.parityEnabled || a.parity == b.parity);
}

}  // namespace

std::unique_ptr<CPortServer> CPortServer::OnPty(IPort& port, const SerialSettings& initial, std::string* error) {
  auto fail = [&](const std::string& what) -> std::unique_ptr<CPortServer> {
    if (error) *error = what + ": " + SystemText(errno);
    return nullptr;
  };
  const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master < 0) return fail("cannot open a pseudo-terminal");
  char name[128];
  if (grantpt(master) != 0 || unlockpt(master) != 0 || ptsname_r(master, name, sizeof name) != 0) {
    const int saved = errno;
    close(master);
    errno = saved;
    return fail("cannot set up the pseudo-terminal");
  }
  fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
  const int slave = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (slave < 0) {
    const int saved = errno;
    close(master);
    errno = saved;
    return fail(std::string("cannot open ") + name);
  }
  // Raw, so that nothing the receiver sends is echoed back as a command.
  termios t{};
  tcgetattr(slave, &t);
  cfmakeraw(&t);
  cfsetispeed(&t, CodeOf(initial.baudRate));
  cfsetospeed(&t, CodeOf(initial.baudRate));
  t.c_cflag = (t.c_cflag & ~static_cast<tcflag_t>(CSIZE)) | (initial.dataBits == 7 ? CS7 : CS8);
  tcsetattr(slave, TCSANOW, &t);
  std::unique_ptr<CPortServer> server(new CPortServer(port, master, true, name));
  server->slave_ = slave;
  return server;
}

std::unique_ptr<CPortServer> CPortServer::OnTcp(IPort& port, unsigned tcpPort, std::string* error) {
  auto fail = [&](const std::string& what, int fd) -> std::unique_ptr<CPortServer> {
    const int saved = errno;
    if (fd >= 0) close(fd);
    if (error) *error = what + ": " + SystemText(saved);
    return nullptr;
  };
  if (tcpPort > 65535) {
    errno = EINVAL;
    return fail("no TCP port " + std::to_string(tcpPort), -1);
  }
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return fail("cannot make a socket", -1);
  const int on = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(tcpPort));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);  // this machine only
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
    return fail("cannot listen on 127.0.0.1:" + std::to_string(tcpPort), fd);
  if (listen(fd, 1) != 0) return fail("cannot listen", fd);
  socklen_t length = sizeof address;
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  return std::unique_ptr<CPortServer>(
      new CPortServer(port, fd, false, "127.0.0.1:" + std::to_string(ntohs(address.sin_port))));
}

CPortServer::CPortServer(IPort& port, int fd, bool pty, std::string where)
    : port_(port), fd_(fd), pty_(pty), wake_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)), where_(std::move(where)) {}

CPortServer::~CPortServer() {
  Stop();
  if (client_ >= 0) close(client_);
  if (slave_ >= 0) close(slave_);
  if (wake_ >= 0) close(wake_);
  close(fd_);
}

void CPortServer::Start() {
  if (outbound_.joinable()) return;
  if (pty_) ApplyPtySetting();
  outbound_ = std::thread([this] { Outbound(); });
  inbound_ = std::thread([this] { Inbound(); });
}

void CPortServer::Stop() {
  stop_ = true;
  port_.Interrupt();
  const std::uint64_t one = 1;
  if (wake_ >= 0 && write(wake_, &one, sizeof one) < 0) {
    // An eventfd takes the write unless its count is full, which wakes too.
  }
  if (outbound_.joinable()) outbound_.join();
  if (inbound_.joinable()) inbound_.join();
}

void CPortServer::Outbound() {
  std::array<std::uint8_t, 2048> buffer;
  while (!stop_) {
    const IoResult r = port_.Read(buffer);
    if (r.status != IoStatus::Ok) return;
    SendToPeer(buffer.data(), r.count);
  }
}

void CPortServer::SendToPeer(const std::uint8_t* data, std::size_t size) {
  if (pty_) {
    while (size > 0) {
      const ssize_t n = write(fd_, data, size);
      if (n <= 0) return;  // full, or nobody there: lost
      data += n;
      size -= static_cast<std::size_t>(n);
    }
    return;
  }
  std::lock_guard lock(clientMutex_);
  while (client_ >= 0 && size > 0) {
    const ssize_t n = send(client_, data, size, MSG_NOSIGNAL);
    if (n > 0) {
      data += n;
      size -= static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd p{client_, POLLOUT, 0};
      if (poll(&p, 1, 1000) > 0) continue;
    }
    close(client_);  // gone, or not reading for a second: let it go
    client_ = -1;
  }
}

void CPortServer::Inbound() {
  if (pty_) InboundPty();
  else InboundTcp();
}

void CPortServer::ApplyPtySetting() {
  termios t{};
  if (tcgetattr(slave_, &t) != 0) return;
  SerialSettings s;
  s.baudRate = RateOf(cfgetospeed(&t));
  s.dataBits = (t.c_cflag & CSIZE) == CS7 ? 7 : 8;
  s.parityEnabled = (t.c_cflag & PARENB) != 0;
  s.parity = !s.parityEnabled ? 0 : (t.c_cflag & PARODD) != 0 ? 1 : 2;
  if (haveApplied_ && SameLink(s, applied_)) return;
  port_.Configure(s, nullptr);
  applied_ = s;
  haveApplied_ = true;
}

void CPortServer::InboundPty() {
  std::array<std::uint8_t, 1024> buffer;
  while (!stop_) {
    pollfd fds[2] = {{fd_, POLLIN, 0}, {wake_, POLLIN, 0}};
    const int ready = poll(fds, 2, kPollMs);
    // The other end may change its setting at any time.
    ApplyPtySetting();
    if (ready <= 0 || (fds[1].revents & POLLIN) != 0) continue;
    if ((fds[0].revents & POLLIN) == 0) continue;
    const ssize_t n = read(fd_, buffer.data(), buffer.size());
    if (n > 0) port_.Write(std::span(buffer.data(), static_cast<std::size_t>(n)));
  }
}

void CPortServer::InboundTcp() {
  std::array<std::uint8_t, 1024> buffer;
  while (!stop_) {
    int client;
    {
      std::lock_guard lock(clientMutex_);
      client = client_;
    }
    pollfd fds[2] = {{client >= 0 ? client : fd_, POLLIN, 0}, {wake_, POLLIN, 0}};
    if (poll(fds, 2, kPollMs) <= 0 || (fds[1].revents & POLLIN) != 0) continue;
    if (client < 0) {
      const int accepted = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
      if (accepted < 0) continue;
      std::lock_guard lock(clientMutex_);
      client_ = accepted;
      continue;
    }
    const ssize_t n = recv(client, buffer.data(), buffer.size(), 0);
    if (n > 0) {
      port_.Write(std::span(buffer.data(), static_cast<std::size_t>(n)));
    } else if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
      std::lock_guard lock(clientMutex_);
      if (client_ == client) {
        close(client_);
        client_ = -1;
      }
    }
  }
}

}  // namespace qor32
