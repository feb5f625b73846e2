#include "protocols/nmea/NmeaFields.h"

#include <cmath>
#include <limits>

#include "timing/TimingParameters.h"

namespace qor32 {
namespace {

constexpr bool IsBlank(char c) { return c == ' ' || c == '\t'; }
// scanf's white space.
constexpr bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
constexpr bool IsDigit(char c) { return c >= '0' && c <= '9'; }

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

}  // namespace

std::string_view NextField(std::string_view& remaining, std::string_view fallback) {
  if (remaining.empty()) return Trimmed(fallback);
  std::string_view field;
  const std::size_t comma = remaining.find(',');
  if (comma == std::string_view::npos) {
    field = remaining;
    remaining = {};
  } else {
    field = remaining.substr(0, comma);
    remaining.remove_prefix(comma + 1);
  }
  return Trimmed(field.empty() ? fallback : field);
}

void CFieldScanner::SkipBlanks() {
  while (!text_.empty() && IsSpace(text_.front())) text_.remove_prefix(1);
}

std::optional<std::uint32_t> CFieldScanner::Unsigned(std::size_t width) {
  SkipBlanks();
  std::string_view t = text_;
  std::size_t taken = 0;
  bool negative = false;
  if (taken < width && !t.empty() && (t.front() == '+' || t.front() == '-')) {
    negative = t.front() == '-';
    t.remove_prefix(1);
    ++taken;
  }
  std::uint64_t value = 0;
  std::size_t digits = 0;
  while (taken < width && !t.empty() && IsDigit(t.front())) {
    value = std::min<std::uint64_t>(value * 10 + static_cast<std::uint64_t>(t.front() - '0'),
                                    std::numeric_limits<std::uint32_t>::max());
    t.remove_prefix(1);
    ++taken;
    ++digits;
  }
  if (digits == 0) return std::nullopt;
  text_ = t;
  const auto magnitude = static_cast<std::uint32_t>(value);
  return negative ? static_cast<std::uint32_t>(0u - magnitude) : magnitude;
}

std::optional<std::int32_t> CFieldScanner::Signed() {
  SkipBlanks();
  std::string_view t = text_;
  bool negative = false;
  if (!t.empty() && (t.front() == '+' || t.front() == '-')) {
    negative = t.front() == '-';
    t.remove_prefix(1);
  }
  std::int64_t value = 0;
  std::size_t digits = 0;
  constexpr std::int64_t kLimit = std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1;
  while (!t.empty() && IsDigit(t.front())) {
    value = std::min<std::int64_t>(value * 10 + (t.front() - '0'), kLimit);
    t.remove_prefix(1);
    ++digits;
  }
  if (digits == 0) return std::nullopt;
  text_ = t;
  if (negative) return static_cast<std::int32_t>(-value);
  return static_cast<std::int32_t>(std::min<std::int64_t>(value, kLimit - 1));
}

std::optional<double> CFieldScanner::Float() {
  std::size_t used = 0;
  const std::optional<double> value = LeadingDecimal(text_, &used);
  if (!value) {
    SkipBlanks();
    return std::nullopt;
  }
  text_.remove_prefix(used);
  return value;
}

std::optional<char> CFieldScanner::Char() {
  if (text_.empty()) return std::nullopt;
  const char c = text_.front();
  text_.remove_prefix(1);
  return c;
}

bool CFieldScanner::Literal(char c) {
  if (text_.empty() || text_.front() != c) return false;
  text_.remove_prefix(1);
  return true;
}

std::optional<std::uint32_t> ScanUnsigned(std::string_view field) {
  return CFieldScanner(field).Unsigned();
}

std::optional<std::int32_t> ScanSigned(std::string_view field) { return CFieldScanner(field).Signed(); }

std::optional<double> ScanFloat(std::string_view field) { return CFieldScanner(field).Float(); }

std::int64_t TimeOfDay::RoundedSecondsOfDay() const {
  return std::int64_t{hours} * 3600 + std::int64_t{minutes} * 60 +
         (LeapSecond() ? 59 : static_cast<std::int64_t>(std::floor(seconds + 0.5)));
}

std::optional<TimeOfDay> ScanTimeOfDay(std::string_view field) {
  CFieldScanner in(field);
  const auto hours = in.Unsigned(2);
  if (!hours) return std::nullopt;
  const auto minutes = in.Unsigned(2);
  if (!minutes) return std::nullopt;
  const auto seconds = in.Float();
  if (!seconds) return std::nullopt;
  return TimeOfDay{*hours, *minutes, *seconds};
}

std::optional<Angle> ScanAngle(std::string_view field, std::size_t degreeDigits) {
  CFieldScanner in(field);
  const auto degrees = in.Unsigned(degreeDigits);
  if (!degrees) return std::nullopt;
  const auto minutes = in.Float();
  if (!minutes) return std::nullopt;
  return Angle{*degrees, *minutes};
}

int HemisphereSign(std::string_view field, char positive, char negative) {
  if (field.size() != 1) return 0;
  if (field[0] == positive) return 1;
  if (field[0] == negative) return -1;
  return 0;
}

}  // namespace qor32
