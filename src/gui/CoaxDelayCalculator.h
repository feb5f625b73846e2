#pragma once
// "Coax Delay Calculator": two cables, each a length, a unit and a velocity
// factor (a number or a cable name), and the delay they give. Each "?" of the
// Timing Setup opens one for its own cable, kept in a section of its own.

#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <array>
#include <string>

#include "gui/PersistentDialog.h"
#include "timing/CoaxDelay.h"

class QMessageBox;

namespace qor32 {

class CCoaxDelayCalculator : public CPersistentDialog {
  Q_OBJECT

 public:
  static constexpr unsigned kTemplateId = 132;

  // An empty cablesSection keeps the cables in "Coax Calculator".
  CCoaxDelayCalculator(IProfile& profile, const std::string& cablesSection = {},
                       QWidget* parent = nullptr);

  const std::string& CablesSection() const { return cablesSection_; }
  const CoaxCables& Cables() const { return cables_; }
  double TotalNs() const { return cables_.TotalNs(); }

  void accept() override;
  void done(int result) override;

  // For tests: the controls as the user sees them; line is 0 or 1.
  QLineEdit* LengthEdit(int line) const { return rows_[line].length; }
  QComboBox* UnitCombo(int line) const { return rows_[line].unit; }
  QComboBox* VelocityCombo(int line) const { return rows_[line].velocity; }
  QLineEdit* DelayEdit(int line) const { return rows_[line].delay; }
  QLineEdit* TotalEdit() const { return total_; }
  QPushButton* CancelButton() const { return cancel_; }
  // The warning of the last failed check while it is open, else null.
  QMessageBox* Warning() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct Row {
    QLineEdit* length = nullptr;
    QComboBox* unit = nullptr;
    QComboBox* velocity = nullptr;
    QLineEdit* delay = nullptr;
  };

  void Show();
  bool TakeValues();
  void PostCheck();
  void Warn(const QString& text, QWidget* control);

  IProfile& profile_;
  std::string cablesSection_;
  CoaxCables cables_;
  std::array<Row, 2> rows_;
  QLineEdit* total_;
  QPushButton* cancel_;
  QPointer<QMessageBox> warning_;
  // A check posted before this changed is dropped: a press on Cancel, a
  // close or an OK makes the checks the lost focus posted pointless.
  unsigned checkGeneration_ = 0;
};

}  // namespace qor32
