#pragma once
// The gpsd server: a TCP listener, its clients' sockets and one poll loop,
// on a thread of its own. The engine's copies come in through a mailbox that
// the engine thread only appends to; everything else (the protocol, the
// queues) is CGpsdHub's, run on this thread.

#include <atomic>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <variant>

#include "gpsd/GpsdFeed.h"
#include "gpsd/GpsdHub.h"

namespace qor32 {

class CGpsdServer : public IGpsdFeed {
 public:
  struct Options {
    std::size_t queueLimit = kGpsdQueueLimit;
    int maxClients = kGpsdMaxClients;
    // The kernel's share of a client's output: fixed, so that a client that
    // stops reading is dropped after a known amount, not after what the
    // kernel's tuning allows.
    int sendBufferBytes = 64 * 1024;
  };

  // release: for VERSION. notice: a line for the raw data window (a client
  // dropped, clients refused); called on the server's thread.
  CGpsdServer(std::string release, std::function<void(const std::string&)> notice, Options options);
  CGpsdServer(std::string release, std::function<void(const std::string&)> notice)
      : CGpsdServer(std::move(release), std::move(notice), Options{}) {}
  ~CGpsdServer() override;
  CGpsdServer(const CGpsdServer&) = delete;
  CGpsdServer& operator=(const CGpsdServer&) = delete;

  // Listens where the settings say, or stops when they say off; the clients
  // of a former address are closed. Returns the problem in words, or
  // nothing. Not from the engine thread: stopping waits for the server's.
  std::string Configure(const GpsdServerSettings& settings);
  void Stop();
  // Where it listens (the port the system chose for port 0), while serving.
  std::optional<GpsdListenAddress> Listening() const;

  // --- IGpsdFeed, from the engine thread ---------------------------------
  bool Serving() const override { return serving_.load(); }
  bool WantsMessages() const override { return wantsMessages_.load(); }
  void Second(GpsdSecond second) override;
  void Message(GpsdMessage message) override;

 private:
  using Item = std::variant<GpsdSecond, GpsdMessage>;
  void Post(Item item);
  void StopThread();
  void Run(int listenFd);

  std::string release_;
  std::function<void(const std::string&)> notice_;
  Options options_;

  std::mutex configMutex_;  // one Configure at a time
  std::thread thread_;
  int wakeFd_ = -1;
  std::atomic<bool> serving_{false};
  std::atomic<bool> wantsMessages_{false};
  std::atomic<bool> stop_{false};
  GpsdServerSettings settings_;
  mutable std::mutex listeningMutex_;
  std::optional<GpsdListenAddress> listening_;

  // The mailbox: appended to by the engine thread, emptied by the server's.
  std::mutex mailboxMutex_;
  std::deque<Item> mailbox_;
};

}  // namespace qor32
