#include "nav/GridSquare.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace qor32 {

// Integer arithmetic on micro-degrees, truncating, so that a position on a
// boundary falls into the square that starts there.
std::string GridSquare(double latitude, double longitude) {
  if (!std::isfinite(latitude) || !std::isfinite(longitude)) return {};
  latitude = std::clamp(latitude, -90.0, 90.0);
  // Whole turns never change the locator; keeping the value small keeps the
  // conversion to integers exact.
  longitude = std::fmod(longitude, 360.0);

  const std::int64_t x = static_cast<std::int64_t>((longitude + 540) * 1000000) % 360000000;
  const std::int64_t u = ((x % 2000000) * 6) / 1000;  // 1/6000 degree
  const std::int64_t y = static_cast<std::int64_t>((latitude + 90) * 1000000);
  const std::int64_t v = ((y % 1000000) * 6) / 1000;

  std::string square(9, ' ');
  square[0] = static_cast<char>('A' + x / 20000000);
  square[1] = static_cast<char>('A' + y / 10000000);
  square[2] = static_cast<char>('0' + (x % 20000000) / 2000000);
  square[3] = static_cast<char>('0' + (y % 10000000) / 1000000);
  square[4] = static_cast<char>('a' + u / 500);
  square[5] = static_cast<char>('a' + v / 250);
  square[6] = '.';
  square[7] = static_cast<char>('0' + (u % 500) / 50);
  square[8] = static_cast<char>('0' + (v % 250) / 25);
  return square;
}

}  // namespace qor32
