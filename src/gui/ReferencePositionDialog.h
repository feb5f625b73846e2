#pragma once
// "Set Reference Location": latitude, longitude and both altitudes typed in
// any of the accepted forms, the geoid difference here and at the current
// fix, and the named locations of "RefLocationDB" to store, choose and
// delete. Made for one modal run by the "Manual Entry ..." command; on OK the
// caller hands Values() and LoadOnStart() to the engine.

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

#include "gui/PersistentDialog.h"
#include "nav/AngleParse.h"
#include "model/Position.h"
#include "nav/RefLocationDB.h"

class QMessageBox;

namespace qor32 {

struct ReferenceDialogInput {
  Position reference;
  bool loadOnStart = true;
  // Current GPS altitude minus current MSL altitude.
  double currentGeoidDifference = 0;
  int navFormat = 0;  // how angles are shown
};

class CReferencePositionDialog : public CPersistentDialog {
  Q_OBJECT

 public:
  static constexpr unsigned kTemplateId = 130;
  enum Field : int {
    kLatitudeField = 1065,
    kLongitudeField = 1066,
    kMslAltitudeField = 1067,
    kGpsAltitudeField = 1068,
  };

  CReferencePositionDialog(IProfile& profile, const ReferenceDialogInput& input,
                           QWidget* parent = nullptr);

  void accept() override;
  void done(int result) override;

  const Position& Values() const { return values_; }
  bool LoadOnStart() const { return loadOnStart_; }

  // For tests: the controls as the user sees them.
  QComboBox* Names() const { return names_; }
  QLineEdit* Edit(Field field) const;
  QLineEdit* CurrentGeoidEdit() const { return currentGeoid_; }
  QLineEdit* ReferenceGeoidEdit() const { return referenceGeoid_; }
  QCheckBox* LoadOnStartBox() const { return loadOnStartBox_; }
  QPushButton* SaveButton() const { return save_; }
  QPushButton* RemoveButton() const { return remove_; }
  QPushButton* OkButton() const { return ok_; }
  QPushButton* CancelButton() const { return cancel_; }
  // The warning of the last failed check while it is open, else null.
  QMessageBox* Warning() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void ShowAngle(Field field);
  void ShowAltitudes();
  void ShowReferenceGeoid();
  // Checks what the user typed into one field; false after a warning.
  bool CheckField(Field field);
  bool CommitTypedValues();
  void PostCheck(Field field);
  bool TakeAngle(Field field, const std::string& text);
  bool TakeAltitude(Field field, const std::string& text);
  void OnNameChosen(int index);
  void SaveName();
  void RemoveName();
  void Warn(const std::string& text, QLineEdit* edit);

  CRefLocationDB db_;
  Position values_;
  bool loadOnStart_;
  double currentGeoidDifference_;
  double referenceGeoidDifference_ = 0;
  int navFormat_;

  QComboBox* names_;
  QLineEdit* latitude_;
  QLineEdit* longitude_;
  QLineEdit* gpsAltitude_;
  QLineEdit* mslAltitude_;
  QLineEdit* currentGeoid_;
  QLineEdit* referenceGeoid_;
  QCheckBox* loadOnStartBox_;
  QPushButton* save_;
  QPushButton* remove_;
  QPushButton* ok_;
  QPushButton* cancel_;
  QPointer<QMessageBox> warning_;
  // A check posted before this changed is dropped: a press on Cancel, a
  // close, or a check run at once makes it pointless.
  unsigned checkGeneration_ = 0;
};

}  // namespace qor32
