#pragma once
// The settings store on QSettings: one group per section. Names may hold any
// character a user types (reference locations are named by the user), so the
// characters QSettings takes for key separators are escaped on the way in.

#include <QString>
#include <QtCore/qglobal.h>

#include <mutex>

#include "model/IProfile.h"

QT_BEGIN_NAMESPACE
class QSettings;
QT_END_NAMESPACE

namespace qor32 {

inline constexpr char kCompanyKey[] = "VTQ Systems";
inline constexpr char kAppKey[] = "Qor32";

class CQtProfile : public IProfile {
 public:
  // The user's own store of "VTQ Systems"/"Qor32".
  CQtProfile();
  // An ini file of our own, for tests and portable set-ups.
  explicit CQtProfile(QString iniFilePath);

  int GetInt(const std::string& section, const std::string& name, int defaultValue) override;
  void WriteInt(const std::string& section, const std::string& name, int value) override;
  std::string GetString(const std::string& section, const std::string& name,
                        const std::string& defaultValue) override;
  void WriteString(const std::string& section, const std::string& name,
                   const std::string& value) override;
  std::vector<std::string> ValueNames(const std::string& section) override;
  void DeleteValue(const std::string& section, const std::string& name) override;
  void Flush() override;

  // How a section or value name is spelt inside QSettings, and back.
  static QString EncodeName(const std::string& name);
  static std::string DecodeName(const QString& key);

 private:
  template <typename Fn>
  auto WithSettings(Fn&& fn);

  const QString iniFilePath_;  // empty: the user's native store
  std::mutex mutex_;
};

}  // namespace qor32
