#pragma once
// The cable-delay calculator: two lengths of coax, each with its unit and
// velocity factor, turned into nanoseconds. Each opener keeps its cables in
// a section of its own.

#include <array>
#include <string>
#include <string_view>

#include "model/IProfile.h"

namespace qor32 {

inline constexpr const char* kAntennaCoaxSection = "Antenna Coax Calculator";
inline constexpr const char* kMeasurementCoaxSection = "Measurement Coax Calculator";
inline constexpr const char* kCoaxSection = "Coax Calculator";

inline constexpr double kMaxCoaxLength = 100000;
inline constexpr double kFootInMeters = 0.3048;
// Metres light travels in a nanosecond, as the calculator has always rounded it.
inline constexpr double kLightMetersPerNs = 0.3;

struct VelocityName {
  double factor;
  std::string_view name;  // upper case: texts are upper-cased before the look-up
};

// In look-up order: the first row that matches wins.
inline constexpr VelocityName kVelocityNames[] = {
    {0.659, "RG-58A/U"},        {0.659, "RG-58C/U"},   {0.659, "RG-213"},
    {0.659, "RG-59B/U"},        {0.66, ""},            {0.66, "POLY"},
    {0.66, "RG-58/U"},          {0.66, "RG-214/U"},    {0.66, "RG-223/U"},
    {0.685, "RG-316/U"},        {0.695, "TEFLON"},     {0.695, "RG-174/U"},
    {0.695, "RG-178B/U"},       {0.695, "RG-196A/U"},  {0.70, "RG-8X/MARINE"},
    {0.78, "FOAM"},             {0.78, "RG-8X"},       {0.78, "RG-8FM"},
    {0.78, "RG-59/CATV"},       {0.82, "MICRO-CELL FOAM"}, {0.82, "RG-6/QUAD CATV"},
    {0.84, "AIR DIELECTRIC"},   {0.84, "AIR"},         {0.84, "9086"},
    {0.84, "9096"},             {0.84, "9913"},        {0.84, "LMR-240"},
    {0.84, "RG-62A/U"},         {0.85, "LMR-400"},     {0.86, "LMR-500"},
    {0.87, "LMR-600"},          {0.87, "LMR-900"},     {0.87, "MICROCELL FOAM"},
    {0.88, "LMR-1200"},         {0.89, "LMR-1700"},    {0.89, ".890"},
};

// The velocity list of the calculator, in its order.
inline constexpr std::array<std::string_view, 35> kVelocityChoices = {
    ".659  Poly",  "RG-58A/U",   "RG-58C/U",   "RG-213",
    "RG-59B/U",    ".660  Poly", "RG-58/U",    "RG-214/U",
    "RG-223/U",    ".685  RG-316/U",           ".695  Teflon",
    "RG-174/U",    "RG-178B/U",  "RG-196A/U",  ".700  RG-8X/Marine",
    ".780  Foam",  "RG-8X",      "RG-8FM",     "RG-59/CATV",
    ".820  micro-cell foam",     "RG-6/QUAD CATV",
    ".840  air dielectric",      "9086",       "9096",
    "9913",        "LMR-240",    "LMR-400",    "LMR-500",
    "LMR-600",     "LMR-900",    "LMR-1200",   "LMR-1700",
    "RG-62A/U",    ".870  micro-cell foam ",   ".890  micro-cell foam ",
};

inline constexpr std::array<std::string_view, 2> kLengthUnits = {"Feet", "Meters"};

inline constexpr const char* kVelocityWarning =
    "Enter a name in the list or a number between 0.0 and 1.0";

// 0.3048 for "Feet" in any case, 1.0 for anything else.
double UnitFactorOf(std::string_view unitText);
// A number from 0 to 1 at the start of the text, else the factor of a cable
// name; -1 when the text is neither.
double VelocityFactorOf(std::string_view velocityText);

// To 0.1 ns, halves up (the delays are never negative).
double Round1(double value);
// The delay of a length of cable; 0 when the velocity factor is 0 or was not
// recognised.
double LineDelayNs(double length, double unitFactor, double velocityFactor);

struct CoaxLine {
  double length = 0;
  std::string unitText = "Feet";
  std::string velocityText = "0.66";

  double UnitFactor() const { return UnitFactorOf(unitText); }
  double VelocityFactor() const { return VelocityFactorOf(velocityText); }
  double DelayNs() const { return LineDelayNs(length, UnitFactor(), VelocityFactor()); }
};

struct CoaxCables {
  std::array<CoaxLine, 2> lines;

  double TotalNs() const { return Round1(lines[0].DelayNs() + lines[1].DelayNs()); }

  // An old whole-number length is taken over into the new value; a length
  // that is not a number in 0-100000 becomes 0, stored so.
  void Load(IProfile& profile, const std::string& section);
  void Save(IProfile& profile, const std::string& section) const;
};

}  // namespace qor32
