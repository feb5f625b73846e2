#include "gui/PersistentFrame.h"

#include <QStatusBar>

#include "gui/PersistentDialog.h"

namespace qor32 {
namespace {

constexpr const char* kBarSection = "Qor32 Bar State";

Rect ToRect(const QRect& r) { return Rect{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()}; }

// The frame's status bar, without making one where there is none.
QStatusBar* StatusBarOf(const QMainWindow& frame) {
  return frame.findChild<QStatusBar*>(QString(), Qt::FindDirectChildrenOnly);
}

}  // namespace

void CPersistentFrame::ShowPlaced() {
  if (!placementPending_ || profile_ == nullptr) {
    show();
    return;
  }
  placementPending_ = false;
  const FramePlacement placement = RestoreFramePlacement(
      profile_->GetString(kFrameSection, "Rect", ""), profile_->GetInt(kFrameSection, "icon", 0) != 0,
      profile_->GetInt(kFrameSection, "max", 0) != 0, keepSize_, ToRect(normalGeometry()));
  const QByteArray bars = QByteArray::fromBase64(
      QByteArray::fromStdString(profile_->GetString(kBarSection, "State", "")));
  if (!bars.isEmpty()) restoreState(bars);
  // The state above holds the tool bars only; the status bar's visibility
  // is kept beside it.
  if (QStatusBar* bar = StatusBarOf(*this))
    bar->setVisible(profile_->GetInt(kBarSection, "Status Bar", 1) != 0);

  const Rect rect = OntoAScreen(placement.normal);
  setGeometry(rect.left, rect.top, rect.Width(), rect.Height());
  switch (placement.show) {
    case ShowState::Normal: show(); break;
    case ShowState::Maximised: showMaximized(); break;
    case ShowState::Minimised:
      // Leaving the minimised state gives back the maximised window when
      // that is how it was minimised.
      setAttribute(Qt::WA_ShowWithoutActivating, true);
      setWindowState(placement.restoreToMaximised ? Qt::WindowMinimized | Qt::WindowMaximized
                                                  : Qt::WindowMinimized);
      show();
      setAttribute(Qt::WA_ShowWithoutActivating, false);
      break;
  }
}

void CPersistentFrame::SavePlacement() {
  if (profile_ == nullptr) return;
  const Qt::WindowStates state = windowState();
  const ShowState show = state.testFlag(Qt::WindowMinimized)   ? ShowState::Minimised
                         : state.testFlag(Qt::WindowMaximized) ? ShowState::Maximised
                                                               : ShowState::Normal;
  const FrameSave save =
      SaveFramePlacement(ToRect(normalGeometry()), show, state.testFlag(Qt::WindowMaximized),
                         saveMaxPosition_ ? std::optional<Point>(Point{0, 0}) : std::nullopt);
  profile_->WriteString(kFrameSection, "Rect", save.rect);
  profile_->WriteInt(kFrameSection, "icon", save.icon);
  profile_->WriteInt(kFrameSection, "max", save.max);
  profile_->WriteString(kBarSection, "State", saveState().toBase64().toStdString());
  if (const QStatusBar* bar = StatusBarOf(*this)) profile_->WriteInt(kBarSection, "Status Bar", bar->isHidden() ? 0 : 1);
}

}  // namespace qor32
