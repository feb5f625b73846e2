#pragma once
// What the GUI tests share: the one application object, a port factory that
// finds no device, a recorder for URLs the program hands to the desktop, and
// the place to leave pictures of the windows.

#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>

#include <atomic>
#include <memory>
#include <string>

#include "model/IPort.h"
#include "link/PortSettings.h"

namespace qor32::test {

class NoDevicePortFactory : public IPortFactory {
 public:
  std::unique_ptr<IPort> Open(const PortSettings& settings, std::string* error) override {
    opens.fetch_add(1);
    if (error) *error = "No such file or directory (" + settings.portName + ")";
    return nullptr;
  }
  std::atomic<int> opens{0};
};

// Takes the desktop's part for some URL schemes while it lives, so that no
// test starts a browser.
class UrlRecorder : public QObject {
  Q_OBJECT

 public:
  explicit UrlRecorder(QStringList schemes);
  ~UrlRecorder() override;

  QList<QUrl> urls;

 public slots:
  void Open(const QUrl& url);

 private:
  const QStringList schemes_;
};

// The build directory of the test program: pictures of the windows go there.
QString ArtifactPath(const QString& fileName);

}  // namespace qor32::test
