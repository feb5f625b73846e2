// Qor32: a GPS timing receiver on a serial line as the PC's time source and a
// live monitor of the receiver.

#include "app/ReceiverEngine.h"
#include "gui/MainFrame.h"
#include "gui/Qor32App.h"
#include "gui/Qor32Doc.h"
#include "gui/Qor32View.h"
#include "gui/QtSound.h"
#include "platform/posix/PortFactory.h"
#include "platform/posix/SystemClock.h"
#include "platform/qt/QtProfile.h"

int main(int argc, char** argv) {
  using namespace qor32;
  CQor32App app(argc, argv);
  if (app.InitInstance() == CInstanceGuard::Role::AnotherRunning) return 0;

  CSystemClock clock;
  CQtProfile profile;
  CPortFactory ports;
  CQor32Doc document(CQor32Doc::DefaultFilePath());

  // The frame owns the view; the engine is made after it and ends before it,
  // so the engine never speaks to a window that is gone.
  CMainFrame frame(document);
  CReceiverEngine engine(clock, profile, *frame.View(), ports);
  frame.SetEngine(&engine);
  CQtSound sound;
  engine.SetSound(&sound);
  frame.AttachSettings(profile, [&ports] { return ports.ProbePorts(); });

  document.OpenDocument();
  engine.InitialUpdate();
  engine.StartThread();
  return app.Run(frame);
}
