#pragma once
// "GPS Receiver Serial Port Settings": the port, the receiver type, the line
// settings, the 1PPS line and the start-up options. It keeps the link
// settings for the whole run and stores them in "GPS Interface".

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <functional>

#include "gui/PersistentDialog.h"
#include "link/PortSettings.h"

namespace qor32 {

class CPortDialog : public CPersistentDialog {
  Q_OBJECT

 public:
  static constexpr unsigned kTemplateId = 114;

  CPortDialog(IProfile& profile, PortSettings::PortProbe probePorts, QWidget* parent = nullptr);
  ~CPortDialog() override;  // stores the settings once more

  const PortSettings& Settings() const { return settings_; }
  // Finds the kernel PPS devices offered under "1 PPS Signal".
  void SetPpsProbe(PortSettings::PortProbe probePps);
  // Used by detection after a search: stores the type found.
  void SetInterfaceType(int type);

  int exec() override;
  void accept() override;

  // For tests: the controls as the user sees them.
  QComboBox* PortCombo() const { return portCombo_; }
  QComboBox* TypeCombo() const { return typeCombo_; }
  QAbstractButton* RateButton(int index) const { return rates_->button(index); }
  QCheckBox* AutoRestartBox() const { return autoRestart_; }
  QGroupBox* AddressGroup() const { return addressGroup_; }
  QLineEdit* AddressEdit() const { return address_; }
  QGroupBox* SimulatorGroup() const { return simulatorGroup_; }
  QComboBox* ModelCombo() const { return model_; }
  QLineEdit* FaultsEdit() const { return faults_; }
  QGroupBox* ReplayGroup() const { return replayGroup_; }
  QLineEdit* ReplayFileEdit() const { return replayFile_; }
  QCheckBox* ReplayFastBox() const { return replayFast_; }
  QAbstractButton* PpsLineButton(int index) const { return ppsLine_->button(index); }
  QComboBox* PpsDeviceCombo() const { return ppsDevice_; }

 private:
  void FillFromSettings();
  void FillPortCombo();
  void FillPpsDevices();
  void OnTypeChosen();
  void EnableRateButtons();
  void OnProbe();
  void OnPortChosen();
  void OnModelChosen();
  void OnBrowseReplay();
  bool CheckAddress();
  bool CheckFaults();

  IProfile& profile_;
  PortSettings::PortProbe probePorts_;
  PortSettings settings_;

  QComboBox* portCombo_;
  QPushButton* probeButton_;
  QComboBox* typeCombo_;
  QButtonGroup* rates_;
  QButtonGroup* dataBits_;
  QButtonGroup* parity_;
  QButtonGroup* stopBits_;
  QButtonGroup* handshake_;
  QButtonGroup* ppsLine_;
  PortSettings::PortProbe probePps_;
  QComboBox* ppsDevice_;
  QCheckBox* minimizeInit_;
  QCheckBox* autoRestart_;
  QGroupBox* addressGroup_;
  QLineEdit* address_;
  // The port "Simulator": which virtual receiver. The port "Replay": which
  // capture, and how fast.
  QGroupBox* simulatorGroup_;
  QComboBox* model_;
  QLineEdit* faults_;  // its fault schedule
  QGroupBox* replayGroup_;
  QLineEdit* replayFile_;
  QCheckBox* replayFast_;
};

}  // namespace qor32
