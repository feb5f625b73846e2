#include "link/Checksums.h"

#include <fmt/printf.h>

namespace qor32 {

std::uint8_t XorOf(std::string_view bytes) {
  std::uint8_t x = 0;
  for (char c : bytes) x ^= static_cast<std::uint8_t>(c);
  return x;
}

std::uint16_t SumOf(std::string_view bytes) {
  std::uint16_t sum = 0;
  for (char c : bytes) sum = static_cast<std::uint16_t>(sum + static_cast<std::uint8_t>(c));
  return sum;
}

bool AppendNmeaChecksum(std::string& command) {
  if (command.size() < 7 || command[0] != '$') return false;
  if (command[command.size() - 3] == '*') command.resize(command.size() - 3);
  command += fmt::sprintf("*%2.2X", XorOf(std::string_view(command).substr(1)));
  return true;
}

bool AppendTaipChecksum(std::string& command) {
  if (command.size() < 4 || command[0] != '>') return false;
  command += ";*";
  command += fmt::sprintf("%2.2X<", XorOf(command));
  return true;
}

bool AppendCmcChecksum(std::string& command) {
  if (command.size() <= 3 || static_cast<std::uint8_t>(command[0]) != 0x01) return false;
  const std::uint16_t sum = SumOf(command);
  command.push_back(static_cast<char>(sum & 0xFF));
  command.push_back(static_cast<char>(sum >> 8));
  return true;
}

// Every byte counts, a "*" in a binary parameter too. Commands that end in
// "**" get the same result as before, since the two stars cancel.
bool AppendOncoreChecksum(std::string& command) {
  if (command.size() < 4 || command[0] != '@') return false;
  command.push_back(static_cast<char>(XorOf(command)));
  return true;
}

}  // namespace qor32
