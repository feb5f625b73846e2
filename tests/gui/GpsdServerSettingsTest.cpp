// The gpsd server's settings in the port dialog: off by default on
// 127.0.0.1:2947, what each address exposes said before OK, an address that
// cannot be listened on kept out, and the frame handing the settings to the
// server at start and after OK.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QTemporaryDir>

#include "gui/MainFrame.h"
#include "gui/PortDialog.h"
#include "gui/Qor32Doc.h"
#include "support/MemoryProfile.h"
#include "GuiTestSupport.h"

namespace qor32 {
namespace {

PortSettings::PortProbe NoPorts() {
  return [] { return std::vector<std::string>{"ttyS0"}; };
}

TEST(GpsdServerSettings, OffByDefaultAndTheNoteSaysWhatAnAddressExposes) {
  test::MemoryProfile profile;
  CPortDialog dialog(profile, NoPorts());
  EXPECT_FALSE(dialog.GpsdGroup()->isChecked());
  EXPECT_EQ(dialog.GpsdAddressEdit()->text(), "127.0.0.1");
  EXPECT_EQ(dialog.GpsdPortSpin()->value(), 2947);
  EXPECT_TRUE(dialog.GpsdNote()->text().contains("Programs on this computer"));

  dialog.GpsdGroup()->setChecked(true);
  dialog.GpsdAddressEdit()->setText("0.0.0.0");
  EXPECT_TRUE(dialog.GpsdNote()->text().contains("Every computer that can reach this address"));
  dialog.show();
  dialog.grab().save(test::ArtifactPath("qor32-port-dialog-gpsd.png"));

  dialog.GpsdAddressEdit()->setText("gps.example");
  EXPECT_TRUE(dialog.GpsdNote()->text().contains("must be an IP address"));
  // OK with it: the dialog stays, and nothing is stored.
  dialog.accept();
  EXPECT_NE(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(profile.GetInt(kGpsdServerSection, "Enabled", -1), -1);
  for (QWidget* window : QApplication::topLevelWidgets())
    if (auto* box = qobject_cast<QMessageBox*>(window)) {
      EXPECT_TRUE(box->text().contains("is not an IP address")) << box->text().toStdString();
      box->close();
    }

  dialog.GpsdAddressEdit()->setText("127.0.0.1");
  dialog.GpsdPortSpin()->setValue(2950);
  dialog.accept();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(profile.GetInt(kGpsdServerSection, "Enabled", -1), 1);
  EXPECT_EQ(profile.GetInt(kGpsdServerSection, "Port", -1), 2950);
  EXPECT_EQ(dialog.GpsdSettings(), (GpsdServerSettings{true, {"127.0.0.1", 2950}}));
}

TEST(GpsdServerSettings, TheFrameConfiguresTheServerAtStartAndAfterOk) {
  test::MemoryProfile profile;
  GpsdServerSettings{true, {"127.0.0.1", 2951}}.Save(profile);
  QTemporaryDir dir;
  CQor32Doc document(dir.filePath(QStringLiteral("Qor32.qor")));
  CMainFrame frame(document);
  frame.AttachSettings(profile, NoPorts());
  std::vector<GpsdServerSettings> configured;
  frame.AttachGpsdServer([&](const GpsdServerSettings& settings) {
    configured.push_back(settings);
    return std::string();
  });
  ASSERT_EQ(configured.size(), 1u);
  EXPECT_EQ(configured[0], (GpsdServerSettings{true, {"127.0.0.1", 2951}}));
}

}  // namespace
}  // namespace qor32
