#include "protocols/oncore/OncoreCatalogue.h"

namespace qor32 {

static_assert(std::size(kOncoreLengths) == 104);
static_assert(OncoreMessageLength('H', 'a') == 154 && OncoreMessageLength('A', 'o') == -1);

bool IsValidOncoreMessage(std::string_view frame) {
  // Too short to hold a checksum and CR LF.
  if (frame.size() < 3) return false;
  const std::size_t n = frame.size();
  if (frame[n - 2] != '\r' || frame[n - 1] != '\n') return false;
  if (frame.starts_with("@@Eq")) return true;
  return OncoreChecksum(frame.substr(0, n - 3)) == static_cast<std::uint8_t>(frame[n - 3]);
}

}  // namespace qor32
