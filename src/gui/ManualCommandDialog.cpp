#include "gui/ManualCommandDialog.h"

#include <QCheckBox>
#include <QCompleter>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QAbstractItemView>
#include <QLabel>
#include <QStyledItemDelegate>
#include <QTime>
#include <QMessageBox>
#include <QSignalBlocker>
#include <QValidator>
#include <QVBoxLayout>

#include "link/Commands.h"
#include "platform/qt/QtProfile.h"
#include "receiver/RxModeSettings.h"

namespace qor32 {
namespace {

// Limits what the user types, not what the program puts in: a text set by
// the program is not validated, and while it is longer than the limit the
// user may still shorten it.
class CLengthLimit : public QValidator {
 public:
  explicit CLengthLimit(int limit, QObject* parent) : QValidator(parent), limit_(limit) {}
  State validate(QString& input, int&) const override {
    return input.size() > limit_ ? Invalid : Acceptable;
  }

 private:
  int limit_;
};

QString ToQString(const std::string& text) { return QString::fromStdString(text); }

QLineEdit* Edit(QWidget* parent, int widthInCharacters, bool readOnly = false) {
  auto* edit = new QLineEdit(parent);
  edit->setReadOnly(readOnly);
  edit->setMinimumWidth(edit->fontMetrics().horizontalAdvance(QLatin1Char('0')) *
                        widthInCharacters);
  return edit;
}

// The list shows each command with what it does: a CMC catalogue's commands
// are bare message numbers. The entry itself stays the command, which is
// what the field takes.
class CCommandWithDescription : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

 protected:
  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
    QStyledItemDelegate::initStyleOption(option, index);
    const QString description = index.data(Qt::ToolTipRole).toString();
    if (!description.isEmpty()) option->text += QStringLiteral("  -  ") + description;
  }
};

}  // namespace

CManualCommandDialog::CManualCommandDialog(IProfile& profile, int receiverModel,
                                           int interfaceType, Sender send, QWidget* parent)
    : CPersistentDialog(kTemplateId, profile, parent),
      receiverModel_(receiverModel),
      interfaceType_(interfaceType),
      send_(std::move(send)),
      linkCode_(CmcLinkPassword(profile)) {
  setWindowTitle("Manual Commands");
  setModal(false);

  auto* layout = new QVBoxLayout(this);

  auto* group = new QGroupBox("Command Description", this);
  auto* groupLayout = new QGridLayout(group);
  command_ = new QComboBox(group);
  command_->setEditable(true);
  command_->setInsertPolicy(QComboBox::NoInsert);
  // The combo matches its entries to the typed text when typing ends, and
  // would take "@@Aa" for a typed "@@AA" unless its completer compares case.
  // This completer offers nothing (a completion would change what was
  // typed); it only makes that match exact.
  auto* exactMatch = new QCompleter(QStringList{}, command_);
  exactMatch->setCaseSensitivity(Qt::CaseSensitive);
  command_->setCompleter(exactMatch);
  command_->setMaxVisibleItems(20);
  command_->setItemDelegate(new CCommandWithDescription(command_));
  command_->view()->setMinimumWidth(command_->fontMetrics().horizontalAdvance(QLatin1Char('0')) * 60);
  command_->setMinimumContentsLength(10);
  command_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  description_ = Edit(group, 64, true);
  description_->setFocusPolicy(Qt::ClickFocus);
  groupLayout->addWidget(new QLabel("Command", group), 0, 0);
  groupLayout->addWidget(command_, 0, 1, Qt::AlignLeft);
  groupLayout->addWidget(description_, 1, 0, 1, 2);
  groupLayout->setColumnStretch(1, 1);
  layout->addWidget(group);

  auto* fields = new QGridLayout;
  prefix_ = Edit(this, 14);
  parametersEdit_ = Edit(this, 40);
  checksum_ = Edit(this, 8, true);
  checksum_->setFocusPolicy(Qt::ClickFocus);
  fields->addWidget(new QLabel("Command Prefix", this), 0, 0);
  fields->addWidget(new QLabel("Parameters (HEX if binary mode)", this), 0, 1);
  fields->addWidget(new QLabel("Checksum", this), 0, 2);
  fields->addWidget(prefix_, 1, 0);
  fields->addWidget(parametersEdit_, 1, 1);
  fields->addWidget(checksum_, 1, 2);
  fields->setColumnStretch(1, 1);
  showLinkCode_ = new QCheckBox("Show link code", this);
  showLinkCode_->setToolTip("The CMC link code in the parameters shows as '*' until this is checked.");
  fields->addWidget(showLinkCode_, 2, 1);
  layout->addLayout(fields);

  auto* warning =
      new QLabel("WARNING:  Improper use of this capability could render the system inoperable.", this);
  warning->setAlignment(Qt::AlignCenter);
  layout->addSpacing(4);
  layout->addWidget(warning);
  layout->addSpacing(4);

  // What went out last: a send shows nothing else in this window.
  sent_ = new QLabel(this);
  sent_->setAlignment(Qt::AlignCenter);
  sent_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  layout->addWidget(sent_);

  auto* buttons = new QHBoxLayout;
  sendButton_ = new QPushButton("Send", this);
  sendButton_->setDefault(true);
  sendButton_->setAutoDefault(true);
  auto* close = new QPushButton("Close", this);
  close->setAutoDefault(false);
  buttons->addStretch(1);
  buttons->addWidget(sendButton_);
  buttons->addWidget(close);
  buttons->addStretch(1);
  layout->addLayout(buttons);

  connect(command_, &QComboBox::textActivated, this, [this](const QString& text) { LookUp(text); });
  connect(command_->lineEdit(), &QLineEdit::textEdited, this,
          [this](const QString& text) { LookUp(text); });
  connect(prefix_, &QLineEdit::textEdited, this, [this] { UpdateChecksumPreview(); });
  connect(parametersEdit_, &QLineEdit::textEdited, this, [this](const QString& text) {
    parameters_ = text;
    UpdateChecksumPreview();
  });
  connect(showLinkCode_, &QCheckBox::toggled, this, [this] { ShowParameters(); });
  connect(sendButton_, &QPushButton::clicked, this, [this] { Send(); });
  connect(close, &QPushButton::clicked, this, &QDialog::accept);

  FillList();
}

void CManualCommandDialog::SetReceiver(int receiverModel, int interfaceType) {
  receiverModel_ = receiverModel;
  interfaceType_ = interfaceType;
  sent_->clear();
  linkCode_ = CmcLinkPassword(Profile());
  description_->clear();
  prefix_->clear();
  checksum_->clear();
  SetParameters(QString());
  FillList();
}

void CManualCommandDialog::FillList() {
  command_->clear();
  command_->clearEditText();
  list_ = ChooseManualCommands(receiverModel_, interfaceType_, linkCode_);
  // A list filled anew brings its own limits, or none.
  delete command_->validator();
  delete prefix_->validator();
  command_->setValidator(list_.commandLimit ? new CLengthLimit(*list_.commandLimit, command_) : nullptr);
  prefix_->setValidator(list_.prefixLimit ? new CLengthLimit(*list_.prefixLimit, prefix_) : nullptr);
  for (const ManualCommandItem& item : list_.items) {
    command_->addItem(ToQString(item.command));
    command_->setItemData(command_->count() - 1, ToQString(item.description), Qt::ToolTipRole);
  }
  command_->setCurrentIndex(-1);
  command_->clearEditText();
  // Only the CMC catalogue carries the link code.
  showLinkCode_->setVisible(list_.catalogue == ManualCatalogue::Cmc);
}

void CManualCommandDialog::LookUp(const QString& command) {
  // The list decides what is a command: an entry that matches only when
  // letter case is ignored is not the one typed.
  const int at = command_->findText(command, Qt::MatchExactly | Qt::MatchCaseSensitive);
  const ManualCommandItem item =
      at >= 0 ? LookUpManualCommand(list_.items, command.toStdString())
              : LookUpManualCommand({}, command.toStdString());
  description_->setText(ToQString(item.description));
  prefix_->setText(ToQString(item.prefix));
  SetParameters(ToQString(item.parameters));
  UpdateChecksumPreview();
}

void CManualCommandDialog::SetParameters(const QString& text) {
  parameters_ = text;
  ShowParameters();
}

// The link code shows as '*' and cannot be edited until the user asks to
// see it; what is sent is always the real text.
void CManualCommandDialog::ShowParameters() {
  const std::string parameters = parameters_.toStdString();
  const bool masked = !showLinkCode_->isChecked() && ContainsLinkCode(parameters, linkCode_);
  const QSignalBlocker blocker(parametersEdit_);
  parametersEdit_->setText(masked ? ToQString(MaskLinkCode(parameters, linkCode_)) : parameters_);
  parametersEdit_->setReadOnly(masked);
}

void CManualCommandDialog::UpdateChecksumPreview() {
  const ChecksumPreview preview = qor32::UpdateChecksumPreview(
      interfaceType_, prefix_->text().toStdString(), parameters_.toStdString());
  if (preview.text) checksum_->setText(ToQString(*preview.text));
  if (preview.warning) Warn(ToQString(*preview.warning));
}

// One box says why nothing was sent: the parameters that are not
// hexadecimal when that is the cause, else the command's form.
void CManualCommandDialog::Send() {
  const ManualCommand built =
      BuildManualCommand(interfaceType_, prefix_->text().toStdString(), parameters_.toStdString());
  if (checksum_->text().isEmpty() || !built.command) {
    Warn(built.warning ? ToQString(*built.warning) : QString::fromLatin1(kImproperMessageText));
    return;
  }
  if (!send_) return;
  send_(*built.command);
  // The link code stays hidden here as in the field.
  const QString shown = prefix_->text() + QLatin1Char(' ') + parametersEdit_->text();
  sent_->setText(QStringLiteral("Sent at %1: %2 (the reply shows in the raw data window)")
                     .arg(QTime::currentTime().toString(QStringLiteral("HH:mm:ss")), shown.trimmed()));
}

QMessageBox* CManualCommandDialog::Warning() const {
  return warning_ && warning_->isVisible() ? warning_.data() : nullptr;
}

// The boxes come one after the other: an illegal character, then why
// nothing was sent.
void CManualCommandDialog::Warn(const QString& text) {
  pendingWarnings_ << text;
  if (Warning() == nullptr) ShowNextWarning();
}

void CManualCommandDialog::ShowNextWarning() {
  if (pendingWarnings_.isEmpty()) return;
  warning_ = new QMessageBox(QMessageBox::Warning, QString::fromLatin1(kAppKey),
                             pendingWarnings_.takeFirst(), QMessageBox::Ok, this);
  warning_->setAttribute(Qt::WA_DeleteOnClose);
  connect(warning_, &QMessageBox::finished, this, [this] { ShowNextWarning(); });
  warning_->open();
}

void CManualCommandDialog::done(int result) {
  // The link code is hidden again for the next time the dialog shows.
  showLinkCode_->setChecked(false);
  CPersistentDialog::done(result);
}

}  // namespace qor32
