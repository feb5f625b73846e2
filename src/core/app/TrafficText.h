#pragma once
// Cutting the texts for the traffic windows into lines: a received or sent
// prefix ("-> ", "<- ") goes in front of every line of the text.

#include <string>
#include <string_view>
#include <vector>

namespace qor32 {

// Carriage returns and trailing line feeds go; the text is cut at each line
// feed. The lines come without line ends.
std::vector<std::string> SplitTrafficText(std::string_view text);

inline constexpr std::string_view kIdSeparator = "---------------------------------";

}  // namespace qor32
