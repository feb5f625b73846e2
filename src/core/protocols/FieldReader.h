#pragma once
// Fixed-width fields of one received message in the byte order of its
// receiver family. The reader knows where the message ends: a field that
// would reach past the end reads as 0 and marks the reader overrun, so no
// decoder can read bytes it was not given.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace qor32 {

template <std::endian Order>
class CFieldReader {
 public:
  explicit CFieldReader(std::string_view message) : bytes_(message) {}

  std::size_t Size() const { return bytes_.size(); }
  bool Holds(std::size_t offset, std::size_t width) const {
    return offset <= bytes_.size() && width <= bytes_.size() - offset;
  }

  std::uint8_t U8(std::size_t offset) const { return static_cast<std::uint8_t>(Field(offset, 1)); }
  std::int8_t S8(std::size_t offset) const { return static_cast<std::int8_t>(U8(offset)); }
  std::uint16_t U16(std::size_t offset) const { return static_cast<std::uint16_t>(Field(offset, 2)); }
  std::int16_t S16(std::size_t offset) const { return static_cast<std::int16_t>(U16(offset)); }
  std::uint32_t U24(std::size_t offset) const { return static_cast<std::uint32_t>(Field(offset, 3)); }
  std::uint32_t U32(std::size_t offset) const { return static_cast<std::uint32_t>(Field(offset, 4)); }
  std::int32_t S32(std::size_t offset) const { return static_cast<std::int32_t>(U32(offset)); }
  float F32(std::size_t offset) const { return std::bit_cast<float>(U32(offset)); }
  double F64(std::size_t offset) const { return std::bit_cast<double>(Field(offset, 8)); }

  // Up to count bytes from offset, cut at the end of the message.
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
  std::uint64_t Field(std::size_t offset, std::size_t width) const {
    if (!Holds(offset, width)) {
      overran_ = true;
      return 0;
    }
    std::uint64_t value = 0;
    for (std::size_t k = 0; k < width; ++k) {
      const std::size_t i = Order == std::endian::big ? k : width - 1 - k;
      value = (value << 8) | static_cast<std::uint8_t>(bytes_[offset + i]);
    }
    return value;
  }

  std::string_view bytes_;
  mutable bool overran_ = false;
};

}  // namespace qor32
