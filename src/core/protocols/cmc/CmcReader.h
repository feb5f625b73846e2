#pragma once
// Little-endian fields of one CMC frame as the framer delivers it (SOH, id,
// complemented id, data length N, N data bytes, two checksum bytes). Offsets
// count from the SOH byte. The reader ends where the frame's data ends (the
// smaller of 4 + N and the bytes given), so no decoder can read checksum
// bytes or bytes it was not given.

#include <algorithm>

#include "protocols/FieldReader.h"

namespace qor32 {

class CCmcReader : public CFieldReader<std::endian::little> {
 public:
  static constexpr std::size_t kHeaderLength = 4;

  explicit CCmcReader(std::string_view frame) : CFieldReader(DataOf(frame)) {}

 private:
  static std::string_view DataOf(std::string_view frame) {
    if (frame.size() < kHeaderLength) return frame;
    const std::size_t declared = kHeaderLength + static_cast<std::uint8_t>(frame[3]);
    return frame.substr(0, std::min(frame.size(), declared));
  }
};

}  // namespace qor32
