#pragma once
// "GPS Receiver Mode Selections": the receiver's operating settings that the
// configuration commands send. The engine keeps the settings in force; the
// dialog opens on them, and OK stores what it shows in "GPS Rx Settings"
// and hands it to the engine. Each opening fits the controls to the
// receiver: what the family cannot use is greyed, some of it held at a
// fixed value.

#include <QButtonGroup>
#include <QCheckBox>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <cstdint>
#include <functional>

#include "gui/PersistentDialog.h"
#include "gui/SatEnableGridWnd.h"
#include "receiver/RxModeRules.h"

class QBoxLayout;
class QMessageBox;

namespace qor32 {

// A Yes/No question in a warning box, No the default; true for Yes. The
// text's line ends may be "\r\n".
bool AskWarningYesNo(QWidget* parent, const QString& text);

class CGpsRxModeSelect : public CPersistentDialog {
  Q_OBJECT

 public:
  static constexpr unsigned kTemplateId = 133;
  // The warning shown when "100 PPS" is chosen.
  static constexpr const char* kHundredPpsQuestion =
      "WARNING: For all GPS receivers except the\r\nVTQ Clock II, selecting 100 PPS will disable "
      "\r\nPPS time synchronization for the computer.\r\nDo you really want to do this?";

  // Loads "GPS Rx Settings" for the interface the run starts with, until
  // the engine tells the settings it keeps.
  CGpsRxModeSelect(IProfile& profile, int interfaceType, QWidget* parent = nullptr);

  // The receiver the next opening is for.
  void SetReceiver(const RxReceiver& receiver) { receiver_ = receiver; }
  const RxReceiver& Receiver() const { return receiver_; }
  // Fills the controls from the settings in force, fitted to the receiver;
  // exec() runs it first.
  void Prepare();
  int exec() override;
  void accept() override;
  void reject() override;
  void done(int result) override;

  // The settings in force (the pulse mode with them, though never stored):
  // the engine's, told before each opening; after OK the ones confirmed.
  const RxModeSettings& Settings() const { return settings_; }
  void SetSettings(const RxModeSettings& settings) { settings_ = settings; }
  // The satellites the grid shows now (bit svid-1, svids 1 to 32).
  void UpdateTrackedSatellites(std::uint32_t mask);
  std::uint32_t TrackedMask() const { return trackedMask_; }
  std::uint32_t EverTrackedMask() const { return everTrackedMask_; }

  // Asks a Yes/No question with the warning icon; the default shows a box.
  // Tests answer for the user here.
  using Confirmation = std::function<bool(const QString&)>;
  void SetConfirmation(Confirmation ask) { confirm_ = std::move(ask); }

  // --- The controls, for tests ---------------------------------------------
  enum Group { kModeGroup, kPositionFixGroup, kSelectionGroup, kGeometryGroup, kIonoGroup,
               kTropoGroup, kApplicationGroup, kPulseGroup, kGroupCount };
  enum Box { kDgpsActivateBox, kAlignBox, kSixChannelBox, kLocalTimeBox, kGpsBox, kGlonassBox,
             kGalileoBox, kBeidouBox, kQzssBox, kSbasBox, kBoxCount };
  enum Button { kEnableButton, kDisableButton, kNavigationButton, kTimingButton,
                kDgpsOutputButton, kOkButton, kCancelButton, kButtonCount };
  QButtonGroup* RadioGroup(Group group) const { return groups_[group]; }
  QCheckBox* CheckBox(Box box) const { return boxes_[box]; }
  QPushButton* PushButton(Button button) const { return buttons_[button]; }
  QLineEdit* ElevationEdit() const { return elevation_; }
  QLineEdit* DgpsRateEdit() const { return dgpsRate_; }
  CSatEnableGridWnd* ActivationGrid() const { return grid_; }
  // The range warning while it is open, else null.
  QMessageBox* Warning() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget* BuildModes();
  QWidget* BuildCorrections();
  QWidget* BuildOptions();
  QWidget* BuildActivation();
  QWidget* BuildDefaults();
  QButtonGroup* RadioColumn(Group group, const QStringList& texts, int firstControl,
                            QBoxLayout* into);

  // The settings the controls show.
  void Show(const RxModeSettings& shown);
  // Reads the controls back; false (and a warning) for a value out of range.
  bool ReadBack(RxModeSettings& into);
  void ApplyEnabling();
  void OnDefaults(RxDefaults which);
  void OnPulseChosen(int id);
  void PostCheck();
  void Warn(const QString& text, QLineEdit* edit);

  IProfile& profile_;
  RxReceiver receiver_;
  RxModeSettings settings_;
  RxModeControls controls_;
  std::uint32_t trackedMask_ = 0;
  std::uint32_t everTrackedMask_ = 0;
  Confirmation confirm_;
  bool filling_ = false;
  // A check posted before this changed is dropped (Cancel, close, a check
  // run at once).
  unsigned checkGeneration_ = 0;

  QButtonGroup* groups_[kGroupCount] = {};
  QCheckBox* boxes_[kBoxCount] = {};
  QPushButton* buttons_[kButtonCount] = {};
  QLineEdit* elevation_ = nullptr;
  QLineEdit* dgpsRate_ = nullptr;
  CSatEnableGridWnd* grid_ = nullptr;
  QPointer<QMessageBox> warning_;
};

}  // namespace qor32
