// The three link threads on a real device: a pty-backed serial port.
#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "model/InterfaceType.h"
#include "link/LinkShared.h"
#include "link/LinkThreads.h"
#include "platform/PtyFixture.h"
#include "platform/posix/SerialPort.h"
#include "support/FakeClock.h"
#include "support/WaitUntil.h"

namespace qor32 {
namespace {

using namespace std::chrono_literals;

TEST(SerialLinkThreadsTest, LinesComeInCommandsGoOutAndStopEndsTheThreads) {
  test::Pty pty;
  ASSERT_TRUE(pty.Ok());
  std::string error;
  auto port = CSerialPort::Open(pty.slavePath, &error);
  ASSERT_NE(port, nullptr) << error;
  ASSERT_TRUE(port->Configure({.baudRate = 9600}, &error)) << error;

  test::FakeClock clock;
  LinkShared shared;
  shared.interfaceType = kGenericNmea;  // text lines
  shared.searchInProgress = false;
  shared.ppsLine = static_cast<int>(ModemLine::Dcd);  // a pty has none: the line thread waits
  shared.receiveReady->Leave(1);
  std::atomic<int> received{0};
  CLinkThreads threads(shared, clock, LinkCallbacks{[&] { ++received; }, {}});
  threads.Start(*port);

  // Lines without "$": the framer checks "$" lines, which is not this test's
  // business.
  ASSERT_TRUE(pty.Send("LINE,1\r\nLINE,2\rLINE,"));
  ASSERT_TRUE(test::WaitUntil([&] { return shared.receiveList.GetCount() == 2; }));
  EXPECT_EQ(received, 1);
  EXPECT_EQ(shared.receiveList.RemoveHead(), "LINE,1");
  EXPECT_EQ(shared.receiveList.RemoveHead(), "LINE,2");
  ASSERT_TRUE(pty.Send("3\r"));
  ASSERT_TRUE(test::WaitUntil([&] { return shared.receiveList.GetCount() == 1; }));
  EXPECT_EQ(shared.receiveList.RemoveHead(), "LINE,3");

  shared.transmitList.AddTail("$PGRMO,,2");
  shared.transmitWork->Leave(1);
  EXPECT_EQ(pty.Receive(11), "$PGRMO,,2\r\n");
  shared.transmitList.AddTail("\x10\x03");  // DLE-framed: no CR LF
  shared.transmitWork->Leave(1);
  EXPECT_EQ(pty.Receive(2), "\x10\x03");

  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(threads.Stop());
  EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
  EXPECT_FALSE(threads.Running());
}

}  // namespace
}  // namespace qor32
