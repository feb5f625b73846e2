// The gpsd server's sockets and poll loop.
#include "platform/posix/GpsdServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <limits>
#include <map>
#include <vector>

namespace qor32 {
namespace {

// Items waiting for the server thread; beyond this the oldest are dropped,
// so that a stalled server costs the engine nothing but lost reports.
constexpr std::size_t kMailboxLimit = 4096;
constexpr std::size_t kReadChunk = 4096;
// Reads of one client per pass, so that one fast talker cannot hold the loop.
constexpr int kReadsPerPass = 16;

std::int64_t NowNs(clockid_t clock) {
  timespec ts{};
  ::clock_gettime(clock, &ts);
  return std::int64_t{ts.tv_sec} * 1'000'000'000 + ts.tv_nsec;
}

// The poll's wait until the hub's next deadline, in whole milliseconds
// rounded up (-1: none).
int WaitMs(std::int64_t deadlineNs, std::int64_t nowNs) {
  if (deadlineNs == std::numeric_limits<std::int64_t>::max()) return -1;
  const std::int64_t left = deadlineNs - nowNs;
  if (left <= 0) return 0;
  return static_cast<int>(std::min<std::int64_t>((left + 999'999) / 1'000'000, 60'000));
}

std::string PeerText(const sockaddr_storage& address) {
  char text[INET6_ADDRSTRLEN] = "?";
  if (address.ss_family == AF_INET) {
    const auto& v4 = reinterpret_cast<const sockaddr_in&>(address);
    ::inet_ntop(AF_INET, &v4.sin_addr, text, sizeof text);
    return std::string(text) + ":" + std::to_string(ntohs(v4.sin_port));
  }
  if (address.ss_family == AF_INET6) {
    const auto& v6 = reinterpret_cast<const sockaddr_in6&>(address);
    ::inet_ntop(AF_INET6, &v6.sin6_addr, text, sizeof text);
    return "[" + std::string(text) + "]:" + std::to_string(ntohs(v6.sin6_port));
  }
  return text;
}

// A listening socket on the address, or -1 with the reason.
int OpenListener(const GpsdListenAddress& address, GpsdListenAddress* bound, std::string* error) {
  std::string host = address.host;
  if (host == "localhost") host = "127.0.0.1";
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  sockaddr_storage storage{};
  socklen_t length = 0;
  const bool v6 = host.find(':') != std::string::npos;
  if (v6) {
    auto& a = reinterpret_cast<sockaddr_in6&>(storage);
    a.sin6_family = AF_INET6;
    a.sin6_port = htons(static_cast<std::uint16_t>(address.port));
    if (::inet_pton(AF_INET6, host.c_str(), &a.sin6_addr) != 1) {
      *error = "\"" + address.host + "\" is not an IPv6 address";
      return -1;
    }
    length = sizeof a;
  } else {
    auto& a = reinterpret_cast<sockaddr_in&>(storage);
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(address.port));
    if (::inet_pton(AF_INET, host.c_str(), &a.sin_addr) != 1) {
      *error = "\"" + address.host + "\" is not an IPv4 address";
      return -1;
    }
    length = sizeof a;
  }
  const int fd = ::socket(v6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    *error = std::string("cannot make a socket: ") + std::strerror(errno);
    return -1;
  }
  const int on = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&storage), length) != 0 || ::listen(fd, SOMAXCONN) != 0) {
    const int problem = errno;
    ::close(fd);
    *error = "cannot listen on " + GpsdListenText(address) + ": " + std::strerror(problem);
    if (problem == EADDRINUSE) *error += " (is gpsd or another Qor32 serving there?)";
    if (problem == EACCES) *error += " (ports below 1024 need privileges)";
    return -1;
  }
  sockaddr_storage actual{};
  socklen_t actualLength = sizeof actual;
  *bound = address;
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&actual), &actualLength) == 0)
    bound->port = ntohs(actual.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6&>(actual).sin6_port
                                                     : reinterpret_cast<sockaddr_in&>(actual).sin_port);
  return fd;
}

// Sends what is waiting until the socket takes no more. False when the
// connection is broken.
bool Flush(CGpsdHub& hub, GpsdClientId id, int fd) {
  for (;;) {
    const std::string_view pending = hub.Pending(id);
    if (pending.empty()) return true;
    const ssize_t n = ::send(fd, pending.data(), pending.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
      hub.Sent(id, static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
  }
}

}  // namespace

CGpsdServer::CGpsdServer(std::string release, std::function<void(const std::string&)> notice, Options options)
    : release_(std::move(release)), notice_(std::move(notice)), options_(options) {}

CGpsdServer::~CGpsdServer() { Stop(); }

std::string CGpsdServer::Configure(const GpsdServerSettings& settings) {
  std::lock_guard lock(configMutex_);
  if (!settings.enabled) {
    StopThread();
    settings_ = settings;
    return {};
  }
  // The same address again keeps the clients.
  if (serving_.load() && settings == settings_ && settings.address.port != 0) return {};
  StopThread();
  settings_ = settings;
  std::string error;
  GpsdListenAddress bound;
  const int listenFd = OpenListener(settings.address, &bound, &error);
  if (listenFd < 0) return error;
  const int wakeFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (wakeFd < 0) {
    ::close(listenFd);
    return std::string("cannot make an event descriptor: ") + std::strerror(errno);
  }
  {
    std::lock_guard mailbox(mailboxMutex_);
    wakeFd_ = wakeFd;
  }
  {
    std::lock_guard listening(listeningMutex_);
    listening_ = bound;
  }
  stop_.store(false);
  serving_.store(true);
  thread_ = std::thread([this, listenFd] { Run(listenFd); });
  return {};
}

void CGpsdServer::Stop() {
  std::lock_guard lock(configMutex_);
  StopThread();
}

void CGpsdServer::StopThread() {
  serving_.store(false);
  wantsMessages_.store(false);
  if (thread_.joinable()) {
    stop_.store(true);
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(wakeFd_, &one, sizeof one);
    thread_.join();
  }
  {
    std::lock_guard mailbox(mailboxMutex_);
    if (wakeFd_ >= 0) ::close(wakeFd_);
    wakeFd_ = -1;
    mailbox_.clear();
  }
  std::lock_guard listening(listeningMutex_);
  listening_.reset();
}

std::optional<GpsdListenAddress> CGpsdServer::Listening() const {
  std::lock_guard lock(listeningMutex_);
  return listening_;
}

void CGpsdServer::Second(GpsdSecond second) { Post(std::move(second)); }

void CGpsdServer::Message(GpsdMessage message) { Post(std::move(message)); }

void CGpsdServer::Post(Item item) {
  if (!serving_.load()) return;
  // The wake-up goes out under the lock: Stop closes the descriptor under it.
  std::lock_guard lock(mailboxMutex_);
  if (wakeFd_ < 0) return;
  if (mailbox_.size() >= kMailboxLimit) mailbox_.pop_front();
  mailbox_.push_back(std::move(item));
  const std::uint64_t one = 1;
  [[maybe_unused]] const ssize_t written = ::write(wakeFd_, &one, sizeof one);
}

void CGpsdServer::Run(int listenFd) {
  ::pthread_setname_np(::pthread_self(), "gpsd-server");  // as top -H and /proc show it
  CGpsdHub hub(release_, options_.queueLimit, options_.maxClients);
  std::map<GpsdClientId, int> fdOf;  // client id to socket
  std::vector<pollfd> polled;
  std::vector<GpsdClientId> polledIds;
  std::deque<Item> items;

  const auto closeClient = [&](GpsdClientId id) {
    const auto found = fdOf.find(id);
    if (found == fdOf.end()) return;
    ::close(found->second);
    fdOf.erase(found);
    hub.Disconnect(id);
  };

  // Out of descriptors, the listener stays readable and accept keeps
  // failing: it is left alone for a second instead of spinning.
  bool acceptPaused = false;
  while (!stop_.load()) {
    polled.clear();
    polledIds.clear();
    polled.push_back({wakeFd_, POLLIN, 0});
    polled.push_back({acceptPaused ? -1 : listenFd, POLLIN, 0});
    for (const auto& [id, fd] : fdOf) {
      const short events = static_cast<short>(POLLIN | (hub.Pending(id).empty() ? 0 : POLLOUT));
      polled.push_back({fd, events, 0});
      polledIds.push_back(id);
    }
    // Idle clients and the notices counted over a minute have their time.
    int waitMs = WaitMs(hub.NextDeadlineNs(), NowNs(CLOCK_MONOTONIC));
    if (acceptPaused) waitMs = waitMs < 0 ? 1000 : std::min(waitMs, 1000);
    const int ready = ::poll(polled.data(), polled.size(), waitMs);
    acceptPaused = false;
    if (ready < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (stop_.load()) break;
    hub.Advance(NowNs(CLOCK_MONOTONIC));

    if (polled[0].revents & POLLIN) {
      std::uint64_t count = 0;
      [[maybe_unused]] const ssize_t read = ::read(wakeFd_, &count, sizeof count);
      {
        std::lock_guard lock(mailboxMutex_);
        items.swap(mailbox_);
      }
      // Each item's output goes to the sockets before the next is queued: a
      // backlog of items (a server thread that was not scheduled for a
      // while) must not fill the queue of a client that reads.
      for (Item& item : items) {
        if (auto* second = std::get_if<GpsdSecond>(&item))
          hub.Second(*second);
        else
          hub.Message(std::get<GpsdMessage>(item));
        for (const auto& [id, fd] : fdOf) Flush(hub, id, fd);
      }
      items.clear();
    }

    if (polled[1].revents & POLLIN) {
      for (;;) {
        sockaddr_storage peer{};
        socklen_t length = sizeof peer;
        const int fd = ::accept4(listenFd, reinterpret_cast<sockaddr*>(&peer), &length, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
          acceptPaused = errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM;
          break;
        }
        const GpsdClientId id = hub.Connect(PeerText(peer));
        if (id == 0) {
          static constexpr char kFull[] = "{\"class\":\"ERROR\",\"message\":\"Too many clients\"}\r\n";
          [[maybe_unused]] const ssize_t sent = ::send(fd, kFull, sizeof kFull - 1, MSG_NOSIGNAL | MSG_DONTWAIT);
          ::close(fd);
          continue;
        }
        if (options_.sendBufferBytes > 0)
          ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &options_.sendBufferBytes, sizeof options_.sendBufferBytes);
        fdOf[id] = fd;
      }
    }

    for (std::size_t k = 0; k < polledIds.size(); ++k) {
      const GpsdClientId id = polledIds[k];
      const pollfd& p = polled[k + 2];
      if (!(p.revents & (POLLIN | POLLHUP | POLLERR))) continue;
      bool gone = (p.revents & POLLERR) != 0;
      for (int reads = 0; reads < kReadsPerPass && !gone; ++reads) {
        char buffer[kReadChunk];
        const ssize_t n = ::recv(p.fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n > 0) {
          hub.Receive(id, std::string_view(buffer, static_cast<std::size_t>(n)), NowNs(CLOCK_REALTIME));
          if (static_cast<std::size_t>(n) < sizeof buffer) break;
          continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
        gone = true;  // the client closed, or the connection broke
      }
      if (gone) closeClient(id);
    }

    // What the hub wants closed gets one last try at its output first.
    for (const GpsdClientId id : hub.TakeClosing()) {
      if (const auto found = fdOf.find(id); found != fdOf.end()) Flush(hub, id, found->second);
      closeClient(id);
    }
    std::vector<GpsdClientId> broken;
    for (const auto& [id, fd] : fdOf)
      if (!Flush(hub, id, fd)) broken.push_back(id);
    for (const GpsdClientId id : broken) closeClient(id);

    for (const std::string& notice : hub.TakeNotices())
      if (notice_) notice_(notice);
    wantsMessages_.store(hub.WantsMessages());
  }

  for (const auto& [id, fd] : fdOf) ::close(fd);
  ::close(listenFd);
}

}  // namespace qor32
