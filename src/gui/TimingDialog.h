#pragma once
// "Timing Setup": the late epoch offset of the 1PPS edge, the delays that
// make it early, and the T-RAIM alarm. The view keeps one for the whole run;
// its values reach the settings store only through OK, and the view then
// hands CommandValues() to the engine.

#include <QAbstractButton>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <functional>
#include <map>
#include <vector>

#include "gui/PersistentDialog.h"
#include "timing/TimingParameters.h"

class QMessageBox;

namespace qor32 {

class CCoaxDelayCalculator;

class CTimingDialog : public CPersistentDialog {
  Q_OBJECT

 public:
  static constexpr unsigned kTemplateId = 131;
  // The arrows beside the offsets, numbered as their controls are.
  static constexpr int kEpochArrows = 1086;
  static constexpr int kFineArrows = 1087;
  static constexpr int kExtraEarlyArrows = 1088;

  explicit CTimingDialog(IProfile& profile, QWidget* parent = nullptr);

  // The receiver the next opening is for.
  void SetReceiver(const TimingReceiver& receiver) { receiver_ = receiver; }
  // Keeps the values for Cancel and fits the controls to the receiver;
  // exec() runs it first.
  void Prepare();
  int exec() override;
  void accept() override;
  void reject() override;
  void done(int result) override;

  const TimingParameters& Parameters() const { return values_; }
  TimingTotals Totals() const { return values_.Totals(); }
  TimingCommandValues CommandValues() const { return CommandValuesOf(values_); }

  // Runs a calculator the "?" buttons made and returns its result code; the
  // default runs it modally. Tests stand in for the user here.
  using CalculatorRunner = std::function<int(CCoaxDelayCalculator&)>;
  void SetCalculatorRunner(CalculatorRunner runner) { runCalculator_ = std::move(runner); }

  // For tests: the controls as the user sees them.
  QLineEdit* Edit(TimingField field) const { return edits_.at(field); }
  QAbstractButton* Arrow(int arrowsId, int step) const;
  QLabel* NegativeTotal() const { return negativeTotal_; }
  QLabel* PositiveTotal() const { return positiveTotal_; }
  QLabel* UtcCorrection() const { return utcCorrection_; }
  QCheckBox* KillPpsBox() const { return killPps_; }
  QPushButton* OkButton() const { return ok_; }
  QPushButton* CancelButton() const { return cancel_; }
  QPushButton* DefaultsButton() const { return defaults_; }
  QPushButton* ResetOffsetButton() const { return resetOffset_; }
  QPushButton* ResetExtraEarlyButton() const { return resetExtra_; }
  QPushButton* CoaxButton(TimingField cable) const;
  // The warning of the last failed check while it is open, else null.
  QMessageBox* Warning() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Show();
  bool TakeValues();
  // Takes the values and applies the follow-up of leaving each field.
  bool CheckFields(const std::vector<TimingField>& fields);
  // Checks now what the user typed and has not been checked yet.
  bool CommitTypedValues();
  void PostCheck(TimingField field);
  void OnArrow(int arrowsId, int step);
  void OnChange(TimingParameters (*change)(TimingParameters));
  void OnDefaults();
  void OnCoaxCalculator(TimingField cable);
  void Warn(const QString& text, QLineEdit* edit);

  IProfile& profile_;
  TimingReceiver receiver_;
  TimingParameters values_;
  TimingParameters valuesAtOpening_;
  CalculatorRunner runCalculator_;

  std::map<TimingField, QLineEdit*> edits_;
  std::map<std::pair<int, int>, QAbstractButton*> arrows_;
  QLabel* negativeTotal_;
  QLabel* positiveTotal_;
  QLabel* utcCorrection_;
  QCheckBox* killPps_;
  // Why OK is greyed, under the fields.
  QLabel* why_ = nullptr;
  QPushButton* ok_;
  QPushButton* cancel_;
  QPushButton* defaults_;
  QPushButton* resetOffset_;
  QPushButton* resetExtra_;
  QPushButton* antennaCoax_;
  QPushButton* measurementCoax_;
  QPointer<QMessageBox> warning_;
  // A check posted before this changed is dropped: a press on Cancel, a
  // close, or a check run at once makes it pointless.
  unsigned checkGeneration_ = 0;
};

}  // namespace qor32
