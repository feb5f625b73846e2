#pragma once
// Little-endian fields of one CMC frame as the framer delivers it (SOH, id,
// complemented id, data length N, N data bytes, two checksum bytes). Offsets
// count from the SOH byte. The reader ends where the frame's data ends (the
// smaller of 4 + N and the bytes given): a field that would reach past it
// reads as 0 and marks the reader overrun, so no decoder can read checksum
// bytes or bytes it was not given.

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace qor32 {

class CCmcReader {
 public:
  static constexpr std::size_t kHeaderLength = 4;

  explicit CCmcReader(std::string_view frame) : bytes_(DataOf(frame)) {}

  std::size_t Size() const { return bytes_.size(); }
  bool Holds(std::size_t offset, std::size_t width) const {
    return offset <= bytes_.size() && width <= bytes_.size() - offset;
  }

  std::uint8_t U8(std::size_t offset) const { return static_cast<std::uint8_t>(Field(offset, 1)); }
  std::uint16_t U16(std::size_t offset) const { return static_cast<std::uint16_t>(Field(offset, 2)); }
  std::uint32_t U32(std::size_t offset) const { return static_cast<std::uint32_t>(Field(offset, 4)); }
  std::int32_t S32(std::size_t offset) const { return static_cast<std::int32_t>(U32(offset)); }
  float F32(std::size_t offset) const { return std::bit_cast<float>(U32(offset)); }
  double F64(std::size_t offset) const { return std::bit_cast<double>(Field(offset, 8)); }

  // Up to count bytes from offset, cut at the end of the data.
  std::string_view Bytes(std::size_t offset, std::size_t count) const {
    if (offset > bytes_.size()) {
      overran_ = true;
      return {};
    }
    if (count > bytes_.size() - offset) overran_ = true;
    return bytes_.substr(offset, count);
  }

  // Whether any read so far asked for bytes beyond the end.
  bool Overran() const { return overran_; }

 private:
  static std::string_view DataOf(std::string_view frame) {
    if (frame.size() < kHeaderLength) return frame;
    const std::size_t declared = kHeaderLength + static_cast<std::uint8_t>(frame[3]);
    return frame.substr(0, std::min(frame.size(), declared));
  }

  std::uint64_t Field(std::size_t offset, std::size_t width) const {
    if (!Holds(offset, width)) {
      overran_ = true;
      return 0;
    }
    std::uint64_t value = 0;
    for (std::size_t i = width; i-- > 0;)
      value = (value << 8) | static_cast<std::uint8_t>(bytes_[offset + i]);
    return value;
  }

  std::string_view bytes_;
  mutable bool overran_ = false;
};

}  // namespace qor32
