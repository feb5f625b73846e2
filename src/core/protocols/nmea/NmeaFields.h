#pragma once
// Cutting an NMEA sentence into fields and reading numbers from them the way
// C's scanf reads them: leading blanks skipped, a field read as far as its
// number goes and the rest ignored, a width limiting how many characters a
// number takes. Numbers are ASCII whatever the locale; "inf", "nan" and hex
// floats are not numbers here.

#include <cstdint>
#include <optional>
#include <string_view>

namespace qor32 {

// The text before the first comma of remaining, which loses that text and
// the comma; all of remaining when it holds no comma. An empty field, or an
// empty remaining, gives fallback. The result is trimmed of blanks.
std::string_view NextField(std::string_view& remaining, std::string_view fallback);

// A cursor that reads one scanf conversion at a time. A failed read leaves
// the cursor where the failure was, as scanf stops there.
class CFieldScanner {
 public:
  explicit CFieldScanner(std::string_view text) : text_(text) {}

  // "%u", "%2u": an optional sign and digits, at most width characters in
  // all. A minus wraps around as C's unsigned conversion does, so that a
  // negative value fails every range test; beyond 32 bits it saturates.
  std::optional<std::uint32_t> Unsigned(std::size_t width = kNoWidth);
  // "%d", saturated to 32 bits.
  std::optional<std::int32_t> Signed();
  // "%f": a finite decimal number, with point and exponent.
  std::optional<double> Float();
  // "%1c": the next character, blanks included.
  std::optional<char> Char();
  // A literal character of the format.
  bool Literal(char c);

  std::string_view Rest() const { return text_; }

  static constexpr std::size_t kNoWidth = static_cast<std::size_t>(-1);

 private:
  void SkipBlanks();
  std::string_view text_;
};

std::optional<std::uint32_t> ScanUnsigned(std::string_view field);
std::optional<std::int32_t> ScanSigned(std::string_view field);
std::optional<double> ScanFloat(std::string_view field);

// hhmmss.ss as "%2u%2u%f".
struct TimeOfDay {
  std::uint32_t hours = 0;
  std::uint32_t minutes = 0;
  double seconds = 0;
  // Second 60 only as the last of a minute 59: an inserted leap second.
  bool Valid() const {
    return hours <= 23 && minutes <= 59 && seconds >= 0 && (seconds < 60 || (minutes == 59 && seconds < 61));
  }
  bool LeapSecond() const { return seconds >= 60; }
  // Seconds into the day with the seconds rounded to the nearest whole one
  // (a half rounds up); 59.5 s counts on into the next minute. A leap
  // second counts as second 59 of its minute.
  std::int64_t RoundedSecondsOfDay() const;
  // Milliseconds into the day, the seconds rounded to the millisecond.
  std::int64_t MillisecondsOfDay() const {
    return (std::int64_t{hours} * 3600 + std::int64_t{minutes} * 60) * 1000 +
           static_cast<std::int64_t>(seconds * 1000.0 + 0.5);
  }
};
std::optional<TimeOfDay> ScanTimeOfDay(std::string_view field);

// ddmm.mmmm ("%2u%f") and dddmm.mmmm ("%3u%f").
struct Angle {
  std::uint32_t degrees = 0;
  double minutes = 0;
  bool ValidUpTo(double limit) const { return minutes >= 0 && Degrees() <= limit; }
  double Degrees() const { return degrees + minutes / 60.0; }
};
std::optional<Angle> ScanAngle(std::string_view field, std::size_t degreeDigits);

// +1 for the positive letter, -1 for the negative one, 0 for anything else.
int HemisphereSign(std::string_view field, char positive, char negative);

}  // namespace qor32
