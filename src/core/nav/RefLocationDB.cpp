#include "nav/RefLocationDB.h"

#include <fmt/printf.h>

#include <algorithm>

namespace qor32 {

std::vector<std::string> CRefLocationDB::Names() const {
  return profile_.ValueNames(kRefLocationDbSection);
}

bool CRefLocationDB::Contains(const std::string& name) const {
  const std::vector<std::string> names = Names();
  return std::find(names.begin(), names.end(), name) != names.end();
}

std::string CRefLocationDB::ValueText(const Position& p) {
  return fmt::sprintf("%018.16f %018.16f %018.16f %018.16f", p.latitude, p.longitude,
                      p.gpsAltitude, p.mslAltitude);
}

void CRefLocationDB::Store(const std::string& name, const Position& position) {
  if (name.empty()) return;
  profile_.WriteString(kRefLocationDbSection, name, ValueText(position));
}

std::optional<std::string> CRefLocationDB::Text(const std::string& name) const {
  if (!Contains(name)) return std::nullopt;
  return profile_.GetString(kRefLocationDbSection, name, "");
}

bool CRefLocationDB::Remove(const std::string& name) {
  if (!Contains(name)) return false;
  profile_.DeleteValue(kRefLocationDbSection, name);
  return !Contains(name);
}

}  // namespace qor32
