#pragma once
// The protocol side of the gpsd server, without sockets: every client's
// policy, request line and bounded output queue, the answers to requests,
// and the reports of each second and each received message, queued to the
// clients that watch them. The platform's server pumps bytes between its
// sockets and this, on its own thread; tests drive it with simulated
// seconds and their own steady clock.
//
// Whatever a client sends, the hub's work stays bounded: requests are
// answered at a bounded rate per client (the rest dropped, with one ERROR),
// a client that neither watches nor asks for a quarter of an hour is closed,
// and its notices for the raw data window come one a minute per kind, with
// a count, however many clients cause them.

#include <array>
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
// A client that has not watched and has sent no request for this long is
// closed, as gpsd closes it: its COMMAND_TIMEOUT of 15 minutes "fends off
// programs that open connections and just sit there, not issuing a WATCH"
// (gpsd at 46977fa, gpsd/gpsd.c:74-104; the check at :3213-3219, the time
// set at the connection, :2986, and renewed by each read with a command,
// :3205). A watcher is dropped only when it stops reading (kGpsdQueueLimit).
inline constexpr std::int64_t kGpsdIdleNs = 15LL * 60 * 1'000'000'000;
// Requests answered per client: this many at once, then this many a second.
// gpsd bounds the answers to one read of a client to one buffer of 10 kB
// (GPS_JSON_RESPONSE_MAX, include/gps.h:143; gpsd/gpsd.c:2050-2070) and
// reads one buffer of a client per pass (:3159-3176); its own clients send
// a WATCH and perhaps a POLL a second. The rest of a flood is dropped with
// one ERROR.
inline constexpr int kGpsdRequestBurst = 16;
inline constexpr int kGpsdRequestsPerSecond = 4;
// A notice of each kind is said at once, then counted for a minute and
// said again with its count.
inline constexpr std::int64_t kGpsdNoticeEveryNs = 60LL * 1'000'000'000;

// A client's id; ids count up from 1 and do not come round again (2^64
// connections), 0 is none.
using GpsdClientId = std::uint64_t;

class CGpsdHub {
 public:
  // release: the program's release, for VERSION.
  explicit CGpsdHub(std::string release, std::size_t queueLimit = kGpsdQueueLimit,
                    int maxClients = kGpsdMaxClients);

  // The server's steady clock (ns, any origin), before each pass: clients
  // idle too long are closed and the notices counted over a minute said.
  // Connect and Receive take their time from here.
  void Advance(std::int64_t steadyNs);
  // When Advance has something to do next (max when nothing).
  std::int64_t NextDeadlineNs() const;

  // A client connected from peer ("127.0.0.1:40000"): its id, with VERSION
  // queued as the greeting; 0 when the hub is full (close it then).
  GpsdClientId Connect(std::string peer);
  // The client is gone, closed by either side.
  void Disconnect(GpsdClientId id);
  // Bytes from the client: each complete line is answered, within the
  // client's rate. nowNs is the PC's clock, for the time of a POLL.
  void Receive(GpsdClientId id, std::string_view bytes, std::int64_t nowNs);
  // The reports of a second, to the clients that watch them.
  void Second(const GpsdSecond& second);
  // A message as received, to the clients that watch raw data or NMEA.
  void Message(const GpsdMessage& message);

  // The client's output waiting to be sent, and how much of it went out.
  std::string_view Pending(GpsdClientId id) const;
  void Sent(GpsdClientId id, std::size_t count);
  // The clients to be closed (once what they have waiting was tried): a
  // request line over the limit, output beyond the queue's limit, idle.
  std::vector<GpsdClientId> TakeClosing();
  // Lines for the raw data window: a client dropped or closed, clients
  // refused, requests dropped; one a minute of each kind.
  std::vector<std::string> TakeNotices();

  // Whether any client watches the received messages (raw or NMEA).
  bool WantsMessages() const { return wantsMessages_; }
  std::size_t ClientCount() const { return clients_.size(); }
  std::optional<GpsdPolicy> PolicyOf(GpsdClientId id) const;
  // The work done for clients: requests read and records composed for them
  // (greetings, answers, errors), not the reports of each second.
  std::uint64_t Work() const { return work_; }

 private:
  enum class NoticeKind { Refused, LongLine, StoppedReading, Idle, TooManyRequests, kCount };
  struct Client {
    std::string peer;
    GpsdPolicy policy;
    std::string input;
    std::string output;
    std::size_t sent = 0;  // of output, already gone
    bool closing = false;
    std::int64_t activeNs = 0;  // the connection or the last request
    std::int64_t creditNs = 0;  // requests' worth of time to spend, up to the burst's
    bool dropping = false;      // requests dropped since the burst was last whole
  };
  struct NoticeWindow {
    bool open = false;
    std::int64_t endNs = 0;
    std::uint64_t counted = 0;
    std::string summary;  // what the count is of
  };

  void Queue(Client& client, std::string_view line);
  void Close(GpsdClientId id, Client& client, NoticeKind kind, std::string notice, std::string summary);
  // Counts a notice of a kind said within the minute; false when it is to
  // be said now.
  bool CountNotice(NoticeKind kind);
  // Says it, and opens the kind's minute; summary: what its count is of.
  void SayNotice(NoticeKind kind, std::string text, std::string summary);
  // Drops a client whose output waiting passed the limit.
  void CheckQueue(GpsdClientId id, Client& client);
  // Whether the client may have one more request answered now.
  bool TakeRequest(Client& client);
  void Answer(Client& client, std::string_view line, std::int64_t nowNs);
  void Watch(Client& client, const GpsdWatchChange& change);
  void UpdateWantsMessages();
  std::string DeviceRecord() const;
  std::string DevicesRecord() const;

  std::string release_;
  std::size_t queueLimit_;
  int maxClients_;
  GpsdClientId nextId_ = 1;
  std::int64_t nowNs_ = 0;  // the steady clock, as of the last Advance
  std::map<GpsdClientId, Client> clients_;
  std::vector<GpsdClientId> closing_;
  std::vector<std::string> notices_;
  std::array<NoticeWindow, static_cast<std::size_t>(NoticeKind::kCount)> windows_;
  std::uint64_t work_ = 0;
  bool wantsMessages_ = false;

  // The receiver, once a second has reported it.
  std::optional<GpsdDevice> device_;
  std::optional<std::int64_t> activatedMs_;
  std::string lastTpv_;
  std::string lastSky_;
};

}  // namespace qor32
