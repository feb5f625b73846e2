#include <cstring>

#include "link/Framing.h"
#include "protocols/oncore/OncoreCatalogue.h"

namespace qor32 {

namespace {

using Bytes = std::span<const std::uint8_t>;

constexpr std::uint8_t kLineFeed = 0x0A;
constexpr std::size_t kNone = static_cast<std::size_t>(-1);
constexpr std::size_t kChecksumAndLineEnd = 3;

// The first "@@" at or after from. Zero bytes are data like any other.
std::size_t FindMessageStart(Bytes bytes, std::size_t from) {
  const std::uint8_t* const base = bytes.data();
  const std::size_t n = bytes.size();
  while (from + 1 < n) {
    const void* at = std::memchr(base + from, '@', n - from - 1);
    if (at == nullptr) return kNone;
    const auto i = static_cast<std::size_t>(static_cast<const std::uint8_t*>(at) - base);
    if (base[i + 1] == '@') return i;
    from = i + 2;
  }
  return kNone;
}

// Settles the assembled bytes, whose last byte is a line feed: delivers every
// message that is complete in them and drops what can never become one. A
// candidate that fails its check, or that a later line feed shows to be too
// long, is given up one byte at a time, so that a message starting inside it
// is still found. Returns the offset where the bytes that wait for more begin.
std::size_t SettleAtLineFeed(Bytes bytes, std::vector<std::string>& out) {
  std::size_t start = 0;
  for (;;) {
    start = FindMessageStart(bytes, start);
    if (start == kNone) return bytes.size();  // noise up to this line feed
    const Bytes rest = bytes.subspan(start);
    const int expected = ExpectedOncoreLength(rest);
    if (expected < 0) {
      if (rest.size() < kOncoreLengthMinimumBuffered) return start;
      ++start;
      continue;
    }
    const auto length = static_cast<std::size_t>(expected);
    if (rest.size() < length) return start;  // that line feed was a data byte
    const Bytes frame = rest.first(length);
    if (IsValidOncoreMessage(frame)) {
      out.emplace_back(reinterpret_cast<const char*>(frame.data()), length - kChecksumAndLineEnd);
      start += length;
      continue;
    }
    ++start;
  }
}

}  // namespace

void FrameOncoreMessages(FramerState& state, std::span<const std::uint8_t> chunk,
                         std::vector<std::string>& out) {
  std::string& carry = state.partialMessage;
  const std::uint8_t* const base = chunk.data();
  const std::size_t n = chunk.size();
  std::size_t pos = 0;
  // While nothing is carried over, the assembled bytes are chunk[begin, pos):
  // they are settled where they lie, and a message is copied only into out.
  std::size_t begin = 0;
  while (pos < n) {
    const void* lineFeed = std::memchr(base + pos, kLineFeed, n - pos);
    const std::size_t end =
        lineFeed ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(lineFeed) - base) + 1 : n;
    if (!carry.empty()) {
      framing_detail::AppendBounded(carry, base + pos, base + end);
      pos = end;
      begin = pos;
      if (lineFeed == nullptr) break;
      const Bytes assembled(reinterpret_cast<const std::uint8_t*>(carry.data()), carry.size());
      carry.erase(0, SettleAtLineFeed(assembled, out));
      continue;
    }
    pos = end;
    // The same length limit as for the carry-over: emptied each time it
    // would reach kMaxMessageLength.
    const std::size_t size = pos - begin;
    if (size >= kMaxMessageLength) begin = pos - size % kMaxMessageLength;
    if (lineFeed == nullptr) break;
    begin += SettleAtLineFeed(chunk.subspan(begin, pos - begin), out);
  }
  if (carry.empty()) carry.assign(reinterpret_cast<const char*>(base + begin), n - begin);
}

}  // namespace qor32
