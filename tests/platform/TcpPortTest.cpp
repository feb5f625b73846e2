#include "platform/posix/TcpPort.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <thread>

#include "model/InterfaceType.h"
#include "engine/ReceiverEngine.h"
#include "link/LinkThreads.h"
#include "link/PortChoices.h"
#include "platform/posix/PortFactory.h"
#include "support/FakeClock.h"
#include "support/MemoryProfile.h"
#include "support/RecordingUiSink.h"
#include "support/WaitUntil.h"

namespace qor32 {
namespace {

using namespace std::chrono_literals;

// A listening socket on loopback with a port the system chose.
class LoopbackServer {
 public:
  LoopbackServer() {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    // sin_port stays 0, so bind takes a free port chosen by the system, which getsockname then
    // reads back into port_.
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    // A backlog of one is enough, because each test has at most one connection waiting to be
    // accepted.
    listen(fd_, 1);
    socklen_t length = sizeof addr;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &length);
    port_ = ntohs(addr.sin_port);
  }
  ~LoopbackServer() {
    if (peer_ >= 0) close(peer_);
    if (fd_ >= 0) close(fd_);
  }
  std::string Address() const { return "127.0.0.1:" + std::to_string(port_); }
  // The new descriptor is kept in peer_, which ClosePeer and the destructor close, and is also
  // returned (-1 on failure).
  int Accept() { return peer_ = accept(fd_, nullptr, nullptr); }
  // The far end closes the connection it accepted last.
  void ClosePeer() {
    close(peer_);
    peer_ = -1;
  }
  void Close() {
    close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
  int peer_ = -1;
  unsigned port_ = 0;
};

TEST(TcpPort, CarriesNmeaLinesInAndCommandsOut) {
  LoopbackServer server;
  std::string error;
  auto port = CTcpPort::Connect(server.Address(), &error);
  ASSERT_TRUE(port) << error;
  const int peer = server.Accept();
  ASSERT_GE(peer, 0);

  test::FakeClock clock;
  LinkShared shared;
  shared.interfaceType = kGenericNmea;
  shared.receiveReady->Leave(1);
  CLinkThreads threads(shared, clock, {});
  threads.Start(*port);

  const std::string lines = "$GPGGA,1*00\r\n$GPRMC,2*00\r\n";
  ASSERT_EQ(write(peer, lines.data(), lines.size()), static_cast<ssize_t>(lines.size()));
  ASSERT_TRUE(test::WaitUntil([&] { return shared.receiveList.GetCount() == 2; }));

  // The command is 12 bytes, and the transmit thread appends CR LF, so the peer expects 14 bytes.
  shared.transmitList.AddTail("$PGRMO,,2*75");
  shared.transmitWork->Leave(1);
  std::string received;
  char buffer[64];
  // TCP may split the bytes across reads, so the loop gathers them until all 14 are in.
  while (received.size() < 14) {
    const ssize_t n = read(peer, buffer, sizeof buffer);
    ASSERT_GT(n, 0);
    received.append(buffer, static_cast<std::size_t>(n));
  }
  EXPECT_EQ(received, "$PGRMO,,2*75\r\n");
  // A socket has no modem lines, so waiting on DCD is reported as unsupported.
  EXPECT_EQ(port->WaitForLineChange(ModemLine::Dcd).status, IoStatus::Unsupported);
  EXPECT_TRUE(threads.Stop());
}

// The engine on a TCP link that the far end closes a thousand times: each
// loss said once, each recovery once, and nothing left behind: not a thread,
// not a descriptor, not a timer. The test plays the engine thread; the I/O
// threads are real.
TEST(TcpPort, AThousandLossesLeaveNoThreadDescriptorOrTimerBehind) {
  LoopbackServer server;
  test::MemoryProfile profile;
  profile.WriteString(kGpsInterfaceSection, "Port", kTcpIpPortName);
  profile.WriteString(kGpsInterfaceSection, "QOR TCP/IP Address", server.Address());
  profile.WriteString(kGpsInterfaceSection, "QOR Mode", "Generic NMEA");
  test::FakeClock clock;
  test::RecordingUiSink ui;
  CPortFactory ports;
  CReceiverEngine engine(clock, profile, ui, ports);
  engine.InitialUpdate();
  engine.BeginInitialization();
  ASSERT_FALSE(engine.LinkDown());
  // The connection already completed through the listen backlog; Accept takes it so the loop can
  // close it from the server side.
  ASSERT_GE(server.Accept(), 0);
  const auto entries = [](const char* folder) {
    return std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator{});
  };
  // These counts, taken with the first connection up, are the baseline. Matching them after the
  // loop shows that each lost link's threads and socket were released.
  const auto threads = entries("/proc/self/task");
  const auto descriptors = entries("/proc/self/fd");

  constexpr int kLosses = 1000;
  for (int i = 0; i < kLosses; ++i) {
    server.ClosePeer();
    ASSERT_TRUE(test::WaitUntil([&] {
      // The test plays the engine thread, so each poll runs the queued engine work; otherwise the
      // loss would never be seen.
      engine.Queue().ProcessPending();
      return engine.LinkDown();
    })) << "loss " << i;
    clock.Advance(1s);  // the first try comes a second after the loss
    engine.Queue().ProcessPending();
    ASSERT_FALSE(engine.LinkDown()) << "loss " << i;
    ASSERT_GE(server.Accept(), 0);
  }
  EXPECT_EQ(entries("/proc/self/task"), threads);
  EXPECT_EQ(entries("/proc/self/fd"), descriptors);
  // Once the link is back, neither the reconnect timer nor the link-down timer may stay armed.
  EXPECT_FALSE(engine.Queue().TimerActive(kReconnectTimer));
  EXPECT_FALSE(engine.Queue().TimerActive(kLinkDownTimer));
  const auto said = [&](std::string_view start) {
    return std::count_if(ui.links.begin(), ui.links.end(), [&](const std::string& l) { return l.starts_with(start); });
  };
  // Messages are counted by prefix, and each loss must bring exactly one loss message and one
  // restore message.
  EXPECT_EQ(said("Receiver link lost: TCP/IP " + server.Address() + " - the other end closed the link"), kLosses);
  EXPECT_EQ(said("Receiver link restored"), kLosses);
  engine.Shutdown();
}

TEST(TcpPort, ALostConnectionEndsTheReceivePath) {
  LoopbackServer server;
  std::string error;
  auto port = CTcpPort::Connect(server.Address(), &error);
  ASSERT_TRUE(port);
  // The server closes the connection as soon as it accepts it, so the client's Read meets the end
  // of the stream and reports Failed.
  close(server.Accept());
  std::uint8_t buffer[16];
  const IoResult read = port->Read(buffer);
  EXPECT_EQ(read.status, IoStatus::Failed);
}

TEST(TcpPort, ARefusedConnectionGivesTheSystemsReasonAtOnce) {
  std::string address;
  {
    // The server is destroyed at the end of this block, so its port is no longer listening and a
    // connect there is refused.
    LoopbackServer server;
    address = server.Address();
  }  // nobody listens there any more
  std::string error;
  const auto started = std::chrono::steady_clock::now();
  EXPECT_FALSE(CTcpPort::Connect(address, &error));
  EXPECT_EQ(error, "Connection refused");
  // On loopback the refusal is immediate; the bound checks that Connect returns without waiting
  // out a timeout.
  EXPECT_LT(std::chrono::steady_clock::now() - started, 2s);
  // An address with no port part is refused while it is parsed, and the message names the expected
  // form.
  EXPECT_FALSE(CTcpPort::Connect("1.2.3", &error));
  EXPECT_NE(error.find("not of the form"), std::string::npos);
}

TEST(TcpPort, InterruptWakesABlockedRead) {
  LoopbackServer server;
  std::string error;
  auto port = CTcpPort::Connect(server.Address(), &error);
  ASSERT_TRUE(port);
  server.Accept();
  IoResult result;
  std::thread reader([&] {
    std::uint8_t buffer[16];
    result = port->Read(buffer);
  });
  // The reader is not awaited before this call, so Interrupt may come before Read starts, and the
  // expected Interrupted status then needs the interrupt to persist.
  port->Interrupt();
  reader.join();
  EXPECT_EQ(result.status, IoStatus::Interrupted);
}

}  // namespace
}  // namespace qor32
