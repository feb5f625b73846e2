#pragma once
// Building the binary commands: an Oncore "@@" id with its payload (numbers
// big-endian), or a CMC message (0x01, id, complemented id, length, data;
// numbers little-endian). The sender adds the checksum and terminator.

#include <bit>
#include <cstdint>
#include <string>
#include <string_view>

namespace qor32 {

class CommandBytes {
 public:
  static CommandBytes Oncore(std::string_view id) {
    CommandBytes c(false);
    c.text_ = "@@";
    c.text_ += id;
    return c;
  }
  static CommandBytes Cmc(std::uint8_t id) {
    CommandBytes c(true);
    c.text_ = {'\x01', static_cast<char>(id), static_cast<char>(~id & 0xFF), '\0'};
    return c;
  }

  CommandBytes& U8(unsigned value) {
    text_ += static_cast<char>(value & 0xFF);
    return *this;
  }
  CommandBytes& U16(unsigned value) { return Integer(value, 2); }
  CommandBytes& U32(std::uint32_t value) { return Integer(value, 4); }
  CommandBytes& I32(std::int32_t value) { return Integer(static_cast<std::uint32_t>(value), 4); }
  // IEEE numbers, in the CMC byte order.
  CommandBytes& F64(double value) { return Integer(std::bit_cast<std::uint64_t>(value), 8); }
  CommandBytes& F32(float value) { return Integer(std::bit_cast<std::uint32_t>(value), 4); }
  CommandBytes& Text(std::string_view text) {
    text_ += text;
    return *this;
  }
  CommandBytes& Repeat(unsigned value, int count) {
    for (int i = 0; i < count; ++i) U8(value);
    return *this;
  }

  // The command; a CMC message gets its data length here.
  std::string Build() const {
    std::string out = text_;
    if (cmc_) out[3] = static_cast<char>((out.size() - 4) & 0xFF);
    return out;
  }
  operator std::string() const { return Build(); }

 private:
  explicit CommandBytes(bool cmc) : cmc_(cmc) {}
  CommandBytes& Integer(std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) {
      const int shift = cmc_ ? 8 * i : 8 * (bytes - 1 - i);
      text_ += static_cast<char>((value >> shift) & 0xFF);
    }
    return *this;
  }

  bool cmc_;
  std::string text_;
};

}  // namespace qor32
