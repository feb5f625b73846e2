#include "nav/AngleParse.h"

#include <cmath>

#include "nav/PositionFormat.h"
#include "timing/TimingParameters.h"

namespace qor32 {
namespace {

constexpr std::string_view kNumberCharacters = "+-1234567890.";

constexpr const char* kDegreesRange = "Degrees field out of range.";
constexpr const char* kMinutesRange = "Minutes field out of range.";
constexpr const char* kSecondsRange = "Seconds field out of range.";
constexpr const char* kUnknownInField = "Unknown characters in field.";
constexpr const char* kUnknownAtEnd = "Unknown characters at end of field.";
constexpr const char* kOnlyLastFraction = "Only the last field may have a fractional part.";
constexpr const char* kSignAndHemisphere =
    "Do not use both the \"-\" sign and N, S, E, or W indicators.";
constexpr const char* kAltitudeRange = "Altitude field out of range.";
constexpr const char* kExtraNumbers = "Extraineous numbers in Altitude.";
constexpr const char* kAltitudeNotNumber = "Altitude field is not a number.";

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsNumberCharacter(char c) { return kNumberCharacters.find(c) != std::string_view::npos; }

std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

// Takes the run of characters at the front of text for which keep holds.
std::string_view TakeRun(std::string_view& text, bool (*keep)(char)) {
  std::size_t n = 0;
  while (n < text.size() && keep(text[n])) ++n;
  const std::string_view run = text.substr(0, n);
  text.remove_prefix(n);
  return run;
}

bool IsSeparator(char c) { return !IsNumberCharacter(c); }

// A run of number characters must be one number: "39-5" or "1.2.3" would
// otherwise lose what follows the first number without a word.
std::optional<double> RunValue(std::string_view run) { return ParseDecimal(run); }

bool HasPoint(std::string_view run) { return run.find('.') != std::string_view::npos; }

ParsedValue Fail(std::string message) { return ParsedValue{std::nullopt, std::move(message)}; }

}  // namespace

ParsedValue ParseAngle(std::string_view input, AngleKind kind) {
  if (input.empty()) return {};
  while (!input.empty() && IsBlank(input.front())) input.remove_prefix(1);
  if (input.empty()) return {};
  std::string upper(input);
  for (char& c : upper)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  std::string_view text = upper;
  const bool minusFirst = text.front() == '-';
  const double limit = kind == AngleKind::Latitude ? 90 : 180;

  std::string firstError;
  auto note = [&](const char* message) {
    if (firstError.empty()) firstError = message;
  };

  const std::string_view degreesRun = TakeRun(text, IsNumberCharacter);
  const std::optional<double> degrees = RunValue(degreesRun);
  if (!degrees) return Fail(kUnknownInField);
  if (*degrees < -limit || *degrees > limit) note(kDegreesRange);

  std::optional<double> minutes;
  std::optional<double> seconds;
  std::string_view minutesRun;
  std::string_view trailing;
  std::string_view separator = TakeRun(text, IsSeparator);
  if (text.empty()) {
    trailing = separator;
  } else {
    separator = TrimBlanks(separator);
    if (!separator.empty() && separator != kDegreeSign) return Fail(kUnknownInField);
    minutesRun = TakeRun(text, IsNumberCharacter);
    minutes = RunValue(minutesRun);
    if (!minutes) return Fail(kUnknownInField);
    if (*minutes < 0 || *minutes >= 60) note(kMinutesRange);
    separator = TakeRun(text, IsSeparator);
    if (text.empty()) {
      trailing = separator;
    } else {
      separator = TrimBlanks(separator);
      if (!separator.empty() && separator != "'") return Fail(kUnknownInField);
      seconds = RunValue(TakeRun(text, IsNumberCharacter));
      if (!seconds) return Fail(kUnknownInField);
      if (*seconds < 0 || *seconds >= 60) note(kSecondsRange);
      trailing = text;
    }
  }

  if ((minutes && HasPoint(degreesRun)) || (seconds && HasPoint(minutesRun)))
    return Fail(kOnlyLastFraction);

  trailing = TrimBlanks(trailing);
  const std::string_view hemispheres = kind == AngleKind::Latitude ? "NS" : "EW";
  bool southOrWest = false;
  if (trailing.size() == 1 && hemispheres.find(trailing.front()) != std::string_view::npos) {
    if (*degrees < 0 || minusFirst) return Fail(kSignAndHemisphere);
    southOrWest = trailing == "S" || trailing == "W";
  } else if (!trailing.empty() && trailing != kDegreeSign && trailing != "'" && trailing != "\"") {
    return Fail(kUnknownAtEnd);
  }
  if (!firstError.empty()) return Fail(firstError);

  // Minutes and seconds take the sign of the degrees.
  const double sign = *degrees < 0 ? -1 : 1;
  double value = *degrees + sign * (minutes.value_or(0) + seconds.value_or(0) / 60) / 60;
  if (southOrWest) value = -value;
  // "-0 30": the degrees alone cannot carry the sign.
  if (minusFirst && value > 0) value = -value;
  if (value < -limit || value > limit) return Fail(kDegreesRange);
  return ParsedValue{value == 0 ? 0.0 : value, {}};
}

ParsedValue ParseAltitude(std::string_view text) {
  if (text.empty()) return {};
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  if (text.empty()) return {};
  const std::string_view run = TakeRun(text, IsNumberCharacter);
  if (run.empty()) return Fail(kAltitudeNotNumber);
  const std::optional<double> number = RunValue(run);
  if (!number) return Fail(kExtraNumbers);
  const double value = RoundTo(*number, 2);
  if (value < -1000 || value > 16000) return Fail(kAltitudeRange);
  TakeRun(text, IsSeparator);
  if (!text.empty()) return Fail(kExtraNumbers);
  return ParsedValue{value, {}};
}

std::vector<std::string> LeadingNumberTexts(std::string_view text, std::size_t count) {
  std::vector<std::string> runs;
  while (runs.size() < count) {
    while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
    runs.emplace_back(TakeRun(text, IsNumberCharacter));
    while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  }
  return runs;
}

std::vector<double> LeadingNumbers(std::string_view text, std::size_t count) {
  std::vector<double> numbers;
  for (const std::string& run : LeadingNumberTexts(text, count))
    numbers.push_back(ParseDecimal(run).value_or(0));
  return numbers;
}

}  // namespace qor32
