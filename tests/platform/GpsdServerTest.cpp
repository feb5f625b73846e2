// The gpsd server on real loopback sockets, on a port the system chose: a
// client greeted, answered and fed; the address in use said in words; the
// 33rd client refused; and a client that never reads while the engine runs
// a virtual receiver for a simulated minute: the seconds keep coming, the
// reading client gets each, the sleeper is dropped with a line.
#include "platform/posix/GpsdServer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "engine/ReceiverEngine.h"
#include "nav/GpsNav.h"
#include "sim/VirtualReceivers.h"
#include "support/WaitUntil.h"

#include "core/SimulatedReceiverTest.h"

namespace qor32 {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using testing::HasSubstr;
using Steady = std::chrono::steady_clock;

// A client of the test on 127.0.0.1.
class Client {
 public:
  explicit Client(unsigned port, int receiveBuffer = 0) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (receiveBuffer > 0) ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  }
  ~Client() { ::close(fd_); }
  bool Connected() const { return connected_; }
  void Send(const std::string& text) { ASSERT_EQ(::send(fd_, text.data(), text.size(), MSG_NOSIGNAL), static_cast<ssize_t>(text.size())); }

  // The next line, or nothing by the deadline or at the end of the stream.
  std::optional<std::string> NextLine(Steady::duration wait = 5s) {
    const auto deadline = Steady::now() + wait;
    for (;;) {
      if (const auto end = pending_.find("\r\n"); end != std::string::npos) {
        std::string line = pending_.substr(0, end);
        pending_.erase(0, end + 2);
        return line;
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Steady::now()).count();
      if (left <= 0 || !Read(static_cast<int>(left))) return std::nullopt;
    }
  }
  // Every complete line waiting now.
  std::vector<std::string> Drain() {
    while (Read(0)) {
    }
    std::vector<std::string> lines;
    for (std::size_t end; (end = pending_.find("\r\n")) != std::string::npos; pending_.erase(0, end + 2))
      lines.push_back(pending_.substr(0, end));
    return lines;
  }
  bool Ended() const { return ended_; }

 private:
  bool Read(int waitMs) {
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, waitMs) <= 0) return false;
    char buffer[65536];
    const ssize_t n = ::recv(fd_, buffer, sizeof buffer, MSG_DONTWAIT);
    if (n <= 0) {
      ended_ = n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK);
      return false;
    }
    pending_.append(buffer, static_cast<std::size_t>(n));
    return true;
  }

  int fd_ = -1;
  bool connected_ = false;
  bool ended_ = false;
  std::string pending_;
};

std::string ClassOf(const std::string& line) { return json::parse(line)["class"]; }

struct Notices {
  std::mutex mutex;
  std::vector<std::string> lines;
  std::function<void(const std::string&)> Sink() {
    return [this](const std::string& line) {
      std::lock_guard lock(mutex);
      lines.push_back(line);
    };
  }
  std::vector<std::string> Lines() {
    std::lock_guard lock(mutex);
    return lines;
  }
};

GpsdServerSettings OnAFreePort() { return GpsdServerSettings{true, {"127.0.0.1", 0}}; }

GpsdSecond ASecond() {
  GpsdSecond second;
  second.device = {"/dev/ttyS0", "Motorola M12+", "", 9600, 'N', 1, true};
  second.fix.mode = 3;
  second.fix.utcMs = 1'797'190'200'000;
  second.fix.latitude = 40.015;
  second.fix.longitude = -105.2705;
  second.sky.satellites = {{2, 45, 123, 44, true}};
  return second;
}

TEST(GpsdServer, AClientIsGreetedAnsweredAndFedUntilTheServerStops) {
  Notices notices;
  CGpsdServer server("2.7.22", notices.Sink());
  EXPECT_FALSE(server.Serving());
  ASSERT_EQ(server.Configure(OnAFreePort()), "");
  ASSERT_TRUE(server.Serving());
  const auto listening = server.Listening();
  ASSERT_TRUE(listening);
  ASSERT_NE(listening->port, 0u);

  Client client(listening->port);
  ASSERT_TRUE(client.Connected());
  const auto greeting = client.NextLine();
  ASSERT_TRUE(greeting);
  EXPECT_EQ(json::parse(*greeting)["proto_minor"], 14);
  client.Send("?WATCH={\"enable\":true,\"json\":true};\n");
  EXPECT_EQ(ClassOf(client.NextLine().value_or("{}")), "DEVICES");
  EXPECT_EQ(ClassOf(client.NextLine().value_or("{}")), "WATCH");
  ASSERT_TRUE(qor32::test::WaitUntil([&] { return server.WantsMessages() == false; }));
  server.Second(ASecond());
  EXPECT_EQ(ClassOf(client.NextLine().value_or("{}")), "DEVICE");
  const json tpv = json::parse(client.NextLine().value_or("{}"));
  EXPECT_EQ(tpv["class"], "TPV");
  EXPECT_EQ(tpv["mode"], 3);
  EXPECT_EQ(ClassOf(client.NextLine().value_or("{}")), "SKY");

  // Malformed input is answered, and the connection goes on.
  client.Send("?WATCH={\"enable\":maybe}\n?DEVICE={\"bps\":4800}\n?VERSION;\n");
  EXPECT_EQ(ClassOf(client.NextLine().value_or("{}")), "ERROR");
  EXPECT_EQ(ClassOf(client.NextLine().value_or("{}")), "ERROR");
  EXPECT_EQ(ClassOf(client.NextLine().value_or("{}")), "VERSION");

  // Off: the client's connection ends.
  ASSERT_EQ(server.Configure(GpsdServerSettings{}), "");
  EXPECT_FALSE(server.Serving());
  EXPECT_FALSE(client.NextLine());
  EXPECT_TRUE(client.Ended());
  EXPECT_TRUE(notices.Lines().empty());
}

TEST(GpsdServer, AnAddressInUseOrNotOfThisMachineIsSaidInWords) {
  CGpsdServer first("2.7.22", {});
  ASSERT_EQ(first.Configure(OnAFreePort()), "");
  CGpsdServer second("2.7.22", {});
  const std::string problem = second.Configure(GpsdServerSettings{true, *first.Listening()});
  EXPECT_THAT(problem, HasSubstr("cannot listen on 127.0.0.1:"));
  EXPECT_THAT(problem, HasSubstr("Address already in use"));
  EXPECT_FALSE(second.Serving());
  // 192.0.2.1 is a documentation address no machine has.
  EXPECT_THAT(second.Configure(GpsdServerSettings{true, {"192.0.2.1", 0}}), HasSubstr("Cannot assign requested address"));
}

TEST(GpsdServer, The33rdClientIsRefusedAndTheRefusalToldOnce) {
  Notices notices;
  CGpsdServer server("2.7.22", notices.Sink());
  ASSERT_EQ(server.Configure(OnAFreePort()), "");
  const unsigned port = server.Listening()->port;
  std::vector<std::unique_ptr<Client>> clients;
  for (int i = 0; i < kGpsdMaxClients; ++i) {
    clients.push_back(std::make_unique<Client>(port));
    ASSERT_TRUE(clients.back()->NextLine()) << i;  // greeted
  }
  for (int i = 0; i < 2; ++i) {
    Client refused(port);
    const auto line = refused.NextLine();
    ASSERT_TRUE(line);
    EXPECT_THAT(*line, HasSubstr("Too many clients"));
    EXPECT_FALSE(refused.NextLine());
  }
  ASSERT_TRUE(qor32::test::WaitUntil([&] { return !notices.Lines().empty(); }));
  EXPECT_THAT(notices.Lines(), testing::ElementsAre(HasSubstr("refused: 32 clients are connected already")));
  // One leaves: there is room again.
  clients.pop_back();
  ASSERT_TRUE(qor32::test::WaitUntil([&] {
    Client again(port);
    const auto line = again.NextLine(1s);
    return line && ClassOf(*line) == "VERSION";
  }));
}

class GpsdServerWithReceiver : public sim::test::SimulatedReceiverTest {
 protected:
  ~GpsdServerWithReceiver() override {
    if (engine_) engine_->Shutdown();
    engine_.reset();
  }
  CGpsNav navigation_{profile_};
  Notices notices_;
};

TEST_F(GpsdServerWithReceiver, AClientThatNeverReadsHoldsNothingUpAndIsDroppedWithALine) {
  // A small queue, so that the sleeper is dropped within the minute.
  CGpsdServer server("2.7.22", notices_.Sink(), {.queueLimit = 16 * 1024, .maxClients = 32, .sendBufferBytes = 4096});
  ASSERT_EQ(server.Configure(OnAFreePort()), "");
  const unsigned port = server.Listening()->port;
  Attach(sim::MakeVirtualReceiver(*sim::FindVirtualReceiver("M12+")), Link{"Motorola Binary"}, {}, &navigation_);
  engine_->SetGpsdFeed(&server);

  Client reader(port);
  Client sleeper(port, 4096);
  ASSERT_TRUE(reader.Connected() && sleeper.Connected());
  reader.Send("?WATCH={\"enable\":true,\"json\":true}\n");
  sleeper.Send("?WATCH={\"enable\":true,\"json\":true,\"nmea\":true,\"raw\":1,\"pps\":true}\n");
  ASSERT_TRUE(qor32::test::WaitUntil([&] { return server.WantsMessages(); }));

  engine_->BeginInitialization();
  int tpvs = 0;
  const auto countTpvs = [&] {
    for (const auto& line : reader.Drain()) tpvs += line.find("\"class\":\"TPV\"") != std::string::npos;
  };
  const std::size_t secondsBefore = ui_.seconds.size();
  RunSeconds(60, 1ms, countTpvs);
  const std::size_t secondsShown = ui_.seconds.size() - secondsBefore;
  // The status lines kept coming, one a second.
  EXPECT_GE(secondsShown, 58u);
  ASSERT_TRUE(qor32::test::WaitUntil([&] {
    countTpvs();
    return tpvs >= static_cast<int>(secondsShown) - 2 && !notices_.Lines().empty();
  }, 10s)) << tpvs << " reports read of " << secondsShown;
  EXPECT_THAT(notices_.Lines(), testing::ElementsAre(HasSubstr("dropped: it stopped reading")));
  // The sleeper's connection is closed; the reader's is not.
  sleeper.Drain();
  EXPECT_TRUE(sleeper.Ended());
  EXPECT_FALSE(reader.Ended());
  engine_->SetGpsdFeed(nullptr);
}

}  // namespace
}  // namespace qor32
