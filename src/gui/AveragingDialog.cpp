#include "gui/AveragingDialog.h"

#include <fmt/printf.h>

#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QTextOption>
#include <QVBoxLayout>

#include "nav/GpsNav.h"
#include "timing/TimingParameters.h"

namespace qor32 {
namespace {

// The error-terms table's tab stops, in dialog units.
constexpr int kErrorTermTabs[] = {5, 40, 85, 130, 175, 210};

QString ToQ(const std::string& text) { return QString::fromStdString(text); }

// The engine writes Windows line ends.
QString PlainText(const std::string& text) {
  QString plain = ToQ(text);
  plain.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  return plain;
}

QString LimitText(double value) { return ToQ(TotalText(value)); }
QString WeightText(double value) { return ToQ(fmt::sprintf("%.1f", value)); }

QLabel* CounterLabel(QWidget* parent, int control) {
  auto* label = new QLabel(QStringLiteral("0"), parent);
  label->setObjectName(QStringLiteral("control%1").arg(control));
  label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  label->setMinimumWidth(label->fontMetrics().horizontalAdvance(QStringLiteral("999999/999999")) + 8);
  label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  return label;
}

QLineEdit* NumberEdit(QWidget* parent, int control, int width) {
  auto* edit = new QLineEdit(parent);
  edit->setObjectName(QStringLiteral("control%1").arg(control));
  edit->setAlignment(Qt::AlignRight);
  edit->setFixedWidth(width);
  return edit;
}

QPushButton* ActionButton(const QString& text, QWidget* parent, int control) {
  auto* button = new QPushButton(text, parent);
  button->setObjectName(QStringLiteral("control%1").arg(control));
  button->setAutoDefault(false);
  return button;
}

QString RangeText(const AveragingRange& range) {
  return QStringLiteral("Please enter a number between %1 and %2.")
      .arg(LimitText(range.low), LimitText(range.high));
}

}  // namespace

CAveragingDialog::CAveragingDialog(IProfile& profile, QWidget* parent)
    : CPersistentDialog(kTemplateId, profile, parent) {
  setWindowTitle(QStringLiteral("Averaging Parameters"));
  auto* layout = new QVBoxLayout(this);

  // Limits and counters: one row per filter, its count and its reset.
  auto* filters = new QGroupBox(QStringLiteral("Filters"), this);
  auto* grid = new QGridLayout(filters);
  grid->addWidget(new QLabel(QStringLiteral("Limit"), filters), 0, 1, Qt::AlignCenter);
  grid->addWidget(new QLabel(QStringLiteral("Count"), filters), 0, 2, Qt::AlignCenter);
  const int editWidth = fontMetrics().horizontalAdvance(QStringLiteral("9999999.9")) + 12;
  positionLimit_ = NumberEdit(filters, 1061, editWidth);
  rmsLimit_ = NumberEdit(filters, 1062, editWidth);
  timingLimit_ = NumberEdit(filters, 1063, editWidth);
  positionCount_ = CounterLabel(filters, 1042);
  rmsCount_ = CounterLabel(filters, 1043);
  timingCount_ = CounterLabel(filters, 1044);
  unlockCount_ = CounterLabel(filters, 1047);
  resetPosition_ = ActionButton(QStringLiteral("Reset"), filters, 1056);
  resetRms_ = ActionButton(QStringLiteral("Reset"), filters, 1054);
  resetTiming_ = ActionButton(QStringLiteral("Reset"), filters, 1052);
  resetUnlock_ = ActionButton(QStringLiteral("Reset"), filters, 1049);
  struct Row {
    const char* label;
    QLineEdit* limit;
    QLabel* count;
    QPushButton* reset;
  };
  const Row rows[] = {
      {"Position Filter Limit:", positionLimit_, positionCount_, resetPosition_},
      {"RMS Filter Limit:", rmsLimit_, rmsCount_, resetRms_},
      {"Timing Filter Limit:", timingLimit_, timingCount_, resetTiming_},
      {"Unlock Count:", nullptr, unlockCount_, resetUnlock_},
  };
  int row = 1;
  for (const Row& r : rows) {
    grid->addWidget(new QLabel(QString::fromLatin1(r.label), filters), row, 0);
    if (r.limit) grid->addWidget(r.limit, row, 1);
    grid->addWidget(r.count, row, 2);
    grid->addWidget(r.reset, row, 3);
    ++row;
  }
  lockedSince_ = new QLabel(filters);
  lockedSince_->setObjectName(QStringLiteral("control1046"));
  lockedSince_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  grid->addWidget(new QLabel(QStringLiteral("Locked since:"), filters), row, 0);
  grid->addWidget(lockedSince_, row, 1, 1, 2);
  resetAll_ = ActionButton(QStringLiteral("Reset All"), filters, 1132);
  grid->addWidget(resetAll_, row, 3);
  grid->setColumnStretch(4, 1);
  layout->addWidget(filters);

  // Weighting.
  auto* weighting = new QGroupBox(QStringLiteral("Weighting"), this);
  auto* weightRow = new QHBoxLayout(weighting);
  useDop_ = new QCheckBox(QStringLiteral("Use DOP Weighting"), weighting);
  useDop_->setObjectName(QStringLiteral("control1045"));
  weightRow->addWidget(useDop_);
  weightRow->addSpacing(12);
  const char* const weightNames[] = {"Weighting Values:  HDOP", "VDOP", "TDOP"};
  const int weightControls[] = {1048, 1059, 1060};
  const int weightWidth = fontMetrics().horizontalAdvance(QStringLiteral("99.9")) + 16;
  for (int i = 0; i < 3; ++i) {
    weights_[i] = NumberEdit(weighting, weightControls[i], weightWidth);
    weightRow->addWidget(new QLabel(QString::fromLatin1(weightNames[i]), weighting));
    weightRow->addWidget(weights_[i]);
  }
  weightRow->addStretch();
  layout->addWidget(weighting);

  auto* restarts = new QHBoxLayout;
  restartOnUnlock_ = new QCheckBox(QStringLiteral("Restart Averages On Unlock"), this);
  restartOnUnlock_->setObjectName(QStringLiteral("control1154"));
  continueOnRestart_ = new QCheckBox(QStringLiteral("Continue on Program Restart"), this);
  continueOnRestart_->setObjectName(QStringLiteral("control1217"));
  restarts->addWidget(restartOnUnlock_);
  restarts->addWidget(continueOnRestart_);
  restarts->addStretch();
  layout->addLayout(restarts);

  // The estimates.
  tsigma_ = new QLabel(this);
  tsigma_->setObjectName(QStringLiteral("control1051"));
  tsigma_->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  tsigma_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  tsigma_->setMinimumHeight(tsigma_->fontMetrics().lineSpacing() + 6);
  layout->addWidget(tsigma_);

  errorTerms_ = new QPlainTextEdit(this);
  errorTerms_->setObjectName(QStringLiteral("control1064"));
  errorTerms_->setReadOnly(true);
  errorTerms_->setLineWrapMode(QPlainTextEdit::NoWrap);
  errorTerms_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  // The stops are dialog units of a proportional font, whose digits are
  // narrower than these fixed-pitch ones: a unit of 0.32 characters keeps a
  // value of 13 characters inside its column.
  const qreal unit = errorTerms_->fontMetrics().horizontalAdvance(QLatin1Char('0')) * 0.32;
  QTextOption option = errorTerms_->document()->defaultTextOption();
  QList<QTextOption::Tab> tabs;
  for (int stop : kErrorTermTabs) tabs.append(QTextOption::Tab(stop * unit, QTextOption::LeftTab));
  option.setTabs(tabs);
  errorTerms_->document()->setDefaultTextOption(option);
  const QFontMetrics terms(errorTerms_->font());
  errorTerms_->setMinimumSize(
      static_cast<int>(kErrorTermTabs[5] * unit) + terms.horizontalAdvance(QStringLiteral("-99999.9 m")) + 48,
      terms.lineSpacing() * 7 + 2 * errorTerms_->frameWidth() + 16);
  layout->addWidget(errorTerms_, 1);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  defaults_ = buttons->addButton(QStringLiteral("Defaults"), QDialogButtonBox::ResetRole);
  defaults_->setObjectName(QStringLiteral("control1130"));
  defaults_->setAutoDefault(false);
  layout->addWidget(buttons);

  connect(buttons, &QDialogButtonBox::accepted, this, &CAveragingDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &CAveragingDialog::reject);
  // The limits, the DOP weighting and its weights go back to their
  // defaults; the two restart choices stay as the user has them.
  connect(defaults_, &QPushButton::clicked, this, [this] {
    AveragingSettings defaults;
    defaults.restartOnUnlock = restartOnUnlock_->isChecked();
    defaults.continueOnRestart = continueOnRestart_->isChecked();
    FillSettings(defaults, dopLocked_);
  });
  connect(resetPosition_, &QPushButton::clicked, this, [this] {
    positionCount_->setText(QStringLiteral("0"));
    Run([](CGpsNav& nav) { nav.ResetPositionCount(); });
  });
  connect(resetRms_, &QPushButton::clicked, this, [this] {
    rmsCount_->setText(QStringLiteral("0"));
    Run([](CGpsNav& nav) { nav.ResetRmsCount(); });
  });
  connect(resetTiming_, &QPushButton::clicked, this, [this] {
    timingCount_->setText(QStringLiteral("0"));
    Run([](CGpsNav& nav) { nav.ResetTimingCount(); });
  });
  connect(resetUnlock_, &QPushButton::clicked, this, [this] {
    unlockCount_->setText(QStringLiteral("0"));
    Run([](CGpsNav& nav) { nav.ResetUnlockCount(); });
  });
  connect(resetAll_, &QPushButton::clicked, this, [this] {
    for (QLabel* count : {positionCount_, rmsCount_, timingCount_}) count->setText(QStringLiteral("0"));
    Run([](CGpsNav& nav) { nav.ResetAllCounts(); });
  });
  connect(restartOnUnlock_, &QCheckBox::clicked, this, [this](bool on) {
    Run([on](CGpsNav& nav) { nav.SetRestartOnUnlock(on); });
  });

  Prepare(NavigationReport{});
}

QPushButton* CAveragingDialog::ResetButton(int control) const {
  switch (control) {
    case 1056: return resetPosition_;
    case 1054: return resetRms_;
    case 1052: return resetTiming_;
    case 1049: return resetUnlock_;
    case 1132: return resetAll_;
    default: return nullptr;
  }
}

void CAveragingDialog::Prepare(const NavigationReport& report) {
  settings_ = report.settings;
  FillSettings(report.settings, report.dopWeightingLocked);
  ShowReport(report);
}

void CAveragingDialog::FillSettings(const AveragingSettings& settings, bool dopLocked) {
  dopLocked_ = dopLocked;
  positionLimit_->setText(LimitText(settings.positionLimit));
  rmsLimit_->setText(LimitText(settings.rmsLimit));
  timingLimit_->setText(LimitText(settings.timingLimit));
  const double weights[] = {settings.hdopWeight, settings.vdopWeight, settings.tdopWeight};
  for (int i = 0; i < 3; ++i) weights_[i]->setText(WeightText(weights[i]));
  // The receiver's DOPs do not weight: off, and not to be switched on.
  useDop_->setChecked(settings.useDopWeighting && !dopLocked);
  ShowDopLock();
  restartOnUnlock_->setChecked(settings.restartOnUnlock);
  continueOnRestart_->setChecked(settings.continueOnRestart);
}

void CAveragingDialog::ShowReport(const NavigationReport& report) {
  positionCount_->setText(ToQ(report.positionCountText));
  rmsCount_->setText(ToQ(report.rmsCountText));
  timingCount_->setText(ToQ(report.timingCountText));
  unlockCount_->setText(ToQ(report.unlockCountText));
  lockedSince_->setText(ToQ(report.lockedSinceText));
  tsigma_->setText(ToQ(report.tsigmaText));
  const QString terms = PlainText(report.errorTermsText);
  if (errorTerms_->toPlainText() != terms) errorTerms_->setPlainText(terms);
  if (report.dopWeightingLocked != dopLocked_) {
    dopLocked_ = report.dopWeightingLocked;
    if (dopLocked_) useDop_->setChecked(false);
    ShowDopLock();
  }
}

// Greyed with the reason while the receiver's DOPs do not weight.
void CAveragingDialog::ShowDopLock() {
  const QString why = dopLocked_ ? QStringLiteral("Greyed: this receiver's DOPs are not fit to weight the fixes; "
                                                  "every fix counts alike.")
                                 : QString();
  useDop_->setEnabled(!dopLocked_);
  useDop_->setToolTip(why);
  for (QLineEdit* weight : weights_) {
    weight->setEnabled(!dopLocked_);
    weight->setToolTip(why);
  }
}

void CAveragingDialog::Run(Action action) {
  if (actions_) actions_(std::move(action));
}

bool CAveragingDialog::TakeSettings() {
  AveragingSettings taken = settings_;
  struct Field {
    QLineEdit* edit;
    AveragingRange range;
    double AveragingSettings::*value;
  };
  const Field fields[] = {
      {positionLimit_, kLimitRange, &AveragingSettings::positionLimit},
      {rmsLimit_, kLimitRange, &AveragingSettings::rmsLimit},
      {timingLimit_, kLimitRange, &AveragingSettings::timingLimit},
      {weights_[0], kWeightRange, &AveragingSettings::hdopWeight},
      {weights_[1], kWeightRange, &AveragingSettings::vdopWeight},
      {weights_[2], kWeightRange, &AveragingSettings::tdopWeight},
  };
  for (const Field& field : fields) {
    if (!field.edit->isEnabled()) continue;  // a locked weight keeps its value
    const auto value = ParseDecimal(field.edit->text().toStdString());
    if (!value || !field.range.Contains(*value)) {
      field.edit->setFocus();
      field.edit->selectAll();
      if (Warning() == nullptr) {
        warning_ = new QMessageBox(QMessageBox::Warning, windowTitle(), RangeText(field.range),
                                   QMessageBox::Ok, this);
        warning_->setAttribute(Qt::WA_DeleteOnClose);
        warning_->open();
      } else {
        warning_->setText(RangeText(field.range));
      }
      return false;
    }
    taken.*field.value = *value;
  }
  taken.useDopWeighting = useDop_->isChecked();
  taken.restartOnUnlock = restartOnUnlock_->isChecked();
  taken.continueOnRestart = continueOnRestart_->isChecked();
  settings_ = taken;
  return true;
}

QMessageBox* CAveragingDialog::Warning() const {
  return warning_ && warning_->isVisible() ? warning_.data() : nullptr;
}

void CAveragingDialog::accept() {
  if (!TakeSettings()) return;
  Run([settings = settings_](CGpsNav& nav) { nav.ApplySettings(settings); });
  CPersistentDialog::accept();
}

}  // namespace qor32
