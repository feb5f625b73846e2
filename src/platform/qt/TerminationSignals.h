#pragma once
// Turns SIGTERM, SIGINT and SIGHUP into a Qt signal on the GUI thread, so that
// a logout, a service manager or Ctrl+C ends the program through the normal
// close: the engine stops, the settings and the document are written. A
// second signal, or one that comes while the program is already shutting
// down, ends it at once: a shutdown that is stuck is not waited for.

#include <QObject>

#include <functional>

QT_BEGIN_NAMESPACE
class QSocketNotifier;
QT_END_NAMESPACE

namespace qor32 {

class CTerminationSignals : public QObject {
 public:
  // Only one may exist: the handlers are process-wide. onSignal runs on the
  // thread that made this object, with the number of the signal.
  explicit CTerminationSignals(std::function<void(int)> onSignal, QObject* parent = nullptr);
  ~CTerminationSignals() override;

  bool Installed() const { return notifier_ != nullptr; }
  // The program has begun to shut down (its window closed): the next signal
  // ends it at once. Safe to call from any thread, with or without an
  // instance.
  static void MarkShuttingDown();

 private:
  void OnReadable();

  std::function<void(int)> onSignal_;
  QSocketNotifier* notifier_ = nullptr;
};

}  // namespace qor32
