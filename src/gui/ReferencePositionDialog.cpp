#include "gui/ReferencePositionDialog.h"

#include <fmt/printf.h>

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QVBoxLayout>
#include <algorithm>

#include "nav/GeoidTable.h"
#include "nav/PositionFormat.h"
#include "timing/TimingParameters.h"

namespace qor32 {
namespace {

QString ToQ(const std::string& text) { return QString::fromStdString(text); }
QString AltitudeText(double value) { return ToQ(fmt::sprintf("%04.2f", value)); }

QLineEdit* FieldEdit(QWidget* parent, int control, bool readOnly = false) {
  auto* edit = new QLineEdit(parent);
  edit->setObjectName(QStringLiteral("control%1").arg(control));
  edit->setMinimumWidth(edit->fontMetrics().horizontalAdvance(QStringLiteral("-179°  59'  59.9999\"")) + 16);
  edit->setReadOnly(readOnly);
  if (readOnly) {
    // Shown, not typed into: the window's colour, not an edit's.
    edit->setFocusPolicy(Qt::NoFocus);
    QPalette colours = edit->palette();
    colours.setColor(QPalette::Base, colours.color(QPalette::Window));
    edit->setPalette(colours);
  }
  return edit;
}

}  // namespace

CReferencePositionDialog::CReferencePositionDialog(IProfile& profile, const ReferenceDialogInput& input,
                                                   QWidget* parent)
    : CPersistentDialog(kTemplateId, profile, parent),
      db_(profile),
      values_(input.reference),
      loadOnStart_(input.loadOnStart),
      currentGeoidDifference_(input.currentGeoidDifference),
      navFormat_(input.navFormat) {
  setWindowTitle(QStringLiteral("Set Reference Location"));
  auto* layout = new QVBoxLayout(this);
  auto* grid = new QGridLayout;

  names_ = new QComboBox(this);
  names_->setObjectName(QStringLiteral("control1168"));
  names_->setEditable(true);
  names_->setInsertPolicy(QComboBox::NoInsert);
  names_->lineEdit()->setMaxLength(kRefLocationNameLength);
  names_->setMinimumContentsLength(24);
  std::vector<std::string> stored = db_.Names();
  std::sort(stored.begin(), stored.end());
  for (const std::string& name : stored) names_->addItem(ToQ(name));
  names_->setCurrentIndex(-1);
  names_->clearEditText();
  save_ = new QPushButton(QStringLiteral("Save"), this);
  save_->setObjectName(QStringLiteral("control1169"));
  remove_ = new QPushButton(QStringLiteral("Remove"), this);
  remove_->setObjectName(QStringLiteral("control1167"));
  for (QPushButton* button : {save_, remove_}) button->setAutoDefault(false);
  auto* nameRow = new QHBoxLayout;
  nameRow->addWidget(names_, 1);
  nameRow->addWidget(save_);
  nameRow->addWidget(remove_);
  grid->addWidget(new QLabel(QStringLiteral("Location Name:"), this), 0, 0);
  grid->addLayout(nameRow, 0, 1, 1, 3);

  latitude_ = FieldEdit(this, kLatitudeField);
  longitude_ = FieldEdit(this, kLongitudeField);
  gpsAltitude_ = FieldEdit(this, kGpsAltitudeField);
  mslAltitude_ = FieldEdit(this, kMslAltitudeField);
  currentGeoid_ = FieldEdit(this, 1070, true);
  referenceGeoid_ = FieldEdit(this, 1069, true);
  grid->addWidget(new QLabel(QStringLiteral("Latitude"), this), 1, 0);
  grid->addWidget(latitude_, 1, 1);
  grid->addWidget(new QLabel(QStringLiteral("Longitude"), this), 1, 2);
  grid->addWidget(longitude_, 1, 3);
  grid->addWidget(new QLabel(QStringLiteral("Alt (WGS84, meters)"), this), 2, 0);
  grid->addWidget(gpsAltitude_, 2, 1);
  grid->addWidget(new QLabel(QStringLiteral("Alt (MSL, meters)"), this), 2, 2);
  grid->addWidget(mslAltitude_, 2, 3);
  grid->addWidget(new QLabel(QStringLiteral("Geoid-Ellipsoid Difference - Current Location "), this), 3, 0, 1, 3);
  grid->addWidget(currentGeoid_, 3, 3);
  grid->addWidget(new QLabel(QStringLiteral("Geoid-Ellipsoid Difference, Reference Location"), this), 4, 0, 1, 3);
  grid->addWidget(referenceGeoid_, 4, 3);
  // The differences are heights, as the altitudes above them.
  grid->addWidget(new QLabel(QStringLiteral("meters"), this), 3, 4);
  grid->addWidget(new QLabel(QStringLiteral("meters"), this), 4, 4);
  grid->setColumnStretch(1, 1);
  grid->setColumnStretch(3, 1);
  layout->addLayout(grid);

  loadOnStartBox_ = new QCheckBox(QStringLiteral("Load reference location on program startup"), this);
  loadOnStartBox_->setObjectName(QStringLiteral("control1263"));
  loadOnStartBox_->setChecked(loadOnStart_);
  layout->addWidget(loadOnStartBox_);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  ok_ = buttons->button(QDialogButtonBox::Ok);
  cancel_ = buttons->button(QDialogButtonBox::Cancel);
  cancel_->installEventFilter(this);
  layout->addWidget(buttons);

  connect(buttons, &QDialogButtonBox::accepted, this, &CReferencePositionDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &CReferencePositionDialog::reject);
  connect(save_, &QPushButton::clicked, this, [this] {
    if (CommitTypedValues()) SaveName();
  });
  connect(remove_, &QPushButton::clicked, this, [this] { RemoveName(); });
  connect(names_, &QComboBox::activated, this, [this](int index) { OnNameChosen(index); });
  connect(loadOnStartBox_, &QCheckBox::toggled, this, [this](bool on) { loadOnStart_ = on; });
  for (Field field : {kLatitudeField, kLongitudeField, kGpsAltitudeField, kMslAltitudeField}) {
    QLineEdit* edit = Edit(field);
    connect(edit, &QLineEdit::editingFinished, this, [this, field, edit] {
      if (edit->isModified()) PostCheck(field);
    });
  }

  // The altitudes are kept as they are shown.
  values_.gpsAltitude = RoundTo(values_.gpsAltitude, 2);
  values_.mslAltitude = RoundTo(values_.mslAltitude, 2);
  ShowAngle(kLatitudeField);
  ShowAngle(kLongitudeField);
  ShowAltitudes();
  ShowReferenceGeoid();
  currentGeoid_->setText(AltitudeText(RoundTo(currentGeoidDifference_, 2)));
}

QLineEdit* CReferencePositionDialog::Edit(Field field) const {
  switch (field) {
    case kLatitudeField: return latitude_;
    case kLongitudeField: return longitude_;
    case kMslAltitudeField: return mslAltitude_;
    case kGpsAltitudeField: return gpsAltitude_;
  }
  return latitude_;
}

void CReferencePositionDialog::ShowAngle(Field field) {
  const double angle = field == kLatitudeField ? values_.latitude : values_.longitude;
  Edit(field)->setText(ToQ(DialogAngleText(angle, navFormat_)));
}

void CReferencePositionDialog::ShowAltitudes() {
  gpsAltitude_->setText(AltitudeText(values_.gpsAltitude));
  mslAltitude_->setText(AltitudeText(values_.mslAltitude));
}

void CReferencePositionDialog::ShowReferenceGeoid() {
  referenceGeoidDifference_ = GeoidSeparation(values_.latitude, values_.longitude);
  referenceGeoid_->setText(AltitudeText(referenceGeoidDifference_));
}

bool CReferencePositionDialog::TakeAngle(Field field, const std::string& text) {
  const AngleKind kind = field == kLatitudeField ? AngleKind::Latitude : AngleKind::Longitude;
  const ParsedValue parsed = ParseAngle(text, kind);
  if (!parsed.Ok()) {
    Warn(parsed.message, Edit(field));
    return false;
  }
  (field == kLatitudeField ? values_.latitude : values_.longitude) = *parsed.value;
  ShowAngle(field);
  ShowReferenceGeoid();
  return true;
}

// A new altitude of one kind gives the other through the geoid difference at
// the reference location.
bool CReferencePositionDialog::TakeAltitude(Field field, const std::string& text) {
  const ParsedValue parsed = ParseAltitude(text);
  if (!parsed.Ok()) {
    Warn(parsed.message, Edit(field));
    return false;
  }
  const double value = *parsed.value;
  if (field == kMslAltitudeField && value != values_.mslAltitude) {
    values_.mslAltitude = value;
    values_.gpsAltitude = value + referenceGeoidDifference_;
  } else if (field == kGpsAltitudeField && value != values_.gpsAltitude) {
    values_.gpsAltitude = value;
    values_.mslAltitude = value - referenceGeoidDifference_;
  }
  ShowAltitudes();
  return true;
}

bool CReferencePositionDialog::CheckField(Field field) {
  QLineEdit* edit = Edit(field);
  const std::string text = edit->text().toStdString();
  if (text.empty()) return true;  // left alone
  if (field == kLatitudeField || field == kLongitudeField) return TakeAngle(field, text);
  return TakeAltitude(field, text);
}

bool CReferencePositionDialog::CommitTypedValues() {
  // Whatever the lost focus posted is done here and now.
  ++checkGeneration_;
  for (Field field : {kLatitudeField, kLongitudeField, kMslAltitudeField, kGpsAltitudeField})
    if (Edit(field)->isModified() && !CheckField(field)) return false;
  return true;
}

void CReferencePositionDialog::PostCheck(Field field) {
  const unsigned generation = checkGeneration_;
  QMetaObject::invokeMethod(
      this,
      [this, field, generation] {
        if (generation == checkGeneration_ && Edit(field)->isModified()) CheckField(field);
      },
      Qt::QueuedConnection);
}

void CReferencePositionDialog::OnNameChosen(int index) {
  if (index < 0) return;
  ++checkGeneration_;  // the fields are about to be replaced
  const std::string name = names_->itemText(index).toStdString();
  const auto text = db_.Text(name);
  if (!text) {
    Warn("No such item in the database.", nullptr);
    return;
  }
  const std::vector<std::string> numbers = LeadingNumberTexts(*text, 4);
  if (!TakeAngle(kLatitudeField, numbers[0]) || !TakeAngle(kLongitudeField, numbers[1])) return;
  const ParsedValue gps = ParseAltitude(numbers[2]);
  const ParsedValue msl = ParseAltitude(numbers[3]);
  for (const ParsedValue* altitude : {&gps, &msl})
    if (!altitude->Ok()) {
      Warn(altitude->message.empty() ? "Altitude field is not a number." : altitude->message,
           altitude == &gps ? gpsAltitude_ : mslAltitude_);
      return;
    }
  // As if typed, the GPS altitude first and then the MSL one: each that
  // differs from what stands gives the other through the geoid difference
  // at the location. The MSL altitude stored is the one kept.
  if (*gps.value != values_.gpsAltitude) {
    values_.gpsAltitude = *gps.value;
    values_.mslAltitude = *gps.value - referenceGeoidDifference_;
  }
  if (*msl.value != values_.mslAltitude) {
    values_.mslAltitude = *msl.value;
    values_.gpsAltitude = *msl.value + referenceGeoidDifference_;
  }
  ShowAltitudes();
}

void CReferencePositionDialog::SaveName() {
  const QString name = names_->currentText();
  if (name.isEmpty()) return;
  db_.Store(name.toStdString(), values_);
  if (names_->findText(name, Qt::MatchExactly | Qt::MatchCaseSensitive) < 0) {
    names_->addItem(name);
    names_->setCurrentIndex(names_->count() - 1);
  }
}

void CReferencePositionDialog::RemoveName() {
  const int index = names_->currentIndex();
  if (index < 0 || names_->itemText(index) != names_->currentText()) return;
  if (!db_.Remove(names_->itemText(index).toStdString())) Warn("No such item in the database.", nullptr);
  names_->removeItem(index);
  names_->setCurrentIndex(-1);
  names_->clearEditText();
}

void CReferencePositionDialog::Warn(const std::string& text, QLineEdit* edit) {
  if (edit) {
    edit->setFocus();
    edit->selectAll();
  }
  if (text.empty()) return;
  // One box at a time: two checks that fail on the same value say it once.
  if (QMessageBox* open = Warning()) {
    open->setText(ToQ(text));
    return;
  }
  warning_ = new QMessageBox(QMessageBox::Warning, windowTitle(), ToQ(text), QMessageBox::Ok, this);
  warning_->setAttribute(Qt::WA_DeleteOnClose);
  warning_->open();
}

QMessageBox* CReferencePositionDialog::Warning() const {
  return warning_ && warning_->isVisible() ? warning_.data() : nullptr;
}

void CReferencePositionDialog::accept() {
  if (!CommitTypedValues()) return;
  SaveName();
  CPersistentDialog::accept();
}

void CReferencePositionDialog::done(int result) {
  ++checkGeneration_;
  CPersistentDialog::done(result);
  // Hiding took the focus from an edit, which posted one more check.
  ++checkGeneration_;
}

bool CReferencePositionDialog::eventFilter(QObject* watched, QEvent* event) {
  // The press on Cancel took the focus from an edit first; the check that
  // posted would only complain about a value that Cancel throws away.
  if (watched == cancel_ && event->type() == QEvent::MouseButtonPress &&
      static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
    ++checkGeneration_;
  return CPersistentDialog::eventFilter(watched, event);
}

}  // namespace qor32
