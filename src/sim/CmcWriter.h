#pragma once
// Writing CMC binary frames as the Allstar and Superstar receivers do:
// little-endian fields into a payload, then the frame around it. Only the
// 16-bit sum comes from the link's checksums; the field layouts are written
// here, on their own.

#include <bit>
#include <cstdint>
#include <string>
#include <string_view>

#include "link/Checksums.h"

namespace qor32::sim {

class CCmcPayload {
 public:
  CCmcPayload& U8(std::uint32_t v) {
    bytes_.push_back(static_cast<char>(v & 0xFF));
    return *this;
  }
  CCmcPayload& U16(std::uint32_t v) { return U8(v).U8(v >> 8); }
  CCmcPayload& U32(std::uint32_t v) { return U16(v).U16(v >> 16); }
  CCmcPayload& S32(std::int32_t v) { return U32(static_cast<std::uint32_t>(v)); }
  CCmcPayload& F32(float v) { return U32(std::bit_cast<std::uint32_t>(v)); }
  CCmcPayload& F64(double v) {
    const auto bits = std::bit_cast<std::uint64_t>(v);
    return U32(static_cast<std::uint32_t>(bits)).U32(static_cast<std::uint32_t>(bits >> 32));
  }
  // Exactly width characters: cut, or padded with blanks.
  CCmcPayload& Text(std::string_view text, std::size_t width) {
    std::string field(text.substr(0, width));
    field.resize(width, ' ');
    bytes_ += field;
    return *this;
  }
  CCmcPayload& Zeros(std::size_t count) {
    bytes_.append(count, '\0');
    return *this;
  }
  const std::string& Bytes() const { return bytes_; }

 private:
  std::string bytes_;
};

// 0x01, the id, its complement, the length, the payload and the sum.
inline std::string CmcFrame(std::uint8_t id, std::string_view payload) {
  std::string frame;
  frame += '\x01';
  frame += static_cast<char>(id);
  frame += static_cast<char>(~id & 0xFF);
  frame += static_cast<char>(payload.size() & 0xFF);
  frame += payload;
  const std::uint16_t sum = SumOf(frame);
  frame += static_cast<char>(sum & 0xFF);
  frame += static_cast<char>(sum >> 8);
  return frame;
}

}  // namespace qor32::sim
