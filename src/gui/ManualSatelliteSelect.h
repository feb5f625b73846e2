#pragma once
// "Satellite Select": the satellite given by hand to each of the eight
// channels of an older Oncore receiver, or the channel switched off. The
// assignments are kept in "Manual Satellite Select"/"Data"; the view sends
// the commands of a confirmed dialog.

#include <QCheckBox>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <array>

#include "gui/PersistentDialog.h"
#include "receiver/AdvancedCommands.h"

class QMessageBox;

namespace qor32 {

class CManualSatelliteSelect : public CPersistentDialog {
  Q_OBJECT

 public:
  static constexpr unsigned kTemplateId = 148;

  // Reads the stored assignments; what is not whole and in range opens
  // cleared.
  explicit CManualSatelliteSelect(IProfile& profile, QWidget* parent = nullptr);

  // Reads the controls back (IDs 0 to 37) and stores them; a value out of
  // range warns and keeps the dialog open.
  void accept() override;
  const ManualSatChannels& Channels() const { return channels_; }

  // --- The controls, for tests (channels 1 to 8) ----------------------------
  QCheckBox* DisableBox(int channel) const { return disable_[channel - 1]; }
  QLineEdit* IdEdit(int channel) const { return ids_[channel - 1]; }
  QPushButton* ClearAllButton() const { return clearAll_; }
  QPushButton* OkButton() const { return ok_; }
  QPushButton* CancelButton() const { return cancel_; }
  QMessageBox* Warning() const;

 private:
  void Show();

  IProfile& profile_;
  ManualSatChannels channels_{};
  std::array<QCheckBox*, kManualSatChannels> disable_{};
  std::array<QLineEdit*, kManualSatChannels> ids_{};
  QPushButton* clearAll_ = nullptr;
  QPushButton* ok_ = nullptr;
  QPushButton* cancel_ = nullptr;
  QPointer<QMessageBox> warning_;
};

}  // namespace qor32
