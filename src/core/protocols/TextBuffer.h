#pragma once
// Display and log lines gathered on the stack, field by field: a line of many
// small numbers is written digit by digit here rather than through a format
// string, and copied once into the string that is kept.

#include <concepts>
#include <cstdint>
#include <string_view>

#include <fmt/format.h>

namespace qor32 {

template <std::size_t N>
using TextBuffer = fmt::basic_memory_buffer<char, N>;

template <std::size_t N>
void AppendText(TextBuffer<N>& out, std::string_view text) {
  out.append(text.data(), text.data() + text.size());
}

// "%u" or "%i" of a whole number.
template <std::size_t N, std::integral T>
void AppendDecimal(TextBuffer<N>& out, T value) {
  const fmt::format_int digits(value);
  out.append(digits.data(), digits.data() + digits.size());
}

// "%0{width}u": at least width digits, zeros in front.
template <std::size_t N, std::unsigned_integral T>
void AppendPadded(TextBuffer<N>& out, T value, int width) {
  const fmt::format_int digits(value);
  for (int n = static_cast<int>(digits.size()); n < width; ++n) out.push_back('0');
  out.append(digits.data(), digits.data() + digits.size());
}

// "%0{digits}x": the low digits * 4 bits in lower-case hexadecimal.
template <std::size_t N>
void AppendHex(TextBuffer<N>& out, std::uint32_t value, int digits) {
  constexpr std::string_view kHexDigits = "0123456789abcdef";
  for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) out.push_back(kHexDigits[(value >> shift) & 0x0F]);
}

}  // namespace qor32
