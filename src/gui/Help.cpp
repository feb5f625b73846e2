#include "gui/Help.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QKeyEvent>
#include <QTimer>
#include <QUrl>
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

bool OpenFile(const QString& path) {
  if (path.isEmpty()) return false;
  return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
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

bool OpenHelpTopics() { return OpenFile(HelpPagePath()); }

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

bool OpenHelpFor(const QWidget* widget) {
  const QString directory = HelpDirectory();
  if (directory.isEmpty()) return false;
  const QString page = QDir(directory).filePath(HelpPageFor(widget));
  return OpenFile(QFileInfo(page).isFile() ? page : HelpPagePath());
}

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
