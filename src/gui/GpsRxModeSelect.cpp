#include "gui/GpsRxModeSelect.h"

#include <QBoxLayout>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QRadioButton>
#include <QShortcut>
#include <charconv>
#include <optional>
#include <string>
#include <vector>

#include "gui/AppInfo.h"
#include "gui/Help.h"
#include "model/InterfaceType.h"
#include "protocols/oncore/OncoreModels.h"

namespace qor32 {
namespace {

QString ControlName(int id) { return QStringLiteral("control%1").arg(id); }

std::optional<int> ParseInteger(const QString& text, int low, int high) {
  const std::string s = text.trimmed().toStdString();
  int value = 0;
  const char* begin = s.data();
  if (!s.empty() && s[0] == '+') ++begin;
  const auto [end, error] = std::from_chars(begin, s.data() + s.size(), value);
  if (s.empty() || error != std::errc() || end != s.data() + s.size()) return std::nullopt;
  if (value < low || value > high) return std::nullopt;
  return value;
}

constexpr int kElevationLow = 0, kElevationHigh = 89;
constexpr int kDgpsRateLow = 1, kDgpsRateHigh = 255;

}  // namespace

bool AskWarningYesNo(QWidget* parent, const QString& text) {
  QMessageBox box(QMessageBox::Warning, QString::fromLatin1(kAppKey), QString(text).replace("\r\n", "\n"),
                  QMessageBox::Yes | QMessageBox::No, parent);
  box.setTextFormat(Qt::PlainText);
  box.setDefaultButton(QMessageBox::No);
  return box.exec() == QMessageBox::Yes;
}

CGpsRxModeSelect::CGpsRxModeSelect(IProfile& profile, int interfaceType, QWidget* parent)
    : CPersistentDialog(kTemplateId, profile, parent), profile_(profile) {
  setWindowTitle(QStringLiteral("GPS Receiver Mode Selections"));
  receiver_.interfaceType = interfaceType;
  settings_ = LoadRxModesAtStart(profile_, receiver_);
  confirm_ = [this](const QString& text) { return AskWarningYesNo(this, text); };

  auto* layout = new QVBoxLayout(this);
  auto* top = new QHBoxLayout;
  top->addWidget(BuildModes(), 0, Qt::AlignTop);
  top->addWidget(BuildCorrections(), 0, Qt::AlignTop);
  layout->addLayout(top);
  layout->addWidget(BuildOptions());
  layout->addWidget(BuildActivation());

  auto* bottom = new QHBoxLayout;
  bottom->addWidget(BuildDefaults(), 1);
  auto* okCancel = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Vertical, this);
  buttons_[kOkButton] = okCancel->button(QDialogButtonBox::Ok);
  buttons_[kCancelButton] = okCancel->button(QDialogButtonBox::Cancel);
  buttons_[kCancelButton]->installEventFilter(this);
  bottom->addWidget(okCancel, 0, Qt::AlignBottom);
  layout->addLayout(bottom);

  connect(okCancel, &QDialogButtonBox::accepted, this, &CGpsRxModeSelect::accept);
  connect(okCancel, &QDialogButtonBox::rejected, this, &CGpsRxModeSelect::reject);
  auto* help = new QShortcut(QKeySequence(Qt::Key_F1), this);
  connect(help, &QShortcut::activated, this, [this] { OpenHelpFor(this); });

  Show(settings_);
}

// --- Building ---------------------------------------------------------------------------------

QButtonGroup* CGpsRxModeSelect::RadioColumn(Group group, const QStringList& texts, int firstControl,
                                            QBoxLayout* into) {
  auto* buttons = new QButtonGroup(this);
  for (int i = 0; i < texts.size(); ++i) {
    auto* radio = new QRadioButton(texts[i], this);
    if (i == 0) radio->setObjectName(ControlName(firstControl));
    buttons->addButton(radio, i);
    into->addWidget(radio);
  }
  groups_[group] = buttons;
  return buttons;
}

QWidget* CGpsRxModeSelect::BuildModes() {
  auto* panel = new QWidget(this);
  auto* column = new QVBoxLayout(panel);
  column->setContentsMargins(0, 0, 0, 0);

  auto* mode = new QGroupBox(QStringLiteral("Navigation Mode"), panel);
  auto* modeLayout = new QVBoxLayout(mode);
  RadioColumn(kModeGroup, {"3-D Nav", "2-D Nav", "0-D Nav (Timing)"}, 1102, modeLayout);
  column->addWidget(mode);

  auto* fix = new QGroupBox(QStringLiteral("Position Fix"), panel);
  auto* fixLayout = new QVBoxLayout(fix);
  RadioColumn(kPositionFixGroup, {"All in view", "Best 4"}, 1108, fixLayout);
  column->addWidget(fix);

  auto* selection = new QGroupBox(QStringLiteral("Satellite Selection"), panel);
  auto* selectionLayout = new QHBoxLayout(selection);
  auto* choice = new QVBoxLayout;
  RadioColumn(kSelectionGroup, {"Best Geometry -->", "Highest in the sky"}, 1110, choice);
  choice->addStretch();
  selectionLayout->addLayout(choice);
  auto* geometry = new QVBoxLayout;
  RadioColumn(kGeometryGroup, {"GDOP", "PDOP", "HDOP", "VDOP", "TDOP"}, 1111, geometry);
  selectionLayout->addLayout(geometry);
  column->addWidget(selection);
  column->addStretch();
  return panel;
}

QWidget* CGpsRxModeSelect::BuildCorrections() {
  auto* panel = new QWidget(this);
  auto* grid = new QGridLayout(panel);
  grid->setContentsMargins(0, 0, 0, 0);

  auto* mask = new QGroupBox(QStringLiteral("Elevation Mask"), panel);
  auto* maskLayout = new QHBoxLayout(mask);
  elevation_ = new QLineEdit(mask);
  elevation_->setObjectName(ControlName(1105));
  elevation_->setAlignment(Qt::AlignRight);
  elevation_->setFixedWidth(48);
  elevation_->setMaxLength(4);
  maskLayout->addWidget(elevation_);
  maskLayout->addWidget(new QLabel(QStringLiteral("Degrees"), mask));
  maskLayout->addStretch();
  connect(elevation_, &QLineEdit::editingFinished, this, &CGpsRxModeSelect::PostCheck);
  grid->addWidget(mask, 0, 0);

  auto* application = new QGroupBox(QStringLiteral("Application Type"), panel);
  auto* applicationLayout = new QVBoxLayout(application);
  RadioColumn(kApplicationGroup, {"Air", "Handheld", "Land", "Marine", "Static"}, 1121, applicationLayout);
  grid->addWidget(application, 0, 1, 3, 1, Qt::AlignTop);

  auto* iono = new QGroupBox(QStringLiteral("Ionospheric Delay"), panel);
  auto* ionoLayout = new QHBoxLayout(iono);
  RadioColumn(kIonoGroup, {"Enabled", "Disabled"}, 1117, ionoLayout);
  grid->addWidget(iono, 1, 0);

  auto* tropo = new QGroupBox(QStringLiteral("Tropospheric Delay"), panel);
  auto* tropoLayout = new QHBoxLayout(tropo);
  RadioColumn(kTropoGroup, {"Enabled", "Disabled"}, 1127, tropoLayout);
  groups_[kTropoGroup]->button(1)->setObjectName(ControlName(1131));
  grid->addWidget(tropo, 2, 0);

  auto* dgps = new QGroupBox(QStringLiteral("DGPS"), panel);
  auto* dgpsLayout = new QHBoxLayout(dgps);
  boxes_[kDgpsActivateBox] = new QCheckBox(QStringLiteral("Activate"), dgps);
  boxes_[kDgpsActivateBox]->setObjectName(ControlName(1107));
  dgpsRate_ = new QLineEdit(dgps);
  dgpsRate_->setObjectName(ControlName(1120));
  dgpsRate_->setAlignment(Qt::AlignRight);
  dgpsRate_->setFixedWidth(48);
  dgpsRate_->setMaxLength(4);
  dgpsLayout->addWidget(boxes_[kDgpsActivateBox]);
  dgpsLayout->addWidget(dgpsRate_);
  dgpsLayout->addWidget(new QLabel(QStringLiteral("secs/msg"), dgps));
  dgpsLayout->addStretch();
  grid->addWidget(dgps, 3, 0, 1, 2);
  // The rate means something only while corrections are asked for.
  connect(boxes_[kDgpsActivateBox], &QCheckBox::clicked, this,
          [this](bool on) { dgpsRate_->setEnabled(on && controls_.Enabled(RxControl::DgpsRate)); });
  grid->setRowStretch(4, 1);
  return panel;
}

QWidget* CGpsRxModeSelect::BuildOptions() {
  auto* panel = new QWidget(this);
  auto* row = new QHBoxLayout(panel);
  row->setContentsMargins(0, 0, 0, 0);

  auto* special = new QGroupBox(QStringLiteral("Special Modes"), panel);
  auto* specialLayout = new QVBoxLayout(special);
  const std::pair<Box, std::pair<const char*, int>> specials[] = {
      {kAlignBox, {"Align All Messages", 1135}},
      {kSixChannelBox, {"6-channel mode", 1172}},
      {kLocalTimeBox, {"GPS Rx in Local Time", 1179}},
  };
  for (const auto& [box, what] : specials) {
    boxes_[box] = new QCheckBox(QString::fromLatin1(what.first), special);
    boxes_[box]->setObjectName(ControlName(what.second));
    specialLayout->addWidget(boxes_[box]);
  }
  row->addWidget(special);

  auto* pulse = new QGroupBox(QStringLiteral("Pulse Rate"), panel);
  auto* pulseLayout = new QVBoxLayout(pulse);
  RadioColumn(kPulseGroup, {"1 PPS", "100 PPS"}, 1173, pulseLayout);
  pulseLayout->addStretch();
  connect(groups_[kPulseGroup], &QButtonGroup::idClicked, this, &CGpsRxModeSelect::OnPulseChosen);
  row->addWidget(pulse);

  auto* constellations = new QGroupBox(QStringLiteral("Constellations"), panel);
  auto* constellationLayout = new QGridLayout(constellations);
  const std::pair<Box, std::pair<const char*, int>> satellites[] = {
      {kGpsBox, {"GPS", 1273}},         {kGlonassBox, {"GLONASS", 1274}},
      {kGalileoBox, {"Galileo ", 1276}}, {kBeidouBox, {"Beidou", 1275}},
      {kQzssBox, {"QZSS", 1277}},       {kSbasBox, {"SBAS (WAAS, etc.)", 1278}},
  };
  int index = 0;
  for (const auto& [box, what] : satellites) {
    boxes_[box] = new QCheckBox(QString::fromLatin1(what.first), constellations);
    boxes_[box]->setObjectName(ControlName(what.second));
    constellationLayout->addWidget(boxes_[box], index % 3, index / 3);
    ++index;
  }
  row->addWidget(constellations, 1);
  return panel;
}

QWidget* CGpsRxModeSelect::BuildActivation() {
  auto* group = new QGroupBox(QStringLiteral("Satellite Activation"), this);
  auto* layout = new QHBoxLayout(group);
  grid_ = new CSatEnableGridWnd(group);
  grid_->setAccessibleDescription(QStringLiteral("SATSENABLEGRID"));
  layout->addWidget(grid_, 0, Qt::AlignTop);

  auto* side = new QVBoxLayout;
  buttons_[kEnableButton] = new QPushButton(QStringLiteral("Enable"), group);
  buttons_[kEnableButton]->setObjectName(ControlName(1128));
  buttons_[kDisableButton] = new QPushButton(QStringLiteral("Disable"), group);
  buttons_[kDisableButton]->setObjectName(ControlName(1129));
  for (Button b : {kEnableButton, kDisableButton}) {
    buttons_[b]->setAutoDefault(false);
    side->addWidget(buttons_[b]);
  }
  auto legend = [group](const QColor& colour, const QString& text) {
    auto* label = new QLabel(text, group);
    label->setAutoFillBackground(true);
    QPalette p = label->palette();
    p.setColor(QPalette::Window, colour);
    p.setColor(QPalette::WindowText, Qt::black);
    label->setPalette(p);
    label->setAlignment(Qt::AlignCenter);
    label->setMargin(2);
    return label;
  };
  side->addWidget(legend(CSatEnableGridWnd::TrackedColour(), QStringLiteral("Tracked")));
  side->addWidget(legend(CSatEnableGridWnd::EverTrackedColour(), QStringLiteral("Tracked earlier")));
  side->addStretch();
  layout->addLayout(side);
  layout->addStretch();
  connect(buttons_[kEnableButton], &QPushButton::clicked, this, [this] { grid_->SetMask(0xFFFFFFFFu); });
  connect(buttons_[kDisableButton], &QPushButton::clicked, this, [this] { grid_->SetMask(0); });
  return group;
}

QWidget* CGpsRxModeSelect::BuildDefaults() {
  auto* group = new QGroupBox(QStringLiteral("Load Recommended Defaults"), this);
  auto* layout = new QHBoxLayout(group);
  const std::pair<Button, std::pair<const char*, int>> defaults[] = {
      {kNavigationButton, {"Navigation", 1133}},
      {kTimingButton, {"Precision Timing", 1134}},
      {kDgpsOutputButton, {"DGPS Output", 1137}},
  };
  for (const auto& [button, what] : defaults) {
    buttons_[button] = new QPushButton(QString::fromLatin1(what.first), group);
    buttons_[button]->setObjectName(ControlName(what.second));
    buttons_[button]->setAutoDefault(false);
    layout->addWidget(buttons_[button]);
  }
  connect(buttons_[kNavigationButton], &QPushButton::clicked, this,
          [this] { OnDefaults(RxDefaults::Navigation); });
  connect(buttons_[kTimingButton], &QPushButton::clicked, this,
          [this] { OnDefaults(RxDefaults::PrecisionTiming); });
  connect(buttons_[kDgpsOutputButton], &QPushButton::clicked, this,
          [this] { OnDefaults(RxDefaults::DgpsOutput); });
  return group;
}

// --- Showing and reading back -----------------------------------------------------------------

void CGpsRxModeSelect::Show(const RxModeSettings& s) {
  filling_ = true;
  const std::pair<Group, int> radios[] = {
      {kModeGroup, s.gpsMode},
      {kPositionFixGroup, s.positionFixMode},
      {kSelectionGroup, s.satelliteSelection},
      {kGeometryGroup, s.geometry},
      {kIonoGroup, s.ionosphericDelay},
      {kTropoGroup, s.troposphericDelay},
      {kApplicationGroup, s.applicationType},
      {kPulseGroup, s.pulseMode},
  };
  for (const auto& [group, value] : radios)
    if (QAbstractButton* button = groups_[group]->button(value)) button->setChecked(true);
  const std::pair<Box, bool> boxes[] = {
      {kDgpsActivateBox, s.dgpsActivate}, {kAlignBox, s.alignMessages},
      {kSixChannelBox, s.emulatePvt6},    {kLocalTimeBox, s.gpsRxInLocalTime},
      {kGpsBox, s.satGps},                {kGlonassBox, s.satGlonass},
      {kGalileoBox, s.satGalileo},        {kBeidouBox, s.satBeidou},
      {kQzssBox, s.satQzss},              {kSbasBox, s.satSbas},
  };
  for (const auto& [box, on] : boxes) boxes_[box]->setChecked(on);
  elevation_->setText(QString::number(s.elevationMask));
  elevation_->setModified(false);
  dgpsRate_->setText(QString::number(s.dgpsRate));
  dgpsRate_->setModified(false);
  grid_->SetMask(s.satEnableMask);
  dgpsRate_->setEnabled(controls_.DgpsRateEditable(s));
  filling_ = false;
}

bool CGpsRxModeSelect::ReadBack(RxModeSettings& s) {
  const auto elevation = ParseInteger(elevation_->text(), kElevationLow, kElevationHigh);
  if (!elevation) {
    Warn(QString::fromStdString(IntegerRangeMessage(kElevationLow, kElevationHigh)), elevation_);
    return false;
  }
  const auto rate = ParseInteger(dgpsRate_->text(), kDgpsRateLow, kDgpsRateHigh);
  if (!rate) {
    Warn(QString::fromStdString(IntegerRangeMessage(kDgpsRateLow, kDgpsRateHigh)), dgpsRate_);
    return false;
  }
  s.elevationMask = *elevation;
  s.dgpsRate = *rate;
  auto checked = [this](Group group, int fallback) {
    const int id = groups_[group]->checkedId();
    return id >= 0 ? id : fallback;
  };
  s.gpsMode = checked(kModeGroup, s.gpsMode);
  s.positionFixMode = checked(kPositionFixGroup, s.positionFixMode);
  s.satelliteSelection = checked(kSelectionGroup, s.satelliteSelection);
  s.geometry = checked(kGeometryGroup, s.geometry);
  s.ionosphericDelay = checked(kIonoGroup, s.ionosphericDelay);
  s.troposphericDelay = checked(kTropoGroup, s.troposphericDelay);
  s.applicationType = checked(kApplicationGroup, s.applicationType);
  s.pulseMode = checked(kPulseGroup, s.pulseMode);
  s.dgpsActivate = boxes_[kDgpsActivateBox]->isChecked();
  s.alignMessages = boxes_[kAlignBox]->isChecked();
  s.emulatePvt6 = boxes_[kSixChannelBox]->isChecked();
  s.gpsRxInLocalTime = boxes_[kLocalTimeBox]->isChecked();
  s.satGps = boxes_[kGpsBox]->isChecked();
  s.satGlonass = boxes_[kGlonassBox]->isChecked();
  s.satGalileo = boxes_[kGalileoBox]->isChecked();
  s.satBeidou = boxes_[kBeidouBox]->isChecked();
  s.satQzss = boxes_[kQzssBox]->isChecked();
  s.satSbas = boxes_[kSbasBox]->isChecked();
  s.satEnableMask = grid_->Mask();
  return true;
}

void CGpsRxModeSelect::ApplyEnabling() {
  using enum RxControl;
  const auto radio = [this](Group group, int id) { return groups_[group]->button(id); };
  const std::pair<RxControl, std::vector<QWidget*>> controls[] = {
      {Mode3d, {radio(kModeGroup, 0)}},
      {Mode2d, {radio(kModeGroup, 1)}},
      {Mode0d, {radio(kModeGroup, 2)}},
      {PositionFix, {radio(kPositionFixGroup, 0), radio(kPositionFixGroup, 1)}},
      {SatelliteSelection, {radio(kSelectionGroup, 0), radio(kSelectionGroup, 1)}},
      {Geometry,
       {radio(kGeometryGroup, 0), radio(kGeometryGroup, 1), radio(kGeometryGroup, 2),
        radio(kGeometryGroup, 3), radio(kGeometryGroup, 4)}},
      {Iono, {radio(kIonoGroup, 0), radio(kIonoGroup, 1)}},
      {Tropo, {radio(kTropoGroup, 0), radio(kTropoGroup, 1)}},
      {ElevationMask, {elevation_}},
      {ApplicationType,
       {radio(kApplicationGroup, 0), radio(kApplicationGroup, 1), radio(kApplicationGroup, 2),
        radio(kApplicationGroup, 3), radio(kApplicationGroup, 4)}},
      {DgpsActivate, {boxes_[kDgpsActivateBox]}},
      {AlignMessages, {boxes_[kAlignBox]}},
      {SixChannel, {boxes_[kSixChannelBox]}},
      {LocalTime, {boxes_[kLocalTimeBox]}},
      {Pulse, {radio(kPulseGroup, 0), radio(kPulseGroup, 1)}},
      {ActivationGrid, {buttons_[kDisableButton]}},
      {Constellations,
       {boxes_[kGpsBox], boxes_[kGlonassBox], boxes_[kGalileoBox], boxes_[kBeidouBox], boxes_[kQzssBox],
        boxes_[kSbasBox]}},
      {DgpsOutputDefaults, {buttons_[kDgpsOutputButton]}},
      {Ok, {buttons_[kOkButton]}},
  };
  // A greyed setting says why: the receiver found has no such setting, and
  // shows the one value it is held at.
  const std::string_view model = OncoreModelNameOf(receiver_.receiverModel);
  const std::string_view type = InterfaceTypeInfoOf(receiver_.interfaceType).name;
  const QString why =
      QStringLiteral("Greyed: the receiver (%1) has no such setting, or takes only the value shown.")
          .arg(QString::fromUtf8(model.empty() || receiver_.receiverModel == 0 ? type : model));
  for (const auto& [control, widgets] : controls)
    for (QWidget* widget : widgets) {
      widget->setEnabled(controls_.Enabled(control));
      widget->setToolTip(controls_.Enabled(control) ? QString() : why);
    }
  grid_->SetReadOnly(!controls_.Enabled(ActivationGrid));
  dgpsRate_->setReadOnly(!controls_.Enabled(DgpsRate));
}

void CGpsRxModeSelect::Prepare() {
  ++checkGeneration_;
  if (QMessageBox* open = Warning()) open->close();
  const RxModeOpening opening = OpenRxModes(settings_, receiver_);
  controls_ = opening.controls;
  ApplyEnabling();
  Show(opening.settings);
  grid_->SetMarks(trackedMask_, everTrackedMask_);
}

int CGpsRxModeSelect::exec() {
  Prepare();
  return CPersistentDialog::exec();
}

// --- The user's actions -----------------------------------------------------------------------

void CGpsRxModeSelect::OnDefaults(RxDefaults which) {
  ++checkGeneration_;
  RxModeSettings shown = settings_;
  if (!ReadBack(shown)) return;
  Show(ApplyRxDefaults(shown, receiver_, which));
}

void CGpsRxModeSelect::OnPulseChosen(int id) {
  if (filling_ || id != 1) return;
  if (!confirm_(QString::fromLatin1(kHundredPpsQuestion))) groups_[kPulseGroup]->button(0)->setChecked(true);
}

void CGpsRxModeSelect::PostCheck() {
  // Leaving the mask edit reads the controls back, as the user message did.
  const unsigned generation = checkGeneration_;
  QMetaObject::invokeMethod(
      this,
      [this, generation] {
        if (generation != checkGeneration_ || !isVisible()) return;
        RxModeSettings shown = settings_;
        ReadBack(shown);
      },
      Qt::QueuedConnection);
}

void CGpsRxModeSelect::Warn(const QString& text, QLineEdit* edit) {
  edit->setFocus();
  edit->selectAll();
  if (QMessageBox* open = Warning()) {
    open->setText(text);
    return;
  }
  warning_ = new QMessageBox(QMessageBox::Warning, QString::fromLatin1(kAppKey), text, QMessageBox::Ok, this);
  warning_->setAttribute(Qt::WA_DeleteOnClose);
  warning_->open();
}

QMessageBox* CGpsRxModeSelect::Warning() const {
  return warning_ && warning_->isVisible() ? warning_.data() : nullptr;
}

void CGpsRxModeSelect::accept() {
  ++checkGeneration_;
  RxModeSettings taken = settings_;
  if (!ReadBack(taken)) return;
  settings_ = taken;
  settings_.Save(profile_);
  CPersistentDialog::accept();
}

void CGpsRxModeSelect::reject() {
  ++checkGeneration_;
  CPersistentDialog::reject();
}

void CGpsRxModeSelect::done(int result) {
  ++checkGeneration_;
  CPersistentDialog::done(result);
  // Hiding took the focus from an edit, which posted one more check.
  ++checkGeneration_;
}

void CGpsRxModeSelect::UpdateTrackedSatellites(std::uint32_t mask) {
  trackedMask_ = mask;
  everTrackedMask_ |= mask;
  if (isVisible()) grid_->SetMarks(trackedMask_, everTrackedMask_);
}

bool CGpsRxModeSelect::eventFilter(QObject* watched, QEvent* event) {
  // The press on Cancel took the focus from the mask edit first; its check
  // would only complain about a value that Cancel throws away.
  if (watched == buttons_[kCancelButton] && event->type() == QEvent::MouseButtonPress &&
      static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
    ++checkGeneration_;
  return CPersistentDialog::eventFilter(watched, event);
}

}  // namespace qor32
