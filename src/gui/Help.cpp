#include "gui/Help.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QKeyEvent>
#include <QKeySequence>
#include <QTextBrowser>
#include <QTimer>
#include <QToolBar>
#include <QUrl>
#include <QVBoxLayout>
#include <QWhatsThis>
#include <QWidget>

namespace qor32 {
namespace {

constexpr HelpPageOfWindow kHelpPages[] = {
    {"CMainFrame", "main.html"},
    {"CRawDataDialog", "rawdata.html"},
    {"CRxIdStringDialog", "receiverid.html"},
    {"CManualCommandDialog", "manualcommands.html"},
    {"CPortDialog", "port.html"},
    {"COncoreIdDialog", "oncoreid.html"},
    {"CSyncClockDialog", "setpcclock.html"},
    {"CTimingDialog", "timing.html"},
    {"CCoaxDelayCalculator", "coaxdelay.html"},
    {"CReferencePositionDialog", "reference.html"},
    {"CAveragingDialog", "averaging.html"},
    {"CLogType", "logtype.html"},
    {"CSatelliteViewChartDialog", "azelchart.html"},
    {"CTimeQualityDialog", "timequality.html"},
    {"CAboutDlg", "about.html"},
    {"CGpsRxModeSelect", "receivermodes.html"},
    {"CManualSatelliteSelect", "satselect.html"},
};

constexpr char kIndexPage[] = "index.html";

std::string_view PageOfClass(std::string_view className) {
  if (const auto colons = className.rfind("::"); colons != std::string_view::npos)
    className.remove_prefix(colons + 2);
  for (const auto& entry : kHelpPages)
    if (entry.windowClass == className) return entry.page;
  return {};
}

}  // namespace

QString HelpDirectory() {
  const QDir programDir(QCoreApplication::applicationDirPath());
  QStringList candidates = {
      programDir.filePath(QStringLiteral("../share/qor32/help")),
      programDir.filePath(QStringLiteral("help")),
  };
#ifdef QOR32_RES_DIR
  candidates << QDir(QStringLiteral(QOR32_RES_DIR)).filePath(QStringLiteral("help"));
#endif
  for (const QString& candidate : candidates) {
    const QFileInfo index(QDir(candidate).filePath(QLatin1String(kIndexPage)));
    if (index.isFile()) return index.canonicalPath();
  }
  return {};
}

QString HelpPagePath() {
  const QString directory = HelpDirectory();
  return directory.isEmpty() ? QString() : QDir(directory).filePath(QLatin1String(kIndexPage));
}

std::span<const HelpPageOfWindow> HelpPagesOfWindows() { return kHelpPages; }

QString HelpPageFor(const QWidget* widget) {
  for (const QWidget* w = widget; w != nullptr; w = w->parentWidget()) {
    for (const QMetaObject* meta = w->metaObject(); meta != nullptr; meta = meta->superClass()) {
      const std::string_view page = PageOfClass(meta->className());
      if (!page.empty()) return QString::fromLatin1(page.data(), static_cast<qsizetype>(page.size()));
    }
  }
  return QLatin1String(kIndexPage);
}

// --- The help window -------------------------------------------------------------------

namespace {

QPointer<CHelpWindow>& TheHelpWindow() {
  static QPointer<CHelpWindow> window;
  return window;
}

QString Escaped(const QString& text) { return text.toHtmlEscaped(); }

}  // namespace

CHelpWindow::CHelpWindow(QWidget* parent) : QWidget(parent, Qt::Window) {
  setObjectName(QStringLiteral("helpWindow"));
  setWindowTitle(QStringLiteral("Qor32 Help"));
  // Closing it must not keep the program alive, nor end it.
  setAttribute(Qt::WA_QuitOnClose, false);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  auto* bar = new QToolBar(this);
  back_ = bar->addAction(QStringLiteral("Back"));
  back_->setShortcut(QKeySequence::Back);
  back_->setToolTip(QStringLiteral("The page before (Alt+Left)"));
  forward_ = bar->addAction(QStringLiteral("Forward"));
  forward_->setShortcut(QKeySequence::Forward);
  forward_->setToolTip(QStringLiteral("The page after (Alt+Right)"));
  QAction* contents = bar->addAction(QStringLiteral("Contents"));
  contents->setToolTip(QStringLiteral("The list of all pages"));
  browser_ = new QTextBrowser(this);
  // Links out of the help folder (the project's pages) go to the desktop.
  browser_->setOpenExternalLinks(true);
  layout->addWidget(bar);
  layout->addWidget(browser_, 1);
  back_->setEnabled(false);
  forward_->setEnabled(false);
  connect(back_, &QAction::triggered, browser_, &QTextBrowser::backward);
  connect(forward_, &QAction::triggered, browser_, &QTextBrowser::forward);
  connect(contents, &QAction::triggered, this, [this] { ShowPage(QLatin1String(kIndexPage)); });
  connect(browser_, &QTextBrowser::backwardAvailable, back_, &QAction::setEnabled);
  connect(browser_, &QTextBrowser::forwardAvailable, forward_, &QAction::setEnabled);
  connect(browser_, &QTextBrowser::sourceChanged, this, [this] {
    const QString title = browser_->documentTitle();
    setWindowTitle(title.isEmpty() ? QStringLiteral("Qor32 Help") : QStringLiteral("Qor32 Help - ") + title);
  });
  resize(720, 620);
}

void CHelpWindow::ShowPage(const QString& page) {
  page_ = page;
  const QString directory = HelpDirectory();
  if (directory.isEmpty()) {
    ShowMissing(QStringLiteral("<p>The help pages are not installed. They belong in <tt>share/qor32/help</tt> "
                               "beside the program's folder (<tt>cmake --install</tt> puts them there).</p>"));
    return;
  }
  browser_->setSearchPaths({directory});
  const QString file = page.section(QLatin1Char('#'), 0, 0);
  const QString path = QDir(directory).filePath(file);
  if (!QFileInfo(path).isFile()) {
    ShowMissing(QStringLiteral("<p>There is no help page <tt>%1</tt> for this window in %2.</p>"
                               "<p><a href=\"%3\">The contents</a> list every page there is.</p>")
                    .arg(Escaped(file), Escaped(directory), QLatin1String(kIndexPage)));
    return;
  }
  missing_ = false;
  QUrl url = QUrl::fromLocalFile(path);
  if (const QString anchor = page.section(QLatin1Char('#'), 1); !anchor.isEmpty()) url.setFragment(anchor);
  browser_->setSource(url);
}

void CHelpWindow::ShowMissing(const QString& why) {
  missing_ = true;
  browser_->setHtml(QStringLiteral("<h1>No help page</h1>") + why);
  setWindowTitle(QStringLiteral("Qor32 Help - no page"));
}

CHelpWindow* ShowHelpPage(const QString& page, QWidget* asker) {
  (void)asker;
  // A window outside a modal dialog takes no input while the dialog is up:
  // the help window then belongs to the dialog (and goes with it).
  QWidget* owner = QApplication::activeModalWidget();
  QPointer<CHelpWindow>& window = TheHelpWindow();
  if (!window) {
    window = new CHelpWindow(owner);
    window->setAttribute(Qt::WA_DeleteOnClose);
  } else if (window->parentWidget() != owner) {
    const QRect where = window->geometry();
    window->setParent(owner, Qt::Window);
    window->setGeometry(where);
  }
  window->ShowPage(page);
  window->show();
  window->raise();
  window->activateWindow();
  return window;
}

CHelpWindow* OpenHelpWindow() { return TheHelpWindow(); }

void CloseHelpWindow() {
  if (CHelpWindow* window = TheHelpWindow()) window->close();
}

CHelpWindow* OpenHelpTopics() { return ShowHelpPage(QLatin1String(kIndexPage), nullptr); }

CHelpWindow* OpenHelpFor(QWidget* widget) { return ShowHelpPage(HelpPageFor(widget), widget); }

void EnterContextHelp() { QWhatsThis::enterWhatsThisMode(); }

bool CHelpKeys::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::KeyPress: {
      auto* key = static_cast<QKeyEvent*>(event);
      if (key->key() != Qt::Key_F1 || !watched->isWidgetType()) break;
      if (key->modifiers() == Qt::ShiftModifier) {
        EnterContextHelp();
        return true;
      }
      if (key->modifiers() != Qt::NoModifier) break;
      OpenHelpFor(static_cast<QWidget*>(watched));
      return true;
    }
    case QEvent::WhatsThis:
      // A click in context-help mode: the page of the window clicked.
      if (!watched->isWidgetType()) break;
      // Left after this event: the mode's own filter is the caller.
      QTimer::singleShot(0, [] { QWhatsThis::leaveWhatsThisMode(); });
      OpenHelpFor(static_cast<QWidget*>(watched));
      event->accept();
      return true;
    default: break;
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace qor32
