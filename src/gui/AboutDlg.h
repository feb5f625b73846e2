#pragma once
// The About box and its link labels.

#include <QColor>
#include <QDialog>
#include <QLabel>
#include <QString>

#include "gui/PersistentDialog.h"

QT_BEGIN_NAMESPACE
class QLineEdit;
class QMenu;
QT_END_NAMESPACE

namespace qor32 {

enum LinkCommand : int { kIdLinkOpen = 33546, kIdLinkCopyShortcut = 33547 };

// A label that opens its target in the desktop's browser or mail program.
class CHLinkCtrl : public QLabel {
  Q_OBJECT

 public:
  enum State { kUnvisited = 0, kVisited = 1, kHover = 2 };

  static constexpr QColor kUnvisitedColour{0, 0, 255};
  static constexpr QColor kVisitedColour{128, 0, 128};
  static constexpr QColor kHoverColour{255, 0, 0};

  CHLinkCtrl(const QString& text, QString target, const QString& tooltip,
             QWidget* parent = nullptr);

  const QString& Target() const { return target_; }
  State VisualState() const { return state_; }
  QColor TextColour() const;

  // "&Open": hands the target to the desktop; visited once that worked.
  bool Open();
  // "Copy Shor&tcut": the target as plain text on the clipboard.
  void CopyShortcut();
  // The menu of a right click; the caller owns it.
  QMenu* CreateContextMenu();

 protected:
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  void SetState(State state);

  QString target_;
  State state_ = kUnvisited;
  State stateBeforeHover_ = kUnvisited;
};

// Comes back where it was last closed, as every dialog does.
class CAboutDlg : public CPersistentDialog {
  Q_OBJECT

 public:
  static constexpr unsigned kTemplateId = 100;

  explicit CAboutDlg(IProfile& profile, QWidget* parent = nullptr);

  const QLineEdit* VersionField() const { return version_; }
  QList<CHLinkCtrl*> Links() const;

 private:
  QLineEdit* version_ = nullptr;
};

}  // namespace qor32
