// The receiver modes dialog, the satellite select dialog and the menu
// commands that open them or start the self test and self survey.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>
#include <map>

#include "GuiTestSupport.h"
#include "model/InterfaceType.h"
#include "engine/ReceiverEngine.h"
#include "gui/GpsRxModeSelect.h"
#include "gui/MainFrame.h"
#include "gui/ManualSatelliteSelect.h"
#include "gui/MenuCommands.h"
#include "gui/Qor32Doc.h"
#include "gui/Qor32View.h"
#include "protocols/oncore/OncoreModels.h"
#include "support/FakeClock.h"
#include "support/MemoryProfile.h"

namespace qor32 {
namespace {

using namespace std::string_literals;
using Dialog = CGpsRxModeSelect;

QString Q(const char* text) { return QString::fromUtf8(text); }

// The values the dialog stores; the tests' store holds the rollover switch
// in the same section from the start.
std::vector<std::string> StoredModeValues(test::MemoryProfile& profile) {
  std::vector<std::string> names = profile.ValueNames(kRxSettingsSection);
  std::erase(names, std::string(kWeekRolloverValue));
  return names;
}

// Pictures go to $QOR32_TEST_ARTIFACTS when it is set, else to the test's
// temporary directory.
QString Picture(const char* name) {
  const QByteArray dir = qgetenv("QOR32_TEST_ARTIFACTS");
  const QString base = dir.isEmpty() ? QString::fromStdString(testing::TempDir()) : QString::fromLocal8Bit(dir);
  QDir().mkpath(base);
  return QDir(base).filePath(Q(name));
}

std::map<std::string, std::string> Section(test::MemoryProfile& profile, const char* section) {
  std::map<std::string, std::string> values;
  for (const std::string& name : profile.ValueNames(section)) values[name] = profile.GetString(section, name, "");
  return values;
}

// Runs fn on the next modal window of type T, from the event loop that its
// exec() runs.
template <typename T>
void WhenModalOpens(std::function<void(T*)> fn) {
  auto* timer = new QTimer;
  timer->setInterval(5);
  QObject::connect(timer, &QTimer::timeout, [timer, fn] {
    if (auto* window = qobject_cast<T*>(QApplication::activeModalWidget())) {
      timer->stop();
      timer->deleteLater();
      fn(window);
    }
  });
  timer->start();
}

void Type(QLineEdit* edit, const QString& text) {
  edit->selectAll();
  QTest::keyClicks(edit, text);
}

const RxReceiver kM12Plus{kMotorolaBinary, kModelM12Plus, 2.1f, false};

// --- Receiver mode selections ---------------------------------------------------------------

struct OpenModes {
  explicit OpenModes(test::MemoryProfile& profile, RxReceiver receiver = kM12Plus, int startType = kMotorolaBinary)
      : dialog(profile, startType) {
    dialog.SetConfirmation([this](const QString& text) {
      questions << text;
      return answer;
    });
    dialog.SetReceiver(receiver);
    dialog.Prepare();
    dialog.show();
  }
  ~OpenModes() {
    if (QMessageBox* box = dialog.Warning()) box->close();
  }
  Dialog dialog;
  QStringList questions;
  bool answer = false;
};

TEST(GpsRxModeSelect, OpensFittedToATwelveChannelReceiverAndOkStoresWhatIsShown) {
  test::MemoryProfile profile;
  OpenModes open(profile);
  Dialog& d = open.dialog;
  EXPECT_EQ(d.windowTitle(), Q("GPS Receiver Mode Selections"));
  EXPECT_EQ(d.TemplateId(), 133u);
  // Greyed for this family, the geometry held at PDOP.
  EXPECT_FALSE(d.RadioGroup(Dialog::kPositionFixGroup)->button(0)->isEnabled());
  EXPECT_FALSE(d.RadioGroup(Dialog::kGeometryGroup)->button(4)->isEnabled());
  EXPECT_TRUE(d.RadioGroup(Dialog::kGeometryGroup)->button(1)->isChecked());
  EXPECT_FALSE(d.CheckBox(Dialog::kGlonassBox)->isEnabled());
  EXPECT_FALSE(d.PushButton(Dialog::kDgpsOutputButton)->isEnabled());
  EXPECT_FALSE(d.DgpsRateEdit()->isEnabled());
  EXPECT_TRUE(d.RadioGroup(Dialog::kModeGroup)->button(2)->isEnabled());
  EXPECT_TRUE(d.CheckBox(Dialog::kLocalTimeBox)->isEnabled());
  EXPECT_TRUE(d.PushButton(Dialog::kOkButton)->isEnabled());
  EXPECT_EQ(d.ElevationEdit()->text(), Q("5"));
  EXPECT_EQ(d.CheckBox(Dialog::kGalileoBox)->text(), Q("Galileo "));
  EXPECT_TRUE(StoredModeValues(profile).empty());  // nothing stored before OK

  d.PushButton(Dialog::kTimingButton)->click();
  EXPECT_TRUE(d.RadioGroup(Dialog::kModeGroup)->button(2)->isChecked());
  EXPECT_TRUE(d.RadioGroup(Dialog::kSelectionGroup)->button(1)->isChecked());
  EXPECT_TRUE(d.RadioGroup(Dialog::kTropoGroup)->button(0)->isChecked());
  Type(d.ElevationEdit(), Q("12"));
  d.UpdateTrackedSatellites(SatelliteBit(3) | SatelliteBit(17));
  d.UpdateTrackedSatellites(SatelliteBit(5) | SatelliteBit(32));
  QCoreApplication::processEvents();
  EXPECT_TRUE(d.grab().save(Picture("qor32-receiver-modes-m12.png")));

  d.PushButton(Dialog::kDisableButton)->click();
  d.PushButton(Dialog::kOkButton)->click();
  EXPECT_EQ(d.result(), QDialog::Accepted);
  EXPECT_EQ(profile.GetInt(kRxSettingsSection, "Sat Enable Bit Mask", 1), 0);
  EXPECT_EQ(profile.GetInt(kRxSettingsSection, "GPS Mode", -1), 2);
  EXPECT_EQ(profile.GetInt(kRxSettingsSection, "Elevation Mask", -1), 12);
  EXPECT_EQ(profile.GetInt(kRxSettingsSection, "Satellite Selection", -1), 1);
  EXPECT_EQ(profile.GetInt(kRxSettingsSection, "Geometry", -1), 4);
  EXPECT_EQ(profile.GetInt(kRxSettingsSection, "Tropospheric Delay", -1), 0);
  EXPECT_EQ(StoredModeValues(profile).size(), 20u);  // the whole table but the pulse mode
  EXPECT_EQ(d.Settings().elevationMask, 12);

  d.Prepare();
  d.show();
  d.PushButton(Dialog::kEnableButton)->click();
  d.PushButton(Dialog::kOkButton)->click();
  EXPECT_EQ(profile.GetInt(kRxSettingsSection, "Sat Enable Bit Mask", 1), -1);
}

TEST(GpsRxModeSelect, CancelChangesNothingAndTheNextOpeningShowsTheStoredValues) {
  test::MemoryProfile profile;
  profile.WriteInt(kRxSettingsSection, "Elevation Mask", 7);
  profile.WriteInt(kRxSettingsSection, "Sat Enable Bit Mask", 0x0F);
  const auto before = Section(profile, kRxSettingsSection);
  {
    OpenModes open(profile);
    Dialog& d = open.dialog;
    const RxModeSettings kept = d.Settings();
    Type(d.ElevationEdit(), Q("30"));
    d.PushButton(Dialog::kNavigationButton)->click();
    d.PushButton(Dialog::kDisableButton)->click();
    d.CheckBox(Dialog::kLocalTimeBox)->click();
    d.PushButton(Dialog::kCancelButton)->click();
    EXPECT_EQ(d.result(), QDialog::Rejected);
    EXPECT_EQ(Section(profile, kRxSettingsSection), before);
    EXPECT_EQ(d.Settings().elevationMask, kept.elevationMask);
    EXPECT_EQ(d.Settings().satEnableMask, 0x0Fu);

    d.Prepare();
    EXPECT_EQ(d.ElevationEdit()->text(), Q("7"));
    EXPECT_EQ(d.ActivationGrid()->Mask(), 0x0Fu);
    EXPECT_FALSE(d.CheckBox(Dialog::kLocalTimeBox)->isChecked());
  }
  EXPECT_EQ(Section(profile, kRxSettingsSection), before);
}

TEST(GpsRxModeSelect, HundredPpsAsksFirstAndIsNeverStored) {
  test::MemoryProfile profile;
  OpenModes open(profile);
  Dialog& d = open.dialog;
  QAbstractButton* hundred = d.RadioGroup(Dialog::kPulseGroup)->button(1);
  hundred->click();
  ASSERT_EQ(open.questions.size(), 1);
  EXPECT_TRUE(open.questions[0].startsWith(Q("WARNING: For all GPS receivers except the\r\nVTQ Clock II")));
  EXPECT_TRUE(d.RadioGroup(Dialog::kPulseGroup)->button(0)->isChecked());  // No

  open.answer = true;
  hundred->click();
  EXPECT_TRUE(hundred->isChecked());
  d.PushButton(Dialog::kOkButton)->click();
  EXPECT_EQ(d.Settings().pulseMode, 1);
  for (const std::string& name : profile.ValueNames(kRxSettingsSection))
    EXPECT_EQ(name.find("PPS"), std::string::npos) << name;
}

TEST(GpsRxModeSelect, ValuesOutOfRangeWarnAndKeepTheDialogOpen) {
  test::MemoryProfile profile;
  OpenModes open(profile, {kMotorolaBinary, kModelVp, 10.0f, true});
  Dialog& d = open.dialog;
  Type(d.ElevationEdit(), Q("90"));
  d.PushButton(Dialog::kOkButton)->click();
  ASSERT_NE(d.Warning(), nullptr);
  EXPECT_EQ(d.Warning()->text(), Q("Please enter an integer between 0 and 89."));
  EXPECT_TRUE(d.isVisible());
  EXPECT_TRUE(StoredModeValues(profile).empty());
  d.Warning()->close();

  // Leaving the edit checks it too.
  Type(d.ElevationEdit(), Q("abc"));
  emit d.ElevationEdit()->editingFinished();
  QCoreApplication::processEvents();
  ASSERT_NE(d.Warning(), nullptr);
  d.Warning()->close();

  Type(d.ElevationEdit(), Q("10"));
  // The rate follows "Activate" on a DGPS receiver.
  EXPECT_FALSE(d.DgpsRateEdit()->isEnabled());
  d.CheckBox(Dialog::kDgpsActivateBox)->click();
  EXPECT_TRUE(d.DgpsRateEdit()->isEnabled());
  Type(d.DgpsRateEdit(), Q("0"));
  d.PushButton(Dialog::kOkButton)->click();
  ASSERT_NE(d.Warning(), nullptr);
  EXPECT_EQ(d.Warning()->text(), Q("Please enter an integer between 1 and 255."));
  d.Warning()->close();
  Type(d.DgpsRateEdit(), Q("60"));
  d.PushButton(Dialog::kOkButton)->click();
  EXPECT_EQ(d.result(), QDialog::Accepted);
  EXPECT_EQ(profile.GetInt(kRxSettingsSection, "DGPS Rate", -1), 60);
  EXPECT_EQ(profile.GetInt(kRxSettingsSection, "DGPS Activate", -1), 1);
}

TEST(GpsRxModeSelect, AnNmeaReceiverGetsAReadOnlyGridAndAGenericOneNoOk) {
  test::MemoryProfile profile;
  profile.WriteInt(kRxSettingsSection, "GPS Mode", 2);
  profile.WriteInt(kRxSettingsSection, "Sat Enable Bit Mask", 0x3);
  OpenModes open(profile, {kGarminNmea, kModelGarmin, 0, false}, kGarminNmea);
  Dialog& d = open.dialog;
  EXPECT_EQ(profile.GetInt(kRxSettingsSection, "GPS Mode", -1), 1);  // at once, before any OK
  EXPECT_TRUE(d.RadioGroup(Dialog::kModeGroup)->button(1)->isChecked());
  EXPECT_FALSE(d.RadioGroup(Dialog::kModeGroup)->button(2)->isEnabled());
  EXPECT_FALSE(d.ElevationEdit()->isEnabled());
  EXPECT_FALSE(d.PushButton(Dialog::kDisableButton)->isEnabled());
  EXPECT_TRUE(d.ActivationGrid()->ReadOnly());
  EXPECT_EQ(d.ActivationGrid()->Mask(), 0xFFFFFFFFu);
  QTest::mouseClick(d.ActivationGrid(), Qt::LeftButton, {}, d.ActivationGrid()->CellRect(2, 5).center());
  EXPECT_EQ(d.ActivationGrid()->Mask(), 0xFFFFFFFFu);
  EXPECT_TRUE(d.PushButton(Dialog::kOkButton)->isEnabled());
  QCoreApplication::processEvents();
  EXPECT_TRUE(d.grab().save(Picture("qor32-receiver-modes-garmin.png")));

  d.SetReceiver({kGenericNmea, 0, 0, false});
  d.Prepare();
  EXPECT_FALSE(d.PushButton(Dialog::kOkButton)->isEnabled());
}

TEST(GpsRxModeSelect, TheActivationGridTogglesMovesAndMarks) {
  test::MemoryProfile profile;
  OpenModes open(profile);
  CSatEnableGridWnd* grid = open.dialog.ActivationGrid();
  EXPECT_EQ(grid->objectName(), Q("CSatEnableGridWnd"));
  QTest::mouseClick(grid, Qt::LeftButton, {}, grid->CellRect(2, 5).center());
  EXPECT_EQ(grid->Mask(), ~SatelliteBit(5));
  EXPECT_EQ(grid->CellText(5), Q("0"));
  EXPECT_EQ(grid->CellText(6), Q("1"));
  QTest::mouseClick(grid, Qt::LeftButton, {}, grid->CellRect(4, 16).center());
  EXPECT_EQ(grid->Mask(), ~(SatelliteBit(5) | SatelliteBit(32)));
  // The headers and the label column take no press.
  for (auto [row, column] : {std::pair{1, 5}, {3, 16}, {2, 0}})
    QTest::mouseClick(grid, Qt::LeftButton, {}, grid->CellRect(row, column).center());
  EXPECT_EQ(grid->Mask(), ~(SatelliteBit(5) | SatelliteBit(32)));

  // From satellite 32: right wraps to 1, left from 1 back to 32, down to 16.
  grid->setFocus();
  QTest::keyClick(grid, Qt::Key_Right);
  EXPECT_EQ(grid->CurrentSatellite(), 1);
  QTest::keyClick(grid, Qt::Key_Left);
  EXPECT_EQ(grid->CurrentSatellite(), 32);
  QTest::keyClick(grid, Qt::Key_Down);
  EXPECT_EQ(grid->CurrentSatellite(), 16);
  QTest::keyClick(grid, Qt::Key_Space);
  EXPECT_EQ(grid->CellText(16), Q("0"));

  // Tracked now and tracked earlier; satellite 32 is the last cell of row 4.
  open.dialog.UpdateTrackedSatellites(SatelliteBit(2) | SatelliteBit(32));
  open.dialog.UpdateTrackedSatellites(SatelliteBit(3));
  EXPECT_EQ(grid->CellColour(3), CSatEnableGridWnd::TrackedColour());
  EXPECT_EQ(grid->CellColour(2), CSatEnableGridWnd::EverTrackedColour());
  EXPECT_EQ(grid->CellColour(32), CSatEnableGridWnd::EverTrackedColour());
  EXPECT_NE(grid->CellColour(4), CSatEnableGridWnd::TrackedColour());
  EXPECT_NE(grid->CellColour(4), CSatEnableGridWnd::EverTrackedColour());
}

// --- Satellite select ---------------------------------------------------------------------------

TEST(ManualSatelliteSelect, OpensFromTheStoreOrClearedAndOkStoresTheChannels) {
  test::MemoryProfile profile;
  profile.WriteString(kManualSatSelectSection, kManualSatSelectValue, "0 5 2 0 0 0 0 0 0 0 0 0 0 0 0 0");
  {
    CManualSatelliteSelect dialog(profile);
    EXPECT_EQ(dialog.windowTitle(), Q("Satellite Select"));
    for (int channel = 1; channel <= 8; ++channel) {
      EXPECT_FALSE(dialog.DisableBox(channel)->isChecked()) << channel;
      EXPECT_EQ(dialog.IdEdit(channel)->text(), Q("0")) << channel;
    }
    EXPECT_EQ(dialog.DisableBox(3)->text(), Q("3"));
  }

  profile.WriteString(kManualSatSelectSection, kManualSatSelectValue, "0 5 1 0 0 0 0 0 0 0 0 0 0 0 0 200");
  CManualSatelliteSelect dialog(profile);
  dialog.show();
  EXPECT_EQ(dialog.IdEdit(1)->text(), Q("5"));
  EXPECT_TRUE(dialog.DisableBox(2)->isChecked());
  EXPECT_EQ(dialog.IdEdit(8)->text(), Q("200"));  // stored, but more than the edit takes
  dialog.OkButton()->click();
  ASSERT_NE(dialog.Warning(), nullptr);
  EXPECT_EQ(dialog.Warning()->text(), Q("Please enter an integer between 0 and 37."));
  dialog.Warning()->close();
  EXPECT_EQ(profile.GetString(kManualSatSelectSection, kManualSatSelectValue, ""),
            "0 5 1 0 0 0 0 0 0 0 0 0 0 0 0 200");

  dialog.ClearAllButton()->click();
  EXPECT_FALSE(dialog.DisableBox(2)->isChecked());
  EXPECT_EQ(dialog.IdEdit(8)->text(), Q("0"));
  dialog.DisableBox(3)->click();
  Type(dialog.IdEdit(5), Q("12"));
  QCoreApplication::processEvents();
  EXPECT_TRUE(dialog.grab().save(Picture("qor32-satellite-select.png")));
  dialog.OkButton()->click();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(profile.GetString(kManualSatSelectSection, kManualSatSelectValue, ""),
            "0 0 0 0 1 0 0 0 0 12 0 0 0 0 0 0");
  EXPECT_EQ(dialog.Channels()[4], (ManualSatChannel{0, 12}));
}

TEST(ManualSatelliteSelect, CancelLeavesTheStoreAlone) {
  test::MemoryProfile profile;
  CManualSatelliteSelect dialog(profile);
  dialog.show();
  dialog.DisableBox(1)->click();
  dialog.CancelButton()->click();
  EXPECT_EQ(dialog.result(), QDialog::Rejected);
  EXPECT_FALSE(profile.Has(kManualSatSelectSection, kManualSatSelectValue));
}

// --- The menu commands ----------------------------------------------------------------------------

class ReceiverCommandsTest : public testing::Test {
 protected:
  ReceiverCommandsTest() : document_(dir_.filePath(Q("data/Qor32.qor"))) {
    frame_ = std::make_unique<CMainFrame>(document_);
    engine_ = std::make_unique<CReceiverEngine>(clock_, profile_, *frame_->View(), ports_);
    frame_->SetEngine(engine_.get());
    frame_->AttachSettings(profile_, [] { return std::vector<std::string>{}; });
    engine_->SetSearchInProgress(false);
  }
  ~ReceiverCommandsTest() override {
    engine_.reset();
    frame_.reset();
  }
  // The engine tells the windows of a receiver, as detection does.
  void Receiver(int type, int model, int channels) {
    engine_->State().receiverModel = model;
    engine_->State().channelCount = engine_->State().realChannelCount = channels;
    engine_->SetInterfaceType(type);
    QTest::qWait(10);
  }
  std::vector<std::string> Sent() {
    engine_->Queue().ProcessPending();
    std::vector<std::string> out;
    while (!engine_->Link().transmitList.IsEmpty()) {
      std::string c = engine_->Link().transmitList.RemoveHead();
      c.pop_back();  // the checksum
      out.push_back(c);
    }
    return out;
  }
  bool Enabled(int id) const { return frame_->Action(id)->isEnabled(); }

  QTemporaryDir dir_;
  test::FakeClock clock_;
  test::MemoryProfile profile_;
  test::NoDevicePortFactory ports_;
  CQor32Doc document_;
  std::unique_ptr<CMainFrame> frame_;
  std::unique_ptr<CReceiverEngine> engine_;
};

TEST_F(ReceiverCommandsTest, EnabledForTheReceiversThatHaveThem) {
  for (int id : {kIdReceiverParameters, kIdSelfTest, kIdSelfSurvey, kIdManualSatSelect})
    EXPECT_FALSE(Enabled(id)) << id;  // a search is under way
  Receiver(kMotorolaBinary, kModelM12Plus, 12);
  EXPECT_TRUE(Enabled(kIdReceiverParameters));
  EXPECT_TRUE(Enabled(kIdSelfTest));
  EXPECT_TRUE(Enabled(kIdSelfSurvey));
  EXPECT_FALSE(Enabled(kIdManualSatSelect));
  Receiver(kMotorolaBinary, kModelVp, 8);
  EXPECT_FALSE(Enabled(kIdSelfSurvey));
  EXPECT_TRUE(Enabled(kIdManualSatSelect));
  Receiver(kGenericNmea, 0, 0);
  for (int id : {kIdReceiverParameters, kIdSelfTest, kIdSelfSurvey, kIdManualSatSelect})
    EXPECT_FALSE(Enabled(id)) << id;
}

TEST_F(ReceiverCommandsTest, SelfSurveyAsksAndOnlyYesSendsIt) {
  Receiver(kMotorolaBinary, kModelM12Plus, 12);
  QString asked;
  WhenModalOpens<QMessageBox>([&asked](QMessageBox* box) {
    asked = box->text();
    EXPECT_EQ(box->icon(), QMessageBox::Warning);
    box->button(QMessageBox::No)->click();
  });
  frame_->Action(kIdSelfSurvey)->trigger();
  EXPECT_TRUE(asked.startsWith(Q("NOTICE: The GPS Receiver internal Self Survey mode is \n")));
  EXPECT_TRUE(Sent().empty());

  WhenModalOpens<QMessageBox>([](QMessageBox* box) {
    EXPECT_TRUE(box->grab().save(Picture("qor32-self-survey-question.png")));
    box->button(QMessageBox::Yes)->click();
  });
  frame_->Action(kIdSelfSurvey)->trigger();
  EXPECT_EQ(Sent(), std::vector<std::string>{"@@Gd\x03"s});

  WhenModalOpens<QMessageBox>([](QMessageBox* box) { box->button(QMessageBox::Yes)->click(); });
  frame_->Action(kIdSelfTest)->trigger();
  EXPECT_EQ(Sent(), std::vector<std::string>{"@@Ia"});
}

TEST_F(ReceiverCommandsTest, ReceiverParametersOkSendsTheModesAndSatSelectOkClearsTheDisplay) {
  Receiver(kMotorolaBinary, kModelVp, 8);
  WhenModalOpens<CGpsRxModeSelect>([](CGpsRxModeSelect* d) {
    d->RadioGroup(CGpsRxModeSelect::kSelectionGroup)->button(1)->click();  // highest in the sky
    d->PushButton(CGpsRxModeSelect::kOkButton)->click();
  });
  frame_->Action(kIdReceiverParameters)->trigger();
  const std::vector<std::string> modes = Sent();
  EXPECT_NE(std::find(modes.begin(), modes.end(), "@@Ah\x02"s), modes.end());
  EXPECT_EQ(engine_->RxModes().satelliteSelection, 1);

  // Cancel: nothing stored, nothing sent.
  const auto stored = Section(profile_, kRxSettingsSection);
  WhenModalOpens<CGpsRxModeSelect>([](CGpsRxModeSelect* d) {
    d->PushButton(CGpsRxModeSelect::kNavigationButton)->click();
    d->PushButton(CGpsRxModeSelect::kCancelButton)->click();
  });
  frame_->Action(kIdReceiverParameters)->trigger();
  EXPECT_TRUE(Sent().empty());
  EXPECT_EQ(Section(profile_, kRxSettingsSection), stored);

  engine_->State().form.latitudeText = "Cur 52.91";
  WhenModalOpens<CManualSatelliteSelect>([](CManualSatelliteSelect* d) {
    d->DisableBox(3)->click();
    Type(d->IdEdit(5), Q("12"));
    d->OkButton()->click();
  });
  frame_->Action(kIdManualSatSelect)->trigger();
  EXPECT_EQ(Sent(), (std::vector<std::string>{"@@Ah\x02"s, "@@Ah\x01"s, "@@Ai\x03\x00"s, "@@Ai\x05\x0C"s}));
  EXPECT_EQ(engine_->State().form.latitudeText.find("52.91"), std::string::npos);  // cleared
}

TEST_F(ReceiverCommandsTest, TheModesDialogOpensOnTheEnginesModesSoAnOkKeepsThem) {
  Receiver(kMotorolaBinary, kModelVp, 8);
  // The engine's modes differ from the store (a search switched the
  // 6-channel mode off, say): the dialog shows the engine's.
  profile_.WriteInt(kRxSettingsSection, "Elevation Mask", 7);
  RxModeSettings inForce = engine_->RxModes();
  inForce.elevationMask = 15;
  inForce.ionosphericDelay = 1;
  engine_->SetRxModes(inForce);
  QTest::qWait(10);
  WhenModalOpens<CGpsRxModeSelect>([](CGpsRxModeSelect* d) {
    EXPECT_EQ(d->ElevationEdit()->text(), Q("15"));
    d->RadioGroup(CGpsRxModeSelect::kSelectionGroup)->button(1)->click();
    d->PushButton(CGpsRxModeSelect::kOkButton)->click();
  });
  frame_->Action(kIdReceiverParameters)->trigger();
  Sent();
  EXPECT_EQ(engine_->RxModes().elevationMask, 15);
  EXPECT_EQ(engine_->RxModes().ionosphericDelay, 1);
  EXPECT_EQ(engine_->RxModes().satelliteSelection, 1);
  EXPECT_EQ(profile_.GetInt(kRxSettingsSection, "Elevation Mask", -1), 15);
}

TEST_F(ReceiverCommandsTest, AnOpenManualCommandWindowLastsThroughASearchAndIsFilledForTheReceiverFound) {
  Receiver(kMotorolaBinary, kModelM12Plus, 12);
  frame_->Action(kIdManualCommands)->trigger();
  const QPointer<CManualCommandDialog> window = frame_->ManualCommandDialog();
  ASSERT_TRUE(window && window->isVisible());
  window->PrefixEdit()->setText(Q("@@Cj"));

  // A search tries other types on its way: the window stays as it is.
  engine_->SetSearchInProgress(true);
  for (int type : {kMotorolaNmea, kGarminNmea, kCmcAllstar}) engine_->SetInterfaceType(type);
  QTest::qWait(10);
  ASSERT_EQ(frame_->ManualCommandDialog(), window.data());
  EXPECT_EQ(window->InterfaceType(), kMotorolaBinary);
  EXPECT_EQ(window->PrefixEdit()->text(), Q("@@Cj"));

  // The set-up ends with another receiver: the open window is filled for it
  // where it stands.
  engine_->SetSearchInProgress(false);
  Receiver(kGarminNmea, 12, 12);
  ASSERT_EQ(frame_->ManualCommandDialog(), window.data());
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(window->InterfaceType(), kGarminNmea);
  EXPECT_EQ(window->PrefixEdit()->text(), Q(""));
  EXPECT_NE(window->Commands().catalogue, ManualCatalogue::Oncore);

  // A closed one is made anew for the next receiver.
  window->close();
  Receiver(kMotorolaBinary, kModelM12Plus, 12);
  QTest::qWait(10);
  EXPECT_TRUE(window.isNull());
  ASSERT_NE(frame_->ManualCommandDialog(), nullptr);
  EXPECT_EQ(frame_->ManualCommandDialog()->InterfaceType(), kMotorolaBinary);
}

TEST_F(ReceiverCommandsTest, TheGridsRefreshMarksTheActivationGrid) {
  SatelliteRows rows;
  rows.refreshed = true;
  rows.inViewMask = SatelliteBit(7) | SatelliteBit(32);
  frame_->View()->SetSatelliteRows(rows);
  QTRY_COMPARE_WITH_TIMEOUT(frame_->ModeSelect()->TrackedMask(), rows.inViewMask, 5000);
  rows.refreshed = false;  // a summary update says nothing of the satellites
  rows.inViewMask = 0;
  frame_->View()->SetSatelliteRows(rows);
  QTest::qWait(10);
  EXPECT_EQ(frame_->ModeSelect()->TrackedMask(), SatelliteBit(7) | SatelliteBit(32));
}

}  // namespace
}  // namespace qor32
