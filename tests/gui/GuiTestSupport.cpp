#include "GuiTestSupport.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include "gui/Qor32App.h"

namespace qor32::test {
namespace {

// One application object for the whole program, made after the clock guard
// is in place and gone before the program ends.
class QtEnvironment : public testing::Environment {
 public:
  void SetUp() override {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // Keeps every default path of the program away from the user's own files.
    QStandardPaths::setTestModeEnabled(true);
    app_ = std::make_unique<CQor32App>(argc_, argv_);
  }
  void TearDown() override { app_.reset(); }

 private:
  int argc_ = 1;
  char name_[16] = "qor32_gui_tests";
  char* argv_[2] = {name_, nullptr};
  std::unique_ptr<CQor32App> app_;
};

[[maybe_unused]] testing::Environment* const kQtEnvironment =
    testing::AddGlobalTestEnvironment(new QtEnvironment);

}  // namespace

UrlRecorder::UrlRecorder(QStringList schemes) : schemes_(std::move(schemes)) {
  for (const QString& scheme : schemes_) QDesktopServices::setUrlHandler(scheme, this, "Open");
}

UrlRecorder::~UrlRecorder() {
  for (const QString& scheme : schemes_) QDesktopServices::unsetUrlHandler(scheme);
}

void UrlRecorder::Open(const QUrl& url) { urls << url; }

QString ArtifactPath(const QString& fileName) {
  return QDir(QCoreApplication::applicationDirPath()).filePath(fileName);
}

}  // namespace qor32::test
