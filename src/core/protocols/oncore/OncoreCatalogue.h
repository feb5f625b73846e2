#pragma once
// The Oncore "@@" message catalogue: the total length of every message the
// system accepts, and the frame check. The framer uses both to cut messages
// out of the stream; the command sender uses the checksum.
//
// Frame: "@@", class letter, message letter, payload, XOR checksum, CR LF.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace qor32 {

struct OncoreLengthEntry {
  char classLetter;
  char messageLetter;
  std::uint16_t length;  // frame bytes from the first '@' through LF
};

// Upper- and lower-case message letters are different messages; an id that is
// not listed (for example "Ao") is never accepted.
inline constexpr OncoreLengthEntry kOncoreLengths[] = {
    {'A', 'a', 10},  {'A', 'b', 10},  {'A', 'c', 11},  {'A', 'd', 11},  {'A', 'e', 11},
    {'A', 'f', 15},  {'A', 'g', 8},   {'A', 'h', 8},   {'A', 'i', 9},   {'A', 'j', 8},
    {'A', 'k', 9},   {'A', 'l', 9},   {'A', 'm', 12},  {'A', 'n', 8},   {'A', 'p', 25},
    {'A', 'q', 8},   {'A', 'r', 8},   {'A', 's', 20},  {'A', 't', 8},   {'A', 'u', 12},
    {'A', 'v', 8},   {'A', 'w', 8},   {'A', 'x', 9},   {'A', 'y', 11},  {'A', 'z', 11},
    {'A', 'A', 8},   {'A', 'B', 8},   {'A', 'C', 9},   {'A', 'D', 9},   {'A', 'E', 8},
    {'A', 'J', 8},   {'A', 'M', 11},  {'A', 'N', 8},   {'A', 'O', 8},   {'A', 'P', 8},
    {'A', 'Q', 8},   {'A', 'S', 8},
    {'B', 'a', 68},  {'B', 'b', 92},  {'B', 'c', 82},  {'B', 'd', 23},  {'B', 'f', 80},
    {'B', 'g', 122}, {'B', 'j', 8},   {'B', 'k', 69},  {'B', 'l', 41},  {'B', 'n', 59},
    {'B', 'o', 8},
    {'C', 'a', 9},   {'C', 'b', 33},  {'C', 'c', 80},  {'C', 'd', 171}, {'C', 'e', 52},
    {'C', 'f', 7},   {'C', 'g', 8},   {'C', 'h', 9},   {'C', 'j', 294}, {'C', 'k', 7},
    {'C', 'o', 29},
    {'E', 'a', 76},  {'E', 'c', 100}, {'E', 'g', 158}, {'E', 'k', 71},  {'E', 'n', 69},
    {'E', 'q', 96},
    {'F', 'a', 9},   {'F', 'd', 189},
    {'G', 'a', 20},  {'G', 'b', 17},  {'G', 'c', 8},   {'G', 'd', 8},   {'G', 'e', 8},
    {'G', 'f', 9},   {'G', 'j', 21},  {'G', 'k', 13},  {'G', 'l', 264},
    {'H', 'a', 154}, {'H', 'b', 54},  {'H', 'n', 78},  {'H', 'r', 170},
    {'I', 'a', 10},  {'I', 'p', 127}, {'I', 'r', 7},
    {'S', 'a', 184}, {'S', 'c', 8},   {'S', 'm', 8},   {'S', 'o', 8},   {'S', 'p', 8},
    {'S', 't', 8},   {'S', 'x', 8},   {'S', 'z', 8},
    {'T', 'f', 12},  {'T', 'i', 21},  {'T', 'j', 27},  {'T', 'k', 65},  {'T', 'm', 19},
    {'T', 'n', 11},  {'T', 'o', 142}, {'T', 'q', 7},   {'T', 'r', 597}, {'T', 's', 17},
    {'W', 'b', 9},   {'W', 'm', 22},  {'W', 's', 18},
};

// Fewer buffered bytes than this give no length, even for a known id.
inline constexpr std::size_t kOncoreLengthMinimumBuffered = 7;
namespace oncore_detail {

// Class letters 'A'..'Z' times message letters 'A'..'Z', 'a'..'z'.
inline constexpr std::size_t kMessageLetters = 52;

constexpr int LetterIndex(char letter) {
  if (letter >= 'A' && letter <= 'Z') return letter - 'A';
  if (letter >= 'a' && letter <= 'z') return 26 + (letter - 'a');
  return -1;
}

constexpr int SlotOf(char classLetter, char messageLetter) {
  if (classLetter < 'A' || classLetter > 'Z') return -1;
  const int message = LetterIndex(messageLetter);
  if (message < 0) return -1;
  return (classLetter - 'A') * static_cast<int>(kMessageLetters) + message;
}

// The table spread into direct slots so that a lookup is one load.
constexpr std::array<std::int16_t, 26 * kMessageLetters> MakeLengthSlots() {
  std::array<std::int16_t, 26 * kMessageLetters> slots{};
  for (auto& slot : slots) slot = -1;
  for (const auto& entry : kOncoreLengths)
    slots[static_cast<std::size_t>(SlotOf(entry.classLetter, entry.messageLetter))] =
        static_cast<std::int16_t>(entry.length);
  return slots;
}

inline constexpr auto kLengthSlots = MakeLengthSlots();

constexpr std::size_t LongestFrame() {
  std::size_t longest = 0;
  for (const auto& entry : kOncoreLengths)
    if (entry.length > longest) longest = entry.length;
  return longest;
}

}  // namespace oncore_detail

// The longest frame of the table.
inline constexpr std::size_t kOncoreLongestFrame = oncore_detail::LongestFrame();

// The total frame length of the id, or -1 when the id has no entry.
constexpr int OncoreMessageLength(char classLetter, char messageLetter) {
  const int slot = oncore_detail::SlotOf(classLetter, messageLetter);
  return slot < 0 ? -1 : oncore_detail::kLengthSlots[static_cast<std::size_t>(slot)];
}

// The total length of the message whose first bytes are buffered (starting at
// the "@@"), or -1 when fewer than 7 bytes are buffered or the id has no entry.
constexpr int ExpectedOncoreLength(std::string_view buffered) {
  if (buffered.size() < kOncoreLengthMinimumBuffered) return -1;
  return OncoreMessageLength(buffered[2], buffered[3]);
}

inline int ExpectedOncoreLength(std::span<const std::uint8_t> buffered) {
  return ExpectedOncoreLength(
      std::string_view(reinterpret_cast<const char*>(buffered.data()), buffered.size()));
}

// Exclusive OR of the bytes. Over a frame from its first '@' it equals the sum
// from the class letter, because the two '@' cancel.
constexpr std::uint8_t OncoreChecksum(std::string_view bytes) {
  std::uint8_t sum = 0;
  for (char c : bytes) sum ^= static_cast<std::uint8_t>(c);
  return sum;
}

// True for a complete frame whose checksum byte and closing CR LF are right.
// "@@Eq" (the ASCII position message) carries no usable checksum, so for it
// the CR LF alone decides.
bool IsValidOncoreMessage(std::string_view frame);

inline bool IsValidOncoreMessage(std::span<const std::uint8_t> frame) {
  return IsValidOncoreMessage(
      std::string_view(reinterpret_cast<const char*>(frame.data()), frame.size()));
}

}  // namespace qor32
