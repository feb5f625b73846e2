#pragma once
// A dialog that comes back where the user left it: its normal rectangle is
// kept in the settings store under "Dialog <number> size" (or "Dialog <name>
// size"), restored at each modal run and each restoring show, and saved when
// it is accepted, rejected, closed or destroyed.

#include <QDialog>
#include <string>

#include "model/IProfile.h"
#include "app/Placement.h"

namespace qor32 {

class CPersistentDialog : public QDialog {
  Q_OBJECT

 public:
  CPersistentDialog(unsigned templateId, IProfile& profile, QWidget* parent = nullptr,
                    const std::string& name = {});
  ~CPersistentDialog() override;

  int exec() override;
  // Shows the modeless dialog, first at its stored place when restore is set.
  void ShowPlaced(bool restore = true);
  bool RestorePlacement();
  // Whether the store keeps a place for this window (it was shown before).
  bool HasStoredPlacement() const { return !profile_.GetString(sectionName_, "Rect", "").empty(); }
  void SavePlacement();
  const std::string& SectionName() const { return sectionName_; }
  unsigned TemplateId() const { return templateId_; }

  void done(int result) override;

 protected:
  void closeEvent(QCloseEvent* event) override;
  IProfile& Profile() const { return profile_; }

 private:
  IProfile& profile_;
  unsigned templateId_;
  std::string sectionName_;
  bool placedOnce_ = false;
};

// Moves a rectangle that lies off every screen onto the primary screen.
Rect OntoAScreen(const Rect& rect);

}  // namespace qor32
