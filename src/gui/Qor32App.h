#pragma once
// The application object: names the settings root, keeps the program to one
// instance per user, and at its first idle pass sets the title and starts the
// receiver.

#include <QApplication>
#include <QPointer>

#include <memory>

#include "gui/InstanceGuard.h"

namespace qor32 {

class CMainFrame;
class CTerminationSignals;

class CQor32App : public QApplication {
  Q_OBJECT

 public:
  CQor32App(int& argc, char** argv);
  ~CQor32App() override;

  // Claims the single instance. AnotherRunning: the running instance has been
  // asked to come forward and this one must end (with success).
  CInstanceGuard::Role InitInstance(
      const QString& serverPath = CInstanceGuard::DefaultServerPath());

  // Shows the frame and arranges the first idle pass.
  void Start(CMainFrame& frame);
  // Start, run the event loop, and make sure the frame's shutdown ran.
  int Run(CMainFrame& frame);

  bool FirstIdlePending() const { return firstIdle_; }

 private:
  void OnFirstIdle();

  CInstanceGuard* guard_ = nullptr;
  QPointer<CMainFrame> frame_;
  bool firstIdle_ = true;
  std::unique_ptr<CTerminationSignals> terminationSignals_;
};

}  // namespace qor32
