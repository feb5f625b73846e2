#pragma once
// "Set PC Clock": when the PC clock is set from GPS time, the error limit,
// the two overrides and the maximum correction; it also shows the time of
// the last set and how many sets were done. Its page "Time Export" hands
// each second to an NTP daemon instead.

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QTabWidget>

#include "gui/PersistentDialog.h"
#include "timing/SyncSettings.h"
#include "timing/TimeExport.h"

namespace qor32 {

class CSyncClockDialog : public CPersistentDialog {
  Q_OBJECT

 public:
  static constexpr unsigned kTemplateId = 134;

  explicit CSyncClockDialog(IProfile& profile, QWidget* parent = nullptr);

  const SyncSettings& Settings() const { return settings_; }
  const TimeExportSettings& ExportSettings() const { return exportSettings_; }
  // Whether the last OK changed the mode or the limit, which starts the
  // count of clock resets anew.
  bool ResetCountOnApply() const { return resetCount_; }
  void SetLastSync(const QString& lastSyncText, const QString& resetCountText);

  int exec() override;
  void accept() override;

  QButtonGroup* Modes() const { return modes_; }
  QCheckBox* LimitBox() const { return limitOn_; }
  QLineEdit* LimitEdit() const { return limitMs_; }
  QCheckBox* MaxBox() const { return maxOn_; }
  QSpinBox* MaxQty() const { return maxQty_; }
  QComboBox* MaxUnits() const { return maxUnits_; }
  QLabel* LastSyncLabel() const { return lastSync_; }
  QLabel* ResetCountLabel() const { return resets_; }
  QTabWidget* Pages() const { return pages_; }
  QCheckBox* ShmBox() const { return shmOn_; }
  QSpinBox* ShmUnit() const { return shmUnit_; }
  QCheckBox* SocketBox() const { return socketOn_; }
  QLineEdit* SocketPath() const { return socketPath_; }
  // Shown while the clock is set and exported both at once.
  QLabel* FightWarning() const { return fightWarning_; }

 private:
  void Fill();
  void EnableMaximum();
  QWidget* BuildExportPage();
  void UpdateExportPage();

  IProfile& profile_;
  SyncSettings settings_;
  TimeExportSettings exportSettings_;
  bool resetCount_ = false;
  QButtonGroup* modes_;
  QCheckBox* limitOn_;
  QLineEdit* limitMs_;
  QCheckBox* overrideTraim_;
  QCheckBox* overrideIntegrity_;
  QCheckBox* maxOn_;
  QSpinBox* maxQty_;
  QComboBox* maxUnits_;
  QLabel* lastSync_;
  QLabel* resets_;
  QTabWidget* pages_;
  QCheckBox* shmOn_;
  QSpinBox* shmUnit_;
  QLabel* shmKey_;
  QCheckBox* socketOn_;
  QLineEdit* socketPath_;
  QLabel* fightWarning_;
};

}  // namespace qor32
