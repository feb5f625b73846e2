#include "gui/AboutDlg.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QDir>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QUrl>
#include <QVBoxLayout>

#include "gui/AppInfo.h"
#include "gui/Help.h"

namespace qor32 {
namespace {

// Where the keyboard's menu key puts the menu, inside the label's corner.
constexpr int kKeyboardMenuInset = 5;
constexpr int kAboutIconSize = 48;

struct AboutLink {
  const char* text;
  const char* target;
  const char* tooltip;
};

// The program has no web site or mail address of its own: its links lead
// to the pages that come with it, which open in the help window ("help:"
// and a page of the help folder).
constexpr AboutLink kAboutLinks[] = {
    {"Qor32 Help: Contents", "help:index.html", "Every page of the program's help"},
    {"Connecting a receiver", "help:port.html", "The port, the receiver type and the 1PPS line"},
    {"Setting the PC clock", "help:setpcclock.html", "Setting the clock, or handing the time to chrony or ntpd"},
    {"The main window", "help:main.html", "The clock, its colours, the position and the satellites"},
};

constexpr QLatin1StringView kHelpScheme("help:");

}  // namespace

// --- Link label ---------------------------------------------------------------------

CHLinkCtrl::CHLinkCtrl(const QString& text, QString target, const QString& tooltip, QWidget* parent)
    : QLabel(text, parent), target_(std::move(target)) {
  setTextFormat(Qt::PlainText);
  setToolTip(tooltip);
  setCursor(Qt::PointingHandCursor);
  // Reachable by Tab, so that the menu key works on it.
  setFocusPolicy(Qt::TabFocus);
  QFont underlined = font();
  underlined.setUnderline(true);
  setFont(underlined);
  SetState(kUnvisited);
}

QColor CHLinkCtrl::TextColour() const {
  switch (state_) {
    case kVisited: return kVisitedColour;
    case kHover: return kHoverColour;
    case kUnvisited: break;
  }
  return kUnvisitedColour;
}

void CHLinkCtrl::SetState(State state) {
  state_ = state;
  QPalette colours = palette();
  colours.setColor(QPalette::WindowText, TextColour());
  setPalette(colours);
}

bool CHLinkCtrl::Open() {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  bool opened = false;
  if (target_.startsWith(kHelpScheme)) {
    const CHelpWindow* help = ShowHelpPage(target_.mid(kHelpScheme.size()), this);
    opened = help != nullptr && !help->PageMissing();
  } else {
    opened = QDesktopServices::openUrl(QUrl(target_, QUrl::StrictMode));
  }
  QApplication::restoreOverrideCursor();
  if (opened) {
    if (state_ == kHover)
      stateBeforeHover_ = kVisited;
    else
      SetState(kVisited);
  }
  return opened;
}

void CHLinkCtrl::CopyShortcut() {
  // A help page as the file it is, which any browser opens.
  QString text = target_;
  if (text.startsWith(kHelpScheme) && !HelpDirectory().isEmpty())
    text = QUrl::fromLocalFile(QDir(HelpDirectory()).filePath(text.mid(kHelpScheme.size()))).toString();
  QApplication::clipboard()->setText(text);
}

QMenu* CHLinkCtrl::CreateContextMenu() {
  auto* menu = new QMenu(this);
  QAction* open = menu->addAction(QStringLiteral("&Open"), this, [this] { Open(); });
  open->setData(kIdLinkOpen);
  QAction* copy =
      menu->addAction(QStringLiteral("Copy Shor&tcut"), this, [this] { CopyShortcut(); });
  copy->setData(kIdLinkCopyShortcut);
  return menu;
}

void CHLinkCtrl::enterEvent(QEnterEvent* event) {
  if (state_ != kHover) {
    stateBeforeHover_ = state_;
    SetState(kHover);
  }
  QLabel::enterEvent(event);
}

void CHLinkCtrl::leaveEvent(QEvent* event) {
  if (state_ == kHover) SetState(stateBeforeHover_);
  QLabel::leaveEvent(event);
}

void CHLinkCtrl::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
    // Queued, so the click finishes before a browser takes the focus.
    QMetaObject::invokeMethod(
        this, [this] { Open(); }, Qt::QueuedConnection);
    event->accept();
    return;
  }
  QLabel::mouseReleaseEvent(event);
}

void CHLinkCtrl::contextMenuEvent(QContextMenuEvent* event) {
  const QPoint at = event->reason() == QContextMenuEvent::Keyboard
                        ? mapToGlobal(QPoint(kKeyboardMenuInset, kKeyboardMenuInset))
                        : event->globalPos();
  QMenu* menu = CreateContextMenu();
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->popup(at);
  event->accept();
}

// --- About box --------------------------------------------------------------------------

CAboutDlg::CAboutDlg(IProfile& profile, QWidget* parent) : CPersistentDialog(kTemplateId, profile, parent) {
  setObjectName(QStringLiteral("AboutDlg"));
  setWindowTitle(QStringLiteral("About Qor32"));

  auto* icon = new QLabel(this);
  icon->setPixmap(QIcon(QStringLiteral(":/icons/qor32.png")).pixmap(kAboutIconSize));
  icon->setAlignment(Qt::AlignTop | Qt::AlignHCenter);

  version_ = new QLineEdit(
      QString::fromLatin1(kVersionText.data(), static_cast<qsizetype>(kVersionText.size())), this);
  version_->setReadOnly(true);
  version_->setFrame(false);
  // Selectable for copying, but drawn as part of the dialog.
  QPalette flat = version_->palette();
  flat.setColor(QPalette::Base, flat.color(QPalette::Window));
  version_->setPalette(flat);

  auto* details = new QVBoxLayout;
  details->addWidget(version_);
  for (const AboutLink& link : kAboutLinks)
    details->addWidget(new CHLinkCtrl(QString::fromLatin1(link.text),
                                      QString::fromLatin1(link.target),
                                      QString::fromLatin1(link.tooltip), this));
  details->addStretch(1);

  auto* body = new QHBoxLayout;
  body->addWidget(icon);
  body->addSpacing(12);
  body->addLayout(details, 1);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(body);
  layout->addWidget(buttons);
  layout->setSizeConstraint(QLayout::SetFixedSize);
}

QList<CHLinkCtrl*> CAboutDlg::Links() const { return findChildren<CHLinkCtrl*>(); }

}  // namespace qor32
