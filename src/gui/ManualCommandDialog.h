#pragma once
// "Manual Commands": the user picks or types a command of the receiver's
// catalogue, edits its parameters, sees the checksum that will go with it
// and sends it. The list is the one for the receiver in force when the
// dialog was made; when a set-up finds another receiver the main frame makes
// a new one, or fills an open one anew.

#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QStringList>

#include <functional>
#include <string>

#include "gui/PersistentDialog.h"
#include "receiver/ManualCommands.h"

QT_BEGIN_NAMESPACE
class QCheckBox;
class QLabel;
class QMessageBox;
QT_END_NAMESPACE

namespace qor32 {

class CManualCommandDialog : public CPersistentDialog {
  Q_OBJECT

 public:
  static constexpr unsigned kTemplateId = 139;
  // Hands a built command (without its checksum) to the engine.
  using Sender = std::function<void(const std::string& command)>;

  CManualCommandDialog(IProfile& profile, int receiverModel, int interfaceType, Sender send,
                       QWidget* parent = nullptr);

  // Another receiver is in force: the list is filled for it and the fields
  // emptied, in the window as it stands.
  void SetReceiver(int receiverModel, int interfaceType);
  int ReceiverModel() const { return receiverModel_; }
  int InterfaceType() const { return interfaceType_; }
  const ManualCommandList& Commands() const { return list_; }

  // The command's row into the fields; a command outside the catalogue
  // becomes the prefix, with no description and no parameters.
  void LookUp(const QString& command);
  void UpdateChecksumPreview();
  void Send();

  // The parameters as they are sent (the field may show the link code
  // masked).
  QString Parameters() const { return parameters_; }

  // For tests: the controls as the user sees them, and the warning box
  // showing, if any.
  QComboBox* CommandCombo() const { return command_; }
  QLineEdit* DescriptionEdit() const { return description_; }
  QLineEdit* PrefixEdit() const { return prefix_; }
  QLineEdit* ParametersEdit() const { return parametersEdit_; }
  QLineEdit* ChecksumEdit() const { return checksum_; }
  QPushButton* SendButton() const { return sendButton_; }
  QLabel* SentLabel() const { return sent_; }
  QCheckBox* ShowLinkCodeBox() const { return showLinkCode_; }
  QMessageBox* Warning() const;

  void done(int result) override;

 private:
  void FillList();
  void SetParameters(const QString& text);
  void ShowParameters();
  void Warn(const QString& text);
  void ShowNextWarning();

  int receiverModel_;
  int interfaceType_;
  Sender send_;
  std::string linkCode_;
  ManualCommandList list_;
  QString parameters_;

  QComboBox* command_;
  QLineEdit* description_;
  QLineEdit* prefix_;
  QLineEdit* parametersEdit_;
  QCheckBox* showLinkCode_;
  QLineEdit* checksum_;
  QPushButton* sendButton_;
  QLabel* sent_ = nullptr;
  QPointer<QMessageBox> warning_;
  QStringList pendingWarnings_;
};

}  // namespace qor32
