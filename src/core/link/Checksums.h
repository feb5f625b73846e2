#pragma once
// The checksum of each command family. Each appends to the command in place
// when its condition holds and reports whether it did.

#include <cstdint>
#include <string>
#include <string_view>

namespace qor32 {

// Exclusive-or of the bytes.
std::uint8_t XorOf(std::string_view bytes);
// 16-bit sum of the bytes, modulo 65536.
std::uint16_t SumOf(std::string_view bytes);

// "$..." of at least 7 characters: replaces a final "*hh" and appends "*HH"
// over the characters after the "$".
bool AppendNmeaChecksum(std::string& command);
// ">..." of at least 4 characters: appends ";*" and then "HH<" over every
// character.
bool AppendTaipChecksum(std::string& command);
// 0x01 and more than 3 bytes: appends the 16-bit sum, low byte first.
bool AppendCmcChecksum(std::string& command);
// "@..." of at least 4 bytes: appends the exclusive-or of every byte.
bool AppendOncoreChecksum(std::string& command);

}  // namespace qor32
