#include "gui/Qor32App.h"

#include <QIcon>
#include <QTimer>

#include "gui/AppInfo.h"
#include "gui/MainFrame.h"
#include "platform/qt/TerminationSignals.h"

// The resources live in a static library: nothing else would pull them in.
static void InitQor32Resources() { Q_INIT_RESOURCE(qor32); }

namespace qor32 {

CQor32App::CQor32App(int& argc, char** argv) : QApplication(argc, argv) {
  InitQor32Resources();
  setOrganizationName(QString::fromLatin1(kCompanyKey));
  setApplicationName(QString::fromLatin1(kAppKey));
  const std::string title = MainWindowTitle("");
  setApplicationVersion(QString::fromStdString(title.substr(title.find(' ') + 1)));
  setWindowIcon(QIcon(QStringLiteral(":/icons/qor32.png")));
}

CQor32App::~CQor32App() = default;

CInstanceGuard::Role CQor32App::InitInstance(const QString& serverPath) {
  delete guard_;
  guard_ = new CInstanceGuard(serverPath, this);
  const CInstanceGuard::Role role = guard_->Claim();
  connect(guard_, &CInstanceGuard::RaiseRequested, this, [this] {
    if (frame_) frame_->BringToFront();
  });
  return role;
}

void CQor32App::Start(CMainFrame& frame) {
  frame_ = &frame;
  firstIdle_ = true;
  frame.ShowPlaced();
  // The first pass of the event loop after the window is up.
  QTimer::singleShot(0, this, [this] { OnFirstIdle(); });
}

void CQor32App::OnFirstIdle() {
  if (!firstIdle_ || !frame_) return;
  firstIdle_ = false;
  frame_->UpdateTitle(QString());
  frame_->BeginInitialization();
}

int CQor32App::Run(CMainFrame& frame) {
  terminationSignals_ = std::make_unique<CTerminationSignals>([this](int) {
    // The main window's close ends the program even while a box or a dialog
    // is open over it, which would otherwise keep the event loop going.
    if (frame_) frame_->close();
    quit();
  });
  Start(frame);
  const int result = exec();
  frame.ShutDown();
  terminationSignals_.reset();
  return result;
}

}  // namespace qor32
