#include "gui/SyncClockDialog.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QMessageBox>
#include <QRadioButton>
#include <QVBoxLayout>

namespace qor32 {
namespace {

constexpr const char* kModeNames[] = {"Disable",      "One Time",    "Every Second",
                                      "Every Minute", "Every Hour",  "Every Day"};
constexpr int kLimitLow = 10;
constexpr int kLimitHigh = 60000;

}  // namespace

CSyncClockDialog::CSyncClockDialog(IProfile& profile, QWidget* parent)
    : CPersistentDialog(kTemplateId, profile, parent), profile_(profile) {
  setWindowTitle("Set PC Clock");
  auto* layout = new QVBoxLayout(this);

  auto* modeBox = new QGroupBox("Synchronize PC Clock", this);
  auto* modeLayout = new QGridLayout(modeBox);
  modes_ = new QButtonGroup(modeBox);
  for (int i = 0; i < 6; ++i) {
    auto* button = new QRadioButton(kModeNames[i], modeBox);
    modes_->addButton(button, i);
    modeLayout->addWidget(button, i % 3, i / 3);
  }
  layout->addWidget(modeBox);

  auto* limitRow = new QHBoxLayout;
  limitOn_ = new QCheckBox("When PC clock error exceeds", this);
  limitMs_ = new QLineEdit(this);
  limitMs_->setValidator(new QIntValidator(0, 999999, limitMs_));
  limitMs_->setMaximumWidth(80);
  limitRow->addWidget(limitOn_);
  limitRow->addWidget(limitMs_);
  limitRow->addWidget(new QLabel("msec", this));
  limitRow->addStretch();
  layout->addLayout(limitRow);

  overrideTraim_ = new QCheckBox("Override TRAIM (no 1PPS)", this);
  overrideIntegrity_ = new QCheckBox("Override integrity check (too few satellites)", this);
  layout->addWidget(overrideTraim_);
  layout->addWidget(overrideIntegrity_);

  auto* maxBox = new QGroupBox("Maximum Correction", this);
  auto* maxLayout = new QHBoxLayout(maxBox);
  maxOn_ = new QCheckBox("Activate", maxBox);
  maxQty_ = new QSpinBox(maxBox);
  maxQty_->setRange(1, 999);
  maxUnits_ = new QComboBox(maxBox);
  maxUnits_->addItems({"Hour(s)", "Minute(s)", "Second(s)"});
  maxLayout->addWidget(maxOn_);
  maxLayout->addWidget(maxQty_);
  maxLayout->addWidget(maxUnits_);
  maxLayout->addStretch();
  layout->addWidget(maxBox);

  auto* reportRow = new QHBoxLayout;
  auto* lastBox = new QGroupBox("Time of last sync", this);
  lastSync_ = new QLabel(lastBox);
  lastSync_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  (new QVBoxLayout(lastBox))->addWidget(lastSync_);
  auto* resetBox = new QGroupBox("Clock Resets", this);
  resets_ = new QLabel("0", resetBox);
  (new QVBoxLayout(resetBox))->addWidget(resets_);
  reportRow->addWidget(lastBox, 3);
  reportRow->addWidget(resetBox, 1);
  layout->addLayout(reportRow);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  layout->addWidget(buttons);
  connect(buttons, &QDialogButtonBox::accepted, this, &CSyncClockDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &CSyncClockDialog::reject);
  connect(maxOn_, &QCheckBox::toggled, this, [this] { EnableMaximum(); });

  settings_.Load(profile_);
  Fill();
}

void CSyncClockDialog::Fill() {
  if (QAbstractButton* button = modes_->button(settings_.mode)) button->setChecked(true);
  limitOn_->setChecked(settings_.limitOn);
  limitMs_->setText(QString::number(settings_.limitMs));
  overrideTraim_->setChecked(settings_.overrideTraim);
  overrideIntegrity_->setChecked(settings_.overrideIntegrity);
  maxOn_->setChecked(settings_.maxOn);
  maxQty_->setValue(settings_.maxQty);
  maxUnits_->setCurrentIndex(settings_.maxUnits);
  EnableMaximum();
}

void CSyncClockDialog::EnableMaximum() {
  maxQty_->setEnabled(maxOn_->isChecked());
  maxUnits_->setEnabled(maxOn_->isChecked());
}

void CSyncClockDialog::SetLastSync(const QString& lastSyncText, const QString& resetCountText) {
  lastSync_->setText(lastSyncText);
  resets_->setText(resetCountText);
}

int CSyncClockDialog::exec() {
  settings_.Load(profile_);
  Fill();
  return CPersistentDialog::exec();
}

void CSyncClockDialog::accept() {
  bool number = false;
  const int limit = limitMs_->text().toInt(&number);
  if (!number || limit < kLimitLow || limit > kLimitHigh) {
    QMessageBox::warning(this, windowTitle(),
                         QString("Please enter an integer between %1 and %2.").arg(kLimitLow).arg(kLimitHigh));
    limitMs_->setFocus();
    return;
  }
  SyncSettings stored;
  stored.Load(profile_);
  SyncSettings chosen = settings_;
  chosen.mode = std::max(modes_->checkedId(), 0);
  chosen.limitOn = limitOn_->isChecked();
  chosen.limitMs = limit;
  chosen.overrideTraim = overrideTraim_->isChecked();
  chosen.overrideIntegrity = overrideIntegrity_->isChecked();
  chosen.maxOn = maxOn_->isChecked();
  chosen.maxQty = maxQty_->value();
  chosen.maxUnits = maxUnits_->currentIndex();
  // A new mode or limit starts the count of resets anew.
  resetCount_ = chosen.mode != stored.mode || chosen.limitOn != stored.limitOn ||
                chosen.limitMs != stored.limitMs;
  if (resetCount_) resets_->setText("0");
  settings_ = chosen;
  settings_.Save(profile_);
  CPersistentDialog::accept();
}

}  // namespace qor32
