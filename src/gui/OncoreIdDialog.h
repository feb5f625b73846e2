#pragma once
// The Oncore receiver and firmware generation stated by hand for "Motorola
// Binary Rx Only", where the receiver is never asked: eleven choices in four
// groups, stored as "Oncore Id Dialog"/"Rx Type Index".

#include <QButtonGroup>

#include "gui/PersistentDialog.h"
#include "receiver/OncoreIdentity.h"

namespace qor32 {

class COncoreIdDialog : public CPersistentDialog {
  Q_OBJECT

 public:
  static constexpr unsigned kTemplateId = 149;

  // Reads the stored choice and computes its identity at once, so that a
  // caller can read it without showing the dialog.
  explicit COncoreIdDialog(IProfile& profile, QWidget* parent = nullptr);

  ReceiverIdentityRecord GetSelection() const { return selection_; }
  // The checked choice, -1 when none is.
  int SelectedIndex() const { return choices_->checkedId(); }
  QAbstractButton* ChoiceButton(int index) const { return choices_->button(index); }

  // Takes the checked choice (none gives the default identity) and stores it.
  void accept() override;

 private:
  IProfile& profile_;
  QButtonGroup* choices_;
  ReceiverIdentityRecord selection_;
};

}  // namespace qor32
