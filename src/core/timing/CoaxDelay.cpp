#include "timing/CoaxDelay.h"

#include <fmt/printf.h>

#include <cctype>
#include <charconv>
#include <cmath>
#include <optional>

#include "timing/TimingParameters.h"

namespace qor32 {
namespace {

constexpr const char* kLengthFormat = "%04.1f";

std::string UpperCase(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return upper;
}

std::string Suffixed(const char* name, int line) { return fmt::sprintf("%s_%d", name, line); }

}  // namespace

double UnitFactorOf(std::string_view unitText) {
  return UpperCase(unitText) == "FEET" ? kFootInMeters : 1.0;
}

double VelocityFactorOf(std::string_view velocityText) {
  if (const auto number = LeadingDecimal(velocityText); number && *number >= 0 && *number <= 1)
    return *number == 0 ? 0.0 : *number;
  const std::string upper = UpperCase(velocityText);
  for (const VelocityName& row : kVelocityNames)
    if (row.name == upper) return row.factor;
  return -1;
}

double Round1(double value) { return std::trunc(value * 10 + 0.5) / 10; }

double LineDelayNs(double length, double unitFactor, double velocityFactor) {
  if (velocityFactor <= 0) return 0;
  return Round1(unitFactor * length / (velocityFactor * kLightMetersPerNs));
}

void CoaxCables::Load(IProfile& profile, const std::string& section) {
  for (int line = 1; line <= 2; ++line) {
    CoaxLine& cable = lines[line - 1];
    const std::string newName = Suffixed("dLength", line);
    const int oldLength = profile.GetInt(section, Suffixed("Length", line), -1);
    if (oldLength >= 0) {
      cable.length = oldLength <= kMaxCoaxLength ? oldLength : 0;
      profile.WriteInt(section, Suffixed("Length", line), -1);
      // Stored at once: the old value is gone, and a Cancel must not lose it.
      profile.WriteString(section, newName, fmt::sprintf(kLengthFormat, cable.length));
    } else {
      const auto length = ParseDecimal(profile.GetString(section, newName, "0.0"));
      if (length && *length >= 0 && *length <= kMaxCoaxLength) {
        cable.length = *length == 0 ? 0.0 : *length;
      } else {
        cable.length = 0;
        profile.WriteString(section, newName, fmt::sprintf(kLengthFormat, 0.0));
      }
    }
    cable.unitText = profile.GetString(section, Suffixed("Dimension", line), "Feet");
    cable.velocityText = profile.GetString(section, Suffixed("VelocityFactor", line), "0.66");
  }
}

void CoaxCables::Save(IProfile& profile, const std::string& section) const {
  for (int line = 1; line <= 2; ++line) {
    const CoaxLine& cable = lines[line - 1];
    profile.WriteString(section, Suffixed("dLength", line), fmt::sprintf(kLengthFormat, cable.length));
    profile.WriteString(section, Suffixed("Dimension", line), cable.unitText);
    profile.WriteString(section, Suffixed("VelocityFactor", line), cable.velocityText);
  }
}

}  // namespace qor32
