// The "Averaging Parameters" and "Set Reference Location" dialogs, and the
// menu commands that reach the navigation engine through them.
#include <QApplication>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

#include "GuiTestSupport.h"
#include "engine/ReceiverEngine.h"
#include "gui/AveragingDialog.h"
#include "gui/MainFrame.h"
#include "gui/MenuCommands.h"
#include "gui/Qor32Doc.h"
#include "gui/Qor32View.h"
#include "gui/ReferencePositionDialog.h"
#include "nav/GeoidTable.h"
#include "nav/GpsNav.h"
#include "platform/qt/QtProfile.h"
#include "support/FakeClock.h"
#include "support/MemoryProfile.h"

namespace qor32 {
namespace {

QString Q(const char* text) { return QString::fromUtf8(text); }

void Type(QLineEdit* edit, const QString& text, bool leave = true) {
  edit->setFocus();
  edit->selectAll();
  QTest::keyClicks(edit, text);
  if (leave) emit edit->editingFinished();
  QCoreApplication::processEvents();
}

// --- Averaging Parameters ----------------------------------------------------

// The dialog with its actions run at once on an engine of its own.
struct AveragingRig {
  AveragingRig() : nav(profile), dialog(profile) {
    dialog.SetActionHandler([this](CAveragingDialog::Action action) {
      ++actions;
      action(nav);
    });
    nav.SetReferenceLocation({52.91032, 6.86668, 86.2, 40.7}, true);
    nav.Inputs().SetTrackedSatellites(8);
    nav.UpdateLockState(0, std::chrono::sys_days(std::chrono::year(2026) / 11 / 30));
    nav.Inputs().SetFixDimension(3);
    for (int i = 0; i < 12; ++i) nav.UpdatePosition(52.9103 + i * 1e-6, 6.8667, 85.5, 40.0, 0);
    nav.Inputs().SetFixDimension(2);
    nav.UpdatePosition(52.9103, 6.8667, 85.5, 40.0, 0);
    dialog.Prepare(nav.MakeReport());
    dialog.show();
  }
  ~AveragingRig() {
    if (QMessageBox* box = dialog.Warning()) box->close();
  }
  test::MemoryProfile profile;
  CGpsNav nav;
  CAveragingDialog dialog;
  int actions = 0;
};

TEST(AveragingDialog, ShowsTheEngineAndItsResetsActAtOnce) {
  AveragingRig rig;
  CAveragingDialog& dialog = rig.dialog;
  EXPECT_EQ(dialog.PositionCount()->text(), Q("13/12"));
  EXPECT_EQ(dialog.RmsCount()->text(), Q("13"));
  EXPECT_EQ(dialog.TimingCount()->text(), Q("13"));
  EXPECT_EQ(dialog.LockedSince()->text(), Q("30Nov26 00:00:00 UTC"));
  EXPECT_EQ(dialog.Tsigma()->text(), Q("Tsigma 667 nsec (max 667, average 667, min 667)"));
  EXPECT_TRUE(dialog.ErrorTerms()->toPlainText().startsWith(Q("\t\tLatitude\tLongitude")));
  EXPECT_EQ(dialog.ErrorTerms()->toPlainText().count(QLatin1Char('\n')), 6);
  EXPECT_EQ(dialog.PositionLimitEdit()->text(), Q("28800"));
  EXPECT_EQ(dialog.WeightEdit(1)->text(), Q("2.0"));
  EXPECT_TRUE(dialog.DopWeightingBox()->isChecked());
  QCoreApplication::processEvents();
  dialog.grab().save(test::ArtifactPath(Q("qor32-averaging-dialog.png")));

  dialog.ResetButton(1054)->click();
  EXPECT_EQ(dialog.RmsCount()->text(), Q("0"));
  EXPECT_EQ(rig.nav.RmsCount(), 0);
  EXPECT_EQ(rig.nav.PositionCount(), 13);
  dialog.ResetButton(1132)->click();
  EXPECT_EQ(dialog.PositionCount()->text(), Q("0"));
  EXPECT_EQ(rig.nav.PositionCount(), 0);
  EXPECT_EQ(rig.nav.TimingCount(), 0);
  dialog.RestartOnUnlockBox()->click();
  EXPECT_FALSE(rig.nav.Settings().restartOnUnlock);

  // A newer report while open moves the counters, not what is being typed.
  Type(dialog.PositionLimitEdit(), Q("3600"), false);
  rig.nav.UpdatePosition(52.9103, 6.8667, 85.5, 40.0, 0);
  dialog.ShowReport(rig.nav.MakeReport());
  EXPECT_EQ(dialog.PositionCount()->text(), Q("1/0"));
  EXPECT_EQ(dialog.PositionLimitEdit()->text(), Q("3600"));
}

TEST(AveragingDialog, OkRefusesLimitsBelowOneAndWeightsAboveTen) {
  struct Case {
    QLineEdit* (CAveragingDialog::*edit)() const;
    const char* text;
    const char* message;
  };
  const Case cases[] = {
      {&CAveragingDialog::PositionLimitEdit, "0", "Please enter a number between 1 and 999999."},
      {&CAveragingDialog::RmsLimitEdit, "-5", "Please enter a number between 1 and 999999."},
      {&CAveragingDialog::TimingLimitEdit, "0.5", "Please enter a number between 1 and 999999."},
      {&CAveragingDialog::PositionLimitEdit, "abc", "Please enter a number between 1 and 999999."},
  };
  for (const auto& c : cases) {
    AveragingRig rig;
    Type((rig.dialog.*c.edit)(), Q(c.text));
    rig.dialog.accept();
    ASSERT_NE(rig.dialog.Warning(), nullptr) << c.text;
    EXPECT_EQ(rig.dialog.Warning()->text(), Q(c.message));
    EXPECT_TRUE(rig.dialog.isVisible());
    EXPECT_EQ(rig.nav.Settings(), AveragingSettings{});
    EXPECT_FALSE(rig.profile.Has(kAveragingSection, "Use DOP Weighting"));
  }
  AveragingRig rig;
  Type(rig.dialog.WeightEdit(2), Q("10.5"));
  rig.dialog.accept();
  ASSERT_NE(rig.dialog.Warning(), nullptr);
  EXPECT_EQ(rig.dialog.Warning()->text(), Q("Please enter a number between 0 and 10."));
}

TEST(AveragingDialog, OkWritesTheSettingsAndDefaultsOnlyFillTheControls) {
  AveragingRig rig;
  CAveragingDialog& dialog = rig.dialog;
  Type(dialog.PositionLimitEdit(), Q("3600"));
  Type(dialog.WeightEdit(0), Q("2.5"));
  dialog.ContinueBox()->click();
  dialog.DopWeightingBox()->click();
  dialog.accept();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(rig.nav.Settings().positionLimit, 3600);
  EXPECT_EQ(rig.nav.Settings().hdopWeight, 2.5);
  EXPECT_FALSE(rig.nav.Settings().useDopWeighting);
  EXPECT_EQ(rig.profile.GetString(kAveragingSection, "Position Weight Limit", ""), "003600.0");
  EXPECT_EQ(rig.profile.GetInt(kAveragingSection, "Restart Averages On Startup", -1), 1);

  dialog.Prepare(rig.nav.MakeReport());
  dialog.show();
  dialog.RestartOnUnlockBox()->click();
  ASSERT_FALSE(dialog.RestartOnUnlockBox()->isChecked());
  ASSERT_TRUE(dialog.ContinueBox()->isChecked());
  const int before = rig.actions;
  dialog.DefaultsButton()->click();
  // The two restart choices are not among what "Defaults" resets.
  EXPECT_FALSE(dialog.RestartOnUnlockBox()->isChecked());
  EXPECT_TRUE(dialog.ContinueBox()->isChecked());
  EXPECT_EQ(dialog.PositionLimitEdit()->text(), Q("28800"));
  EXPECT_EQ(dialog.RmsLimitEdit()->text(), Q("86400"));
  EXPECT_EQ(dialog.WeightEdit(0)->text(), Q("1.5"));
  EXPECT_EQ(dialog.WeightEdit(1)->text(), Q("2.0"));
  EXPECT_TRUE(dialog.DopWeightingBox()->isChecked());
  EXPECT_EQ(rig.actions, before);
  EXPECT_EQ(rig.nav.Settings().positionLimit, 3600);
}

TEST(AveragingDialog, DopWeightingIsOffAndLockedForAnOncoreBinaryReceiver) {
  AveragingRig rig;
  rig.nav.SetReceiver(kMotorolaBinary, 4);
  rig.dialog.Prepare(rig.nav.MakeReport());
  EXPECT_FALSE(rig.dialog.DopWeightingBox()->isChecked());
  EXPECT_FALSE(rig.dialog.DopWeightingBox()->isEnabled());
  EXPECT_FALSE(rig.dialog.WeightEdit(0)->isEnabled());
  rig.dialog.DefaultsButton()->click();
  EXPECT_FALSE(rig.dialog.DopWeightingBox()->isChecked());
}

// --- Set Reference Location ----------------------------------------------------------

class ReferenceDialogTest : public testing::Test {
 protected:
  ReferenceDialogTest() : profile_(dir_.filePath(Q("Qor32.ini"))) {}
  std::unique_ptr<CReferencePositionDialog> Open(int navFormat = 1) {
    ReferenceDialogInput input;
    input.reference = {39.0903321, -76.6041208, 20.87, 54.98};
    input.currentGeoidDifference = 85.5 - 40.004;
    input.navFormat = navFormat;
    auto dialog = std::make_unique<CReferencePositionDialog>(profile_, input);
    dialog->show();
    return dialog;
  }
  static QStringList Listed(const CReferencePositionDialog& dialog) {
    QStringList names;
    for (int i = 0; i < dialog.Names()->count(); ++i) names << dialog.Names()->itemText(i);
    return names;
  }

  QTemporaryDir dir_;
  CQtProfile profile_;
};

TEST_F(ReferenceDialogTest, OpensWithTheReferenceAndBothGeoidDifferences) {
  auto dialog = Open();
  EXPECT_EQ(dialog->Edit(CReferencePositionDialog::kLatitudeField)->text(), Q("39°   5.41993'"));
  EXPECT_EQ(dialog->Edit(CReferencePositionDialog::kLongitudeField)->text(), Q("-76°  36.24725'"));
  EXPECT_EQ(dialog->Edit(CReferencePositionDialog::kGpsAltitudeField)->text(), Q("20.87"));
  EXPECT_EQ(dialog->Edit(CReferencePositionDialog::kMslAltitudeField)->text(), Q("54.98"));
  EXPECT_EQ(dialog->CurrentGeoidEdit()->text(), Q("45.50"));
  EXPECT_EQ(dialog->ReferenceGeoidEdit()->text(), Q("-34.11"));
  EXPECT_TRUE(dialog->LoadOnStartBox()->isChecked());
  QCoreApplication::processEvents();
  dialog->grab().save(test::ArtifactPath(Q("qor32-reference-dialog.png")));
}

TEST_F(ReferenceDialogTest, TypedValuesAreCheckedOnLeavingAndOneAltitudeGivesTheOther) {
  auto dialog = Open(2);
  using F = CReferencePositionDialog;
  Type(dialog->Edit(F::kLatitudeField), Q("52 54 37.08 n"));
  EXPECT_EQ(dialog->Edit(F::kLatitudeField)->text(), Q("52°   54'  37.0800\""));
  Type(dialog->Edit(F::kLongitudeField), Q("6.8667"));
  EXPECT_NEAR(dialog->Values().latitude, 52.9103, 1e-12);
  const double geoid = GeoidSeparation(52.9103, 6.8667);
  EXPECT_EQ(dialog->ReferenceGeoidEdit()->text(), QString::number(geoid, 'f', 2));

  Type(dialog->Edit(F::kMslAltitudeField), Q("12.345 m"));
  EXPECT_EQ(dialog->Edit(F::kMslAltitudeField)->text(), Q("12.35"));
  EXPECT_NEAR(dialog->Values().gpsAltitude, 12.35 + geoid, 1e-9);
  Type(dialog->Edit(F::kGpsAltitudeField), Q("100"));
  EXPECT_NEAR(dialog->Values().mslAltitude, 100 - geoid, 1e-9);
  EXPECT_EQ(dialog->Edit(F::kMslAltitudeField)->text(), QString::asprintf("%04.2f", 100 - geoid));

  // A latitude beyond the pole is refused and the field keeps the focus.
  Type(dialog->Edit(F::kLatitudeField), Q("91"));
  ASSERT_NE(dialog->Warning(), nullptr);
  EXPECT_EQ(dialog->Warning()->text(), Q("Degrees field out of range."));
  EXPECT_NEAR(dialog->Values().latitude, 52.9103, 1e-12);
  dialog->Warning()->close();
  dialog->accept();  // OK checks what was typed first
  EXPECT_TRUE(dialog->isVisible());
  ASSERT_NE(dialog->Warning(), nullptr);
  dialog->Warning()->close();

  // Cancel pressed while an invalid field has the focus closes silently.
  Type(dialog->Edit(F::kLatitudeField), Q("95"), false);
  emit dialog->Edit(F::kLatitudeField)->editingFinished();
  QTest::mousePress(dialog->CancelButton(), Qt::LeftButton);
  QCoreApplication::processEvents();
  EXPECT_EQ(dialog->Warning(), nullptr);
  QTest::mouseRelease(dialog->CancelButton(), Qt::LeftButton);
  EXPECT_FALSE(dialog->isVisible());
  EXPECT_EQ(dialog->result(), QDialog::Rejected);
}

TEST_F(ReferenceDialogTest, AnyTypedNameIsStoredListedChosenAndRemovedUnchanged) {
  const QString names[] = {Q("Roof/Mast 2"), Q("C:\\garden\\shed"), Q("a=b; c"),
                           Q("  spaced  out "), Q("Zürich Üetliberg"), Q("100% #1")};
  using F = CReferencePositionDialog;
  {
    auto dialog = Open();
    int n = 0;
    for (const QString& name : names) {
      dialog->Names()->setEditText(name);
      Type(dialog->Edit(F::kLatitudeField), QString::number(10 + n), false);
      Type(dialog->Edit(F::kMslAltitudeField), QString::number(100 + n), false);
      dialog->SaveButton()->click();  // takes what was typed first
      ++n;
    }
    EXPECT_EQ(Listed(*dialog).size(), 6);
    EXPECT_EQ(dialog->Warning(), nullptr);
  }
  CQtProfile reread(dir_.filePath(Q("Qor32.ini")));
  std::vector<std::string> stored = CRefLocationDB(reread).Names();
  std::vector<std::string> typed;
  for (const QString& name : names) typed.push_back(name.toStdString());
  std::sort(stored.begin(), stored.end());
  std::sort(typed.begin(), typed.end());
  EXPECT_EQ(stored, typed);

  auto dialog = Open();
  QStringList listed = Listed(*dialog);
  for (const QString& name : names) EXPECT_TRUE(listed.contains(name)) << name.toStdString();
  const int zurich = dialog->Names()->findText(Q("Zürich Üetliberg"));
  ASSERT_GE(zurich, 0);
  dialog->Names()->setCurrentIndex(zurich);
  emit dialog->Names()->activated(zurich);
  EXPECT_EQ(dialog->Values().latitude, 14);
  EXPECT_EQ(dialog->Values().mslAltitude, 104);
  EXPECT_EQ(dialog->Edit(F::kLatitudeField)->text(), Q("14°   0.00000'"));

  dialog->RemoveButton()->click();
  EXPECT_FALSE(Listed(*dialog).contains(Q("Zürich Üetliberg")));
  EXPECT_FALSE(CRefLocationDB(profile_).Contains("Zürich Üetliberg"));
  EXPECT_TRUE(CRefLocationDB(profile_).Contains("Roof/Mast 2"));
}

TEST_F(ReferenceDialogTest, AStoredLocationKeepsItsMslAltitudeAndTheGeoidGivesTheGpsOne) {
  const double geoid = GeoidSeparation(48.1, 11.5);
  struct Case {
    const char* name;
    Position stored;
    double gps, msl;
  };
  const Case cases[] = {
      // Stored as the dialog stores them: both come back.
      {"consistent", {48.1, 11.5, 520.0 + geoid, 520.0}, 520.0 + geoid, 520.0},
      // Heights that disagree with the geoid table: the MSL one holds.
      {"disagreeing", {48.1, 11.5, 900.0, 520.0}, 520.0 + geoid, 520.0},
  };
  for (const Case& c : cases) CRefLocationDB(profile_).Store(c.name, c.stored);
  auto dialog = Open();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int at = dialog->Names()->findText(Q(c.name));
    ASSERT_GE(at, 0);
    dialog->Names()->setCurrentIndex(at);
    emit dialog->Names()->activated(at);
    EXPECT_NEAR(dialog->Values().mslAltitude, c.msl, 1e-9);
    EXPECT_NEAR(dialog->Values().gpsAltitude, c.gps, 0.006);
    EXPECT_EQ(dialog->Warning(), nullptr);
  }
}

TEST_F(ReferenceDialogTest, OkSavesTheNameShownAndReturnsTheValues) {
  auto dialog = Open();
  dialog->Names()->setEditText(Q("Home"));
  dialog->LoadOnStartBox()->click();
  Type(dialog->Edit(CReferencePositionDialog::kLongitudeField), Q("76 30 W"), false);
  dialog->OkButton()->click();
  EXPECT_EQ(dialog->result(), QDialog::Accepted);
  EXPECT_EQ(dialog->Values().longitude, -76.5);
  EXPECT_FALSE(dialog->LoadOnStart());
  EXPECT_EQ(CRefLocationDB(profile_).Text("Home"),
            CRefLocationDB::ValueText({39.0903321, -76.5, 20.87, 54.98}));
}

// --- The menu commands ------------------------------------------------------------------------

TEST(NavigationCommands, ReachTheEngineThroughItsQueue) {
  QTemporaryDir dir;
  test::FakeClock clock;
  test::MemoryProfile profile;
  test::NoDevicePortFactory ports;
  CQor32Doc document(dir.filePath(Q("data/Qor32.qor")));
  CGpsNav nav(profile);
  auto frame = std::make_unique<CMainFrame>(document);
  auto engine = std::make_unique<CReceiverEngine>(clock, profile, *frame->View(), ports);
  frame->SetEngine(engine.get());
  for (int id : {kIdAveragingParameters, kIdRefFromAverage, kIdRefFromCurrent, kIdRefManual})
    EXPECT_FALSE(frame->Action(id)->isEnabled()) << id;
  frame->AttachSettings(profile, [] { return std::vector<std::string>{}; });
  engine->SetNavigation(&nav);
  frame->AttachNavigation(nav);
  for (int id : {kIdAveragingParameters, kIdRefFromAverage, kIdRefFromCurrent, kIdRefManual})
    EXPECT_TRUE(frame->Action(id)->isEnabled()) << id;

  frame->SetReferenceDialogRunner([](CReferencePositionDialog& dialog) {
    dialog.show();
    Type(dialog.Edit(CReferencePositionDialog::kLatitudeField), Q("-33.8568"));
    Type(dialog.Edit(CReferencePositionDialog::kLongitudeField), Q("151 12.918 E"));
    dialog.accept();
    return dialog.result();
  });
  frame->Action(kIdRefManual)->trigger();
  engine->Queue().ProcessPending();
  EXPECT_NEAR(nav.GetReferenceLocation().latitude, -33.8568, 1e-12);
  EXPECT_NEAR(engine->State().gpsTime.RefLongitude(), 151.2153, 1e-12);

  // The engine's report comes back to the frame through the view.
  QTest::qWait(10);
  EXPECT_NEAR(frame->LastNavigationReport().reference.latitude, -33.8568, 1e-12);

  frame->Action(kIdRefFromCurrent)->trigger();  // no fix yet: refused with a word
  engine->Queue().ProcessPending();
  EXPECT_NEAR(nav.GetReferenceLocation().latitude, -33.8568, 1e-12);

  engine.reset();
  frame.reset();
}

}  // namespace
}  // namespace qor32
