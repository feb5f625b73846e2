#include "gui/OncoreIdDialog.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>

namespace qor32 {
namespace {

QString FromView(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

COncoreIdDialog::COncoreIdDialog(IProfile& profile, QWidget* parent)
    : CPersistentDialog(kTemplateId, profile, parent), profile_(profile) {
  setWindowTitle("Oncore Receiver Identification");

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel("Which Oncore receiver and firmware is connected?", this));
  auto* grid = new QGridLayout;
  layout->addLayout(grid);
  // One radio group across the four boxes: its index is the choice.
  choices_ = new QButtonGroup(this);
  choices_->setExclusive(true);
  QGroupBox* box = nullptr;
  QVBoxLayout* boxLayout = nullptr;
  const auto choices = OncoreIdChoices();
  for (int index = 0; index < static_cast<int>(choices.size()); ++index) {
    const OncoreIdChoice& choice = choices[index];
    if (box == nullptr || box->title() != FromView(choice.group)) {
      const int boxes = grid->count();
      box = new QGroupBox(FromView(choice.group), this);
      boxLayout = new QVBoxLayout(box);
      boxLayout->setAlignment(Qt::AlignTop);
      grid->addWidget(box, boxes / 2, boxes % 2);
    }
    auto* button = new QRadioButton(FromView(choice.label), box);
    boxLayout->addWidget(button);
    choices_->addButton(button, index);
  }

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
  layout->addWidget(buttons);
  connect(buttons, &QDialogButtonBox::accepted, this, &COncoreIdDialog::accept);

  const int stored = StoredOncoreIdIndex(profile_);
  if (QAbstractButton* button = choices_->button(stored)) button->setChecked(true);
  selection_ = OncoreIdentityForIndex(stored);
}

void COncoreIdDialog::accept() {
  const int index = choices_->checkedId();
  selection_ = OncoreIdentityForIndex(index);
  StoreOncoreIdIndex(profile_, index);
  CPersistentDialog::accept();
}

}  // namespace qor32
