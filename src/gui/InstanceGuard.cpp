#include "gui/InstanceGuard.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>

namespace qor32 {
namespace {

constexpr char kRaiseRequest[] = "raise\n";
constexpr qsizetype kLongestRequest = 64;
// The running instance may be between taking the lock and listening.
constexpr int kConnectPatienceMs = 3000;
constexpr int kConnectSliceMs = 100;

}  // namespace

CInstanceGuard::CInstanceGuard(QString serverPath, QObject* parent)
    : QObject(parent), serverPath_(std::move(serverPath)) {}

CInstanceGuard::~CInstanceGuard() {
  if (server_) server_->close();  // removes the socket file
}

QString CInstanceGuard::DefaultServerPath() {
  // The runtime directory belongs to the user alone (mode 0700), so nobody
  // else can reach the socket or plant one in its place.
  const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  if (runtime.isEmpty()) return {};
  return QDir(runtime).filePath(QStringLiteral("qor32.instance"));
}

CInstanceGuard::Role CInstanceGuard::Claim() {
  if (serverPath_.isEmpty()) return Role::Unguarded;
  lock_ = std::make_unique<QLockFile>(serverPath_ + QStringLiteral(".lock"));
  // Held for the whole run, so it must never go stale by age; a crashed
  // holder is still found out by its process id.
  lock_->setStaleLockTime(0);
  if (lock_->tryLock(0)) return Listen() ? Role::Primary : Role::Unguarded;
  if (lock_->error() != QLockFile::LockFailedError) {
    lock_.reset();
    return Role::Unguarded;
  }
  lock_.reset();
  if (!AskRunningInstanceToRaise()) qWarning("Qor32 is already running but did not answer");
  return Role::AnotherRunning;
}

bool CInstanceGuard::Listen() {
  server_ = new QLocalServer(this);
  server_->setSocketOptions(QLocalServer::UserAccessOption);
  connect(server_, &QLocalServer::newConnection, this, &CInstanceGuard::OnNewConnection);
  // We hold the lock, so a socket file here was left by a crash.
  QLocalServer::removeServer(serverPath_);
  if (server_->listen(serverPath_)) return true;
  qWarning("cannot listen on %s: %s", qPrintable(serverPath_), qPrintable(server_->errorString()));
  return false;
}

bool CInstanceGuard::AskRunningInstanceToRaise() {
  QDeadlineTimer patience(kConnectPatienceMs);
  for (;;) {
    QLocalSocket socket;
    socket.connectToServer(serverPath_);
    if (socket.waitForConnected(kConnectSliceMs)) {
      socket.write(kRaiseRequest);
      const bool sent = socket.waitForBytesWritten(kConnectSliceMs * 10);
      socket.disconnectFromServer();
      return sent;
    }
    if (patience.hasExpired()) return false;
    QThread::msleep(kConnectSliceMs);
  }
}

void CInstanceGuard::OnNewConnection() {
  while (QLocalSocket* socket = server_->nextPendingConnection()) {
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    auto readRequest = [this, socket] {
      // Only the one request is understood; anything longer is dropped unread.
      if (!socket->canReadLine()) {
        if (socket->bytesAvailable() > kLongestRequest) socket->abort();
        return;
      }
      const QByteArray line = socket->readLine(kLongestRequest);
      if (line == kRaiseRequest) emit RaiseRequested();
      socket->disconnectFromServer();
    };
    connect(socket, &QLocalSocket::readyRead, this, readRequest);
    if (socket->bytesAvailable() > 0) readRequest();
  }
}

}  // namespace qor32
