#pragma once
// The program's name and version as the windows show them.

#include <string>
#include <string_view>

#include "platform/qt/QtProfile.h"

namespace qor32 {

inline constexpr std::string_view kVersionText = "Version 2.7.22";  // string 121
inline constexpr std::string_view kDocumentExtension = "qor";       // string 107

// The bare version number, "2.7.22".
constexpr std::string_view ReleaseNumber() {
  std::string_view version = kVersionText;
  constexpr std::string_view kPrefix = "Version ";
  if (version.substr(0, kPrefix.size()) == kPrefix) version.remove_prefix(kPrefix.size());
  return version;
}

// The main window's title for UpdateTitle: text itself, or when it is empty the
// application key, a blank and the bare version number.
inline std::string MainWindowTitle(std::string_view text) {
  if (!text.empty()) return std::string(text);
  return std::string(kAppKey) + " " + std::string(ReleaseNumber());
}

}  // namespace qor32
