#include "gui/Help.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QUrl>

namespace qor32 {

QString HelpPagePath() {
  const QDir programDir(QCoreApplication::applicationDirPath());
  QStringList candidates = {
      programDir.filePath(QStringLiteral("../share/qor32/help/index.html")),
      programDir.filePath(QStringLiteral("help/index.html")),
  };
#ifdef QOR32_RES_DIR
  candidates << QDir(QStringLiteral(QOR32_RES_DIR)).filePath(QStringLiteral("help/index.html"));
#endif
  for (const QString& candidate : candidates) {
    const QFileInfo page(candidate);
    if (page.isFile()) return page.canonicalFilePath();
  }
  return {};
}

bool OpenHelpTopics() {
  const QString page = HelpPagePath();
  if (page.isEmpty()) return false;
  return QDesktopServices::openUrl(QUrl::fromLocalFile(page));
}

}  // namespace qor32
