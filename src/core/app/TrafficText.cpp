#include "app/TrafficText.h"

namespace qor32 {

std::vector<std::string> SplitTrafficText(std::string_view text) {
  std::string clean;
  clean.reserve(text.size());
  for (char c : text)
    if (c != '\r') clean.push_back(c);
  while (!clean.empty() && clean.back() == '\n') clean.pop_back();

  std::string_view rest(clean);
  std::string_view prefix;
  if (rest.substr(0, 3) == "-> " || rest.substr(0, 3) == "<- ") {
    prefix = rest.substr(0, 3);
    rest.remove_prefix(3);
  }
  std::vector<std::string> lines;
  for (;;) {
    const std::size_t end = rest.find('\n');
    lines.push_back(std::string(prefix) + std::string(rest.substr(0, end)));
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  return lines;
}

}  // namespace qor32
