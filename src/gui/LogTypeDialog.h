#pragma once
// "New GPS Log Type" / "Open GPS Log Type": which kind of data log, and how
// often it is written. The choices live for the run (they are not stored).

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>

#include "gui/PersistentDialog.h"
#include "logging/LogType.h"

namespace qor32 {

class CLogType : public CPersistentDialog {
  Q_OBJECT

 public:
  static constexpr unsigned kTemplateId = 135;
  CLogType(IProfile& profile, QWidget* parent = nullptr);

  // Shown before each run with the caption and the interface type that
  // decides which kinds can be chosen.
  void Prepare(const QString& caption, int interfaceType);
  const LogTypeSettings& Settings() const { return settings_; }
  void done(int result) override;

 private:
  void Load();

  LogTypeSettings settings_;
  QButtonGroup* kinds_ = nullptr;
  QButtonGroup* offsets_ = nullptr;
  QComboBox* every_ = nullptr;
  QCheckBox* gpsSeconds_ = nullptr;
};

}  // namespace qor32
