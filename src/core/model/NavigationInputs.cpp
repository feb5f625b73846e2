#include "model/NavigationInputs.h"

#include <fmt/printf.h>

#include <utility>

#include "model/InterfaceType.h"

namespace qor32 {

void NavigationInputs::SetDops(double g, double p, double h, double v, double t) {
  for (auto [value, stored] : {std::pair{g, &gdop}, std::pair{p, &pdop}, std::pair{h, &hdop},
                               std::pair{v, &vdop}, std::pair{t, &tdop}})
    if (value >= 0) *stored = value;
}

std::string NavigationInputs::DopText() const {
  std::string items;
  for (auto [format, value] : {std::pair{"G=%03.1f ", gdop}, std::pair{"P=%03.1f ", pdop},
                               std::pair{"H=%03.1f ", hdop}, std::pair{"V=%03.1f ", vdop},
                               std::pair{"T=%03.1f ", tdop}})
    if (value > 0) items += fmt::sprintf(format, value);
  return items.empty() ? std::string() : "DOPs: " + items;
}

bool NavigationInputs::SetFixDimension(int code) {
  if (code == fixDimension) return false;
  fixDimension = code;
  return true;
}

void NavigationInputs::SetTrackedSatellites(int count) {
  if (count >= 0) trackedSatellites = count;
}

void NavigationInputs::SetSpeed(double knots) {
  if (knots >= 0) speedKnots = knots;
}

void NavigationInputs::SetHeading(double degrees) {
  if (degrees >= 0) headingDegrees = degrees;
}

void NavigationInputs::SetSolutionQuality(int code) {
  if (code >= -1) solutionQuality = code;
}

int NavigationInputs::FixMode() const {
  if (solutionQuality >= 1 && solutionQuality <= 4) return 3;
  if (fixDimension == 2) return 2;
  if (fixDimension == 3) return 3;
  return 1;
}

std::optional<double> NavigationInputs::SpeedMetresPerSecond() const {
  // The decoders keep knots as the Oncore's centimetres per second times
  // this; the way back gives the receiver's own value.
  constexpr double kKnotsPerCmPerSecond = 0.019425;
  if (speedKnots < 0) return std::nullopt;
  return speedKnots / kKnotsPerCmPerSecond * 0.01;
}

std::optional<std::string> PositionHoldQuery(int interfaceType, int channelCount) {
  if (interfaceType != kMotorolaBinary) return std::nullopt;
  return std::string(channelCount >= 12 ? "@@Gd" : "@@At") + '\xFF';
}

}  // namespace qor32
