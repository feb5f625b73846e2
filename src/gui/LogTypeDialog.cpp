#include "gui/LogTypeDialog.h"

#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>

namespace qor32 {
namespace {

QString Text(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

}  // namespace

CLogType::CLogType(IProfile& profile, QWidget* parent) : CPersistentDialog(kTemplateId, profile, parent) {
  setWindowTitle(QString::fromStdString(settings_.caption));
  auto* layout = new QHBoxLayout(this);

  auto* kindBox = new QGroupBox("Log Type", this);
  auto* kindLayout = new QVBoxLayout(kindBox);
  kinds_ = new QButtonGroup(this);
  for (int i = 0; i < kLogKindCount; ++i) {
    auto* button = new QRadioButton(Text(kLogKindTexts[static_cast<std::size_t>(i)]), kindBox);
    kinds_->addButton(button, i);
    kindLayout->addWidget(button);
  }
  layout->addWidget(kindBox);

  auto* right = new QVBoxLayout;
  auto* everyRow = new QHBoxLayout;
  everyRow->addWidget(new QLabel("Log Every", this));
  every_ = new QComboBox(this);
  for (const LogEveryItem& item : kLogEveryItems) every_->addItem(Text(item.text));
  everyRow->addWidget(every_);
  right->addLayout(everyRow);

  auto* offsetBox = new QGroupBox(this);
  auto* offsetLayout = new QVBoxLayout(offsetBox);
  offsets_ = new QButtonGroup(this);
  for (int i = 0; i < 3; ++i) {
    auto* button = new QRadioButton(Text(kLogOffsetTexts[static_cast<std::size_t>(i)]), offsetBox);
    offsets_->addButton(button, i);
    offsetLayout->addWidget(button);
  }
  right->addWidget(offsetBox);
  gpsSeconds_ = new QCheckBox("Use GPS Sec #", this);
  right->addWidget(gpsSeconds_);
  right->addStretch();
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Vertical, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addLayout(right);
  layout->addWidget(buttons);
  Load();
}

void CLogType::Load() {
  if (QAbstractButton* kind = kinds_->button(settings_.logType)) kind->setChecked(true);
  every_->setCurrentIndex(settings_.comboIndex);
  if (QAbstractButton* offset = offsets_->button(settings_.offsetChoice)) offset->setChecked(true);
  gpsSeconds_->setChecked(settings_.useGpsSeconds != 0);
}

void CLogType::Prepare(const QString& caption, int interfaceType) {
  settings_.caption = caption.toStdString();
  setWindowTitle(caption);
  Load();
  for (int i = 0; i < kLogKindCount; ++i) {
    const bool allowed = LogKindAllowed(i, interfaceType);
    kinds_->button(i)->setEnabled(allowed);
    kinds_->button(i)->setToolTip(allowed ? QString()
                                          : QStringLiteral("Greyed: the receiver type in force does not send the "
                                                           "messages this log is made of."));
  }
  // A kind that cannot be chosen now falls back to the raw data log.
  if (!LogKindAllowed(settings_.logType, interfaceType)) kinds_->button(kLogRaw)->setChecked(true);
}

void CLogType::done(int result) {
  if (result == QDialog::Accepted) {
    settings_.logType = kinds_->checkedId() < 0 ? kLogRaw : kinds_->checkedId();
    settings_.comboIndex = every_->currentIndex();
    settings_.offsetChoice = offsets_->checkedId() < 0 ? kZeroOffset : offsets_->checkedId();
    settings_.useGpsSeconds = gpsSeconds_->isChecked() ? 1 : 0;
    settings_.periodSeconds = LogPeriodOfIndex(settings_.comboIndex);
  }
  CPersistentDialog::done(result);
}

}  // namespace qor32
