#pragma once
// Reading angles and altitudes as users type them: "39.0903321",
// "-76 36.2472", "76 36.2472 W", "39° 05' 25.2\"", "54.98 m". A failure
// carries the warning to show; an empty text fails without one.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qor32 {

enum class AngleKind { Latitude, Longitude };

struct ParsedValue {
  std::optional<double> value;
  std::string message;  // why it failed; empty on success and for an empty text

  bool Ok() const { return value.has_value(); }
};

// Degrees, optionally minutes and seconds, with an optional degree sign,
// minute and second marks and a hemisphere letter (N or S for a latitude, E
// or W for a longitude). Only the last field may have a fraction.
ParsedValue ParseAngle(std::string_view text, AngleKind kind);

// Metres, rounded to 0.01, from -1000 to 16000; a unit after the number is
// allowed, a second number is not.
ParsedValue ParseAltitude(std::string_view text);

// The numbers of a stored text, front to back: leading blanks skipped, each
// number the longest run of "+-1234567890.", read as a decimal number (0 when
// the run is empty or not one number), the blanks after it skipped. Stops
// after count numbers or at the end of the text; missing numbers read as 0.
std::vector<double> LeadingNumbers(std::string_view text, std::size_t count);

// The same runs as text, for parsers that check them themselves.
std::vector<std::string> LeadingNumberTexts(std::string_view text, std::size_t count);

}  // namespace qor32
