#include "gui/PortDialog.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QRadioButton>
#include <QVBoxLayout>

#include "model/InterfaceType.h"
#include "gui/OncoreIdDialog.h"
#include "link/FaultSchedule.h"
#include "model/IPpsSource.h"
#include "link/PortChoices.h"
#include "platform/posix/PortName.h"
#include "sim/ReplayPort.h"
#include "sim/VirtualReceivers.h"
#include "timing/WeekRollover.h"

namespace qor32 {
namespace {

// Empty when the port can be chosen: one of the dialog's own choices, or a
// device name under /dev of the form the serial port accepts.
std::string PortChoiceProblem(const std::string& port) {
  if (port == kTcpIpPortName || port == kSimulatorPortName || port == kReplayPortName) return {};
  return serial::PortNameProblem(port);
}

// The device a port name leads to when it is a link ("/dev/ttyUSB0"), else
// empty.
QString LinkTarget(const QString& port) {
  if (!serial::PortNameProblem(port.toStdString()).empty()) return {};
  const QFileInfo device(QString::fromStdString(DevicePathForPort(port.toStdString())));
  return device.isSymLink() ? device.canonicalFilePath() : QString();
}

QButtonGroup* RadioGroup(QWidget* parent, QGridLayout* grid, int row, const QString& title,
                         const QStringList& names, int columns = 1) {
  auto* box = new QGroupBox(title, parent);
  auto* layout = new QGridLayout(box);
  auto* group = new QButtonGroup(box);
  for (int i = 0; i < names.size(); ++i) {
    auto* button = new QRadioButton(names[i], box);
    group->addButton(button, i);
    layout->addWidget(button, i / columns, i % columns);
  }
  grid->addWidget(box, row / 3, row % 3);
  return group;
}

void Check(QButtonGroup* group, int index) {
  if (QAbstractButton* button = group->button(index)) button->setChecked(true);
}

int Checked(QButtonGroup* group, int fallback) {
  const int id = group->checkedId();
  return id < 0 ? fallback : id;
}

constexpr int kDtrDsrHandshake = 3;
const QString kNoDtrDsrText =
    QStringLiteral("Linux serial ports have no DTR/DSR flow control; the line runs without handshake.");

}  // namespace

CPortDialog::CPortDialog(IProfile& profile, PortSettings::PortProbe probePorts, QWidget* parent)
    : CPersistentDialog(kTemplateId, profile, parent),
      profile_(profile),
      probePorts_(std::move(probePorts)) {
  setWindowTitle("GPS Receiver Serial Port Settings");
  settings_.Load(profile_, probePorts_);
  gpsdSettings_.Load(profile_);

  auto* layout = new QVBoxLayout(this);
  auto* top = new QFormLayout;
  auto* portRow = new QHBoxLayout;
  portCombo_ = new QComboBox(this);
  // Any device under /dev may be typed ("gps" for a udev link of one's own).
  portCombo_->setEditable(true);
  portCombo_->setInsertPolicy(QComboBox::NoInsert);
  portCombo_->setToolTip("A port found by the probe, or the name of any serial device under /dev.");
  probeButton_ = new QPushButton("Probe for Serial Ports", this);
  portRow->addWidget(portCombo_, 1);
  portRow->addWidget(probeButton_);
  top->addRow("Port:", portRow);
  // Where a link (serial/by-id/...) leads.
  portTarget_ = new QLabel(this);
  portTarget_->setObjectName("PortTarget");
  top->addRow(QString(), portTarget_);
  typeCombo_ = new QComboBox(this);
  for (const auto& choice : kReceiverTypeChoices)
    typeCombo_->addItem(QString::fromUtf8(choice.name.data(), static_cast<int>(choice.name.size())));
  top->addRow("Receiver type:", typeCombo_);
  layout->addLayout(top);

  auto* grid = new QGridLayout;
  QStringList rateNames;
  for (const char* name : kRateNames) rateNames << name;
  rates_ = RadioGroup(this, grid, 0, "Rate", rateNames, 2);
  dataBits_ = RadioGroup(this, grid, 1, "Data Bits", {"7 bits", "8 bits"});
  parity_ = RadioGroup(this, grid, 2, "Parity", {"None", "Odd", "Even", "Space", "Mark"});
  stopBits_ = RadioGroup(this, grid, 3, "Stop Bits", {"1 bit", "2 bits"});
  handshake_ = RadioGroup(this, grid, 4, "Handshake", {"None", "Xon/Xoff", "RTS/CTS", "DTR/DSR"});
  // The serial driver has no DTR/DSR flow control: offered greyed, and said why.
  handshake_->button(kDtrDsrHandshake)->setEnabled(false);
  handshake_->button(kDtrDsrHandshake)->setToolTip(kNoDtrDsrText);
  ppsLine_ = RadioGroup(this, grid, 5, "1 PPS Signal", {"None", "DCD", "CTS", "DSR", "Kernel PPS"});
  // The kernel PPS devices found, for the last choice.
  ppsDevice_ = new QComboBox(static_cast<QWidget*>(ppsLine_->parent()));
  static_cast<QGridLayout*>(static_cast<QWidget*>(ppsLine_->parent())->layout())->addWidget(ppsDevice_, 5, 0);
  layout->addLayout(grid);

  minimizeInit_ = new QCheckBox("Minimize GPS Receiver Initialization", this);
  autoRestart_ = new QCheckBox("Auto-restart GPS Receiver After Power Interruption", this);
  layout->addWidget(minimizeInit_);
  layout->addWidget(autoRestart_);
  weekRollover_ = new QCheckBox(QString::fromLatin1(kWeekRolloverValue), this);
  auto* rolloverHelp = new QLabel(
      "Adds 1024 weeks to dates an old receiver reports more than a year before\n"
      "this program was built (or a replayed capture was recorded).",
      this);
  rolloverHelp->setContentsMargins(20, 0, 0, 0);
  rolloverHelp->setEnabled(false);
  layout->addWidget(weekRollover_);
  layout->addWidget(rolloverHelp);

  addressGroup_ = new QGroupBox("TCP/IP Address", this);
  auto* addressLayout = new QVBoxLayout(addressGroup_);
  address_ = new QLineEdit(addressGroup_);
  address_->setMaxLength(32);
  addressLayout->addWidget(address_);
  layout->addWidget(addressGroup_);

  simulatorGroup_ = new QGroupBox("Simulated Receiver", this);
  auto* simulatorLayout = new QVBoxLayout(simulatorGroup_);
  model_ = new QComboBox(simulatorGroup_);
  for (const auto& model : sim::kVirtualReceiverModels) {
    const QString name = QString::fromUtf8(model.name.data(), static_cast<int>(model.name.size()));
    const QString description =
        QString::fromUtf8(model.description.data(), static_cast<int>(model.description.size()));
    model_->addItem(name + " - " + description, name);
  }
  simulatorLayout->addWidget(model_);
  auto* faultsRow = new QHBoxLayout;
  faults_ = new QLineEdit(simulatorGroup_);
  faults_->setPlaceholderText("none, e.g. drop=every 12h for 5s, badsum=1%, leap=2026-12-31");
  const std::string_view help = FaultScheduleHelp();
  faults_->setToolTip(QString::fromUtf8(help.data(), static_cast<int>(help.size())));
  faultsRow->addWidget(new QLabel("Faults:", simulatorGroup_));
  faultsRow->addWidget(faults_, 1);
  simulatorLayout->addLayout(faultsRow);
  layout->addWidget(simulatorGroup_);

  replayGroup_ = new QGroupBox("Capture to Replay", this);
  auto* replayLayout = new QGridLayout(replayGroup_);
  replayFile_ = new QLineEdit(replayGroup_);
  auto* browse = new QPushButton("Browse...", replayGroup_);
  replayFast_ = new QCheckBox("As fast as read", replayGroup_);
  replayLayout->addWidget(replayFile_, 0, 0);
  replayLayout->addWidget(browse, 0, 1);
  replayLayout->addWidget(replayFast_, 1, 0, 1, 2);
  layout->addWidget(replayGroup_);
  layout->addWidget(BuildGpsdGroup());

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  layout->addWidget(buttons);
  connect(buttons, &QDialogButtonBox::accepted, this, &CPortDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &CPortDialog::reject);
  connect(typeCombo_, &QComboBox::activated, this, [this] { OnTypeChosen(); });
  connect(portCombo_, &QComboBox::currentTextChanged, this, [this] { OnPortChosen(); });
  connect(probeButton_, &QPushButton::clicked, this, [this] { OnProbe(); });
  connect(address_, &QLineEdit::editingFinished, this, [this] { CheckAddress(); });
  connect(model_, &QComboBox::activated, this, [this] { OnModelChosen(); });
  connect(browse, &QPushButton::clicked, this, [this] { OnBrowseReplay(); });
  connect(ppsLine_, &QButtonGroup::idToggled, this,
          [this] { EnablePpsDevice(); });

  FillFromSettings();
}

CPortDialog::~CPortDialog() { settings_.Save(profile_); }

QGroupBox* CPortDialog::BuildGpsdGroup() {
  gpsdGroup_ = new QGroupBox("Serve gpsd Clients (read-only)", this);
  gpsdGroup_->setCheckable(true);
  auto* grid = new QGridLayout(gpsdGroup_);
  gpsdAddress_ = new QLineEdit(gpsdGroup_);
  gpsdAddress_->setMaxLength(45);
  gpsdAddress_->setPlaceholderText(GpsdListenAddress::kDefaultHost);
  gpsdPort_ = new QSpinBox(gpsdGroup_);
  gpsdPort_->setRange(1, 65535);
  gpsdPort_->setMinimumWidth(gpsdPort_->fontMetrics().horizontalAdvance(QStringLiteral("000000")) + 40);
  gpsdNote_ = new QLabel(gpsdGroup_);
  gpsdNote_->setWordWrap(true);
  grid->addWidget(new QLabel("Address:", gpsdGroup_), 0, 0);
  grid->addWidget(gpsdAddress_, 0, 1);
  grid->addWidget(new QLabel("Port:", gpsdGroup_), 0, 2);
  grid->addWidget(gpsdPort_, 0, 3);
  grid->addWidget(gpsdNote_, 1, 0, 1, 4);
  grid->setColumnStretch(1, 1);
  connect(gpsdAddress_, &QLineEdit::textChanged, this, [this] { UpdateGpsdNote(); });
  connect(gpsdGroup_, &QGroupBox::toggled, this, [this] { UpdateGpsdNote(); });
  return gpsdGroup_;
}

// Programs on this computer only, or anyone who reaches the address: said
// before the user says OK.
void CPortDialog::UpdateGpsdNote() {
  const std::string host = gpsdAddress_->text().trimmed().toStdString();
  const bool loopback = host.empty() || IsLoopbackHost(host);
  if (!ValidListenHost(host.empty() ? std::string(GpsdListenAddress::kDefaultHost) : host)) {
    gpsdNote_->setText("The address must be an IP address of this computer, e.g. 127.0.0.1.");
    gpsdNote_->setStyleSheet("color: #b00000;");
  } else if (loopback) {
    gpsdNote_->setText(
        "Programs on this computer (cgps, gpspipe, maps, loggers) can watch the receiver as they would "
        "through gpsd. None of them can change it.");
    gpsdNote_->setStyleSheet({});
  } else {
    gpsdNote_->setText(QString::fromLatin1(kGpsdExposureText) +
                       " Use 127.0.0.1 unless other computers must watch it.");
    gpsdNote_->setStyleSheet("color: #b00000; font-weight: bold;");
  }
}

void CPortDialog::FillPortCombo(const QString& chosen) {
  portCombo_->blockSignals(true);
  portCombo_->clear();
  const auto ports = SplitPortList(settings_.portList);
  if (std::find(ports.begin(), ports.end(), kTcpIpPortName) == ports.end())
    portCombo_->addItem(kTcpIpPortName);
  if (std::find(ports.begin(), ports.end(), kSimulatorPortName) == ports.end())
    portCombo_->addItem(kSimulatorPortName);
  if (std::find(ports.begin(), ports.end(), kReplayPortName) == ports.end())
    portCombo_->addItem(kReplayPortName);
  for (const auto& port : ports) {
    const QString name = QString::fromStdString(port);
    portCombo_->addItem(name);
    if (const QString target = LinkTarget(name); !target.isEmpty())
      portCombo_->setItemData(portCombo_->count() - 1, QStringLiteral("%1 \u2192 %2").arg(name, target),
                              Qt::ToolTipRole);
  }
  int at = portCombo_->findText(chosen, Qt::MatchExactly | Qt::MatchCaseSensitive);
  if (at < 0 && !chosen.isEmpty()) {
    portCombo_->addItem(chosen);  // typed earlier and not probed
    at = portCombo_->count() - 1;
  }
  portCombo_->setCurrentIndex(at >= 0 ? at : 0);
  portCombo_->blockSignals(false);
  OnPortChosen();
}

void CPortDialog::FillFromSettings() {
  FillPortCombo(QString::fromStdString(settings_.portName));
  typeCombo_->setCurrentText(QString::fromStdString(settings_.receiverTypeName));
  Check(rates_, settings_.rateIndex);
  Check(dataBits_, settings_.dataBitsIndex);
  Check(parity_, settings_.parityIndex);
  Check(stopBits_, settings_.stopBitsIndex);
  Check(handshake_, settings_.handshakeIndex);
  Check(ppsLine_, settings_.ppsLineIndex);
  FillPpsDevices();
  minimizeInit_->setChecked(settings_.minimizeInit);
  autoRestart_->setChecked(settings_.autoRestart);
  weekRollover_->setChecked(WeekRolloverCorrectionOn(profile_));
  address_->setText(QString::fromStdString(settings_.tcpAddress));
  const sim::VirtualReceiverModel* model = sim::FindVirtualReceiver(settings_.simulatorModel);
  if (model == nullptr) model = &sim::DefaultVirtualReceiver();
  model_->setCurrentIndex(
      model_->findData(QString::fromUtf8(model->name.data(), static_cast<int>(model->name.size()))));
  faults_->setText(QString::fromStdString(settings_.simulatorFaults));
  replayFile_->setText(QString::fromStdString(settings_.replayFile));
  replayFast_->setChecked(settings_.replayFast);
  gpsdGroup_->setChecked(gpsdSettings_.enabled);
  gpsdAddress_->setText(QString::fromStdString(gpsdSettings_.address.host));
  gpsdPort_->setValue(static_cast<int>(gpsdSettings_.address.port));
  UpdateGpsdNote();
  EnableRateButtons();
  // The rate group needs exactly one checked, enabled button.
  QAbstractButton* checked = rates_->checkedButton();
  if (checked == nullptr || !checked->isEnabled()) OnTypeChosen();
}

void CPortDialog::SetPpsProbe(PortSettings::PortProbe probePps) {
  probePps_ = std::move(probePps);
  FillPpsDevices();
}

// The devices found now, and the stored one even while it is missing.
void CPortDialog::FillPpsDevices() {
  ppsDevice_->clear();
  std::vector<std::string> devices = probePps_ ? probePps_() : std::vector<std::string>{};
  if (std::find(devices.begin(), devices.end(), settings_.ppsDevice) == devices.end() && !settings_.ppsDevice.empty())
    devices.insert(devices.begin(), settings_.ppsDevice);
  for (const auto& device : devices) ppsDevice_->addItem(QString::fromStdString(device));
  ppsDevice_->setCurrentText(QString::fromStdString(settings_.ppsDevice));
  EnablePpsDevice();
}

void CPortDialog::EnablePpsDevice() {
  const bool on = ppsLine_->checkedId() == kPpsDeviceLine;
  ppsDevice_->setEnabled(on);
  ppsDevice_->setToolTip(on ? QString() : QStringLiteral("Greyed until \"Kernel PPS\" is chosen."));
}

void CPortDialog::EnableRateButtons() {
  const RateButtons rules = RateButtonsForType(typeCombo_->currentText().toStdString());
  // Greyed controls say why.
  const QString fixedRate = rules.ratesEnabled
                                ? QString()
                                : QStringLiteral("Greyed: the receiver type decides the rate (\"Search\" tries each family "
                                                 "at its own rates).");
  for (QAbstractButton* button : rates_->buttons()) {
    button->setEnabled(rules.ratesEnabled);
    button->setToolTip(fixedRate);
  }
  autoRestart_->setEnabled(rules.autoRestartEnabled);
  autoRestart_->setToolTip(rules.autoRestartEnabled
                               ? QString()
                               : QStringLiteral("Greyed: only an Oncore on \"Motorola Binary\" is set up again "
                                                "after a power interruption."));
  if (!rules.ratesEnabled) Check(rates_, rules.checkedIndex);
}

void CPortDialog::OnTypeChosen() {
  autoRestart_->setChecked(false);
  settings_.autoRestart = false;
  const RateButtons rules = RateButtonsForType(typeCombo_->currentText().toStdString());
  Check(rates_, rules.checkedIndex);
  EnableRateButtons();
}

void CPortDialog::OnPortChosen() {
  const QString port = portCombo_->currentText();
  addressGroup_->setVisible(port == kTcpIpPortName);
  simulatorGroup_->setVisible(port == kSimulatorPortName);
  replayGroup_->setVisible(port == kReplayPortName);
  const QString target = LinkTarget(port);
  portTarget_->setText(target.isEmpty() ? QString() : QStringLiteral("\u2192 ") + target);
  portTarget_->setVisible(!target.isEmpty());
}

// A virtual receiver speaks one protocol at one rate: the type and the rate
// follow the model chosen.
void CPortDialog::OnModelChosen() {
  const sim::VirtualReceiverModel* model = sim::FindVirtualReceiver(model_->currentData().toString().toStdString());
  if (model == nullptr) return;
  typeCombo_->setCurrentText(QString::fromUtf8(model->receiverType.data(), static_cast<int>(model->receiverType.size())));
  OnTypeChosen();
  const unsigned rate = sim::ListeningRate(*model);
  for (std::size_t i = 0; i < kPortRates.size(); ++i)
    if (kPortRates[i] == rate) Check(rates_, static_cast<int>(i));
}

// A capture is listened to, never commanded: the type is the one its bytes
// call for.
void CPortDialog::OnBrowseReplay() {
  const QString path = QFileDialog::getOpenFileName(this, "Capture to Replay", replayFile_->text());
  if (path.isEmpty()) return;
  replayFile_->setText(path);
  std::string error;
  if (const auto capture = sim::ReadCaptureFile(path.toStdString(), &error)) {
    const std::string_view type = sim::ReceiverTypeForCapture(capture->type);
    typeCombo_->setCurrentText(QString::fromUtf8(type.data(), static_cast<int>(type.size())));
    OnTypeChosen();
  } else {
    QMessageBox::warning(this, "Capture to Replay", QString::fromStdString(error));
  }
}

void CPortDialog::OnProbe() {
  const QString text = probeButton_->text();
  probeButton_->setText("WAIT!");
  // Drawn now: the probe holds the window until it ends.
  probeButton_->repaint();
  QApplication::setOverrideCursor(Qt::WaitCursor);
  const std::string probed = probePorts_ ? JoinPortList(probePorts_()) : std::string();
  QApplication::restoreOverrideCursor();
  probeButton_->setText(text);
  if (probed == settings_.portList) return;
  settings_.portList = probed;
  profile_.WriteString(kGpsInterfaceSection, "COM Ports", probed);
  // The port shown stays the dialog's own choice until OK.
  FillPortCombo(portCombo_->currentText());
}

bool CPortDialog::CheckAddress() {
  if (!addressGroup_->isVisible() || address_->text().isEmpty()) return true;
  if (ParseTcpAddress(address_->text().toStdString())) return true;
  auto* box = new QMessageBox(QMessageBox::Warning, "Illegal IP Address",
                              QString::fromStdString(IllegalAddressText(address_->text().toStdString())),
                              QMessageBox::Ok, this);
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->open();
  return false;
}

// A schedule that cannot be played is refused with the reason, and the
// dialog stays open to mend it.
bool CPortDialog::CheckFaults() {
  std::string reason;
  if (ParseFaultSchedule(faults_->text().toStdString(), &reason)) return true;
  auto* box = new QMessageBox(QMessageBox::Warning, "Fault Schedule",
                              QString::fromStdString("The simulator's fault schedule cannot be used:\n" + reason),
                              QMessageBox::Ok, this);
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->open();
  faults_->setFocus();
  return false;
}

int CPortDialog::exec() {
  settings_.Normalise(profile_, probePorts_);
  FillFromSettings();
  return CPersistentDialog::exec();
}

void CPortDialog::accept() {
  const QString port = portCombo_->currentText().trimmed();
  if (const std::string problem = PortChoiceProblem(port.toStdString()); !problem.empty()) {
    QMessageBox::warning(this, windowTitle(),
                         QString("The port \"%1\" cannot be used: %2.").arg(port, QString::fromStdString(problem)));
    portCombo_->setFocus();
    return;
  }
  const bool simulator = port == kSimulatorPortName;
  if (simulator && !CheckFaults()) return;
  // A server address that cannot be listened on keeps the dialog open.
  std::string gpsdHost = gpsdAddress_->text().trimmed().toStdString();
  if (gpsdHost.empty()) gpsdHost = GpsdListenAddress::kDefaultHost;
  if (gpsdGroup_->isChecked() && !ValidListenHost(gpsdHost)) {
    auto* box = new QMessageBox(QMessageBox::Warning, "gpsd Clients",
                                "\"" + QString::fromStdString(gpsdHost) +
                                    "\" is not an IP address.\n\nUse 127.0.0.1 to serve this computer only.",
                                QMessageBox::Ok, this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
    return;
  }
  gpsdSettings_.enabled = gpsdGroup_->isChecked();
  if (ValidListenHost(gpsdHost)) gpsdSettings_.address.host = gpsdHost;
  gpsdSettings_.address.port = static_cast<unsigned>(gpsdPort_->value());
  gpsdSettings_.Save(profile_);
  settings_.portName = port.toStdString();
  settings_.receiverTypeName = typeCombo_->currentText().toStdString();
  // The receiver is never asked on this type: the user says what it is.
  if (settings_.InterfaceType() == kMotorolaBinaryRxOnly) {
    COncoreIdDialog identify(profile_, this);
    if (identify.exec() == QDialog::Accepted) settings_.receiverSelection = identify.GetSelection();
  }
  settings_.rateIndex = Checked(rates_, 3);
  settings_.dataBitsIndex = Checked(dataBits_, 1);
  settings_.parityIndex = Checked(parity_, 0);
  settings_.stopBitsIndex = Checked(stopBits_, 0);
  settings_.handshakeIndex = Checked(handshake_, 0);
  settings_.ppsLineIndex = Checked(ppsLine_, 1);
  if (!ppsDevice_->currentText().isEmpty()) settings_.ppsDevice = ppsDevice_->currentText().toStdString();
  settings_.minimizeInit = minimizeInit_->isChecked();
  settings_.autoRestart = autoRestart_->isChecked();
  settings_.tcpAddress = address_->text().toStdString();
  if (!ParseTcpAddress(settings_.tcpAddress)) settings_.tcpAddress.clear();
  settings_.simulatorModel = model_->currentData().toString().toStdString();
  // Another port hides the field: a schedule there that cannot be read
  // leaves the stored one.
  if (ParseFaultSchedule(faults_->text().toStdString(), nullptr))
    settings_.simulatorFaults = faults_->text().trimmed().toStdString();
  settings_.replayFile = replayFile_->text().toStdString();
  settings_.replayFast = replayFast_->isChecked();
  std::vector<std::string> entries;
  // A typed port is listed too: the settings accept only a listed one.
  if (portCombo_->findText(port, Qt::MatchExactly | Qt::MatchCaseSensitive) < 0) portCombo_->addItem(port);
  for (int i = 0; i < portCombo_->count(); ++i) {
    std::string entry = portCombo_->itemText(i).toStdString();
    // The simulator and the replay are always offered; the stored list names
    // them only while chosen, because reading the settings accepts a port
    // only when the list names it.
    if ((entry == kSimulatorPortName || entry == kReplayPortName) && entry != settings_.portName) continue;
    entries.push_back(std::move(entry));
  }
  settings_.portList = JoinPortList(entries);
  settings_.Save(profile_);
  profile_.WriteString(kGpsInterfaceSection, "COM Ports", settings_.portList);
  StoreWeekRolloverCorrection(profile_, weekRollover_->isChecked());
  CPersistentDialog::accept();
}

void CPortDialog::SetInterfaceType(int type) {
  const auto name = ReceiverTypeName(type);
  if (!name || type == 5) return;
  settings_.receiverTypeName = std::string(*name);
  profile_.WriteString(kGpsInterfaceSection, "QOR Mode", settings_.receiverTypeName);
}

}  // namespace qor32
