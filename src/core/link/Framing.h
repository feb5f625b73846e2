#pragma once
// Cutting the received byte stream into messages. The framers are pure
// functions of (state, chunk): they append the complete messages of the chunk
// to out and keep the partial one in the state for the next chunk. How a
// stream is cut into chunks never changes the messages that come out.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "model/InterfaceType.h"

namespace qor32 {

inline constexpr std::size_t kMaxMessageLength = 800;
// Messages waiting for the engine before the newest are dropped. A receiver
// of several systems sends 20 to 30 sentences a second, which a link that
// delivers a second's output in one piece (TCP, the virtual receivers) hands
// over at once; the bound keeps memory at 64 messages of at most 800 bytes.
inline constexpr std::size_t kReceiveListLimit = 64;

struct FramerState {
  // Bytes of the message being assembled; always shorter than
  // kMaxMessageLength. The text-line and "@@" framers keep their carry-over
  // here, the CMC framer its frame.
  std::string partialMessage;
  int cmcState = 0;  // 0 searching for the start byte .. 6 second checksum byte
  std::uint8_t cmcId = 0;
  std::uint8_t cmcLength = 0;
  // The framing of the last chunk that FrameChunk handled. A carry-over of one
  // framing is meaningless to another (binary bytes would end up in a text
  // line), so a change of framing starts afresh.
  std::optional<Framing> framing;
};

// Lines end at a carriage return. A line feed ends a line too when something
// has been collected, so that receivers which send bare line feeds are heard
// while CR LF still yields one line. Only printable bytes (0x20 to 0x7E) are
// kept; a "$" line that fails its check becomes an empty entry.
void FrameTextLines(FramerState& state, std::span<const std::uint8_t> chunk,
                    std::vector<std::string>& out);

// Oncore "@@" messages, delivered without their checksum byte and CR LF.
// Noise, bad frames and overlong candidates are dropped a byte at a time up to
// the next "@@", so that a good message behind them still comes through.
void FrameOncoreMessages(FramerState& state, std::span<const std::uint8_t> chunk,
                         std::vector<std::string>& out);

// CMC binary frames (0x01, id, ~id, N, N data bytes, 16-bit sum low byte
// first), delivered whole when the sum holds.
void FrameCmcFrames(FramerState& state, std::span<const std::uint8_t> chunk,
                    std::vector<std::string>& out);

// The framer that the interface type selects; a change of framing drops what
// the previous framer had assembled.
void FrameChunk(Framing framing, FramerState& state, std::span<const std::uint8_t> chunk,
                std::vector<std::string>& out);

// The check of a text line that begins with "$": the length of the line to
// deliver (without a "*hh" checksum field), or nothing when the line fails.
std::optional<std::size_t> CheckDollarLine(std::string_view line);

// Whether a CMC frame is complete and its checksum holds.
bool IsValidCmcFrame(std::string_view frame);

namespace framing_detail {

// Appends [first, last) to the carry-over under the length limit: whenever the
// carry-over would reach kMaxMessageLength it is emptied and collection starts
// afresh. Done in one step, so the result depends only on the byte count, not
// on where the chunks were cut.
inline void AppendBounded(std::string& carry, const std::uint8_t* first, const std::uint8_t* last) {
  const auto count = static_cast<std::size_t>(last - first);
  const std::size_t total = carry.size() + count;
  if (total < kMaxMessageLength) {
    carry.append(reinterpret_cast<const char*>(first), count);
    return;
  }
  const std::size_t keep = total % kMaxMessageLength;  // always fewer than count
  carry.assign(reinterpret_cast<const char*>(last - keep), keep);
}

}  // namespace framing_detail

}  // namespace qor32
