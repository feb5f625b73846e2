#include "gui/InstanceGuard.h"

#include <QFile>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include "gui/MainFrame.h"
#include "gui/Qor32App.h"
#include "gui/Qor32Doc.h"

namespace qor32 {
namespace {

constexpr int kPatienceMs = 5000;

class InstanceGuardTest : public testing::Test {
 protected:
  QString ServerPath(const char* name = "qor32.instance") const {
    return dir_.filePath(QString::fromLatin1(name));
  }
  QTemporaryDir dir_;
};

TEST_F(InstanceGuardTest, SecondStartFindsTheFirstAndAsksItToRaise) {
  CInstanceGuard first(ServerPath());
  ASSERT_EQ(first.Claim(), CInstanceGuard::Role::Primary);
  QSignalSpy raised(&first, &CInstanceGuard::RaiseRequested);

  CInstanceGuard second(ServerPath());
  EXPECT_EQ(second.Claim(), CInstanceGuard::Role::AnotherRunning);
  EXPECT_TRUE(raised.wait(kPatienceMs));
  EXPECT_EQ(raised.count(), 1);

  // A guard on another name is a program of its own.
  CInstanceGuard other(ServerPath("other.instance"));
  EXPECT_EQ(other.Claim(), CInstanceGuard::Role::Primary);
}

TEST_F(InstanceGuardTest, SocketLeftByACrashIsReplaced) {
  {
    QFile stale(ServerPath());
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
  }
  CInstanceGuard first(ServerPath());
  ASSERT_EQ(first.Claim(), CInstanceGuard::Role::Primary);
  QSignalSpy raised(&first, &CInstanceGuard::RaiseRequested);
  CInstanceGuard second(ServerPath());
  EXPECT_EQ(second.Claim(), CInstanceGuard::Role::AnotherRunning);
  EXPECT_TRUE(raised.wait(kPatienceMs));
}

TEST_F(InstanceGuardTest, EndedInstanceLetsTheNextOneRun) {
  {
    CInstanceGuard first(ServerPath());
    ASSERT_EQ(first.Claim(), CInstanceGuard::Role::Primary);
  }
  CInstanceGuard next(ServerPath());
  EXPECT_EQ(next.Claim(), CInstanceGuard::Role::Primary);
}

TEST_F(InstanceGuardTest, OtherTalkOnTheSocketRaisesNothing) {
  CInstanceGuard first(ServerPath());
  ASSERT_EQ(first.Claim(), CInstanceGuard::Role::Primary);
  QSignalSpy raised(&first, &CInstanceGuard::RaiseRequested);
  for (const QByteArray& talk : {QByteArray("raise please\n"), QByteArray(4096, 'r')}) {
    QLocalSocket socket;
    socket.connectToServer(ServerPath());
    ASSERT_TRUE(socket.waitForConnected(kPatienceMs));
    socket.write(talk);
    ASSERT_TRUE(socket.waitForBytesWritten(kPatienceMs));
    // The instance hangs up on anything but the one request.
    QTRY_VERIFY_WITH_TIMEOUT(socket.state() == QLocalSocket::UnconnectedState, kPatienceMs);
  }
  EXPECT_EQ(raised.count(), 0);
}

TEST_F(InstanceGuardTest, RunningProgramComesForwardRestoredFromMinimised) {
  auto& app = *static_cast<CQor32App*>(QCoreApplication::instance());
  CQor32Doc document(dir_.filePath(QStringLiteral("Qor32.qor")));
  CMainFrame frame(document);
  ASSERT_EQ(app.InitInstance(ServerPath()), CInstanceGuard::Role::Primary);
  app.Start(frame);
  frame.showMinimized();
  QTRY_VERIFY_WITH_TIMEOUT(frame.isMinimized(), kPatienceMs);

  CInstanceGuard secondStart(ServerPath());
  EXPECT_EQ(secondStart.Claim(), CInstanceGuard::Role::AnotherRunning);
  QTRY_VERIFY_WITH_TIMEOUT(!frame.isMinimized(), kPatienceMs);
  EXPECT_TRUE(frame.isVisible());
  app.InitInstance(QString());  // lets go of the lock before its directory goes
}

}  // namespace
}  // namespace qor32
