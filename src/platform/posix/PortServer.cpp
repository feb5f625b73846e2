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
#include <cstdint>
#include <cerrno>
#include <cstring>

namespace qor32 {
namespace {

constexpr int kPollMs = 50;
// How often a lost port is tried again.
constexpr int kReopenMs = 100;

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

// A port the caller keeps, served as if the server had opened it.
class CBorrowedPort : public IPort {
 public:
  explicit CBorrowedPort(IPort& port) : port_(port) {}
  std::string Name() const override { return port_.Name(); }
  bool Configure(const SerialSettings& s, std::string* error) override { return port_.Configure(s, error); }
  bool SetRate(unsigned baudRate) override { return port_.SetRate(baudRate); }
  IoResult Read(std::span<std::uint8_t> buffer) override { return port_.Read(buffer); }
  IoResult Write(std::span<const std::uint8_t> bytes) override { return port_.Write(bytes); }
  LineWaitResult WaitForLineChange(ModemLine line) override { return port_.WaitForLineChange(line); }
  ModemStatus GetModemStatus() override { return port_.GetModemStatus(); }
  void Interrupt() override { port_.Interrupt(); }

 private:
  IPort& port_;
};

CPortServer::Opener Borrow(IPort& port) {
  return [&port](std::string*) -> std::unique_ptr<IPort> { return std::make_unique<CBorrowedPort>(port); };
}

bool SameLink(const SerialSettings& a, const SerialSettings& b) {
  return a.baudRate == b.baudRate && a.dataBits == b.dataBits && a.parityEnabled == b.parityEnabled &&
         (!a.parityEnabled || a.parity == b.parity);
}

}  // namespace

std::unique_ptr<CPortServer> CPortServer::OnPty(Opener open, const SerialSettings& initial, std::string* error) {
  return Make(std::move(open), true, 0, initial, error);
}

std::unique_ptr<CPortServer> CPortServer::OnTcp(Opener open, unsigned tcpPort, std::string* error) {
  if (tcpPort > 65535) {
    if (error) *error = "no TCP port " + std::to_string(tcpPort) + ": " + SystemText(EINVAL);
    return nullptr;
  }
  return Make(std::move(open), false, tcpPort, SerialSettings{}, error);
}

std::unique_ptr<CPortServer> CPortServer::OnPty(IPort& port, const SerialSettings& initial, std::string* error) {
  return OnPty(Borrow(port), initial, error);
}

std::unique_ptr<CPortServer> CPortServer::OnTcp(IPort& port, unsigned tcpPort, std::string* error) {
  return OnTcp(Borrow(port), tcpPort, error);
}

std::unique_ptr<CPortServer> CPortServer::Make(Opener open, bool pty, unsigned tcpPort, const SerialSettings& initial,
                                               std::string* error) {
  std::string reason;
  std::unique_ptr<IPort> port = open(&reason);
  if (!port) {
    if (error) *error = reason;
    return nullptr;
  }
  std::unique_ptr<CPortServer> server(new CPortServer(std::move(open), std::move(port), pty, tcpPort, initial));
  if (!server->OpenPeerSide(error)) return nullptr;
  return server;
}

CPortServer::CPortServer(Opener open, std::unique_ptr<IPort> port, bool pty, unsigned tcpPort, SerialSettings initial)
    : open_(std::move(open)),
      pty_(pty),
      tcpPort_(tcpPort),
      initial_(initial),
      wake_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)),
      port_(std::move(port)) {}

CPortServer::~CPortServer() {
  Stop();
  ClosePeerSide();
  if (wake_ >= 0) close(wake_);
}

std::string CPortServer::Where() const {
  std::lock_guard lock(mutex_);
  return where_;
}

std::shared_ptr<IPort> CPortServer::Port() const {
  std::lock_guard lock(mutex_);
  return port_;
}

bool CPortServer::OpenPeerSide(std::string* error) {
  auto fail = [&](const std::string& what, int fd) {
    const int saved = errno;
    if (fd >= 0) close(fd);
    if (error) *error = what + ": " + SystemText(saved);
    return false;
  };
  if (pty_) {
    const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0) return fail("cannot open a pseudo-terminal", -1);
    char name[128];
    if (grantpt(master) != 0 || unlockpt(master) != 0 || ptsname_r(master, name, sizeof name) != 0)
      return fail("cannot set up the pseudo-terminal", master);
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
    const int slave = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave < 0) return fail(std::string("cannot open ") + name, master);
    // Raw, so that nothing the receiver sends is echoed back as a command.
    termios t{};
    tcgetattr(slave, &t);
    cfmakeraw(&t);
    cfsetispeed(&t, CodeOf(initial_.baudRate));
    cfsetospeed(&t, CodeOf(initial_.baudRate));
    t.c_cflag = (t.c_cflag & ~static_cast<tcflag_t>(CSIZE)) | (initial_.dataBits == 7 ? CS7 : CS8);
    tcsetattr(slave, TCSANOW, &t);
    std::lock_guard lock(mutex_);
    fd_ = master;
    slave_ = slave;
    where_ = name;
    haveApplied_ = false;
    return true;
  }
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return fail("cannot make a socket", -1);
  const int on = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  // After a loss, the port it had, even when the first was a free one.
  const unsigned port = boundPort_ != 0 ? boundPort_ : tcpPort_;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);  // this machine only
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
    return fail("cannot listen on 127.0.0.1:" + std::to_string(port), fd);
  if (listen(fd, 1) != 0) return fail("cannot listen", fd);
  socklen_t length = sizeof address;
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  std::lock_guard lock(mutex_);
  fd_ = fd;
  boundPort_ = ntohs(address.sin_port);
  where_ = "127.0.0.1:" + std::to_string(boundPort_);
  return true;
}

void CPortServer::ClosePeerSide() {
  std::lock_guard lock(mutex_);
  for (int* fd : {&client_, &slave_, &fd_}) {
    if (*fd >= 0) close(*fd);
    *fd = -1;
  }
  where_.clear();
}

void CPortServer::Start() {
  if (control_.joinable()) return;
  if (pty_) ApplyPtySetting();
  outbound_ = std::thread([this] { Outbound(); });
  control_ = std::thread([this] { Control(); });
}

void CPortServer::Wake() {
  const std::uint64_t one = 1;
  if (wake_ >= 0 && write(wake_, &one, sizeof one) < 0) {
    // An eventfd takes the write unless its count is full, which wakes too.
  }
}

void CPortServer::Stop() {
  stop_ = true;
  if (const auto port = Port()) port->Interrupt();
  portChanged_.notify_all();
  Wake();
  if (outbound_.joinable()) outbound_.join();
  if (control_.joinable()) control_.join();
}

void CPortServer::Outbound() {
  std::array<std::uint8_t, 2048> buffer;
  while (!stop_) {
    std::shared_ptr<IPort> port;
    {
      std::unique_lock lock(mutex_);
      portChanged_.wait(lock, [&] { return stop_ || (port_ && !lost_); });
      if (stop_) return;
      port = port_;
    }
    const IoResult r = port->Read(buffer);
    if (r.status == IoStatus::Ok) {
      SendToPeer(buffer.data(), r.count);
    } else if (r.status == IoStatus::Interrupted) {
      return;
    } else {
      {
        std::lock_guard lock(mutex_);
        if (port_ == port && !lost_) {
          lost_ = true;
          lostReason_ = SystemText(r.error);
        }
      }
      Wake();
    }
  }
}

void CPortServer::SendToPeer(const std::uint8_t* data, std::size_t size) {
  std::lock_guard lock(mutex_);
  if (pty_) {
    while (fd_ >= 0 && size > 0) {
      const ssize_t n = write(fd_, data, size);
      if (n <= 0) return;  // full, or nobody there: lost
      data += n;
      size -= static_cast<std::size_t>(n);
    }
    return;
  }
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

void CPortServer::Control() {
  while (!stop_) {
    bool lost;
    {
      std::lock_guard lock(mutex_);
      lost = lost_;
    }
    if (lost) Recover();
    else if (pty_) ServePty();
    else ServeTcp();
  }
}

// The other end loses the link as it would lose a device; the port is tried
// again until it opens, and served where it was (a new pseudo-terminal).
void CPortServer::Recover() {
  std::string reason;
  {
    std::lock_guard lock(mutex_);
    reason = lostReason_;
    port_.reset();
  }
  ClosePeerSide();
  if (watcher_) watcher_("", reason);
  while (!stop_) {
    std::string error;
    if (auto port = open_(&error)) {
      {
        std::lock_guard lock(mutex_);
        port_ = std::move(port);
      }
      while (!stop_ && !OpenPeerSide(&error)) {
        pollfd p{wake_, POLLIN, 0};
        poll(&p, 1, kReopenMs);
      }
      if (stop_) return;
      {
        std::lock_guard lock(mutex_);
        lost_ = false;
      }
      portChanged_.notify_all();
      if (pty_) ApplyPtySetting();
      if (watcher_) watcher_(Where(), "");
      return;
    }
    pollfd p{wake_, POLLIN, 0};
    poll(&p, 1, kReopenMs);
  }
}

void CPortServer::ApplyPtySetting() {
  termios t{};
  if (slave_ < 0 || tcgetattr(slave_, &t) != 0) return;
  SerialSettings s;
  s.baudRate = RateOf(cfgetospeed(&t));
  s.dataBits = (t.c_cflag & CSIZE) == CS7 ? 7 : 8;
  s.parityEnabled = (t.c_cflag & PARENB) != 0;
  s.parity = !s.parityEnabled ? 0 : (t.c_cflag & PARODD) != 0 ? 1 : 2;
  if (haveApplied_ && SameLink(s, applied_)) return;
  const auto port = Port();
  if (!port) return;
  port->Configure(s, nullptr);
  applied_ = s;
  haveApplied_ = true;
}

void CPortServer::ServePty() {
  std::array<std::uint8_t, 1024> buffer;
  pollfd fds[2] = {{fd_, POLLIN, 0}, {wake_, POLLIN, 0}};
  const int ready = poll(fds, 2, kPollMs);
  if ((fds[1].revents & POLLIN) != 0) {
    std::uint64_t count;
    if (read(wake_, &count, sizeof count) < 0) {
      // Nothing to take: another look took it.
    }
  }
  // The other end may change its setting at any time.
  ApplyPtySetting();
  if (ready <= 0 || (fds[0].revents & POLLIN) == 0) return;
  const ssize_t n = read(fd_, buffer.data(), buffer.size());
  if (n <= 0) return;
  if (const auto port = Port()) port->Write(std::span(buffer.data(), static_cast<std::size_t>(n)));
}

void CPortServer::ServeTcp() {
  std::array<std::uint8_t, 1024> buffer;
  int client;
  {
    std::lock_guard lock(mutex_);
    client = client_;
  }
  pollfd fds[2] = {{client >= 0 ? client : fd_, POLLIN, 0}, {wake_, POLLIN, 0}};
  const int ready = poll(fds, 2, kPollMs);
  if ((fds[1].revents & POLLIN) != 0) {
    std::uint64_t count;
    if (read(wake_, &count, sizeof count) < 0) {
      // Nothing to take: another look took it.
    }
  }
  if (ready <= 0 || (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) == 0) return;
  if (client < 0) {
    const int accepted = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (accepted < 0) return;
    std::lock_guard lock(mutex_);
    client_ = accepted;
    return;
  }
  const ssize_t n = recv(client, buffer.data(), buffer.size(), 0);
  if (n > 0) {
    if (const auto port = Port()) port->Write(std::span(buffer.data(), static_cast<std::size_t>(n)));
  } else if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
    std::lock_guard lock(mutex_);
    if (client_ == client) {
      close(client_);
      client_ = -1;
    }
  }
}

}  // namespace qor32
