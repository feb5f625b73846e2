#pragma once
// "GPS Receiver Serial Port Settings": the port, the receiver type, the line
// settings, the 1PPS line and the start-up options. It keeps the link
// settings for the whole run and stores them in "GPS Interface"; and the
// gpsd server that lets other programs watch the receiver ("gpsd Server").

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <functional>

#include "gpsd/GpsdFeed.h"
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
  const GpsdServerSettings& GpsdSettings() const { return gpsdSettings_; }
  // Finds the kernel PPS devices offered under "1 PPS Signal".
  void SetPpsProbe(PortSettings::PortProbe probePps);
  // Used by detection after a search: stores the type found.
  void SetInterfaceType(int type);

  int exec() override;
  void accept() override;

  // For tests: the controls as the user sees them.
  QComboBox* PortCombo() const { return portCombo_; }
  QPushButton* ProbeButton() const { return probeButton_; }
  QLabel* PortTargetLabel() const { return portTarget_; }
  QComboBox* TypeCombo() const { return typeCombo_; }
  QAbstractButton* RateButton(int index) const { return rates_->button(index); }
  QCheckBox* AutoRestartBox() const { return autoRestart_; }
  QCheckBox* WeekRolloverBox() const { return weekRollover_; }
  // "Correct GPS week rollover" as the last OK left it.
  bool CorrectWeekRollover() const { return weekRollover_->isChecked(); }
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
  QGroupBox* GpsdGroup() const { return gpsdGroup_; }
  QLineEdit* GpsdAddressEdit() const { return gpsdAddress_; }
  QSpinBox* GpsdPortSpin() const { return gpsdPort_; }
  QLabel* GpsdNote() const { return gpsdNote_; }

 private:
  void FillFromSettings();
  // The ports found, with chosen shown (added when it is not among them).
  void FillPortCombo(const QString& chosen);
  void FillPpsDevices();
  void OnTypeChosen();
  void EnablePpsDevice();
  void EnableRateButtons();
  void OnProbe();
  void OnPortChosen();
  void OnModelChosen();
  void OnBrowseReplay();
  bool CheckAddress();
  QGroupBox* BuildGpsdGroup();
  void UpdateGpsdNote();
  bool CheckFaults();

  IProfile& profile_;
  PortSettings::PortProbe probePorts_;
  PortSettings settings_;

  QComboBox* portCombo_;
  QLabel* portTarget_;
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
  QCheckBox* weekRollover_;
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
  // The gpsd server: on or off, where it listens, and what that exposes.
  GpsdServerSettings gpsdSettings_;
  QGroupBox* gpsdGroup_;
  QLineEdit* gpsdAddress_;
  QSpinBox* gpsdPort_;
  QLabel* gpsdNote_;
};

}  // namespace qor32
