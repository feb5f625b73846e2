#include <cstring>

#include "link/Framing.h"

namespace qor32 {

namespace {

constexpr std::uint8_t kStartByte = 0x01;
constexpr std::size_t kHeaderLength = 4;    // start, id, ~id, N
constexpr std::size_t kChecksumLength = 2;  // 16-bit sum, low byte first

static_assert(kHeaderLength + 255 + kChecksumLength < kMaxMessageLength,
              "a CMC frame always fits the message buffer");

// The frame bytes that each state has already assembled; a state whose frame
// does not match (the buffer was left by another framer) starts over.
bool FrameMatchesState(const FramerState& state) {
  const std::size_t size = state.partialMessage.size();
  const std::size_t data = kHeaderLength + state.cmcLength;
  switch (state.cmcState) {
    case 1:
    case 2:
    case 3: return size == static_cast<std::size_t>(state.cmcState);
    case 4: return size >= kHeaderLength && size <= data;
    case 5: return size == data;
    case 6: return size == data + 1;
    default: return false;
  }
}

void Restart(FramerState& state) {
  state.partialMessage.clear();
  state.cmcState = 0;
}

}  // namespace

bool IsValidCmcFrame(std::string_view frame) {
  if (frame.size() < kHeaderLength + kChecksumLength) return false;
  const auto byteAt = [&](std::size_t i) { return static_cast<std::uint8_t>(frame[i]); };
  if (frame.size() != kHeaderLength + byteAt(3) + kChecksumLength) return false;
  const std::size_t summed = frame.size() - kChecksumLength;
  unsigned sum = 0;
  for (std::size_t i = 0; i < summed; ++i) sum += byteAt(i);
  const unsigned sent = byteAt(summed) | (byteAt(summed + 1) << 8);
  return (sum & 0xFFFF) == sent;
}

void FrameCmcFrames(FramerState& state, std::span<const std::uint8_t> chunk,
                    std::vector<std::string>& out) {
  std::string& frame = state.partialMessage;
  if (state.cmcState != 0 && !FrameMatchesState(state)) Restart(state);
  const std::uint8_t* const base = chunk.data();
  const std::size_t n = chunk.size();
  std::size_t pos = 0;
  while (pos < n) {
    const std::uint8_t byte = base[pos];
    switch (state.cmcState) {
      case 0: {
        const void* start = std::memchr(base + pos, kStartByte, n - pos);
        if (start == nullptr) {
          pos = n;
          break;
        }
        const auto at = static_cast<std::size_t>(static_cast<const std::uint8_t*>(start) - base);
        // A frame that lies whole in the chunk is checked where it lies, so
        // that it is copied once, into out. Same steps as the states below.
        if (at + kHeaderLength <= n) {
          const std::uint8_t id = base[at + 1];
          if (base[at + 2] != static_cast<std::uint8_t>(~id)) {
            pos = at + 3;
            break;
          }
          const std::size_t length = kHeaderLength + base[at + 3] + kChecksumLength;
          if (at + length <= n) {
            const std::string_view whole(reinterpret_cast<const char*>(base + at), length);
            if (IsValidCmcFrame(whole)) out.emplace_back(whole);
            pos = at + length;
            break;
          }
        }
        frame.assign(1, static_cast<char>(kStartByte));
        state.cmcState = 1;
        pos = at + 1;
        break;
      }
      case 1:
        frame.push_back(static_cast<char>(byte));
        state.cmcId = byte;
        state.cmcState = 2;
        ++pos;
        break;
      case 2:
        frame.push_back(static_cast<char>(byte));
        ++pos;
        // A wrong complement drops the frame; this byte is not looked at again
        // as a start byte.
        if (byte == static_cast<std::uint8_t>(~state.cmcId)) {
          state.cmcState = 3;
        } else {
          Restart(state);
        }
        break;
      case 3:
        frame.push_back(static_cast<char>(byte));
        state.cmcLength = byte;
        state.cmcState = 4;
        ++pos;
        break;
      case 4: {
        // With N = 0 nothing is taken here and the next byte is the first
        // checksum byte.
        const std::size_t wanted = kHeaderLength + state.cmcLength - frame.size();
        const std::size_t taken = wanted < n - pos ? wanted : n - pos;
        frame.append(reinterpret_cast<const char*>(base + pos), taken);
        pos += taken;
        if (frame.size() == kHeaderLength + state.cmcLength) state.cmcState = 5;
        break;
      }
      case 5:
        frame.push_back(static_cast<char>(byte));
        state.cmcState = 6;
        ++pos;
        break;
      case 6:
        frame.push_back(static_cast<char>(byte));
        ++pos;
        if (IsValidCmcFrame(frame)) out.push_back(frame);
        Restart(state);
        break;
      default:
        Restart(state);
        break;
    }
  }
}

}  // namespace qor32
