#include "gui/ManualCommandDialog.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include "GuiTestSupport.h"
#include "model/InterfaceType.h"
#include "gui/MainFrame.h"
#include "gui/MenuCommands.h"
#include "gui/OncoreIdDialog.h"
#include "gui/PortDialog.h"
#include "gui/Qor32Doc.h"
#include "link/Commands.h"
#include "protocols/oncore/OncoreModels.h"
#include "receiver/RxModeSettings.h"
#include "support/MemoryProfile.h"

namespace qor32 {
namespace {

class ManualCommandDialogTest : public testing::Test {
 protected:
  std::unique_ptr<CManualCommandDialog> Make(int model, int type) {
    return std::make_unique<CManualCommandDialog>(
        profile_, model, type, [this](const std::string& command) { sent_.push_back(command); });
  }
  static void Type(QLineEdit* edit, const QString& text) {
    edit->setFocus();
    edit->selectAll();
    if (text.isEmpty())
      QTest::keyClick(edit, Qt::Key_Delete);
    else
      QTest::keyClicks(edit, text);
  }
  static void Pick(CManualCommandDialog& dialog, const QString& command) {
    const int at = dialog.CommandCombo()->findText(command, Qt::MatchExactly | Qt::MatchCaseSensitive);
    ASSERT_GE(at, 0) << command.toStdString();
    dialog.CommandCombo()->setCurrentIndex(at);
    emit dialog.CommandCombo()->textActivated(command);
  }
  // The warning showing now, closed as the user would.
  static QString TakeWarning(CManualCommandDialog& dialog) {
    QMessageBox* box = dialog.Warning();
    if (box == nullptr) return {};
    const QString text = box->text();
    box->accept();
    return text;
  }

  test::MemoryProfile profile_;
  std::vector<std::string> sent_;
};

TEST_F(ManualCommandDialogTest, TypingACommandFillsItsRowWithinTheTypingLimit) {
  auto dialog = Make(kModelM12, kMotorolaBinary);
  EXPECT_EQ(dialog->windowTitle(), "Manual Commands");
  EXPECT_EQ(dialog->CommandCombo()->count(), 95);
  QLineEdit* typed = dialog->CommandCombo()->lineEdit();

  Type(typed, "@@Agx");  // four characters at most
  EXPECT_EQ(typed->text(), "@@Ag");
  EXPECT_EQ(dialog->DescriptionEdit()->text(), "Satellite Mask Angle [VP, UT>2.0, GT>2.0, M12]");
  EXPECT_EQ(dialog->PrefixEdit()->text(), "@@Ag");
  EXPECT_EQ(dialog->ParametersEdit()->text(), "FF");
  EXPECT_EQ(dialog->ChecksumEdit()->text(), "D9");  // 'A' ^ 'g' ^ 0xFF

  // Typed in the wrong case: not the list's entry, so sent as typed.
  Type(typed, "@@aa");
  EXPECT_EQ(dialog->DescriptionEdit()->text(), "");
  EXPECT_EQ(dialog->PrefixEdit()->text(), "@@aa");
  EXPECT_EQ(dialog->ParametersEdit()->text(), "");
  EXPECT_EQ(dialog->ChecksumEdit()->text(), "00");

  // Return ends the typing and sends; the entry that differs only in case
  // ("@@Aa" comes first in the list) must not take the typed one's place.
  dialog->show();
  Type(typed, "@@AA");
  QTest::keyClick(typed, Qt::Key_Return);
  EXPECT_EQ(typed->text(), "@@AA");
  EXPECT_EQ(dialog->DescriptionEdit()->text(), "Ephemeris Hold Option [VP]");
  EXPECT_EQ(dialog->ChecksumEdit()->text(), "FF");  // 'A' ^ 'A' ^ 0xFF
  ASSERT_EQ(sent_.size(), 1u);
  EXPECT_EQ(sent_[0], "@@AA\xFF");
  EXPECT_EQ(dialog->Warning(), nullptr);

  // So must leaving the field.
  Type(typed, "@@Aa");
  Type(typed, "@@AA");
  dialog->ParametersEdit()->setFocus();
  emit typed->editingFinished();
  EXPECT_EQ(typed->text(), "@@AA");
  EXPECT_EQ(dialog->DescriptionEdit()->text(), "Ephemeris Hold Option [VP]");

  Pick(*dialog, "@@Ab");
  EXPECT_EQ(dialog->DescriptionEdit()->text(), "GMT Correction [VP, UT, GT]");

  Pick(*dialog, "@@Bh");  // the longest description
  dialog->grab().save(test::ArtifactPath("qor32-manual-commands-oncore.png"));
}

TEST_F(ManualCommandDialogTest, BadHexShowsOneBoxAndSendsNothing) {
  auto dialog = Make(kModelM12, kMotorolaBinary);
  Pick(*dialog, "@@Gc");
  Type(dialog->ParametersEdit(), "0G");
  EXPECT_EQ(dialog->ChecksumEdit()->text(), "");
  dialog->SendButton()->click();
  EXPECT_EQ(TakeWarning(*dialog), kIllegalHexText);
  EXPECT_EQ(TakeWarning(*dialog), "");
  EXPECT_TRUE(sent_.empty());

  // An identifier that is not "@@" has no checksum: nothing to send.
  Type(dialog->PrefixEdit(), "Gc");
  Type(dialog->ParametersEdit(), "01");
  dialog->SendButton()->click();
  EXPECT_EQ(TakeWarning(*dialog), kImproperMessageText);
  EXPECT_TRUE(sent_.empty());
}

TEST_F(ManualCommandDialogTest, TheLinkCodeShowsMaskedAndIsSentInFull) {
  profile_.WriteString(kRxSettingsSection, kCmcLinkPasswordValue, "ABCD-123");
  auto dialog = Make(kModelCmcAllstar, kCmcAllstar);
  dialog->show();
  Pick(*dialog, "64");
  EXPECT_EQ(dialog->PrefixEdit()->text(), "40");
  EXPECT_EQ(dialog->ParametersEdit()->text(), QString(16, '*') + "0000");
  EXPECT_TRUE(dialog->ParametersEdit()->isReadOnly());
  EXPECT_EQ(dialog->Parameters(), "414243442D3132330000");
  dialog->grab().save(test::ArtifactPath("qor32-manual-commands.png"));

  EXPECT_TRUE(dialog->SentLabel()->text().isEmpty());
  dialog->SendButton()->click();
  ASSERT_EQ(sent_.size(), 1u);
  EXPECT_EQ(sent_[0], std::string("\x01\x40\xBF\x0A", 4) + "ABCD-123" + std::string(2, '\0'));
  // The window says what went out, the link code masked as in the field.
  EXPECT_TRUE(dialog->SentLabel()->text().startsWith("Sent at "));
  EXPECT_TRUE(dialog->SentLabel()->text().contains("40 " + QString(16, '*') + "0000"));
  // The list says what each command number is.
  EXPECT_EQ(dialog->findChild<QComboBox*>()->itemData(0, Qt::ToolTipRole).toString(), "Reset Receiver");

  // Shown on request, edited, and masked again when the dialog closes.
  dialog->ShowLinkCodeBox()->setChecked(true);
  EXPECT_EQ(dialog->ParametersEdit()->text(), "414243442D3132330000");
  Type(dialog->ParametersEdit(), "414243442D3132330001");
  EXPECT_EQ(dialog->Parameters(), "414243442D3132330001");
  dialog->accept();
  EXPECT_FALSE(dialog->ShowLinkCodeBox()->isChecked());
  EXPECT_EQ(dialog->ParametersEdit()->text(), QString(16, '*') + "0001");

  Pick(*dialog, "20");
  EXPECT_EQ(dialog->PrefixEdit()->text(), "14");
  EXPECT_FALSE(dialog->ParametersEdit()->isReadOnly());
}

TEST_F(ManualCommandDialogTest, TextsSetByTheProgramMayExceedTheTypingLimits) {
  auto dialog = Make(kModelUnknown, kGenericNmea);  // limits 3 and 4
  Pick(*dialog, "$GPALM");
  EXPECT_EQ(dialog->CommandCombo()->currentText(), "$GPALM");
  EXPECT_EQ(dialog->PrefixEdit()->text(), "$GPALM,");
  EXPECT_EQ(dialog->ParametersEdit()->text(), "),,,,,,,,,,,,,,");
  dialog->SendButton()->click();
  ASSERT_EQ(sent_.size(), 1u);
  EXPECT_EQ(sent_[0], "$GPALM,),,,,,,,,,,,,,,");
}

TEST(OncoreIdDialog, NoChoiceGivesUtPlusAndStoresMinusOne) {
  test::MemoryProfile profile;
  COncoreIdDialog dialog(profile);
  EXPECT_EQ(dialog.SelectedIndex(), -1);
  dialog.accept();
  const ReceiverIdentityRecord none = dialog.GetSelection();
  EXPECT_EQ(none.receiverModel, kModelUtPlus);
  EXPECT_EQ(none.firmwareVersion, 2.0f);
  EXPECT_EQ(none.firmwareVersionText, "2.0");
  EXPECT_EQ(none.channelCount, 8);
  EXPECT_FALSE(none.hasTraim);
  EXPECT_EQ(profile.GetInt(kOncoreIdSection, kOncoreIdIndexValue, 99), -1);

  // The stored choice is checked and known before the dialog shows.
  StoreOncoreIdIndex(profile, 10);
  COncoreIdDialog stored(profile);
  EXPECT_TRUE(stored.ChoiceButton(10)->isChecked());
  EXPECT_EQ(stored.GetSelection().channelCount, 12);
  stored.show();
  stored.grab().save(test::ArtifactPath("qor32-oncore-id-dialog.png"));
  stored.ChoiceButton(2)->click();
  EXPECT_FALSE(stored.ChoiceButton(10)->isChecked());  // one group across the boxes
  stored.accept();
  EXPECT_EQ(profile.GetInt(kOncoreIdSection, kOncoreIdIndexValue, 99), 2);
  EXPECT_EQ(stored.GetSelection().receiverModel, kModelVp);
  EXPECT_TRUE(stored.GetSelection().hasTraim);
}

TEST(OncoreIdDialog, ThePortDialogAsksForRxOnlyAndTakesTheChoice) {
  test::MemoryProfile profile;
  CPortDialog dialog(profile, [] { return std::vector<std::string>{"ttyUSB0"}; });
  EXPECT_EQ(dialog.Settings().receiverSelection.receiverModel, kModelUtPlus);
  dialog.TypeCombo()->setCurrentText("Motorola Binary Rx Only");
  bool asked = false;
  QTimer::singleShot(0, [&asked] {
    auto* identify = qobject_cast<COncoreIdDialog*>(QApplication::activeModalWidget());
    if (identify == nullptr) return;
    asked = true;
    identify->ChoiceButton(5)->click();
    identify->accept();
  });
  dialog.accept();
  EXPECT_TRUE(asked);
  EXPECT_EQ(dialog.Settings().receiverSelection.receiverModel, kModelUt);
  EXPECT_EQ(dialog.Settings().receiverSelection.firmwareVersionText, "1.8");
  EXPECT_EQ(profile.GetInt(kOncoreIdSection, kOncoreIdIndexValue, 99), 5);
}

TEST(ManualCommandMenu, FollowsTheReceiverInForce) {
  test::MemoryProfile profile;
  CQor32Doc document(QString{});
  CMainFrame frame(document);
  frame.AttachSettings(profile, [] { return std::vector<std::string>{}; });
  QAction* menu = frame.Action(kIdManualCommands);
  EXPECT_FALSE(menu->isEnabled());  // a search to begin with

  frame.SetReceiverIdentity({kMotorolaBinaryRxOnly, kModelM12, 12, false});
  EXPECT_FALSE(menu->isEnabled());
  frame.SetReceiverIdentity({kMotorolaBinary, kModelM12, 12, false});
  EXPECT_TRUE(menu->isEnabled());
  QPointer<CManualCommandDialog> first = frame.ManualCommandDialog();
  ASSERT_TRUE(first);
  EXPECT_FALSE(first->isVisible());
  EXPECT_EQ(first->CommandCombo()->count(), 95);

  menu->trigger();
  EXPECT_TRUE(first->isVisible());
  frame.SetReceiverIdentity({kMotorolaBinary, kModelM12, 12, true});  // same receiver
  EXPECT_EQ(frame.ManualCommandDialog(), first.data());
  EXPECT_TRUE(first->isVisible());

  // The types a search tries on the way leave the open window alone.
  ReceiverIdentity probe{kGarminNmea, kModelGarmin, 12, false};
  probe.settingUp = true;
  frame.SetReceiverIdentity(probe);
  EXPECT_EQ(frame.ManualCommandDialog(), first.data());
  EXPECT_EQ(first->CommandCombo()->count(), 95);

  // Another receiver found: the open window stays where it is, filled anew.
  frame.SetReceiverIdentity({kMotorolaBinary, kModelSsrM8T, 12, true});
  ASSERT_EQ(frame.ManualCommandDialog(), first.data());
  EXPECT_TRUE(first->isVisible());
  EXPECT_EQ(first->CommandCombo()->count(), 102);

  // A closed one is made anew.
  first->close();
  frame.SetReceiverIdentity({kMotorolaBinary, kModelM12, 12, true});
  ASSERT_NE(frame.ManualCommandDialog(), nullptr);
  EXPECT_EQ(frame.ManualCommandDialog()->CommandCombo()->count(), 95);
  EXPECT_FALSE(frame.ManualCommandDialog()->isVisible());
}

}  // namespace
}  // namespace qor32
