#pragma once
// "Averaging Parameters": the filter limits and DOP weights of the position
// averaging, and the live counters, lock state, time accuracy estimate and
// error terms of the navigation engine. The buttons beside the counters act
// at once; the limits, weights and check boxes are taken over by OK.
//
// The dialog never touches the engine itself: it shows the reports the
// engine hands out and passes its actions to the action handler, which runs
// them on the engine thread.

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <functional>

#include "gui/PersistentDialog.h"
#include "model/NavigationReport.h"

class QMessageBox;

namespace qor32 {

class CGpsNav;

class CAveragingDialog : public CPersistentDialog {
  Q_OBJECT

 public:
  static constexpr unsigned kTemplateId = 129;
  using Action = std::function<void(CGpsNav&)>;
  using ActionHandler = std::function<void(Action)>;

  explicit CAveragingDialog(IProfile& profile, QWidget* parent = nullptr);

  void SetActionHandler(ActionHandler handler) { actions_ = std::move(handler); }
  // Fills every control from a report, before each opening.
  void Prepare(const NavigationReport& report);
  // A newer report while open: the counters and texts follow, what the user
  // is editing stays.
  void ShowReport(const NavigationReport& report);
  void accept() override;

  // What OK took over.
  const AveragingSettings& Settings() const { return settings_; }

  // For tests: the controls as the user sees them.
  QLineEdit* PositionLimitEdit() const { return positionLimit_; }
  QLineEdit* RmsLimitEdit() const { return rmsLimit_; }
  QLineEdit* TimingLimitEdit() const { return timingLimit_; }
  QLineEdit* WeightEdit(int which) const { return weights_[which]; }  // 0 H, 1 V, 2 T
  QCheckBox* DopWeightingBox() const { return useDop_; }
  QCheckBox* RestartOnUnlockBox() const { return restartOnUnlock_; }
  QCheckBox* ContinueBox() const { return continueOnRestart_; }
  QLabel* PositionCount() const { return positionCount_; }
  QLabel* RmsCount() const { return rmsCount_; }
  QLabel* TimingCount() const { return timingCount_; }
  QLabel* UnlockCount() const { return unlockCount_; }
  QLabel* LockedSince() const { return lockedSince_; }
  QLabel* Tsigma() const { return tsigma_; }
  QPlainTextEdit* ErrorTerms() const { return errorTerms_; }
  QPushButton* ResetButton(int control) const;  // 1056, 1054, 1052, 1049, 1132
  QPushButton* DefaultsButton() const { return defaults_; }
  // The warning of the last refused OK while it is open, else null.
  QMessageBox* Warning() const;

 private:
  void ShowDopLock();
  void FillSettings(const AveragingSettings& settings, bool dopLocked);
  void Run(Action action);
  bool TakeSettings();

  AveragingSettings settings_;
  bool dopLocked_ = false;
  ActionHandler actions_;

  QLineEdit* positionLimit_;
  QLineEdit* rmsLimit_;
  QLineEdit* timingLimit_;
  QLineEdit* weights_[3];
  QCheckBox* useDop_;
  QCheckBox* restartOnUnlock_;
  QCheckBox* continueOnRestart_;
  QLabel* positionCount_;
  QLabel* rmsCount_;
  QLabel* timingCount_;
  QLabel* unlockCount_;
  QLabel* lockedSince_;
  QLabel* tsigma_;
  QPlainTextEdit* errorTerms_;
  QPushButton* resetPosition_;
  QPushButton* resetRms_;
  QPushButton* resetTiming_;
  QPushButton* resetUnlock_;
  QPushButton* resetAll_;
  QPushButton* defaults_;
  QPointer<QMessageBox> warning_;
};

}  // namespace qor32
