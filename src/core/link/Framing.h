#pragma once
// Cutting the received byte stream into messages. The framers are pure
// functions of (state, chunk): they append the complete messages of the chunk
// to out and keep the partial one in the state for the next chunk.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "app/InterfaceType.h"

namespace qor32 {

inline constexpr std::size_t kMaxMessageLength = 800;
inline constexpr std::size_t kReceiveListLimit = 10;

struct FramerState {
  std::string partialMessage;
  int cmcState = 0;
  std::uint8_t cmcId = 0;
  std::uint8_t cmcLength = 0;
};

void FrameTextLines(FramerState& state, std::span<const std::uint8_t> chunk,
                    std::vector<std::string>& out);
void FrameOncoreMessages(FramerState& state, std::span<const std::uint8_t> chunk,
                         std::vector<std::string>& out);
void FrameCmcFrames(FramerState& state, std::span<const std::uint8_t> chunk,
                    std::vector<std::string>& out);

// The framer that the interface type selects.
void FrameChunk(Framing framing, FramerState& state, std::span<const std::uint8_t> chunk,
                std::vector<std::string>& out);

}  // namespace qor32
