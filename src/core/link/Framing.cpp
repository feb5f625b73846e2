#include "link/Framing.h"

namespace qor32 {

void FrameChunk(Framing framing, FramerState& state, std::span<const std::uint8_t> chunk,
                std::vector<std::string>& out) {
  if (chunk.empty()) return;
  if (state.framing && *state.framing != framing) {
    state.partialMessage.clear();
    state.cmcState = 0;
  }
  state.framing = framing;
  switch (framing) {
    case Framing::TextLines: FrameTextLines(state, chunk, out); break;
    case Framing::OncoreMessages: FrameOncoreMessages(state, chunk, out); break;
    case Framing::CmcFrames: FrameCmcFrames(state, chunk, out); break;
  }
}

}  // namespace qor32
