#pragma once
// The protocol side of the gpsd server, without sockets: every client's
// policy, request line and bounded output queue, the answers to requests,
// and the reports of each second and each received message, queued to the
// clients that watch them. The platform's server pumps bytes between its
// sockets and this, on its own thread; tests drive it with simulated
// seconds.

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "gpsd/GpsdReport.h"
#include "gpsd/GpsdRequest.h"

namespace qor32 {

inline constexpr std::size_t kGpsdQueueLimit = 256 * 1024;
inline constexpr int kGpsdMaxClients = 32;

class CGpsdHub {
 public:
  // release: the program's release, for VERSION.
  explicit CGpsdHub(std::string release, std::size_t queueLimit = kGpsdQueueLimit,
                    int maxClients = kGpsdMaxClients);

  // A client connected from peer ("127.0.0.1:40000"): its id, with VERSION
  // queued as the greeting; -1 when the hub is full (close it then).
  int Connect(std::string peer);
  // The client is gone, closed by either side.
  void Disconnect(int id);
  // Bytes from the client: each complete line is answered. nowNs is the
  // PC's clock, for the time of a POLL.
  void Receive(int id, std::string_view bytes, std::int64_t nowNs);
  // The reports of a second, to the clients that watch them.
  void Second(const GpsdSecond& second);
  // A message as received, to the clients that watch raw data or NMEA.
  void Message(const GpsdMessage& message);

  // The client's output waiting to be sent, and how much of it went out.
  std::string_view Pending(int id) const;
  void Sent(int id, std::size_t count);
  // The clients to be closed (once what they have waiting was tried): a
  // request line over the limit, or output beyond the queue's limit.
  std::vector<int> TakeClosing();
  // Lines for the raw data window: a client dropped or closed, clients
  // refused.
  std::vector<std::string> TakeNotices();

  // Whether any client watches the received messages (raw or NMEA).
  bool WantsMessages() const { return wantsMessages_; }
  std::size_t ClientCount() const { return clients_.size(); }
  std::optional<GpsdPolicy> PolicyOf(int id) const;

 private:
  struct Client {
    std::string peer;
    GpsdPolicy policy;
    std::string input;
    std::string output;
    std::size_t sent = 0;  // of output, already gone
    bool closing = false;
  };

  void Queue(Client& client, std::string_view line);
  void Close(int id, Client& client, std::string notice);
  // Drops a client whose output waiting passed the limit.
  void CheckQueue(int id, Client& client);
  void Answer(Client& client, std::string_view line, std::int64_t nowNs);
  void Watch(Client& client, const GpsdWatchChange& change);
  void UpdateWantsMessages();
  std::string DeviceRecord() const;
  std::string DevicesRecord() const;

  std::string release_;
  std::size_t queueLimit_;
  int maxClients_;
  int nextId_ = 1;
  std::map<int, Client> clients_;
  std::vector<int> closing_;
  std::vector<std::string> notices_;
  bool refusalTold_ = false;
  bool wantsMessages_ = false;

  // The receiver, once a second has reported it.
  std::optional<GpsdDevice> device_;
  std::optional<std::int64_t> activatedMs_;
  std::string lastTpv_;
  std::string lastSky_;
};

}  // namespace qor32
