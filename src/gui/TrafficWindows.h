#pragma once
// The two windows that let the user watch the receiver dialogue: "GPS Raw
// Data" with every message received and command sent, and the receiver ID
// window with the identification on top and the decoders' reports below.

#include <QString>

#include "gui/PersistentDialog.h"
#include "gui/RawDataEdit.h"

namespace qor32 {

class CRawDataDialog : public CPersistentDialog {
  Q_OBJECT

 public:
  static constexpr unsigned kTemplateId = 146;

  explicit CRawDataDialog(IProfile& profile, QWidget* parent = nullptr);
  // Splits the text into lines (a direction prefix goes to each) and
  // appends them.
  void AddText(const std::string& text);
  CRawDataEdit& Edit() { return *edit_; }

 private:
  CRawDataEdit* edit_;
};

class CRxIdStringDialog : public CPersistentDialog {
  Q_OBJECT

 public:
  static constexpr unsigned kTemplateId = 115;

  explicit CRxIdStringDialog(IProfile& profile, QWidget* parent = nullptr);
  // A new identification replaces the old one and everything after it.
  void SetIdentification(const std::string& text);
  void AppendText(const std::string& text);
  QString Text() const { return edit_->toPlainText(); }
  CRawDataEdit& Edit() { return *edit_; }

 private:
  CRawDataEdit* edit_;
};

}  // namespace qor32
