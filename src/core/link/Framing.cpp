#include "link/Framing.h"

namespace qor32 {

// Text lines: a carriage return ends a line; only printable bytes are kept.
void FrameTextLines(FramerState& state, std::span<const std::uint8_t> chunk,
                    std::vector<std::string>& out) {
  auto& line = state.partialMessage;
  for (std::uint8_t byte : chunk) {
    if (byte == 0x0D) {
      out.push_back(line);
      line.clear();
      continue;
    }
    if (byte >= 0x20 && byte <= 0x7E) line.push_back(static_cast<char>(byte));
    if (line.size() >= kMaxMessageLength) line.clear();
  }
}

void FrameOncoreMessages(FramerState&, std::span<const std::uint8_t>, std::vector<std::string>&) {}

void FrameCmcFrames(FramerState&, std::span<const std::uint8_t>, std::vector<std::string>&) {}

void FrameChunk(Framing framing, FramerState& state, std::span<const std::uint8_t> chunk,
                std::vector<std::string>& out) {
  switch (framing) {
    case Framing::TextLines: FrameTextLines(state, chunk, out); break;
    case Framing::OncoreMessages: FrameOncoreMessages(state, chunk, out); break;
    case Framing::CmcFrames: FrameCmcFrames(state, chunk, out); break;
  }
}

}  // namespace qor32
