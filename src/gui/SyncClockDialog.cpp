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
  auto* outer = new QVBoxLayout(this);
  pages_ = new QTabWidget(this);
  outer->addWidget(pages_);
  auto* clockPage = new QWidget(pages_);
  auto* layout = new QVBoxLayout(clockPage);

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

  pages_->addTab(clockPage, "Set PC Clock");
  pages_->addTab(BuildExportPage(), "Time Export");

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  outer->addWidget(buttons);
  connect(buttons, &QDialogButtonBox::accepted, this, &CSyncClockDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &CSyncClockDialog::reject);
  connect(maxOn_, &QCheckBox::toggled, this, [this] { EnableMaximum(); });
  // The warning follows every choice that sets the clock or exports.
  connect(modes_, &QButtonGroup::idToggled, this, [this] { UpdateExportPage(); });
  for (QCheckBox* box : {limitOn_, shmOn_, socketOn_})
    connect(box, &QCheckBox::toggled, this, [this] { UpdateExportPage(); });
  connect(shmUnit_, &QSpinBox::valueChanged, this, [this] { UpdateExportPage(); });

  settings_.Load(profile_);
  exportSettings_.Load(profile_);
  Fill();
}

QWidget* CSyncClockDialog::BuildExportPage() {
  auto* page = new QWidget(this);
  auto* layout = new QVBoxLayout(page);
  auto* intro = new QLabel(
      "Hand each second to a running NTP daemon (chrony or ntpd), which then\n"
      "disciplines the PC clock itself: slewing it and correcting its frequency\n"
      "instead of stepping it.",
      page);
  layout->addWidget(intro);

  auto* shmBox = new QGroupBox("Shared memory reference clock (SHM)", page);
  auto* shmLayout = new QGridLayout(shmBox);
  shmOn_ = new QCheckBox("Write each second to the shared memory segment", shmBox);
  shmUnit_ = new QSpinBox(shmBox);
  shmUnit_->setRange(0, TimeExportSettings::kMaxUnit);
  // Room for three digits beside the arrows, whatever the style.
  shmUnit_->setMinimumWidth(shmUnit_->fontMetrics().horizontalAdvance(QStringLiteral("0000")) + 40);
  shmKey_ = new QLabel(shmBox);
  shmLayout->addWidget(shmOn_, 0, 0, 1, 3);
  shmLayout->addWidget(new QLabel("Unit:", shmBox), 1, 0);
  shmLayout->addWidget(shmUnit_, 1, 1);
  shmLayout->addWidget(shmKey_, 1, 2);
  shmLayout->setColumnStretch(2, 1);
  layout->addWidget(shmBox);

  auto* socketBox = new QGroupBox("Socket reference clock (SOCK)", page);
  auto* socketLayout = new QGridLayout(socketBox);
  socketOn_ = new QCheckBox("Send each second to the daemon's socket", socketBox);
  socketPath_ = new QLineEdit(socketBox);
  socketPath_->setPlaceholderText(TimeExportSettings::kDefaultSocketPath);
  socketLayout->addWidget(socketOn_, 0, 0, 1, 2);
  socketLayout->addWidget(new QLabel("Path:", socketBox), 1, 0);
  socketLayout->addWidget(socketPath_, 1, 1);
  layout->addWidget(socketBox);

  auto* note = new QLabel(
      "Seconds are exported at each 1PPS edge of a locked receiver; seconds\n"
      "without an edge only with both overrides of the clock page on.",
      page);
  layout->addWidget(note);

  fightWarning_ = new QLabel(
      "WARNING - The PC clock is also set on the clock page. Setting the\n"
      "clock and exporting to an NTP daemon at once make the two fight over\n"
      "the clock: choose \"Disable\" there (and no error limit) while the\n"
      "daemon keeps the time.",
      page);
  fightWarning_->setStyleSheet("QLabel { color: #b00000; }");
  layout->addWidget(fightWarning_);
  layout->addStretch();
  return page;
}

void CSyncClockDialog::UpdateExportPage() {
  shmUnit_->setEnabled(shmOn_->isChecked());
  socketPath_->setEnabled(socketOn_->isChecked());
  shmUnit_->setToolTip(shmOn_->isChecked() ? QString() : QStringLiteral("Greyed until the segment is written to."));
  socketPath_->setToolTip(socketOn_->isChecked() ? QString()
                                                 : QStringLiteral("Greyed until seconds are sent to the socket."));
  shmKey_->setText(QString("key 0x%1").arg(ShmKeyOfUnit(shmUnit_->value()), 8, 16, QChar('0')));
  const bool setting = modes_->checkedId() > kSyncDisable || limitOn_->isChecked();
  const bool exporting = shmOn_->isChecked() || socketOn_->isChecked();
  fightWarning_->setVisible(setting && exporting);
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
  shmOn_->setChecked(exportSettings_.shmEnabled);
  shmUnit_->setValue(exportSettings_.shmUnit);
  socketOn_->setChecked(exportSettings_.socketEnabled);
  socketPath_->setText(QString::fromStdString(exportSettings_.socketPath));
  UpdateExportPage();
}

void CSyncClockDialog::EnableMaximum() {
  maxQty_->setEnabled(maxOn_->isChecked());
  maxUnits_->setEnabled(maxOn_->isChecked());
  const QString maxWhy = maxOn_->isChecked() ? QString() : QStringLiteral("Greyed until \"Activate\" is checked.");
  maxQty_->setToolTip(maxWhy);
  maxUnits_->setToolTip(maxWhy);
}

void CSyncClockDialog::SetLastSync(const QString& lastSyncText, const QString& resetCountText) {
  lastSync_->setText(lastSyncText);
  resets_->setText(resetCountText);
}

int CSyncClockDialog::exec() {
  settings_.Load(profile_);
  exportSettings_.Load(profile_);
  Fill();
  return CPersistentDialog::exec();
}

void CSyncClockDialog::accept() {
  bool number = false;
  const int limit = limitMs_->text().toInt(&number);
  if (!number || limit < kLimitLow || limit > kLimitHigh) {
    QMessageBox::warning(this, windowTitle(),
                         QString("Please enter an integer between %1 and %2.").arg(kLimitLow).arg(kLimitHigh));
    pages_->setCurrentIndex(0);
    limitMs_->setFocus();
    return;
  }
  TimeExportSettings exporting;
  exporting.shmEnabled = shmOn_->isChecked();
  exporting.shmUnit = shmUnit_->value();
  exporting.socketEnabled = socketOn_->isChecked();
  exporting.socketPath = socketPath_->text().trimmed().toStdString();
  if (exporting.socketPath.empty()) exporting.socketPath = TimeExportSettings::kDefaultSocketPath;
  if (const std::string problem = SocketPathProblem(exporting.socketPath); !problem.empty()) {
    QMessageBox::warning(this, windowTitle(), QString::fromStdString(problem));
    pages_->setCurrentIndex(1);
    socketPath_->setFocus();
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
  exportSettings_ = exporting;
  exportSettings_.Save(profile_);
  CPersistentDialog::accept();
}

}  // namespace qor32
