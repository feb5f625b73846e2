#pragma once
// Turns SIGTERM, SIGINT and SIGHUP into a Qt signal on the GUI thread, so that
// a logout, a service manager or Ctrl+C ends the program through the normal
// close: the engine stops, the settings and the document are written.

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

 private:
  void OnReadable();

  std::function<void(int)> onSignal_;
  QSocketNotifier* notifier_ = nullptr;
};

}  // namespace qor32
