#pragma once
// One running program per user. The first start holds a lock file and listens
// on a local socket; a later start finds the lock taken, asks the running one
// through the socket to bring its window to the front, and ends.

#include <QLockFile>
#include <QObject>
#include <QString>

#include <memory>

QT_BEGIN_NAMESPACE
class QLocalServer;
QT_END_NAMESPACE

namespace qor32 {

class CInstanceGuard : public QObject {
  Q_OBJECT

 public:
  enum class Role { Primary, AnotherRunning, Unguarded };

  // serverPath: the full path of the socket; the lock file sits beside it.
  explicit CInstanceGuard(QString serverPath, QObject* parent = nullptr);
  ~CInstanceGuard() override;

  // The socket in the user's runtime directory.
  static QString DefaultServerPath();

  // Primary: this process is the one that runs. AnotherRunning: the running
  // one was asked to come forward. Unguarded: neither could be established
  // (no usable runtime directory); the program runs without the guard.
  Role Claim();

  const QString& ServerPath() const { return serverPath_; }

 signals:
  // Another start asked this instance to show its window.
  void RaiseRequested();

 private:
  bool Listen();
  bool AskRunningInstanceToRaise();
  void OnNewConnection();

  const QString serverPath_;
  std::unique_ptr<QLockFile> lock_;
  QLocalServer* server_ = nullptr;
};

}  // namespace qor32
