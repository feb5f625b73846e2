#pragma once
// The named reference locations of the section "RefLocationDB": one value
// per location, named as the user typed it, holding latitude, longitude, GPS
// altitude and MSL altitude as "%018.16f %018.16f %018.16f %018.16f".
//
// Names go to the settings store as they are; the store keeps any name
// exactly, whatever characters it holds (the Qt store escapes the ones its
// format would read as a key path).

#include <optional>
#include <string>
#include <vector>

#include "model/IProfile.h"
#include "model/Position.h"

namespace qor32 {

inline constexpr const char* kRefLocationDbSection = "RefLocationDB";
// The longest name the dialog takes, in characters.
inline constexpr int kRefLocationNameLength = 40;

class CRefLocationDB {
 public:
  explicit CRefLocationDB(IProfile& profile) : profile_(profile) {}

  std::vector<std::string> Names() const;
  bool Contains(const std::string& name) const;
  // Nothing for an empty name.
  void Store(const std::string& name, const Position& position);
  // The stored text of a name; nothing when there is no such name.
  std::optional<std::string> Text(const std::string& name) const;
  // False when there was no such name.
  bool Remove(const std::string& name);

  static std::string ValueText(const Position& position);

 private:
  IProfile& profile_;
};

}  // namespace qor32
