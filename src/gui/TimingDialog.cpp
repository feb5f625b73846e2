#include "gui/TimingDialog.h"

#include <fmt/printf.h>

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QMouseEvent>
#include <QShortcut>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

#include "gui/CoaxDelayCalculator.h"
#include "gui/Help.h"

namespace qor32 {
namespace {

// How each edit shows its value: the resolution its check keeps.
QString EditText(TimingField field, double value) {
  switch (field) {
    case kEpochField: return QString::number(static_cast<int>(value));
    case kFineField:
    case kExtraEarlyField: return QString::fromStdString(fmt::sprintf("%.3f", value));
    default: return QString::fromStdString(fmt::sprintf("%.1f", value));
  }
}

QLineEdit* ValueEdit(QWidget* parent) {
  auto* edit = new QLineEdit(parent);
  edit->setAlignment(Qt::AlignRight);
  edit->setFixedWidth(96);
  return edit;
}

QLabel* TotalLabel(QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  label->setMinimumWidth(96);
  label->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  return label;
}

}  // namespace

CTimingDialog::CTimingDialog(IProfile& profile, QWidget* parent)
    : CPersistentDialog(kTemplateId, profile, parent), profile_(profile) {
  setWindowTitle("Timing Setup");
  values_.Load(profile_);
  valuesAtOpening_ = values_;
  runCalculator_ = [](CCoaxDelayCalculator& calculator) { return calculator.exec(); };

  auto* layout = new QVBoxLayout(this);
  auto* grid = new QGridLayout;
  grid->setColumnStretch(5, 1);
  int row = 0;
  auto addRow = [&](TimingField field, const QString& label, const QString& unit) {
    auto* edit = ValueEdit(this);
    edits_[field] = edit;
    grid->addWidget(new QLabel(label, this), row, 0);
    grid->addWidget(edit, row, 1);
    grid->addWidget(new QLabel(unit, this), row, 3);
    connect(edit, &QLineEdit::editingFinished, this, [this, field] { PostCheck(field); });
    return row++;
  };
  auto addArrows = [&](int arrowsId, int atRow) {
    auto* pair = new QVBoxLayout;
    pair->setSpacing(0);
    for (int step : {+1, -1}) {
      auto* arrow = new QToolButton(this);
      arrow->setArrowType(step > 0 ? Qt::UpArrow : Qt::DownArrow);
      arrow->setAutoRepeat(true);
      arrow->setFocusPolicy(Qt::NoFocus);
      arrow->setFixedSize(20, 12);
      pair->addWidget(arrow);
      arrows_[{arrowsId, step}] = arrow;
      connect(arrow, &QToolButton::clicked, this, [this, arrowsId, step] { OnArrow(arrowsId, step); });
    }
    grid->addLayout(pair, atRow, 2);
  };
  auto addButton = [&](const QString& text, int atRow, int rows = 1) {
    auto* button = new QPushButton(text, this);
    button->setAutoDefault(false);
    grid->addWidget(button, atRow, 4, rows, 1, Qt::AlignVCenter);
    return button;
  };

  // One "Reset" for both parts of the offset, beside both.
  const int epochRow = addRow(kEpochField, "Epoch (Coarse)", "ms");
  addArrows(kEpochArrows, epochRow);
  addArrows(kFineArrows, addRow(kFineField, "Offset (Fine)", "µs"));
  resetOffset_ = addButton("Reset", epochRow, 2);
  const int extraRow = addRow(kExtraEarlyField, "Intentional Extra Early Offset", "µs");
  addArrows(kExtraEarlyArrows, extraRow);
  resetExtra_ = addButton("Reset", extraRow);
  antennaCoax_ = addButton("?", addRow(kAntennaDelayField, "Antenna Cable Delay", "ns"));
  measurementCoax_ = addButton("?", addRow(kMeasurementDelayField, "Measurement Cable Delay", "ns"));
  addRow(kReceiverDelayField, "Internal Receiver Delay", "ns");
  for (QPushButton* help : {antennaCoax_, measurementCoax_}) help->setFixedWidth(28);

  // The same instant, counted back from the next second and forward from
  // this one.
  negativeTotal_ = TotalLabel(this);
  positiveTotal_ = TotalLabel(this);
  auto* totals = new QHBoxLayout;
  totals->addWidget(negativeTotal_);
  totals->addWidget(new QLabel("=", this));
  totals->addWidget(positiveTotal_);
  totals->addWidget(new QLabel("µs", this));
  totals->addStretch();
  grid->addWidget(new QLabel("Total Offset", this), row, 0);
  grid->addLayout(totals, row, 1, 1, 5);
  layout->addLayout(grid);

  auto* groups = new QHBoxLayout;
  auto* utcGroup = new QGroupBox("UTC Correction", this);
  auto* utcLayout = new QHBoxLayout(utcGroup);
  utcCorrection_ = TotalLabel(utcGroup);
  utcLayout->addWidget(utcCorrection_);
  utcLayout->addWidget(new QLabel("ns", utcGroup));
  utcLayout->addStretch();
  groups->addWidget(utcGroup);
  auto* traimGroup = new QGroupBox("T-RAIM", this);
  auto* traimLayout = new QGridLayout(traimGroup);
  auto* limit = ValueEdit(traimGroup);
  edits_[kTraimLimitField] = limit;
  connect(limit, &QLineEdit::editingFinished, this, [this] { PostCheck(kTraimLimitField); });
  traimLayout->addWidget(new QLabel("Limit:", traimGroup), 0, 0);
  traimLayout->addWidget(limit, 0, 1);
  traimLayout->addWidget(new QLabel("ns", traimGroup), 0, 2);
  killPps_ = new QCheckBox("Kill 1pps on fail", traimGroup);
  traimLayout->addWidget(killPps_, 1, 0, 1, 3);
  groups->addWidget(traimGroup, 1);
  layout->addLayout(groups);

  why_ = new QLabel(this);
  why_->setWordWrap(true);
  why_->setVisible(false);
  layout->addWidget(why_);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  ok_ = buttons->button(QDialogButtonBox::Ok);
  cancel_ = buttons->button(QDialogButtonBox::Cancel);
  defaults_ = buttons->addButton("Defaults", QDialogButtonBox::ResetRole);
  defaults_->setAutoDefault(false);
  cancel_->installEventFilter(this);
  layout->addWidget(buttons);

  connect(buttons, &QDialogButtonBox::accepted, this, &CTimingDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &CTimingDialog::reject);
  connect(defaults_, &QPushButton::clicked, this, [this] { OnDefaults(); });
  connect(resetOffset_, &QPushButton::clicked, this, [this] { OnChange(ResetOffset); });
  connect(resetExtra_, &QPushButton::clicked, this, [this] { OnChange(ResetExtraEarly); });
  connect(antennaCoax_, &QPushButton::clicked, this, [this] { OnCoaxCalculator(kAntennaDelayField); });
  connect(measurementCoax_, &QPushButton::clicked, this,
          [this] { OnCoaxCalculator(kMeasurementDelayField); });
  auto* help = new QShortcut(QKeySequence(Qt::Key_F1), this);
  connect(help, &QShortcut::activated, this, [this] { OpenHelpFor(this); });

  Show();
}

QAbstractButton* CTimingDialog::Arrow(int arrowsId, int step) const {
  return arrows_.at({arrowsId, step > 0 ? +1 : -1});
}

QPushButton* CTimingDialog::CoaxButton(TimingField cable) const {
  return cable == kMeasurementDelayField ? measurementCoax_ : antennaCoax_;
}

void CTimingDialog::Prepare() {
  ++checkGeneration_;
  valuesAtOpening_ = values_;
  values_ = OpenedFor(values_, receiver_);
  const TimingControlStates states = ControlStatesFor(receiver_);
  ok_->setEnabled(states.okEnabled);
  ok_->setToolTip(QString::fromStdString(states.okWhy));
  QLineEdit* limit = edits_.at(kTraimLimitField);
  limit->setEnabled(states.traimLimitEnabled);
  limit->setReadOnly(!states.traimLimitEnabled);
  limit->setToolTip(QString::fromStdString(states.traimWhy));
  killPps_->setEnabled(states.killPpsEnabled);
  killPps_->setToolTip(states.killPpsEnabled ? QString() : QString::fromStdString(states.traimWhy));
  // A dialog whose OK is greyed says so where the user looks first.
  why_->setText(QString::fromStdString(states.okWhy));
  why_->setVisible(!states.okEnabled);
  Show();
}

int CTimingDialog::exec() {
  Prepare();
  return CPersistentDialog::exec();
}

void CTimingDialog::Show() {
  for (const auto& [field, edit] : edits_) edit->setText(EditText(field, values_.Value(field)));
  killPps_->setChecked(values_.killPpsOnFail);
  const TimingTotals totals = values_.Totals();
  negativeTotal_->setText(QString::fromStdString(TotalText(totals.totalNegativeUs)));
  positiveTotal_->setText(QString::fromStdString(TotalText(totals.totalPositiveUs)));
  utcCorrection_->setText(QString::number(totals.utcCorrectionNs));
}

bool CTimingDialog::TakeValues() {
  TimingParameters taken = values_;
  for (const TimingFieldRange& range : kTimingFieldRanges) {
    QLineEdit* edit = edits_.at(range.field);
    const auto value = ParseDecimal(edit->text().toStdString());
    if (!value || *value < range.low || *value > range.high ||
        (range.integer && *value != std::trunc(*value))) {
      Warn(QString::fromStdString(RangeMessage(range.field)), edit);
      return false;
    }
    taken.SetValue(range.field, *value == 0 ? 0.0 : *value);
  }
  taken.killPpsOnFail = killPps_->isChecked();
  values_ = taken;
  return true;
}

bool CTimingDialog::CheckFields(const std::vector<TimingField>& fields) {
  if (!TakeValues()) return false;
  for (TimingField field : fields) values_ = AfterEdit(values_, field);
  Show();
  return true;
}

bool CTimingDialog::CommitTypedValues() {
  // Whatever the lost focus posted is done here and now.
  ++checkGeneration_;
  std::vector<TimingField> typed;
  for (const auto& [field, edit] : edits_)
    if (edit->isModified()) typed.push_back(field);
  return typed.empty() || CheckFields(typed);
}

void CTimingDialog::PostCheck(TimingField field) {
  const unsigned generation = checkGeneration_;
  QMetaObject::invokeMethod(
      this,
      [this, field, generation] {
        if (generation == checkGeneration_) CheckFields({field});
      },
      Qt::QueuedConnection);
}

void CTimingDialog::OnArrow(int arrowsId, int step) {
  if (!CommitTypedValues()) return;
  switch (arrowsId) {
    case kEpochArrows: values_ = StepEpoch(values_, step); break;
    case kFineArrows: values_ = StepFine(values_, step); break;
    case kExtraEarlyArrows: values_ = StepExtraEarly(values_, step); break;
  }
  Show();
}

void CTimingDialog::OnChange(TimingParameters (*change)(TimingParameters)) {
  if (!CommitTypedValues()) return;
  values_ = change(values_);
  Show();
}

void CTimingDialog::OnDefaults() {
  // Every value is replaced, so nothing typed needs checking first.
  ++checkGeneration_;
  values_ = TimingDefaults(receiver_.receiverModel);
  Show();
}

void CTimingDialog::OnCoaxCalculator(TimingField cable) {
  if (!CommitTypedValues()) return;
  CCoaxDelayCalculator calculator(
      profile_, cable == kAntennaDelayField ? kAntennaCoaxSection : kMeasurementCoaxSection, this);
  if (runCalculator_(calculator) != QDialog::Accepted) return;
  values_.SetValue(cable, calculator.TotalNs());
  Show();
}

void CTimingDialog::Warn(const QString& text, QLineEdit* edit) {
  edit->setFocus();
  edit->selectAll();
  // One box at a time: two checks that fail on the same value say it once.
  if (QMessageBox* open = Warning()) {
    open->setText(text);
    return;
  }
  warning_ = new QMessageBox(QMessageBox::Warning, windowTitle(), text, QMessageBox::Ok, this);
  warning_->setAttribute(Qt::WA_DeleteOnClose);
  warning_->open();
}

QMessageBox* CTimingDialog::Warning() const {
  return warning_ && warning_->isVisible() ? warning_.data() : nullptr;
}

void CTimingDialog::accept() {
  if (!CommitTypedValues() || !TakeValues()) return;
  values_.Save(profile_);
  CPersistentDialog::accept();
}

void CTimingDialog::reject() {
  values_ = valuesAtOpening_;
  Show();
  CPersistentDialog::reject();
}

void CTimingDialog::done(int result) {
  ++checkGeneration_;
  CPersistentDialog::done(result);
  // Hiding took the focus from an edit, which posted one more check.
  ++checkGeneration_;
}

bool CTimingDialog::eventFilter(QObject* watched, QEvent* event) {
  // The press on Cancel took the focus from an edit first; the check that
  // posted would only complain about a value that Cancel throws away.
  if (watched == cancel_ && event->type() == QEvent::MouseButtonPress &&
      static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
    ++checkGeneration_;
  return CPersistentDialog::eventFilter(watched, event);
}

}  // namespace qor32
