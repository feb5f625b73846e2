// "New GPS Data Log...", "Open GPS Data Log..." and "Close GPS Data Log"
// from the menu: the log-type dialog, the file chooser, the directory
// remembered, and the three commands following whether a log is open.
#include <QAction>
#include <QDialogButtonBox>
#include <QFile>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include "GuiTestSupport.h"
#include "engine/ReceiverEngine.h"
#include "gui/LogTypeDialog.h"
#include "gui/MainFrame.h"
#include "gui/MenuCommands.h"
#include "gui/Qor32Doc.h"
#include "gui/Qor32View.h"
#include "logging/DataLogs.h"
#include "logging/LogFormats.h"
#include "platform/posix/PosixLogFiles.h"
#include "support/FakeClock.h"
#include "support/MemoryProfile.h"

namespace qor32 {
namespace {

constexpr int kPatienceMs = 5000;

QString Q(const char* text) { return QString::fromUtf8(text); }

QByteArray ReadAll(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class DataLogMenuTest : public testing::Test {
 protected:
  DataLogMenuTest() : document_(dir_.filePath(Q("Qor32.qor"))) {
    frame_ = std::make_unique<CMainFrame>(document_);
    engine_ = std::make_unique<CReceiverEngine>(clock_, profile_, *frame_->View(), ports_);
    frame_->SetEngine(engine_.get());
    frame_->AttachSettings(profile_, {});
    logs_ = std::make_unique<CDataLogs>(*engine_, files_, "Version 2.7.22");
    engine_->SetLogs(logs_.get());
    frame_->SetDataLogs(logs_.get());
    frame_->SetLogFileChooser([this](const QString& title, const QString& directory, const QString& filter,
                                     const QString& extension, bool isNew) {
      asked_.push_back({title, directory, filter, extension, isNew});
      return chosen_;
    });
  }
  ~DataLogMenuTest() override {
    engine_->SetLogs(nullptr);
    logs_.reset();
    engine_.reset();
    frame_.reset();
  }

  // Runs the command; the log-type dialog that it shows gets the kind and
  // then OK, or Cancel.
  void Run(int command, const char* kind, bool ok = true) {
    QTimer::singleShot(0, [this, kind, ok] {
      CLogType* dialog = frame_->LogTypeDialog();
      ASSERT_TRUE(dialog != nullptr && dialog->isVisible());
      dialogTitles_.push_back(dialog->windowTitle());
      for (QRadioButton* button : dialog->findChildren<QRadioButton*>())
        if (button->text() == Q(kind)) button->click();
      auto* buttons = dialog->findChild<QDialogButtonBox*>();
      buttons->button(ok ? QDialogButtonBox::Ok : QDialogButtonBox::Cancel)->click();
    });
    frame_->Action(command)->trigger();
    engine_->Queue().ProcessPending();  // the open or close runs on the engine's side
  }
  void Close() {
    frame_->Action(kIdCloseDataLog)->trigger();
    engine_->Queue().ProcessPending();
  }
  bool Enabled(int command) const { return frame_->Action(command)->isEnabled(); }

  struct Asked {
    QString title, directory, filter, extension;
    bool isNew;
  };

  QTemporaryDir dir_;
  test::FakeClock clock_;
  test::MemoryProfile profile_;
  test::NoDevicePortFactory ports_;
  CPosixLogFileSystem files_;
  CQor32Doc document_;
  std::unique_ptr<CMainFrame> frame_;
  std::unique_ptr<CReceiverEngine> engine_;
  std::unique_ptr<CDataLogs> logs_;
  QString chosen_;
  std::vector<Asked> asked_;
  QStringList dialogTitles_;
};

TEST_F(DataLogMenuTest, NewThenCloseThenOpenAppendsAndTheCommandsFollowTheOpenLog) {
  EXPECT_TRUE(Enabled(kIdNewDataLog));
  EXPECT_TRUE(Enabled(kIdOpenDataLog));
  EXPECT_FALSE(Enabled(kIdCloseDataLog));

  chosen_ = dir_.filePath(Q("logs/pvt.txt"));
  ASSERT_TRUE(QDir().mkpath(dir_.filePath(Q("logs"))));
  Run(kIdNewDataLog, "Time, Position, Velocity, Etc.");
  ASSERT_EQ(asked_.size(), 1u);
  EXPECT_TRUE(asked_[0].isNew);
  EXPECT_EQ(asked_[0].filter, Q("Text Log Files (*.txt);;All Files (*)"));
  EXPECT_EQ(asked_[0].extension, Q("txt"));
  QTRY_VERIFY_WITH_TIMEOUT(Enabled(kIdCloseDataLog), kPatienceMs);
  EXPECT_FALSE(Enabled(kIdNewDataLog));
  EXPECT_FALSE(Enabled(kIdOpenDataLog));
  EXPECT_TRUE(logs_->AnyOpen());
  EXPECT_TRUE(ReadAll(chosen_).startsWith("; Opened Qor32 Version 2.7.22 PVT Data Log at "));
  // The folder is remembered with its separator, for the next dialog.
  EXPECT_EQ(profile_.GetString(kViewSection, "GPS Log File Directory", ""), (dir_.filePath(Q("logs")) + "/").toStdString());

  Close();
  QTRY_VERIFY_WITH_TIMEOUT(Enabled(kIdNewDataLog), kPatienceMs);
  EXPECT_FALSE(Enabled(kIdCloseDataLog));
  const QByteArray first = ReadAll(chosen_);
  EXPECT_TRUE(first.contains("\n; Closed Qor32 Version 2.7.22 Log at "));

  Run(kIdOpenDataLog, "Time, Position, Velocity, Etc.");
  ASSERT_EQ(asked_.size(), 2u);
  EXPECT_FALSE(asked_[1].isNew);
  EXPECT_EQ(asked_[1].directory.toStdString(), profile_.GetString(kViewSection, "GPS Log File Directory", ""));
  QTRY_VERIFY_WITH_TIMEOUT(Enabled(kIdCloseDataLog), kPatienceMs);
  EXPECT_TRUE(ReadAll(chosen_).startsWith(first)) << "Open appends";
  EXPECT_EQ(dialogTitles_, (QStringList{Q("New GPS Log Type"), Q("Open GPS Log Type")}));
  Close();
  QTRY_VERIFY_WITH_TIMEOUT(Enabled(kIdNewDataLog), kPatienceMs);
}

TEST_F(DataLogMenuTest, CancelInEitherDialogOpensNothing) {
  Run(kIdNewDataLog, "Time, Position, Velocity, Etc.", false);
  EXPECT_TRUE(asked_.empty()) << "no file dialog after Cancel";

  chosen_.clear();  // Cancel in the file dialog
  Run(kIdNewDataLog, "Raw Data");
  EXPECT_EQ(asked_.size(), 1u);
  QCoreApplication::processEvents();
  EXPECT_FALSE(logs_->AnyOpen());
  EXPECT_TRUE(Enabled(kIdNewDataLog));
  EXPECT_FALSE(profile_.Has(kViewSection, "GPS Log File Directory"));
}

TEST_F(DataLogMenuTest, AFileThatCannotBeOpenedLeavesTheCommandsAsTheyWereWithAReport) {
  chosen_ = dir_.filePath(Q("missing/raw.txt"));
  Run(kIdNewDataLog, "Raw Data");
  QCoreApplication::processEvents();
  EXPECT_FALSE(logs_->AnyOpen());
  EXPECT_TRUE(Enabled(kIdNewDataLog));
  EXPECT_FALSE(Enabled(kIdCloseDataLog));
  ASSERT_FALSE(frame_->View()->RawLines().empty());
  EXPECT_NE(frame_->View()->RawLines().back().find("No such file or directory"), std::string::npos)
      << frame_->View()->RawLines().back();
}

TEST_F(DataLogMenuTest, LogTypeDialogPicture) {
  CLogType* dialog = frame_->LogTypeDialog();
  dialog->Prepare(Q("New GPS Log Type"), kMotorolaBinary);
  dialog->show();
  QCoreApplication::processEvents();
  EXPECT_TRUE(dialog->grab().save(test::ArtifactPath(Q("qor32-log-type.png"))));
  // "Binary Data" and "Rinex Data" need the Oncore binary interface.
  dialog->Prepare(Q("New GPS Log Type"), kGenericNmea);
  int disabled = 0;
  for (QRadioButton* button : dialog->findChildren<QRadioButton*>())
    if (!button->isEnabled()) ++disabled;
  EXPECT_EQ(disabled, 2);
  dialog->reject();
}

}  // namespace
}  // namespace qor32
