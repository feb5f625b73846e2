// A virtual receiver served on a pseudo-terminal and on a loopback TCP
// port, as qor32-sim serves it: the other end reads the receiver's messages
// and its commands are answered, on the pseudo-terminal only at the
// receiver's own rate.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <mutex>

#include "link/FaultSchedule.h"

#include "platform/posix/PortServer.h"
#include "support/WaitUntil.h"

#include "core/SimTestSupport.h"

namespace qor32 {
namespace {

using namespace std::chrono_literals;
using sim::test::FakeClock;
using sim::test::FrameOncore;
using sim::test::OncoreCommand;
using sim::test::RunFor;
using sim::test::WithId;
using test::WaitUntil;

// What arrives on fd within the time, or once it has at least n bytes.
std::string ReadFor(int fd, std::chrono::milliseconds time, std::size_t n = SIZE_MAX) {
  std::string got;
  const auto deadline = std::chrono::steady_clock::now() + time;
  char buffer[4096];
  while (got.size() < n) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
    const ssize_t r = read(fd, buffer, sizeof buffer);
    if (r <= 0) break;
    got.append(buffer, static_cast<std::size_t>(r));
  }
  return got;
}

void SetLink(int fd, speed_t speed) {
  termios t{};
  tcgetattr(fd, &t);
  cfmakeraw(&t);
  cfsetispeed(&t, speed);
  cfsetospeed(&t, speed);
  tcsetattr(fd, TCSANOW, &t);
}

TEST(PortServer, APseudoTerminalCarriesTheReceiverAtItsOwnRate) {
  FakeClock clock;
  sim::SimulatorOptions options;
  options.ppsLine = ModemLine::None;
  auto port = sim::test::MakeOncorePort(clock, options);
  std::string error;
  auto server = CPortServer::OnPty(*port, SerialSettings{}, &error);
  ASSERT_NE(server, nullptr) << error;
  ASSERT_TRUE(server->Where().starts_with("/dev/pts/")) << server->Where();
  server->Start();

  const int fd = open(server->Where().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  SetLink(fd, B9600);
  RunFor(clock, *port, 1s);
  const std::string bytes = ReadFor(fd, 5s, 154);
  ASSERT_EQ(WithId(FrameOncore(bytes), "Ha").size(), 1u);

  const std::string cj = OncoreCommand("Cj");
  ASSERT_EQ(write(fd, cj.data(), cj.size()), static_cast<ssize_t>(cj.size()));
  ASSERT_TRUE(WaitUntil([&] { return port->HeardCommands().size() == 1; }));
  // The receiver reads its input at its moment of the second (510 ms here)
  // and answers behind that second's "@@Ha".
  sim::test::RunToFraction(clock, *port, 600ms);
  const auto messages = FrameOncore(ReadFor(fd, 5s, 154 + 294));
  EXPECT_EQ(WithId(messages, "Ha").size(), 1u);
  ASSERT_EQ(WithId(messages, "Cj").size(), 1u);

  // The other end moves to 4800: the receiver's bytes arrive as noise.
  SetLink(fd, B4800);
  ASSERT_TRUE(WaitUntil([&] { return port->LinkSettings().baudRate == 4800; }));
  RunFor(clock, *port, 2s);
  const std::string noise = ReadFor(fd, 2s, 154 * 2);
  EXPECT_FALSE(noise.empty());
  EXPECT_TRUE(FrameOncore(noise).empty());
  close(fd);
  server->Stop();
}

TEST(PortServer, ALoopbackTcpPortCarriesTheReceiverWhateverTheRate) {
  FakeClock clock;
  sim::SimulatorOptions options;
  options.anyLinkSetting = true;
  auto port = sim::test::MakeOncorePort(clock, options);
  std::string error;
  auto server = CPortServer::OnTcp(*port, 0, &error);
  ASSERT_NE(server, nullptr) << error;
  ASSERT_TRUE(server->Where().starts_with("127.0.0.1:"));
  server->Start();

  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(std::stoi(server->Where().substr(10))));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  port->SetRate(4800);  // a TCP link has no rate to match
  const std::string cj = OncoreCommand("Cj");
  ASSERT_EQ(send(fd, cj.data(), cj.size(), 0), static_cast<ssize_t>(cj.size()));
  ASSERT_TRUE(WaitUntil([&] { return port->HeardCommands().size() == 1; }));
  RunFor(clock, *port, 1s);
  const auto messages = FrameOncore(ReadFor(fd, 5s, 294 + 154));
  EXPECT_EQ(WithId(messages, "Cj").size(), 1u);
  EXPECT_EQ(WithId(messages, "Ha").size(), 1u);
  close(fd);
  server->Stop();
}

int ConnectTo(const std::string& where) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(std::stoi(where.substr(10))));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) return fd;
  close(fd);
  return -1;
}

// A link drop of the receiver reaches the other end as a lost device: over
// TCP the connection ends and none is taken until the drop is over.
TEST(PortServer, ADropClosesTheTcpConnectionAndRefusesNewOnesUntilTheLinkIsBack) {
  FakeClock clock;
  sim::SimulatorOptions options;
  options.anyLinkSetting = true;
  std::string error;
  options.faults = *ParseFaultSchedule("drop=at 3s for 5s", &error);
  auto port = sim::test::MakeOncorePort(clock, options);
  auto server = CPortServer::OnTcp([&](std::string* e) { return port->Connect(e); }, 0, &error);
  ASSERT_NE(server, nullptr) << error;
  std::vector<std::string> told;
  std::mutex toldMutex;
  server->SetWatcher([&](const std::string& where, const std::string& reason) {
    std::lock_guard lock(toldMutex);
    told.push_back(where.empty() ? "lost: " + reason : "back: " + where);
  });
  const std::string where = server->Where();
  server->Start();

  const int fd = ConnectTo(where);
  ASSERT_GE(fd, 0);
  // The server takes the connection on its own thread, and what the
  // receiver says before that reaches nobody: the receiver's time goes on
  // in small steps until the client hears it, well before the drop.
  auto elapsed = 0ms;
  std::string heard;
  while (elapsed < 2500ms && WithId(FrameOncore(heard), "Ha").empty()) {
    RunFor(clock, *port, 100ms);
    elapsed += 100ms;
    heard += ReadFor(fd, 100ms);
  }
  EXPECT_FALSE(WithId(FrameOncore(heard), "Ha").empty());
  RunFor(clock, *port, 4s - elapsed);  // the drop at 3 s
  EXPECT_TRUE(port->LinkDown());
  // The other end reads the end of the connection.
  char byte;
  ASSERT_TRUE(WaitUntil([&] { return recv(fd, &byte, 1, MSG_DONTWAIT) == 0; }));
  close(fd);
  ASSERT_TRUE(WaitUntil([&] { return server->Where().empty(); }));
  EXPECT_EQ(ConnectTo(where), -1);  // refused

  RunFor(clock, *port, 5s);  // back at 8 s
  ASSERT_TRUE(WaitUntil([&] { return server->Where() == where; }));
  const int again = ConnectTo(where);
  ASSERT_GE(again, 0);
  ASSERT_TRUE(WaitUntil([&] {
    RunFor(clock, *port, 1s);
    return !WithId(FrameOncore(ReadFor(again, 200ms)), "Ha").empty();
  }));
  close(again);
  server->Stop();
  std::lock_guard lock(toldMutex);
  EXPECT_EQ(told, (std::vector<std::string>{"lost: Input/output error", "back: " + where}));
}

// Over a pseudo-terminal the terminal closes; a new one, whose path the
// system chooses, serves the receiver once the drop is over.
TEST(PortServer, ADropClosesThePseudoTerminalAndANewOneServesAfterIt) {
  FakeClock clock;
  sim::SimulatorOptions options;
  options.ppsLine = ModemLine::None;
  std::string error;
  options.faults = *ParseFaultSchedule("drop=at 3s for 5s", &error);
  auto port = sim::test::MakeOncorePort(clock, options);
  auto server = CPortServer::OnPty([&](std::string* e) { return port->Connect(e); }, SerialSettings{}, &error);
  ASSERT_NE(server, nullptr) << error;
  const std::string first = server->Where();
  server->Start();
  const int fd = open(first.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  SetLink(fd, B9600);
  RunFor(clock, *port, 4s);
  ASSERT_TRUE(WaitUntil([&] { return server->Where().empty(); }));
  // The other end reads a hang-up (an error or the end), as from an
  // unplugged adapter, once what was sent before is read.
  char buffer[256];
  ASSERT_TRUE(WaitUntil([&] {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    return n == 0 || (n < 0 && errno == EIO);
  }));
  close(fd);
  RunFor(clock, *port, 5s);
  ASSERT_TRUE(WaitUntil([&] { return server->Where().starts_with("/dev/pts/"); }));
  const int again = open(server->Where().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(again, 0);
  SetLink(again, B9600);
  ASSERT_TRUE(WaitUntil([&] {
    RunFor(clock, *port, 1s);
    return !WithId(FrameOncore(ReadFor(again, 200ms)), "Ha").empty();
  }));
  close(again);
  server->Stop();
}

}  // namespace
}  // namespace qor32
