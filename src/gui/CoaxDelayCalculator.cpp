#include "gui/CoaxDelayCalculator.h"

#include <fmt/printf.h>

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QVBoxLayout>

#include "timing/TimingParameters.h"

namespace qor32 {
namespace {

QString Text(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QString DelayText(double ns) { return QString::fromStdString(fmt::sprintf("%.1f", ns)); }

QLineEdit* ReadOnlyEdit(QWidget* parent) {
  auto* edit = new QLineEdit(parent);
  edit->setReadOnly(true);
  edit->setFocusPolicy(Qt::NoFocus);
  edit->setAlignment(Qt::AlignRight);
  edit->setFixedWidth(90);
  return edit;
}

}  // namespace

CCoaxDelayCalculator::CCoaxDelayCalculator(IProfile& profile, const std::string& cablesSection,
                                           QWidget* parent)
    : CPersistentDialog(kTemplateId, profile, parent),
      profile_(profile),
      cablesSection_(cablesSection.empty() ? kCoaxSection : cablesSection) {
  setWindowTitle("Coax Delay Calculator");
  cables_.Load(profile_, cablesSection_);

  auto* layout = new QVBoxLayout(this);
  auto* grid = new QGridLayout;
  grid->addWidget(new QLabel("Length", this), 0, 0);
  grid->addWidget(new QLabel("Units", this), 0, 1);
  grid->addWidget(new QLabel("Velocity Factor", this), 0, 2);
  grid->addWidget(new QLabel("Delay (ns)", this), 0, 3);
  for (int line = 0; line < 2; ++line) {
    Row& row = rows_[line];
    row.length = new QLineEdit(this);
    row.length->setAlignment(Qt::AlignRight);
    row.length->setFixedWidth(90);
    row.unit = new QComboBox(this);
    for (std::string_view unit : kLengthUnits) row.unit->addItem(Text(unit));
    row.velocity = new QComboBox(this);
    row.velocity->setEditable(true);
    row.velocity->setInsertPolicy(QComboBox::NoInsert);
    row.velocity->setMinimumContentsLength(22);
    for (std::string_view choice : kVelocityChoices) row.velocity->addItem(Text(choice));
    row.delay = ReadOnlyEdit(this);
    grid->addWidget(row.length, line + 1, 0);
    grid->addWidget(row.unit, line + 1, 1);
    grid->addWidget(row.velocity, line + 1, 2);
    grid->addWidget(row.delay, line + 1, 3);

    connect(row.length, &QLineEdit::editingFinished, this, [this] { PostCheck(); });
    connect(row.unit, &QComboBox::currentIndexChanged, this, [this] { PostCheck(); });
    connect(row.velocity, &QComboBox::activated, this, [this] { PostCheck(); });
    connect(row.velocity->lineEdit(), &QLineEdit::editingFinished, this, [this] { PostCheck(); });
  }
  auto* totalLabel = new QLabel("Total Delay =", this);
  totalLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  grid->addWidget(totalLabel, 3, 0, 1, 3);
  total_ = ReadOnlyEdit(this);
  grid->addWidget(total_, 3, 3);
  layout->addLayout(grid);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  cancel_ = buttons->button(QDialogButtonBox::Cancel);
  cancel_->installEventFilter(this);
  layout->addWidget(buttons);
  connect(buttons, &QDialogButtonBox::accepted, this, &CCoaxDelayCalculator::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &CCoaxDelayCalculator::reject);

  Show();
}

void CCoaxDelayCalculator::Show() {
  for (int line = 0; line < 2; ++line) {
    const CoaxLine& cable = cables_.lines[line];
    Row& row = rows_[line];
    row.length->setText(QString::fromStdString(TotalText(cable.length)));
    // A unit text that is not in the list counts as metres, so it shows so.
    int unit = row.unit->findText(QString::fromStdString(cable.unitText), Qt::MatchFixedString);
    if (unit < 0) unit = row.unit->findText("Meters");
    {
      const QSignalBlocker quiet(row.unit);
      row.unit->setCurrentIndex(unit);
    }
    row.velocity->setEditText(QString::fromStdString(cable.velocityText));
    row.velocity->lineEdit()->setModified(false);
    row.delay->setText(DelayText(cable.DelayNs()));
  }
  total_->setText(DelayText(cables_.TotalNs()));
}

bool CCoaxDelayCalculator::TakeValues() {
  CoaxCables taken = cables_;
  for (int line = 0; line < 2; ++line) {
    Row& row = rows_[line];
    const auto length = ParseDecimal(row.length->text().toStdString());
    if (!length || *length < 0 || *length > kMaxCoaxLength) {
      Warn(QString::fromStdString(fmt::sprintf("Enter a number between 0 and %s.", TotalText(kMaxCoaxLength))),
           row.length);
      return false;
    }
    CoaxLine& cable = taken.lines[line];
    cable.length = *length == 0 ? 0.0 : *length;
    cable.unitText = row.unit->currentText().toStdString();
    cable.velocityText = row.velocity->currentText().toStdString();
    if (cable.VelocityFactor() < 0) {
      Warn(kVelocityWarning, row.velocity);
      return false;
    }
  }
  cables_ = taken;
  return true;
}

void CCoaxDelayCalculator::PostCheck() {
  const unsigned generation = checkGeneration_;
  QMetaObject::invokeMethod(
      this,
      [this, generation] {
        if (generation != checkGeneration_) return;
        if (TakeValues()) Show();
      },
      Qt::QueuedConnection);
}

void CCoaxDelayCalculator::Warn(const QString& text, QWidget* control) {
  control->setFocus();
  if (auto* edit = qobject_cast<QLineEdit*>(control)) edit->selectAll();
  if (auto* combo = qobject_cast<QComboBox*>(control); combo && combo->lineEdit())
    combo->lineEdit()->selectAll();
  // One box at a time: two checks that fail on the same value say it once.
  if (QMessageBox* open = Warning()) {
    open->setText(text);
    return;
  }
  warning_ = new QMessageBox(QMessageBox::Warning, windowTitle(), text, QMessageBox::Ok, this);
  warning_->setAttribute(Qt::WA_DeleteOnClose);
  warning_->open();
}

QMessageBox* CCoaxDelayCalculator::Warning() const {
  return warning_ && warning_->isVisible() ? warning_.data() : nullptr;
}

void CCoaxDelayCalculator::accept() {
  ++checkGeneration_;
  if (!TakeValues()) return;
  cables_.Save(profile_, cablesSection_);
  CPersistentDialog::accept();
}

void CCoaxDelayCalculator::done(int result) {
  ++checkGeneration_;
  CPersistentDialog::done(result);
  // Hiding took the focus from an edit, which posted one more check.
  ++checkGeneration_;
}

bool CCoaxDelayCalculator::eventFilter(QObject* watched, QEvent* event) {
  // The press on Cancel took the focus from an edit first; the check that
  // posted would only complain about a value that Cancel throws away.
  if (watched == cancel_ && event->type() == QEvent::MouseButtonPress &&
      static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
    ++checkGeneration_;
  return CPersistentDialog::eventFilter(watched, event);
}

}  // namespace qor32
