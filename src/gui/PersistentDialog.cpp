#include "gui/PersistentDialog.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>

namespace qor32 {

Rect OntoAScreen(const Rect& rect) {
  const QRect wanted(rect.left, rect.top, rect.Width(), rect.Height());
  for (QScreen* screen : QGuiApplication::screens())
    if (screen->availableGeometry().intersects(wanted)) return rect;
  QScreen* primary = QGuiApplication::primaryScreen();
  if (primary == nullptr) return rect;
  const QRect area = primary->availableGeometry();
  const int width = std::min(rect.Width(), area.width());
  const int height = std::min(rect.Height(), area.height());
  return Rect{area.left(), area.top(), area.left() + width, area.top() + height};
}

CPersistentDialog::CPersistentDialog(unsigned templateId, IProfile& profile, QWidget* parent,
                                     const std::string& name)
    : QDialog(parent),
      profile_(profile),
      templateId_(templateId),
      sectionName_(DialogSection(templateId, name)) {}

CPersistentDialog::~CPersistentDialog() { SavePlacement(); }

int CPersistentDialog::exec() {
  RestorePlacement();
  return QDialog::exec();
}

void CPersistentDialog::ShowPlaced(bool restore) {
  // Restoring also brings a minimised window back.
  if (restore && isMinimized()) setWindowState(windowState() & ~Qt::WindowMinimized);
  if (restore) RestorePlacement();
  show();
  raise();
  activateWindow();
}

bool CPersistentDialog::RestorePlacement() {
  const std::string text = profile_.GetString(sectionName_, "Rect", "");
  // A dialog that cannot be resized keeps its own size and only moves.
  const bool fixedSize = minimumSize() == maximumSize() && minimumSize().isValid();
  const QRect present = geometry();
  const Rect presentRect{present.left(), present.top(), present.left() + present.width(),
                         present.top() + present.height()};
  auto restored = RestoreDialogRect(text, fixedSize, presentRect);
  if (!restored) return true;
  const Rect rect = OntoAScreen(*restored);
  if (rect != presentRect) setGeometry(rect.left, rect.top, rect.Width(), rect.Height());
  placedOnce_ = true;
  return true;
}

void CPersistentDialog::SavePlacement() {
  if (!placedOnce_ && !isVisible()) return;  // never shown: nothing of ours to keep
  const QRect g = geometry();
  profile_.WriteString(sectionName_, "Rect",
                       FormatRect(Rect{g.left(), g.top(), g.left() + g.width(), g.top() + g.height()}));
}

void CPersistentDialog::done(int result) {
  SavePlacement();
  QDialog::done(result);
}

void CPersistentDialog::closeEvent(QCloseEvent* event) {
  SavePlacement();
  QDialog::closeEvent(event);
}

}  // namespace qor32
