#include "gui/TimingDialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QTest>

#include "model/InterfaceType.h"
#include "gui/CoaxDelayCalculator.h"
#include "support/MemoryProfile.h"
#include "GuiTestSupport.h"

namespace qor32 {
namespace {

// What a user does: replaces the text, then (unless told not to) leaves the
// edit, and lets the dialog run the check that posted.
void Type(QLineEdit* edit, const QString& text, bool leave = true) {
  edit->selectAll();
  QTest::keyClicks(edit, text);
  if (leave) emit edit->editingFinished();
  QCoreApplication::processEvents();
}

QString Shown(CTimingDialog& dialog, TimingField field) { return dialog.Edit(field)->text(); }

// A dialog shown for an 8-channel receiver with T-RAIM.
struct OpenDialog {
  explicit OpenDialog(test::MemoryProfile& profile, TimingReceiver receiver = {2, 8, true})
      : dialog(profile) {
    dialog.SetReceiver(receiver);
    dialog.Prepare();
    dialog.show();
  }
  ~OpenDialog() {
    if (QMessageBox* box = dialog.Warning()) box->close();
  }
  CTimingDialog dialog;
};

TEST(TimingDialog, TheTotalsFollowWhatIsTypedOnceTheEditIsLeft) {
  test::MemoryProfile profile;
  OpenDialog open(profile);
  CTimingDialog& dialog = open.dialog;
  EXPECT_EQ(dialog.NegativeTotal()->text(), "0");  // no offset reads 0 = 1000000
  EXPECT_EQ(dialog.PositiveTotal()->text(), "1000000");
  EXPECT_EQ(dialog.UtcCorrection()->text(), "37");

  Type(dialog.Edit(kFineField), "150");
  EXPECT_EQ(dialog.NegativeTotal()->text(), "-999850");
  EXPECT_EQ(dialog.PositiveTotal()->text(), "150");
  Type(dialog.Edit(kFineField), "-5");  // never before millisecond 0
  EXPECT_EQ(Shown(dialog, kFineField), "0.000");
  Type(dialog.Edit(kEpochField), "3");
  Type(dialog.Edit(kFineField), "-5");  // borrows a millisecond instead
  EXPECT_EQ(Shown(dialog, kEpochField), "2");
  EXPECT_EQ(Shown(dialog, kFineField), "995.000");
  Type(dialog.Edit(kExtraEarlyField), "0.2509");
  EXPECT_EQ(Shown(dialog, kExtraEarlyField), "0.250");
  EXPECT_EQ(dialog.PositiveTotal()->text(), "2994.75");
  Type(dialog.Edit(kAntennaDelayField), "154.29");
  Type(dialog.Edit(kMeasurementDelayField), "10");
  EXPECT_EQ(Shown(dialog, kAntennaDelayField), "154.2");
  EXPECT_EQ(dialog.UtcCorrection()->text(), "201");
  Type(dialog.Edit(kTraimLimitField), "449");
  EXPECT_EQ(Shown(dialog, kTraimLimitField), "400.0");
  Type(dialog.Edit(kTraimLimitField), "450");
  EXPECT_EQ(Shown(dialog, kTraimLimitField), "500.0");
  dialog.grab().save(test::ArtifactPath("qor32-timing-dialog.png"));
  EXPECT_EQ(dialog.Warning(), nullptr);
  EXPECT_TRUE(profile.ValueNames(kTimingSection).empty());  // nothing stored before OK
}

TEST(TimingDialog, TheArrowsStepFromWhatWasTypedEvenBeforeTheEditWasLeft) {
  test::MemoryProfile profile;
  OpenDialog open(profile);
  CTimingDialog& dialog = open.dialog;
  Type(dialog.Edit(kEpochField), "3");
  Type(dialog.Edit(kFineField), "999.999", false);
  dialog.Arrow(CTimingDialog::kFineArrows, +1)->click();
  EXPECT_EQ(Shown(dialog, kEpochField), "4");
  EXPECT_EQ(Shown(dialog, kFineField), "0.000");
  EXPECT_EQ(dialog.PositiveTotal()->text(), "4000");
  dialog.Arrow(CTimingDialog::kFineArrows, -1)->click();
  EXPECT_EQ(Shown(dialog, kEpochField), "3");
  EXPECT_EQ(Shown(dialog, kFineField), "999.999");
  dialog.Arrow(CTimingDialog::kEpochArrows, +1)->click();
  EXPECT_EQ(Shown(dialog, kEpochField), "4");
  dialog.Arrow(CTimingDialog::kExtraEarlyArrows, -1)->click();
  EXPECT_EQ(Shown(dialog, kExtraEarlyField), "0.000");
  dialog.Arrow(CTimingDialog::kExtraEarlyArrows, +1)->click();
  EXPECT_EQ(Shown(dialog, kExtraEarlyField), "0.001");
  EXPECT_EQ(dialog.NegativeTotal()->text(), "-995000.002");

  dialog.ResetExtraEarlyButton()->click();
  EXPECT_EQ(Shown(dialog, kExtraEarlyField), "0.000");
  EXPECT_EQ(Shown(dialog, kEpochField), "4");
  dialog.ResetOffsetButton()->click();
  EXPECT_EQ(Shown(dialog, kEpochField), "0");
  EXPECT_EQ(Shown(dialog, kFineField), "0.000");
}

TEST(TimingDialog, AValueOutOfRangeWarnsAndOkStoresNothing) {
  test::MemoryProfile profile;
  OpenDialog open(profile);
  CTimingDialog& dialog = open.dialog;
  Type(dialog.Edit(kEpochField), "1000");
  ASSERT_NE(dialog.Warning(), nullptr);
  EXPECT_EQ(dialog.Warning()->text(), "Enter a whole number between 0 and 999.");
  dialog.Warning()->grab().save(test::ArtifactPath("qor32-timing-warning.png"));
  dialog.OkButton()->click();
  QCoreApplication::processEvents();
  EXPECT_TRUE(dialog.isVisible());
  EXPECT_TRUE(profile.ValueNames(kTimingSection).empty());
  EXPECT_EQ(dialog.Parameters().epochMs, 0);

  Type(dialog.Edit(kEpochField), "12");
  EXPECT_EQ(dialog.Parameters().epochMs, 12);
  Type(dialog.Edit(kAntennaDelayField), "abc");
  ASSERT_NE(dialog.Warning(), nullptr);
  EXPECT_EQ(dialog.Warning()->text(), "Enter a number between 0 and 20000.");
  Type(dialog.Edit(kFineField), "5");
  EXPECT_EQ(dialog.Parameters().fineUs, 0);  // nothing is taken while one value is wrong
}

TEST(TimingDialog, APressOnCancelDropsThePendingCheckAndCancelRestores) {
  test::MemoryProfile profile;
  TimingParameters stored;
  stored.epochMs = 7;
  stored.killPpsOnFail = true;
  stored.Save(profile);
  OpenDialog open(profile);
  CTimingDialog& dialog = open.dialog;
  Type(dialog.Edit(kFineField), "12.5");
  dialog.KillPpsBox()->setChecked(false);
  dialog.DefaultsButton()->click();

  dialog.Edit(kAntennaDelayField)->selectAll();
  QTest::keyClicks(dialog.Edit(kAntennaDelayField), "abc");
  emit dialog.Edit(kAntennaDelayField)->editingFinished();  // the focus goes to Cancel ...
  QTest::mousePress(dialog.CancelButton(), Qt::LeftButton);   // ... on its press
  QCoreApplication::processEvents();
  EXPECT_EQ(dialog.Warning(), nullptr);
  QTest::mouseRelease(dialog.CancelButton(), Qt::LeftButton);
  EXPECT_FALSE(dialog.isVisible());
  EXPECT_EQ(dialog.result(), QDialog::Rejected);
  EXPECT_EQ(dialog.Parameters(), stored);
  EXPECT_EQ(Shown(dialog, kEpochField), "7");
  EXPECT_EQ(Shown(dialog, kAntennaDelayField), "0.0");
  EXPECT_EQ(profile.GetString(kTimingSection, "Rx Delay", ""), "37.0");

  // Without the press the same check does warn.
  dialog.Prepare();
  dialog.show();
  Type(dialog.Edit(kAntennaDelayField), "abc");
  EXPECT_NE(dialog.Warning(), nullptr);
}

TEST(TimingDialog, OkStoresTheValuesAndGivesTheEngineItsNumbers) {
  test::MemoryProfile profile;
  {
    OpenDialog open(profile, {2, 3, false});
    CTimingDialog& dialog = open.dialog;
    dialog.DefaultsButton()->click();
    EXPECT_EQ(Shown(dialog, kReceiverDelayField), "53.0");  // M12 class
    Type(dialog.Edit(kEpochField), "1");
    Type(dialog.Edit(kFineField), "234.568");
    Type(dialog.Edit(kAntennaDelayField), "100", false);  // OK takes it as it stands
    dialog.KillPpsBox()->setChecked(true);
    dialog.OkButton()->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    const TimingCommandValues values = dialog.CommandValues();
    EXPECT_DOUBLE_EQ(values.offsetUs, 1234.568);
    EXPECT_EQ(values.offsetNs, 1234568u);
    EXPECT_EQ(values.coarseMs, 1);
    EXPECT_EQ(values.fineNs, 234568u);
    EXPECT_EQ(values.cableDelayNs, 153u);
    EXPECT_EQ(values.traimLimit100Ns, 5);
    EXPECT_TRUE(values.killPpsOnFail);
  }
  const char* s = kTimingSection;
  EXPECT_EQ(profile.GetInt(s, "Epoch", -1), 1);
  EXPECT_EQ(profile.GetString(s, "1pps Delay", ""), "234.568");
  EXPECT_EQ(profile.GetString(s, "Antenna Cable Delay", ""), "100.0");
  EXPECT_EQ(profile.GetString(s, "Measurement Cable Delay", ""), "0.0");
  EXPECT_EQ(profile.GetString(s, "Rx Delay", ""), "53.0");
  EXPECT_EQ(profile.GetString(s, "Extra Delay", ""), "0.000");
  EXPECT_EQ(profile.GetString(s, "T-Raim", ""), "500.0");
  EXPECT_EQ(profile.GetInt(s, "T-Raim Conditioned 1pps", -1), 1);
  EXPECT_FALSE(profile.GetString("Dialog 131 size", "Rect", "").empty());

  CTimingDialog again(profile);
  EXPECT_EQ(again.PositiveTotal()->text(), "1234.568");
  EXPECT_EQ(again.UtcCorrection()->text(), "153");
}

TEST(TimingDialog, TheReceiverDecidesWhichControlsMayChange) {
  test::MemoryProfile profile;
  TimingParameters stored;
  stored.killPpsOnFail = true;
  stored.Save(profile);
  OpenDialog open(profile, {kGarminNmea, 12, false});
  CTimingDialog& dialog = open.dialog;
  EXPECT_FALSE(dialog.OkButton()->isEnabled());
  // Each greyed control says why.
  EXPECT_TRUE(dialog.OkButton()->toolTip().contains("takes no timing commands"));
  EXPECT_FALSE(dialog.Edit(kTraimLimitField)->isEnabled());
  EXPECT_TRUE(dialog.Edit(kTraimLimitField)->isReadOnly());
  EXPECT_EQ(dialog.Edit(kTraimLimitField)->toolTip(), "The receiver has no T-RAIM.");
  EXPECT_FALSE(dialog.KillPpsBox()->isEnabled());
  EXPECT_FALSE(dialog.KillPpsBox()->toolTip().isEmpty());
  EXPECT_FALSE(dialog.KillPpsBox()->isChecked());
  dialog.grab().save(test::ArtifactPath("qor32-timing-dialog-no-traim.png"));
  dialog.reject();
  EXPECT_TRUE(dialog.Parameters().killPpsOnFail);  // Cancel gives back what was there

  dialog.SetReceiver({kMotorolaBinary, 8, true});
  dialog.Prepare();
  EXPECT_TRUE(dialog.OkButton()->isEnabled());
  EXPECT_TRUE(dialog.OkButton()->toolTip().isEmpty());
  EXPECT_TRUE(dialog.Edit(kTraimLimitField)->isEnabled());
  EXPECT_TRUE(dialog.KillPpsBox()->isChecked());
}

TEST(TimingDialog, TheCalculatorGivesTheCableDelay) {
  test::MemoryProfile profile;
  OpenDialog open(profile);
  CTimingDialog& dialog = open.dialog;
  std::string section;
  dialog.SetCalculatorRunner([&](CCoaxDelayCalculator& calculator) {
    section = calculator.CablesSection();
    calculator.show();
    Type(calculator.LengthEdit(0), "100");
    calculator.VelocityCombo(0)->setCurrentIndex(calculator.VelocityCombo(0)->findText("RG-58A/U"));
    emit calculator.VelocityCombo(0)->activated(calculator.VelocityCombo(0)->currentIndex());
    Type(calculator.LengthEdit(1), "30");
    calculator.UnitCombo(1)->setCurrentIndex(calculator.UnitCombo(1)->findText("Meters"));
    QCoreApplication::processEvents();
    EXPECT_EQ(calculator.DelayEdit(0)->text(), "154.2");
    EXPECT_EQ(calculator.DelayEdit(1)->text(), "151.5");  // 30 m of the default 0.66
    EXPECT_EQ(calculator.TotalEdit()->text(), "305.7");
    calculator.grab().save(test::ArtifactPath("qor32-coax-calculator.png"));
    calculator.accept();
    return calculator.result();
  });
  dialog.CoaxButton(kAntennaDelayField)->click();
  EXPECT_EQ(section, kAntennaCoaxSection);
  EXPECT_EQ(Shown(dialog, kAntennaDelayField), "305.7");
  EXPECT_EQ(dialog.UtcCorrection()->text(), "342");
  EXPECT_EQ(profile.GetString(kAntennaCoaxSection, "dLength_1", ""), "100.0");
  EXPECT_EQ(profile.GetString(kAntennaCoaxSection, "VelocityFactor_1", ""), "RG-58A/U");
  EXPECT_EQ(profile.GetString(kAntennaCoaxSection, "Dimension_2", ""), "Meters");

  dialog.SetCalculatorRunner([&](CCoaxDelayCalculator& calculator) {
    section = calculator.CablesSection();
    calculator.reject();
    return calculator.result();
  });
  dialog.CoaxButton(kMeasurementDelayField)->click();
  EXPECT_EQ(section, kMeasurementCoaxSection);
  EXPECT_EQ(Shown(dialog, kMeasurementDelayField), "0.0");
}

TEST(CoaxDelayCalculator, AnUnknownVelocityWarnsAndOkStoresNothing) {
  test::MemoryProfile profile;
  CCoaxDelayCalculator calculator(profile);
  EXPECT_EQ(calculator.CablesSection(), kCoaxSection);
  EXPECT_EQ(calculator.UnitCombo(0)->currentText(), "Feet");
  EXPECT_EQ(calculator.VelocityCombo(0)->currentText(), "0.66");
  EXPECT_EQ(calculator.TotalEdit()->text(), "0.0");
  calculator.show();
  Type(calculator.LengthEdit(0), "10");
  calculator.UnitCombo(0)->setCurrentIndex(1);
  Type(calculator.VelocityCombo(0)->lineEdit(), "RG-8X/Marine");
  EXPECT_EQ(calculator.DelayEdit(0)->text(), "47.6");  // 10 / (0.70 x 0.3)

  Type(calculator.VelocityCombo(1)->lineEdit(), "RG-999");
  ASSERT_NE(calculator.Warning(), nullptr);
  EXPECT_EQ(calculator.Warning()->text(), "Enter a name in the list or a number between 0.0 and 1.0");
  calculator.accept();
  EXPECT_TRUE(calculator.isVisible());
  EXPECT_TRUE(profile.ValueNames(kCoaxSection).empty());
  calculator.Warning()->close();

  Type(calculator.LengthEdit(1), "100001");
  ASSERT_NE(calculator.Warning(), nullptr);
  EXPECT_EQ(calculator.Warning()->text(), "Enter a number between 0 and 100000.");
  calculator.Warning()->close();
}

}  // namespace
}  // namespace qor32
