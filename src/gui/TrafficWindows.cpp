#include "gui/TrafficWindows.h"

#include <QVBoxLayout>

#include "app/TrafficText.h"

namespace qor32 {
namespace {

CRawDataEdit* FillWithEdit(QDialog* dialog) {
  auto* layout = new QVBoxLayout(dialog);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* edit = new CRawDataEdit(dialog);
  layout->addWidget(edit);
  dialog->resize(640, 360);
  return edit;
}

}  // namespace

CRawDataDialog::CRawDataDialog(IProfile& profile, QWidget* parent)
    : CPersistentDialog(kTemplateId, profile, parent, "GpsRaw"), edit_(FillWithEdit(this)) {
  setWindowTitle("GPS Raw Data");
  setModal(false);
}

void CRawDataDialog::AddText(const std::string& text) {
  for (const auto& line : SplitTrafficText(text)) edit_->AppendLine(QString::fromStdString(line));
}

CRxIdStringDialog::CRxIdStringDialog(IProfile& profile, QWidget* parent)
    : CPersistentDialog(kTemplateId, profile, parent), edit_(FillWithEdit(this)) {
  setWindowTitle("Receiver ID  Message");
  setModal(false);
  SetIdentification("");
}

void CRxIdStringDialog::SetIdentification(const std::string& text) {
  edit_->ClearText();
  if (!text.empty())
    for (const auto& line : SplitTrafficText(text)) edit_->AppendLine(QString::fromStdString(line));
  edit_->AppendLine(QString::fromUtf8(kIdSeparator.data(), static_cast<int>(kIdSeparator.size())));
}

void CRxIdStringDialog::AppendText(const std::string& text) {
  for (const auto& line : SplitTrafficText(text)) edit_->AppendLine(QString::fromStdString(line));
}

}  // namespace qor32
