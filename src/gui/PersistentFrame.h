#pragma once
// A main window that comes back where the user left it: the normal rectangle,
// the maximised position, minimised and maximised states in "Window size",
// and the tool bar and status bar layout.

#include <QMainWindow>

#include "model/IProfile.h"
#include "app/Placement.h"

namespace qor32 {

class CPersistentFrame : public QMainWindow {
  Q_OBJECT

 public:
  explicit CPersistentFrame(QWidget* parent = nullptr) : QMainWindow(parent) {}

  // Without a settings store the frame opens where Qt puts it.
  void SetProfile(IProfile* profile) { profile_ = profile; }
  void SetKeepSize(bool keep) { keepSize_ = keep; }
  void SetSaveMaxPosition(bool save) { saveMaxPosition_ = save; }

  // The first activation: shows the frame at its stored placement.
  void ShowPlaced();
  void SavePlacement();

 private:
  IProfile* profile_ = nullptr;
  bool keepSize_ = false;
  bool saveMaxPosition_ = false;
  bool placementPending_ = true;
};

}  // namespace qor32
