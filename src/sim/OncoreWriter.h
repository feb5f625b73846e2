#pragma once
// Writing "@@" messages as an Oncore receiver does: big-endian fields into a
// payload, then the frame around it. Only the checksum comes from the
// catalogue; the field layouts are written here, on their own.

#include <cstdint>
#include <string>
#include <string_view>

#include "protocols/oncore/OncoreCatalogue.h"

namespace qor32::sim {

class COncorePayload {
 public:
  COncorePayload& U8(std::uint32_t v) {
    bytes_.push_back(static_cast<char>(v & 0xFF));
    return *this;
  }
  COncorePayload& U16(std::uint32_t v) { return U8(v >> 8).U8(v); }
  COncorePayload& U24(std::uint32_t v) { return U8(v >> 16).U16(v); }
  COncorePayload& U32(std::uint32_t v) { return U16(v >> 16).U16(v); }
  COncorePayload& S8(std::int32_t v) { return U8(static_cast<std::uint32_t>(v)); }
  COncorePayload& S16(std::int32_t v) { return U16(static_cast<std::uint32_t>(v)); }
  COncorePayload& S32(std::int32_t v) { return U32(static_cast<std::uint32_t>(v)); }
  // Exactly width characters: cut, or padded with blanks.
  COncorePayload& Text(std::string_view text, std::size_t width) {
    std::string field(text.substr(0, width));
    field.resize(width, ' ');
    bytes_ += field;
    return *this;
  }
  COncorePayload& Zeros(std::size_t count) {
    bytes_.append(count, '\0');
    return *this;
  }
  const std::string& Bytes() const { return bytes_; }
  std::size_t Size() const { return bytes_.size(); }

 private:
  std::string bytes_;
};

// "@@", the two id letters, the payload, the checksum and CR LF.
inline std::string OncoreFrame(std::string_view id, std::string_view payload) {
  std::string frame = "@@";
  frame += id.substr(0, 2);
  frame += payload;
  frame += static_cast<char>(OncoreChecksum(frame));
  frame += "\r\n";
  return frame;
}

}  // namespace qor32::sim
